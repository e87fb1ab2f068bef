# Fails when a header that defines a class names none of its types after itself, so the file a
# class lives in is found by the class's name and the other way round: plans_screen.h holds
# PlansScreen (letters compared without case and underscores). Headers without a class (a
# record, functions, constants) are not asked; a file named in the plural (records.h, dialogs.h,
# shell_bars.h) holds a group of its kind. The exceptions below say what they hold instead.
#
#   cmake -DROOT=<source tree> -DFOLDERS="app;host/tunnel" -P header_names.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}" OR NOT FOLDERS)
  message(FATAL_ERROR "ROOT must name the source tree and FOLDERS the folders to check")
endif()
set(_exceptions
  # The provider machinery: providers, their elements and the Container that holds them.
  app/core/state/provider_container.h
  # The split-tunnel arithmetic: functions over address ranges and their 128-bit numbers.
  app/core/vpn/split_tunnel.h
  # prepareSupportPicture with its result and the error it throws.
  app/features/support/support_picture.h)

set(_globs "")
foreach(_folder IN LISTS FOLDERS)
  list(APPEND _globs "${ROOT}/${_folder}/*.h")
endforeach()
file(GLOB_RECURSE _headers RELATIVE "${ROOT}" ${_globs})
list(SORT _headers)
set(_type "^(class|struct) ([A-Za-z0-9_]+)( final)?( :[^;{]*)? {")
set(_found "")
foreach(_header IN LISTS _headers)
  if(_header IN_LIST _exceptions)
    continue()
  endif()
  get_filename_component(_stem "${_header}" NAME_WE)
  if(_stem MATCHES "s$")
    continue()
  endif()
  file(STRINGS "${ROOT}/${_header}" _lines REGEX "${_type}")
  set(_classes "")
  set(_named FALSE)
  string(REPLACE "_" "" _wanted "${_stem}")
  string(TOLOWER "${_wanted}" _wanted)
  foreach(_line IN LISTS _lines)
    string(REGEX MATCH "${_type}" _match "${_line}")
    set(_kind "${CMAKE_MATCH_1}")
    set(_name "${CMAKE_MATCH_2}")
    if(_kind STREQUAL "class")
      list(APPEND _classes "${_name}")
    endif()
    string(TOLOWER "${_name}" _lower)
    if(_lower STREQUAL _wanted)
      set(_named TRUE)
    endif()
  endforeach()
  if(_classes AND NOT _named)
    list(JOIN _classes ", " _names)
    list(APPEND _found "${_header}: ${_names}")
  endif()
endforeach()
if(_found)
  list(LENGTH _found _count)
  list(JOIN _found "\n  " _text)
  message(FATAL_ERROR "${_count} header(s) name no class after themselves:\n  ${_text}")
endif()
message(STATUS "every header with a class names one after itself")
