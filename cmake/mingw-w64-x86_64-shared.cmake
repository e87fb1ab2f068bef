# Cross build of the whole Windows client with MinGW-w64 (posix threads) against the dependency
# prefix (scripts/mingw-deps). Unlike the host-only toolchain, the runtime stays in DLLs
# (libstdc++, libgcc_s, winpthread): the Qt DLLs and the module must share one C++ runtime.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
if(NOT KIVO_MINGW_PREFIX AND DEFINED ENV{KIVO_MINGW_PREFIX})
  set(KIVO_MINGW_PREFIX "$ENV{KIVO_MINGW_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH ${KIVO_MINGW_PREFIX} /usr/x86_64-w64-mingw32)
set(CMAKE_PREFIX_PATH ${KIVO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${KIVO_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
