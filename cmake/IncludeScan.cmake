# The include scan both layer checks share: CheckLayerIncludes.cmake (daw's
# layers) and CheckAppFloors.cmake (the app's floors). A root holds one
# folder per level (layer or floor), listed from the bottom up.

# include_scan_stray_folders(<root> <levels> <ignore> <word> <out>)
#   Appends to the list <out> a finding for every folder of <root> that is
#   neither a level nor in <ignore>, naming the level as <word>.
function(include_scan_stray_folders root levels ignore word out)
  set(found ${${out}})
  file(GLOB entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  list(SORT entries)
  foreach(entry ${entries})
    if(IS_DIRECTORY "${root}/${entry}" AND NOT entry IN_LIST levels AND NOT entry IN_LIST ignore)
      list(APPEND found "folder ${entry} is no ${word}: add it to the ${word} list")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# include_scan(<root> <levels> <out>)
#   Every quoted include of every .h and .cpp below each level's folder, as
#   records "<level index>|<file below root>|<spelled include>" in <out>:
#   levels in order, files sorted, includes in the order of the file, and
#   after each file's includes a record of the file with nothing spelled.
function(include_scan root levels out)
  set(records "")
  set(index 0)
  foreach(level ${levels})
    file(GLOB_RECURSE files RELATIVE "${root}" "${root}/${level}/*.h" "${root}/${level}/*.cpp")
    list(SORT files)
    foreach(f ${files})
      file(STRINGS "${root}/${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line IN LISTS includes)
        if(line MATCHES "\"([^\"]+)\"")
          list(APPEND records "${index}|${f}|${CMAKE_MATCH_1}")
        endif()
      endforeach()
      list(APPEND records "${index}|${f}|")
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} "${records}" PARENT_SCOPE)
endfunction()

# include_scan_record(<record> <index var> <file var> <spelled var>)
#   The parts of one record of include_scan.
function(include_scan_record record indexVar fileVar spelledVar)
  string(REPLACE "|" ";" parts "${record}")
  list(GET parts 0 index)
  list(GET parts 1 f)
  list(LENGTH parts length)
  set(spelled "")
  if(length GREATER 2)
    list(GET parts 2 spelled)
  endif()
  set(${indexVar} "${index}" PARENT_SCOPE)
  set(${fileVar} "${f}" PARENT_SCOPE)
  set(${spelledVar} "${spelled}" PARENT_SCOPE)
endfunction()

# include_scan_line(<root> <file> <spelled> <out>)
#   The number of the first line of <file> that includes <spelled> (for the
#   findings only: counting every line of every file would be slow).
function(include_scan_line root f spelled out)
  file(STRINGS "${root}/${f}" lines)
  set(lineNo 0)
  foreach(line IN LISTS lines)
    math(EXPR lineNo "${lineNo} + 1")
    string(FIND "${line}" "\"${spelled}\"" at)
    if(line MATCHES "^[ \t]*#[ \t]*include" AND at GREATER -1)
      set(${out} "${lineNo}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "?" PARENT_SCOPE)
endfunction()
