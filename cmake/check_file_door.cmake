# cmake -DROOT=<source folder> -P check_file_door.cmake
#
# Every open, status look, mode change, removal, rename and listing of a
# workstation name goes through the one door in platform/win
# (win_file_door.h), which walks the whole path from the root and judges
# what the name reaches: a link out of the root, a FIFO or a device is no
# file there. A bare call anywhere else would follow a name unasked. Only
# the files listed below make such calls: the door itself, the kernel's
# file layer built on it, and the sectioned-file store's own layer under
# SQLite. Tests, fuzz targets, benchmarks and test support are not checked.
#
# What counts, comments aside:
#  - a call of one of the names below, its arguments on the same line or
#    the next, the name and its parenthesis apart or not, plain or
#    qualified (::open, std::rename), or in parentheses ((std::rename)(..));
#    a qualified name taken as a value (&::open) too;
#  - a file stream made on a name (std::ifstream, std::ofstream,
#    std::fstream, with arguments);
#  - a std::filesystem call that looks at, reads or changes a name.
# A plain call counts in the platform always (its headers pass the
# system's on), elsewhere where the source or a header it includes, at any
# depth, includes the system header declaring it; a qualified one always.
# Fails, naming each file and call.
if(NOT ROOT)
  message(FATAL_ERROR "check_file_door: ROOT is not set")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# The sources allowed bare calls, each for its reason.
set(allowed
    # The door.
    platform/win/kernel/file_door.cpp
    # The kernel's file layer: the operating-system calls on names, which
    # ask the door what a name reaches and act through the folders its walk
    # opened, and the layer's own names.
    platform/win/kernel/files.cpp
    platform/win/kernel/file_operations.cpp
    platform/win/kernel/file_replacement.cpp
    platform/win/kernel/file_claims.cpp
    platform/win/kernel/file_object.cpp
    platform/win/kernel/file_facts.cpp
    platform/win/kernel/temp_files.cpp
    platform/win/kernel/unheld_locks.cpp
    platform/win/kernel/lock_holds.cpp
    platform/win/kernel/paths.cpp
    platform/win/kernel/host_files.cpp
    platform/win/kernel/folders.cpp
    platform/win/kernel/find_files.cpp
    platform/win/kernel/modules.cpp
    # The durable name changes and the tests' power-cut layer over them.
    platform/win/kernel/durable_names.cpp
    platform/win/kernel/power_cuts.cpp
    # The tests' planned faults: their counts go where the environment
    # names, outside any workstation.
    platform/win/kernel/file_faults.cpp
    # The process's own status under /proc.
    platform/win/kernel/process_memory.cpp
    # The sectioned-file store's own layer under SQLite: its journals and
    # logs, looked at and opened through the door's walk.
    platform/orvik32/section_vfs.cpp)

# Plain calls, by the system header that declares them.
set(by_fcntl open openat creat)
set(by_stat stat lstat statx fstatat chmod fchmodat mkfifo)
set(by_unistd unlink unlinkat truncate access faccessat)
set(by_stdio rename renameat renameat2 fopen freopen)
set(by_dirent opendir)
set(calls ${by_fcntl} ${by_stat} ${by_unistd} ${by_stdio} ${by_dirent})
string(REPLACE ";" "|" names "${calls}")
set(filesystem_calls
    copy copy_file copy_symlink create_directory create_directories create_hard_link create_symlink
    create_directory_symlink remove remove_all rename resize_file permissions exists status symlink_status
    file_size last_write_time is_regular_file is_directory is_symlink is_fifo is_other directory_iterator
    recursive_directory_iterator canonical weakly_canonical equivalent read_symlink hard_link_count space)
string(REPLACE ";" "|" filesystem_names "${filesystem_calls}")

set(ws "[ \t\r\n]*")
set(before "(^|[^A-Za-z0-9_.>:])")

file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${ROOT} ${ROOT}/*.cpp ${ROOT}/*.h)
set(checked "")
foreach(source ${sources})
  if(NOT source MATCHES "(^|/)(tests|fuzz|bench|testing|build[^/]*|third_party|\\.[^/]*)/")
    list(APPEND checked ${source})
  endif()
endforeach()
list(LENGTH checked files_seen)
if(files_seen EQUAL 0)
  message(FATAL_ERROR "check_file_door: no source found under ${ROOT}")
endif()

# The project's headers by their own name, to follow quoted includes: a
# name is found beside the including file, then wherever its path ends the
# same.
foreach(source ${sources})
  if(source MATCHES "\\.h$")
    get_filename_component(base ${source} NAME)
    set_property(GLOBAL APPEND PROPERTY "header:${base}" ${source})
  endif()
endforeach()

# The system headers a file reaches through its own includes and the
# project headers they include, at any depth: the GLOBAL property
# "system:<file>", worked out once a file.
function(reach file)
  get_property(known GLOBAL PROPERTY "system:${file}" SET)
  if(known)
    return()
  endif()
  set_property(GLOBAL PROPERTY "system:${file}" "")  # a file that includes itself again adds nothing
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  get_filename_component(dir "${file}" DIRECTORY)
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "<([^>]+)>")
      list(APPEND found ${CMAKE_MATCH_1})
    elseif(line MATCHES "\"([^\"]+)\"")
      set(name ${CMAKE_MATCH_1})
      get_filename_component(base ${name} NAME)
      get_property(candidates GLOBAL PROPERTY "header:${base}")
      set(hit "")
      foreach(h IN LISTS candidates)
        if((dir AND h STREQUAL "${dir}/${name}") OR (NOT dir AND h STREQUAL name))
          set(hit ${h})
          break()
        endif()
      endforeach()
      if(NOT hit)
        foreach(h IN LISTS candidates)
          if(h STREQUAL name OR h MATCHES "/${name}$")
            set(hit ${h})
            break()
          endif()
        endforeach()
      endif()
      if(hit)
        reach(${hit})
        get_property(more GLOBAL PROPERTY "system:${hit}")
        list(APPEND found ${more})
      endif()
    endif()
  endforeach()
  if(found)
    list(REMOVE_DUPLICATES found)
  endif()
  set_property(GLOBAL PROPERTY "system:${file}" "${found}")
endfunction()

set(found "")
set(count 0)
foreach(source IN LISTS checked)
  list(FIND allowed "${source}" at)
  if(NOT at EQUAL -1)
    continue()
  endif()
  file(READ ${ROOT}/${source} text)
  # Comments do not count; neither do the texts of strings.
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "'([^'\\\\\n]|\\\\.)'" "''" text "${text}")
  string(REGEX REPLACE "\"([^\"\\\\\n]|\\\\.)*\"" "\"\"" text "${text}")
  string(REPLACE ";" " " text "${text}")

  # The plain calls the source can make: in the platform any; elsewhere
  # those its includes declare.
  if(source MATCHES "^platform/")
    set(declared ${calls})
    set(streams TRUE)
  else()
    reach(${source})
    get_property(reached GLOBAL PROPERTY "system:${source}")
    set(declared "")
    set(streams FALSE)
    foreach(include IN LISTS reached)
      if(include MATCHES "^fcntl\\.h$")
        list(APPEND declared ${by_fcntl})
      elseif(include MATCHES "^sys/stat\\.h$")
        list(APPEND declared ${by_stat})
      elseif(include MATCHES "^unistd\\.h$")
        list(APPEND declared ${by_unistd})
      elseif(include MATCHES "^(stdio\\.h|cstdio)$")
        list(APPEND declared ${by_stdio})
      elseif(include MATCHES "^dirent\\.h$")
        list(APPEND declared ${by_dirent})
      elseif(include MATCHES "^fstream$")
        set(streams TRUE)
      endif()
    endforeach()
  endif()

  set(hits "")
  # Qualified: always a call of the system's (or the library's).
  string(REGEX MATCHALL "${before}(::|std::)(${names})${ws}[(,]" q "${text}")
  list(APPEND hits ${q})
  string(REGEX MATCHALL "\\(${ws}(::|std::)?(${names})${ws}\\)${ws}\\(" q "${text}")
  list(APPEND hits ${q})
  if(declared)
    list(REMOVE_DUPLICATES declared)
    string(REPLACE ";" "|" these "${declared}")
    string(REGEX MATCHALL "${before}(${these})${ws}\\(${ws}[^) \t\r\n]" q "${text}")
    list(APPEND hits ${q})
  endif()
  if(streams)
    string(REGEX MATCHALL "${before}(std::)?(i|o)?fstream${ws}([A-Za-z_][A-Za-z0-9_]*)?${ws}[({]${ws}[^)} \t\r\n]" q
           "${text}")
    list(APPEND hits ${q})
  endif()
  string(REGEX MATCHALL "(std::filesystem|fs)::(${filesystem_names})${ws}[({]" q "${text}")
  list(APPEND hits ${q})
  foreach(hit IN LISTS hits)
    string(REGEX REPLACE "^[^A-Za-z_:]+" "" hit "${hit}")
    string(REGEX MATCH "^(std::filesystem::|fs::|::|std::)?[A-Za-z_][A-Za-z0-9_]*" call "${hit}")
    string(APPEND found "${source}: ${call}(\n  ")
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()
if(count GREATER 0)
  message(FATAL_ERROR "check_file_door: ${count} bare call(s) on a name outside the file door; reach the "
                      "name through win_file_door.h (or the operating-system calls) instead:\n  ${found}")
endif()
message(STATUS "check_file_door: ${files_seen} files, every open, look, change and listing of a name through the door")
