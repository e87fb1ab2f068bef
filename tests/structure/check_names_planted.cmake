# Runs a shape check on a folder of planted files and fails unless the check fails and names
# exactly the lines marked "// refused" (file:line), no more and no fewer.
#
#   cmake -DCHECK=<check script> -DFIXTURE=<folder> -DFOLDERS=<folders below it> -P check_names_planted.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${CHECK}" OR NOT IS_DIRECTORY "${FIXTURE}")
  message(FATAL_ERROR "CHECK must name a check script and FIXTURE its planted folder")
endif()

set(_expected "")
file(GLOB_RECURSE _files RELATIVE "${FIXTURE}" "${FIXTURE}/*")
foreach(_file IN LISTS _files)
  # Lines counted as the checks count them: list separators out of the way, empty lines kept.
  file(READ "${FIXTURE}/${_file}" _text)
  string(REGEX REPLACE "[][;]" "_" _text "${_text}")
  string(REPLACE "\n" ";" _lines "${_text}")
  set(_number 0)
  foreach(_line IN LISTS _lines)
    math(EXPR _number "${_number} + 1")
    if(_line MATCHES "// refused$")
      list(APPEND _expected "${_file}:${_number}")
    endif()
  endforeach()
endforeach()
if(NOT _expected)
  message(FATAL_ERROR "no line of ${FIXTURE} is marked as refused")
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" "-DROOT=${FIXTURE}" "-DFOLDERS=${FOLDERS}" -P "${CHECK}"
  RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(_result EQUAL 0)
  message(FATAL_ERROR "the check passed on planted faults:\n${_out}${_err}")
endif()
string(REGEX MATCHALL "[^ \n:]+:[0-9]+:" _named "${_err}")
list(TRANSFORM _named REPLACE ":$" "")
list(SORT _expected)
list(SORT _named)
if(NOT _named STREQUAL _expected)
  list(JOIN _expected "\n  " _want)
  list(JOIN _named "\n  " _got)
  message(FATAL_ERROR "the check named\n  ${_got}\nbut the planted faults are\n  ${_want}\n\n${_err}")
endif()
list(LENGTH _expected _count)
message(STATUS "the check names each of the ${_count} planted faults and nothing else")
