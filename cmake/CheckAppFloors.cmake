# cmake -DROOT=<dir> -DFLOORS=a,b,c [-DIGNORE=x,y] [-DFORBID=floor:prefix,...]
#       [-DFORBID_NAMES=floor:name,...] -P CheckAppFloors.cmake
#
# ROOT holds one folder per floor, listed from the ground up in FLOORS (a
# floor's sub-folders belong to it). A file of a floor may include its own
# floor's files and those of the floors below it. Each quoted include is
# found as the compiler finds it (beside the file, else from ROOT); one that
# lands on a later floor, or in a folder of ROOT that is no floor, fails the
# check, as does a folder of ROOT that is neither a floor nor in IGNORE.
# FORBID adds includes a floor may not make although they run downward (a
# path prefix below ROOT), FORBID_NAMES names a floor's files may not
# mention at all. Includes that are not found below ROOT (other libraries)
# are not checked. Every finding is printed.
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/IncludeScan.cmake")
if(NOT ROOT OR NOT FLOORS)
  message(FATAL_ERROR "CheckAppFloors: ROOT and FLOORS are required")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE BASE_DIR "$ENV{PWD}")
string(REPLACE "," ";" FLOORS "${FLOORS}")
string(REPLACE "," ";" IGNORE "${IGNORE}")
string(REPLACE "," ";" FORBID "${FORBID}")
string(REPLACE "," ";" FORBID_NAMES "${FORBID_NAMES}")

# The values of the "floor:value" rules that are the floor's.
function(rules_of floor rules out)
  set(values "")
  foreach(rule ${rules})
    if(rule MATCHES "^${floor}:(.+)$")
      list(APPEND values "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${values}" PARENT_SCOPE)
endfunction()

set(findings "")
include_scan_stray_folders("${ROOT}" "${FLOORS}" "${IGNORE}" floor findings)

include_scan("${ROOT}" "${FLOORS}" records)
foreach(record IN LISTS records)
  include_scan_record("${record}" index f spelled)
  list(GET FLOORS ${index} floor)
  if(spelled STREQUAL "")
    # The file's includes are read: the names it may not mention.
    rules_of("${floor}" "${FORBID_NAMES}" names)
    foreach(name ${names})
      file(STRINGS "${ROOT}/${f}" mentions REGEX "${name}")
      if(mentions)
        list(APPEND findings "${f}: names ${name}, which ${floor} may not")
      endif()
    endforeach()
    continue()
  endif()
  get_filename_component(dir "${ROOT}/${f}" DIRECTORY)
  if(EXISTS "${dir}/${spelled}")
    get_filename_component(found "${dir}/${spelled}" ABSOLUTE)
  elseif(EXISTS "${ROOT}/${spelled}")
    get_filename_component(found "${ROOT}/${spelled}" ABSOLUTE)
  else()
    continue()
  endif()
  file(RELATIVE_PATH rel "${ROOT}" "${found}")
  if(rel MATCHES "^\\.\\./")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" target "${rel}")
  list(FIND FLOORS "${target}" targetIndex)
  if(targetIndex LESS 0)
    if(NOT target IN_LIST IGNORE)
      list(APPEND findings "${f}: includes \"${spelled}\", which is on no floor")
    endif()
  elseif(targetIndex GREATER index)
    list(APPEND findings "${f}: includes \"${spelled}\", on ${target}, a floor above ${floor}")
  endif()
  rules_of("${floor}" "${FORBID}" forbidden)
  foreach(prefix ${forbidden})
    string(LENGTH "${prefix}" prefixLength)
    string(SUBSTRING "${rel}" 0 ${prefixLength} head)
    if(head STREQUAL prefix)
      list(APPEND findings "${f}: includes \"${spelled}\", but ${floor} may not include ${prefix}")
    endif()
  endforeach()
endforeach()

if(findings)
  list(JOIN findings "\n  " text)
  list(JOIN FLOORS ", " order)
  message(FATAL_ERROR "Includes against the floors (${order}, ground first):\n  ${text}")
endif()
list(JOIN FLOORS ", " order)
message(STATUS "Floors kept: ${order}")
