# cmake -DROOT=<dir> -DLAYERS=a,b,c [-DIGNORE=x,y] -P CheckLayerIncludes.cmake
#
# ROOT holds one folder per layer, listed from the bottom up in LAYERS. A file
# of a layer may include its own layer's files and those of the layers before
# it; an include of a later layer (by "daw/<layer>/..." or "../<layer>/...")
# or of a folder that is no layer fails the check, as does a folder of ROOT
# that is neither a layer nor in IGNORE. Every finding is printed.
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/IncludeScan.cmake")
if(NOT ROOT OR NOT LAYERS)
  message(FATAL_ERROR "CheckLayerIncludes: ROOT and LAYERS are required")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE BASE_DIR "$ENV{PWD}")
string(REPLACE "," ";" LAYERS "${LAYERS}")
string(REPLACE "," ";" IGNORE "${IGNORE}")

set(findings "")
include_scan_stray_folders("${ROOT}" "${LAYERS}" "${IGNORE}" layer findings)

include_scan("${ROOT}" "${LAYERS}" records)
foreach(record IN LISTS records)
  include_scan_record("${record}" index f spelled)
  if(spelled STREQUAL "" OR NOT spelled MATCHES "^(daw|\\.\\.)/([A-Za-z0-9_]+)/")
    continue()
  endif()
  set(target "${CMAKE_MATCH_2}")
  list(GET LAYERS ${index} layer)
  list(FIND LAYERS "${target}" targetIndex)
  if(targetIndex LESS 0)
    include_scan_line("${ROOT}" "${f}" "${spelled}" lineNo)
    list(APPEND findings "${f}:${lineNo}: includes ${spelled}, which is no layer")
  elseif(targetIndex GREATER index)
    include_scan_line("${ROOT}" "${f}" "${spelled}" lineNo)
    list(APPEND findings "${f}:${lineNo}: includes ${spelled}, a layer above ${layer}")
  endif()
endforeach()

if(findings)
  list(JOIN findings "\n  " text)
  message(FATAL_ERROR "Includes against the layer order (${LAYERS}, bottom first):\n  ${text}")
endif()
message(STATUS "Layer order kept: ${LAYERS}")
