# cmake -DROOT=<source folder> -P check_three_way_reads.cmake
#
# A reader whose FALSE says both "not there" and "could not be read" never
# decides that something is absent: where a three-way form (1 read, 0 not
# there, -1 not read) exists, the display library and the quantitation
# engine call that one. Tests and fuzz targets are not checked, nor the
# readers' own definitions and declarations (lines that start at the left
# margin). Fails, naming each file, line and call of a two-way form.
if(NOT ROOT)
  message(FATAL_ERROR "check_three_way_reads: ROOT is not set")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# The two-way forms; the three-way form of each is named after it.
set(two_way KELT_ReadGlobalTable KELT_ReadMatchingQualifier RPTS_ReadCompoundRecord RPTS_ReadDHRecord
    RPTS_ReadDataFileSection RPTS_ReadISResultStep RPTS_ReadResultStep RPTS_ReadResults RPTS_ReadTICHitRecord
    OpenDHLog OpenRecalcLog ReadReportFormat ReadDHErrorLog GetDataScaleFactor OpenDHResultTable ReadDHResultHeader
    ReadRawMSFileHeader GetDHIntensityScale ReadResultsHeader SectionExists)
string(REPLACE ";" "|" names "${two_way}")

set(folders common spectra plotengine uikit reportpages reportmakers dialogs prefsheets overlayctl specialctl
    spectrumctl library quant)
set(found "")
set(count 0)
set(files_seen 0)
foreach(dir ${folders})
  if(NOT IS_DIRECTORY ${ROOT}/${dir})
    continue()
  endif()
  file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${ROOT} ${ROOT}/${dir}/*.cpp ${ROOT}/${dir}/*.h)
  foreach(source ${sources})
    if(source MATCHES "^${dir}/(.*/)?(tests|fuzz)/")
      continue()
    endif()
    math(EXPR files_seen "${files_seen} + 1")
    file(STRINGS ${ROOT}/${source} lines REGEX "(^|[^A-Za-z0-9_])(${names}) *\\(")
    foreach(line IN LISTS lines)
      # A declaration or definition at file scope, or a comment.
      if(line MATCHES "^[A-Za-z]" OR line MATCHES "^ *//")
        continue()
      endif()
      string(REGEX MATCH "(${names}) *\\(" call "${line}")
      string(STRIP "${line}" line)
      string(APPEND found "${source}: ${call} in: ${line}\n  ")
      math(EXPR count "${count} + 1")
    endforeach()
  endforeach()
endforeach()
if(files_seen EQUAL 0)
  message(FATAL_ERROR "check_three_way_reads: no source found under ${ROOT}")
endif()
if(count GREATER 0)
  message(FATAL_ERROR "check_three_way_reads: ${count} call(s) of a two-way reader, whose FALSE may be taken "
                      "for \"not there\"; call its three-way form (the name with Ex):\n  ${found}")
endif()
message(STATUS "check_three_way_reads: ${files_seen} files, no two-way reader called")
