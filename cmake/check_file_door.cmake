# cmake -DROOT=<source folder> -P check_file_door.cmake
#
# Every open, status look, mode change, removal and rename of a workstation
# name goes through the one door in platform/win (win_file_door.h), which
# judges what the name reaches: a link out of the root, a FIFO or a device
# is no file there. A bare open, stat, lstat, chmod, unlink or rename
# anywhere else would follow a name unasked. Only the files listed below
# make such calls: the door itself, the kernel's file layer built on it,
# and the sectioned-file store's own layer under SQLite. Tests, fuzz
# targets, benchmarks and test support are not checked. A call counts in a
# source that includes a header declaring it (<fcntl.h>, <sys/stat.h>,
# <unistd.h>, <stdio.h> or <cstdio>); comments do not count. Fails, naming
# each file, line and call.
if(NOT ROOT)
  message(FATAL_ERROR "check_file_door: ROOT is not set")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# The sources allowed bare calls, each for its reason.
set(allowed
    # The door.
    platform/win/kernel/file_door.cpp
    # The kernel's file layer: the operating-system calls on names, which
    # ask the door what a name reaches, and the layer's own names.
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
    # The sectioned-file store's own layer under SQLite: its database,
    # journal and record files, opened without following links.
    platform/orvik32/section_vfs.cpp
    platform/orvik32/section_store.cpp
    platform/orvik32/paired_changes.cpp)

set(calls open stat lstat chmod unlink rename)
string(REPLACE ";" "|" names "${calls}")
# A call: the name not part of a longer one, not a member (".", "->"), not
# qualified by anything but "::" or "std::", and given arguments.

file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${ROOT} ${ROOT}/*.cpp ${ROOT}/*.h)
set(found "")
set(count 0)
set(files_seen 0)
foreach(source ${sources})
  if(source MATCHES "(^|/)(tests|fuzz|bench|testing|build[^/]*|third_party|\\.[^/]*)/")
    continue()
  endif()
  math(EXPR files_seen "${files_seen} + 1")
  list(FIND allowed "${source}" at)
  if(NOT at EQUAL -1)
    continue()
  endif()
  # The calls the source can make: in the platform any (its headers pass
  # the system's on); elsewhere those its own includes declare.
  if(source MATCHES "^platform/")
    set(declared ${calls})
  else()
    set(declared "")
    file(STRINGS ${ROOT}/${source} includes REGEX "^# *include *<(fcntl\\.h|sys/stat\\.h|unistd\\.h|stdio\\.h|cstdio)>")
    foreach(include IN LISTS includes)
      if(include MATCHES "fcntl")
        list(APPEND declared open)
      elseif(include MATCHES "sys/stat")
        list(APPEND declared stat lstat chmod)
      elseif(include MATCHES "unistd")
        list(APPEND declared unlink)
      else()
        list(APPEND declared rename)
      endif()
    endforeach()
  endif()
  if(NOT declared)
    continue()
  endif()
  list(REMOVE_DUPLICATES declared)
  string(REPLACE ";" "|" these "${declared}")
  set(call_regex "(^|[^A-Za-z0-9_.>:])(::|std::)?(${these}) *\\( *[^) ]")
  file(STRINGS ${ROOT}/${source} lines REGEX "${call_regex}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^ *//" OR line MATCHES "^ *\\*")
      continue()
    endif()
    # The code before a trailing comment.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(NOT code MATCHES "${call_regex}")
      continue()
    endif()
    string(REGEX MATCH "(::|std::)?(${names}) *\\(" call "${code}")
    string(STRIP "${line}" line)
    string(APPEND found "${source}: ${call} in: ${line}\n  ")
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()
if(files_seen EQUAL 0)
  message(FATAL_ERROR "check_file_door: no source found under ${ROOT}")
endif()
if(count GREATER 0)
  message(FATAL_ERROR "check_file_door: ${count} bare call(s) on a name outside the file door; reach the "
                      "name through win_file_door.h (or the operating-system calls) instead:\n  ${found}")
endif()
message(STATUS "check_file_door: ${files_seen} files, every open, stat, chmod, unlink and rename through the door")
