# Fails when a source file lies directly in app/core beside its folders: every unit of the core
# belongs to a folder that names what it holds (app/core/vpn/, app/core/state/, ...), so a path
# alone tells where a piece lives and which layer it is on.
#
#   cmake -DCORE=<app/core> -P core_folders.cmake
if(NOT CORE OR NOT IS_DIRECTORY "${CORE}")
  message(FATAL_ERROR "CORE must name the app/core folder")
endif()
file(GLOB _loose RELATIVE "${CORE}" "${CORE}/*.h" "${CORE}/*.cpp")
if(_loose)
  list(SORT _loose)
  list(LENGTH _loose _count)
  list(JOIN _loose "\n  " _text)
  message(FATAL_ERROR "${_count} file(s) directly in app/core, outside its folders:\n  ${_text}")
endif()
message(STATUS "every unit of app/core lies in a folder")
