# Fails when code in app/ reads or writes the preferences store by a key of its own instead of
# an entry of the settings catalogue (app/core/state/settings_catalogue.h), so each key is spelled
# once, with its type and its value when absent.
#
#   cmake -DAPP=<app> -P setting_keys.cmake
if(NOT APP OR NOT IS_DIRECTORY "${APP}")
  message(FATAL_ERROR "APP must name the app folder")
endif()
file(GLOB_RECURSE _sources RELATIVE "${APP}" "${APP}/*.h" "${APP}/*.cpp")
list(REMOVE_ITEM _sources core/state/settings_catalogue.h core/state/settings_catalogue.cpp core/state/preferences_store.h
     core/state/preferences_store.cpp)
set(_store_call "(->|\\.)((get|set)(Bool|Int|String|StringList)|containsKey)\\(")
set(_found "")
foreach(_source IN LISTS _sources)
  file(READ "${APP}/${_source}" _text)
  string(REGEX MATCHALL "${_store_call}" _hits "${_text}")
  if(_hits)
    list(JOIN _hits ", " _calls)
    list(APPEND _found "${_source}: ${_calls}")
  endif()
endforeach()
if(_found)
  list(LENGTH _found _count)
  list(JOIN _found "\n  " _text)
  message(FATAL_ERROR "${_count} file(s) reach the preferences store outside the settings "
                      "catalogue:\n  ${_text}")
endif()
message(STATUS "every preferences key goes through the settings catalogue")
