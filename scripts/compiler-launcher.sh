# Sourced by the build scripts: CMake arguments that put ccache in front of the compilers when it
# is installed, so a second build of the same sources (another tree, a fresh clone) reuses the
# objects of the first. Paths under the source tree are hashed relative to it, and the objects'
# debug information names no folder (CMakeLists.txt maps it away), so clones in other folders
# share the cache. Without ccache the array stays empty.
launcher_args=()
if command -v ccache >/dev/null 2>&1; then
  launcher_args=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root"
fi
