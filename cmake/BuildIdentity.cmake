# Writes the engine's build identity (run as a script at every build):
#   ZORVI_BUILD_VERSION    the revision, as three groups of four hex digits
#                          joined by "-" (its first twelve digits)
#   ZORVI_BUILD_TIMESTAMP  the revision's commit time, UTC, ISO-8601 with Z
# The commit time stands for the build time so that a rebuild of the same
# revision writes the same file and nothing recompiles. Without git the
# revision reads as zeros and the time as SOURCE_DATE_EPOCH (or 0).
# Usage: cmake -DSOURCE_DIR=<repo> -DOUTPUT=<header> -P BuildIdentity.cmake

set(revision "")
set(commit_time "")
find_program(GIT_PROGRAM git)
if(GIT_PROGRAM)
  execute_process(COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" rev-parse HEAD
    OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_result)
  if(NOT git_result EQUAL 0)
    set(revision "")
  endif()
  execute_process(COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_result)
  if(NOT git_result EQUAL 0)
    set(commit_time "")
  endif()
endif()

string(TOLOWER "${revision}" revision)
if(NOT revision MATCHES "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]")
  set(revision "000000000000")
endif()
string(SUBSTRING "${revision}" 0 4 g1)
string(SUBSTRING "${revision}" 4 4 g2)
string(SUBSTRING "${revision}" 8 4 g3)
set(version "${g1}-${g2}-${g3}")

if(NOT commit_time MATCHES "^[0-9]+$")
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(commit_time "$ENV{SOURCE_DATE_EPOCH}")
  else()
    set(commit_time 0)
  endif()
endif()
# string(TIMESTAMP) reads SOURCE_DATE_EPOCH in place of the clock.
set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
string(TIMESTAMP timestamp "%Y-%m-%dT%H:%M:%SZ" UTC)

set(content "// Written by cmake/BuildIdentity.cmake; do not edit.
#pragma once
#define ZORVI_BUILD_VERSION \"${version}\"
#define ZORVI_BUILD_TIMESTAMP \"${timestamp}\"
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
