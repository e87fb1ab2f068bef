# The Windows client's folder the way it ships: kivo.exe and data/ (the module and its assets)
# with the Qt DLLs and plugins and MinGW's runtime DLLs beside them. Nothing of the development
# tools lands here; the tunnel library is the real one's to add (the Wine checks copy the
# stand-in in).
set(_qt_prefix "${QT6_INSTALL_PREFIX}")
set(_qt_plugins "${_qt_prefix}/${QT6_INSTALL_PLUGINS}")

set(_dlls)
foreach(_target Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network)
  list(APPEND _dlls $<TARGET_FILE:${_target}>)
endforeach()
foreach(_runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_runtime}
    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
    message(FATAL_ERROR "MinGW runtime ${_runtime} not found")
  endif()
  list(APPEND _dlls "${_path}")
endforeach()

# Plugin folder → plugins the client loads: the platform, the native style, the picture formats
# the screens accept, and TLS through Schannel.
set(_plugins
  platforms qwindows
  styles qwindowsvistastyle
  imageformats qgif
  imageformats qjpeg
  imageformats qico
  tls qschannelbackend)
set(_plugin_commands)
list(LENGTH _plugins _count)
math(EXPR _last "${_count} - 1")
foreach(_i RANGE 0 ${_last} 2)
  math(EXPR _j "${_i} + 1")
  list(GET _plugins ${_i} _folder)
  list(GET _plugins ${_j} _name)
  set(_file "${_qt_plugins}/${_folder}/${_name}.dll")
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "Qt plugin ${_file} is missing from the dependency prefix")
  endif()
  list(APPEND _plugin_commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KIVO_OUT_DIR}/${_folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_file} ${KIVO_OUT_DIR}/${_folder}/)
endforeach()

add_custom_target(kivo_deploy ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KIVO_OUT_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_dlls} ${KIVO_OUT_DIR}/
  ${_plugin_commands}
  COMMENT "Deploying the Qt and MinGW runtime beside kivo.exe"
  VERBATIM)
