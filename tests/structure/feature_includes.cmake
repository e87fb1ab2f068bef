# Fails when a feature folder reaches into another feature's private pieces, or into the root
# view. Between features only screens are shared: a header named *_screen.h, *_tab.h or *_sheet.h
# declares a page, tab or overlay that one screen opens from another. Everything else a second
# feature needs belongs in app/core/.
#
#   cmake -DFEATURES=<app/features> -P feature_includes.cmake
if(NOT FEATURES OR NOT IS_DIRECTORY "${FEATURES}")
  message(FATAL_ERROR "FEATURES must name the app/features folder")
endif()
file(GLOB_RECURSE _sources RELATIVE "${FEATURES}" "${FEATURES}/*.h" "${FEATURES}/*.cpp")
set(_found "")
foreach(_source IN LISTS _sources)
  string(REGEX MATCH "^[^/]+" _own "${_source}")
  file(STRINGS "${FEATURES}/${_source}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"app/")
  foreach(_line IN LISTS _lines)
    string(REGEX MATCH "\"app/[^\"]+\"" _header "${_line}")
    string(REPLACE "\"" "" _header "${_header}")
    if(_header STREQUAL "app/kivo_app.h")
      list(APPEND _found "${_source}: ${_header} (the root view)")
    elseif(_header MATCHES "^app/features/([^/]+)/(.+)\\.h$")
      set(_other "${CMAKE_MATCH_1}")
      set(_name "${CMAKE_MATCH_2}")
      if(NOT _other STREQUAL _own AND NOT _name MATCHES "(_screen|_tab|_sheet)$")
        list(APPEND _found "${_source}: ${_header}")
      endif()
    endif()
  endforeach()
endforeach()
if(_found)
  list(LENGTH _found _count)
  list(JOIN _found "\n  " _text)
  message(FATAL_ERROR "${_count} include(s) of another feature's private pieces:\n  ${_text}")
endif()
message(STATUS "feature folders share screens only")
