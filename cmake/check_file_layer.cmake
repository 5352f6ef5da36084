# cmake -DROOT=<source folder> -P check_file_layer.cmake
#
# Every name in a workstation is made, moved and removed through the one
# file layer (platform/win/kernel), which answers only once the change is
# on the disk: no other source makes a folder, renames, unlinks, removes a
# folder or creates a file (O_CREAT) with a bare call of its own. Tests,
# fuzz targets, benchmarks and the tests' helpers are not checked, nor
# comments, nor the sample update's maker (it copies the built programs in
# from outside the workstation, before any run). Fails, naming each file, line and call.
if(NOT ROOT)
  message(FATAL_ERROR "check_file_layer: ROOT is not set")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(calls mkdir mkdirat rename renameat renameat2 unlink unlinkat rmdir mkstemp mkostemp create_directory
    create_directories remove_all copy_file)
string(REPLACE ";" "|" names "${calls}")
# A call of one of them (not a member's of the same name), a file's
# remove (one argument: the algorithm takes more), or the flag.
set(pattern "(^|[^A-Za-z0-9_.>])(${names}) *\\(|(^|[^A-Za-z0-9_.>])remove *\\([^,]*\\) *;|O_CREAT")

file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${ROOT} ${ROOT}/*.cpp ${ROOT}/*.h ${ROOT}/*.cc)
set(found "")
set(count 0)
set(files_seen 0)
foreach(source ${sources})
  if(source MATCHES "^(build[^/]*|testing|bench|\\.[^/]*)/" OR source MATCHES "(^|/)(tests|fuzz)/" OR
     source MATCHES "^platform/win/kernel/" OR source STREQUAL "setup/sample_patch_main.cpp")
    continue()
  endif()
  math(EXPR files_seen "${files_seen} + 1")
  file(STRINGS ${ROOT}/${source} lines REGEX "${pattern}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(NOT code MATCHES "${pattern}")
      continue()
    endif()
    string(REGEX MATCH "(${names}|remove) *\\(|O_CREAT" call "${code}")
    string(STRIP "${line}" line)
    string(APPEND found "${source}: ${call} in: ${line}\n  ")
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()
if(files_seen EQUAL 0)
  message(FATAL_ERROR "check_file_layer: no source found under ${ROOT}")
endif()
if(count GREATER 0)
  message(FATAL_ERROR "check_file_layer: ${count} bare name change(s) outside the file layer, whose folder "
                      "is never synced; call win::durable (win_durable.h) or the kernel's calls:\n  ${found}")
endif()
message(STATUS "check_file_layer: ${files_seen} files, every name changed through the file layer")
