# cmake -DROOT=<source folder> -P check_hand_edited_reads.cmake
#
# Files a user edits by hand are read through one reader (the profile
# stand-in's hand-edited text): it alone tests for a byte-order mark, and
# the readers of such files split no lines of their own. Fails, naming each
# file, line and text:
# - a byte-order mark (UTF-8's bytes, UTF-16's in either order) in any
#   source outside the reader itself;
# - a line split (a search for a line end, getline) in the readers of
#   hand-edited files listed below.
# Tests and fuzz targets are not checked, nor comments.
cmake_policy(SET CMP0057 NEW)
if(NOT ROOT)
  message(FATAL_ERROR "check_hand_edited_reads: ROOT is not set")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# The one reader, where a mark may be tested.
set(allowed platform/win/profile/hand_edited_text.cpp)
# The readers and writers of hand-edited files, which go through it.
set(readers platform/win/profile/ini_file.cpp platform/win/profile/profile.cpp platform/win/locale/locale_data.cpp
    platform/fandor/list_file_checks.cpp platform/fandor/cid_files.cpp platform/fandor/msp_records.cpp
    reportpages/text_report_file.cpp setup/post_run_apps.cpp)

set(folders platform setup common spectra plotengine uikit reportpages reportmakers dialogs prefsheets overlayctl
    specialctl spectrumctl library quant host)
set(mark_regex "\\\\x[Ee][Ff]\\\\x[Bb][Bb]\\\\x[Bb][Ff]|\\\\x[Ff][Ff]\\\\x[Ff][Ee]|\\\\x[Ff][Ee]\\\\x[Ff][Ff]|0x[Ff][Ee][Ff][Ff]|0x[Ee][Ff], *0x[Bb][Bb]")
set(split_regex "find *\\( *('\\\\n'|\"\\\\r?\\\\n\"|'\\\\r')|getline *\\(|(memchr|strchr) *\\([^;]*'\\\\n'")
set(found "")
set(count 0)
set(files_seen 0)
foreach(dir ${folders})
  if(NOT IS_DIRECTORY ${ROOT}/${dir})
    continue()
  endif()
  file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${ROOT} ${ROOT}/${dir}/*.cpp ${ROOT}/${dir}/*.h)
  foreach(source ${sources})
    if(source MATCHES "(^|/)(tests|fuzz)/")
      continue()
    endif()
    math(EXPR files_seen "${files_seen} + 1")
    set(checks "")
    if(NOT source IN_LIST allowed)
      list(APPEND checks mark)
    endif()
    if(source IN_LIST readers)
      list(APPEND checks split)
    endif()
    foreach(check ${checks})
      file(STRINGS ${ROOT}/${source} lines REGEX "${${check}_regex}")
      foreach(line IN LISTS lines)
        if(line MATCHES "^ *//")
          continue()
        endif()
        string(STRIP "${line}" line)
        if(check STREQUAL "mark")
          string(APPEND found "${source}: a byte-order mark test in: ${line}\n  ")
        else()
          string(APPEND found "${source}: a line split of its own in: ${line}\n  ")
        endif()
        math(EXPR count "${count} + 1")
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(files_seen EQUAL 0)
  message(FATAL_ERROR "check_hand_edited_reads: no source found under ${ROOT}")
endif()
if(count GREATER 0)
  message(FATAL_ERROR "check_hand_edited_reads: ${count} place(s) read a hand-edited file on their own; "
                      "read it through win/win_hand_edited.h:\n  ${found}")
endif()
message(STATUS "check_hand_edited_reads: ${files_seen} files, every hand-edited file read through the one reader")
