# Small helpers shared by the folders of the tree.

# Test executables link GoogleTest. On Linux it comes from the system package; the Windows cross
# build compiles the same sources (shipped by the package under /usr/src) with MinGW-w64.
function(kivo_find_gtest)
  if(TARGET GTest::gtest_main)
    return()
  endif()
  if(CMAKE_CROSSCOMPILING)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
    # Newer googletest sources define these aliases themselves.
    foreach(_lib gtest gtest_main gmock gmock_main)
      if(NOT TARGET GTest::${_lib})
        add_library(GTest::${_lib} ALIAS ${_lib})
      endif()
    endforeach()
  else()
    find_package(GTest REQUIRED)
  endif()
endfunction()

# One test executable per folder: every *.cpp directly in the folder. Extra arguments are the
# libraries it links. On Linux each test case becomes its own CTest test. The entry is our own
# (tests/support/main): GoogleTest's, or a child helper that a test starts (test_child.h).
function(kivo_add_test_folder name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  kivo_find_gtest()
  add_executable(${name} ${_srcs} ${CMAKE_SOURCE_DIR}/tests/support/main/test_main.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gmock GTest::gtest)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT CMAKE_CROSSCOMPILING)
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# A folder of screen tests: the screens, the screen harness, the dev backend and the test support
# linked in, with the extra libraries given; labelled as widget suites (the sanitizer run checks
# them without LeakSanitizer, see scripts/sanitize).
function(kivo_add_screen_test_folder name)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  kivo_add_test_folder(${name} app_screens kivo_screen_harness kivo_dev_backend kivo_test_support
    Qt6::Test ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY LABELS screens)
endfunction()

# A test folder of a road through the real product: the module's entry linked in (the module
# library exports only its entry), the host's channel handler, the dev backend, and the product
# executable and tunnel stand-in built first (the test finds them in KIVO_OUT_DIR).
function(kivo_add_product_road name)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  kivo_add_test_folder(${name} app_screens kivo_host_core kivo_dev_backend kivo_screen_frame
    kivo_test_support Qt6::Test)
  target_sources(${name} PRIVATE $<TARGET_OBJECTS:app_entry>)
  target_compile_definitions(${name} PRIVATE KIVO_OUT_DIR="${KIVO_OUT_DIR}")
  add_dependencies(${name} kivo kivo_tunnel_standin)
endfunction()
