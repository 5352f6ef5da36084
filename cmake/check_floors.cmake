# cmake -DROOT=<source folder> -P check_floors.cmake
#
# The display library's folders call one way: a file of a folder includes
# headers of its own folder or of a folder lower in the order below only.
# Tests and fuzz targets stand above every floor (they drive the whole
# library) and are not checked. Fails, naming each file and include, when an
# include runs up.
if(NOT ROOT)
  message(FATAL_ERROR "check_floors: ROOT is not set")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# The folders, lowest first: each may include the ones before it.
#   platform     the stand-ins' folders (win, framework, orvik32, ...), below all of the library
#   common       shared records, files and helpers
#   spectra      spectra and signal computations
#   plotengine   the drawing engines controls and reports share
#   uikit        the dialog frame, field checks, open-dialog kit and the controls' messages and records
#   reportpages  pages, the reports file, its viewer and file dialogs
#   reportmakers the reports made of those pages
#   dialogs      the dialogs, hosting controls by class name and messages
#   prefsheets   the preference sheets
#   overlayctl   the overlay plot control, its gain slider, segment bar and quick integration
#   specialctl   the specialised chromatogram controls
#   spectrumctl  the spectrum control
#   library      the library's start-up
# The programs that use the library (quant, setup, host) lie above it all.
set(order platform common spectra plotengine uikit reportpages reportmakers dialogs prefsheets overlayctl specialctl
    spectrumctl library)
set(floor 0)
foreach(dir ${order})
  set(floor_${dir} ${floor})
  math(EXPR floor "${floor} + 1")
endforeach()
foreach(dir quant setup host)
  set(floor_${dir} ${floor})
endforeach()

# Headers of the platform are reached as "win/x.h" (the platform folder is
# on the include path) or as "platform/win/x.h".
set(platform_dirs "")
if(IS_DIRECTORY ${ROOT}/platform)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${ROOT}/platform ${ROOT}/platform/*)
  foreach(entry ${entries})
    if(IS_DIRECTORY ${ROOT}/platform/${entry})
      list(APPEND platform_dirs ${entry})
      set(floor_${entry} ${floor_platform})
    endif()
  endforeach()
endif()

# The folder an include lands in, or "" outside the checked tree.
# "./x.h" and "../dir/x.h" are taken from the including file's folder, as is
# a plain spelling that names a file beside it; others from the root.
function(include_target source spelling out)
  get_filename_component(here ${ROOT}/${source} DIRECTORY)
  set(path "")
  if(spelling MATCHES "^\\.\\.?/" OR EXISTS ${here}/${spelling})
    get_filename_component(path ${here}/${spelling} ABSOLUTE)
    file(RELATIVE_PATH path ${ROOT} ${path})
  else()
    set(path ${spelling})
  endif()
  set(target "")
  if(path MATCHES "^([A-Za-z0-9_]+)/")
    set(target ${CMAKE_MATCH_1})
  elseif(NOT path MATCHES "^\\.\\./")
    # A file of the including folder's own top.
    string(REGEX REPLACE "/.*$" "" target "${source}")
  endif()
  set(${out} ${target} PARENT_SCOPE)
endfunction()

set(faults "")
set(files_seen 0)
foreach(dir ${order})
  if(NOT IS_DIRECTORY ${ROOT}/${dir})
    continue()
  endif()
  file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${ROOT}
       ${ROOT}/${dir}/*.cpp ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.c ${ROOT}/${dir}/*.hpp)
  list(SORT sources)
  foreach(source ${sources})
    if(source MATCHES "^${dir}/(.*/)?(tests|fuzz)/")
      continue()
    endif()
    math(EXPR files_seen "${files_seen} + 1")
    file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" spelling "${line}")
      include_target(${source} "${spelling}" target)
      if(target STREQUAL "" OR NOT DEFINED floor_${target})
        continue()
      endif()
      if(floor_${target} GREATER floor_${dir})
        string(STRIP "${line}" line)
        list(APPEND faults "${source} (${dir}): ${line} (${target})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(files_seen EQUAL 0)
  message(FATAL_ERROR "check_floors: no source found under ${ROOT}")
endif()
if(faults)
  list(LENGTH faults count)
  string(REPLACE ";" "\n  " text "${faults}")
  string(REPLACE ";" " " said "${order}")
  message(FATAL_ERROR "check_floors: ${count} include(s) run up a floor:\n  ${text}\n"
                      "The floors, lowest first: ${said}.")
endif()
message(STATUS "check_floors: ${files_seen} files, every include on its own floor or below")
