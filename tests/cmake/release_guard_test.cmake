# Run as `cmake -DROOT=<source> -DWORK=<scratch folder> -P release_guard_test.cmake`. With -DCASE=1
# it is one case: the guard on the -D settings given.
set(_dev_key_file "${ROOT}/tools/dev_backend/dev_update_public_key.txt")
if(CASE)
  include("${ROOT}/cmake/KivoReleaseGuard.cmake")
  kivo_check_release("${_dev_key_file}")
  return()
endif()

file(STRINGS "${_dev_key_file}" _dev_key LIMIT_COUNT 1)
set(_own_key "7t69cwey+Quj1LTJLhDN1WbiSsU/HSG02YOa7iRK7OM=")
set(_failures 0)

# expect(NAME PASSES|FAILS TEXT SETTINGS...)
function(expect name outcome text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -DCASE=1 ${ARGN}
                          -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE _result ERROR_VARIABLE _error OUTPUT_QUIET)
  # CMake wraps its messages.
  string(REGEX REPLACE "[ \n]+" " " _error "${_error}")
  set(_ok TRUE)
  if(outcome STREQUAL "PASSES" AND NOT _result EQUAL 0)
    set(_ok FALSE)
  elseif(outcome STREQUAL "FAILS" AND (_result EQUAL 0 OR NOT _error MATCHES "${text}"))
    set(_ok FALSE)
  endif()
  if(NOT _ok)
    message(SEND_ERROR "${name}: expected it ${outcome} (${text}), got ${_result}: ${_error}")
  endif()
endfunction()

set(_release -DKIVO_BUILD_TESTS=OFF -DKIVO_DEVELOPMENT_OVERRIDES=OFF
    -DKIVO_BACKEND_CANDIDATES=https://api1.example.com,https://api2.example.com)
expect("the dev key" FAILS "key is the dev backend's" ${_release} "-DKIVO_TRUSTED_UPDATE_KEY=${_dev_key}")
expect("loopback endpoints" FAILS "loopback tunnel endpoints" ${_release}
       -DKIVO_LOOPBACK_TUNNEL_ENDPOINTS=ON)
expect("a backend on this machine" FAILS "https://localhost:47443 is on this machine"
       -DKIVO_BUILD_TESTS=OFF -DKIVO_BACKEND_CANDIDATES=https://api.example.com,https://localhost:47443)
expect("a loopback address" FAILS "is on this machine" -DKIVO_BUILD_TESTS=OFF
       -DKIVO_BACKEND_CANDIDATES=https://127.0.0.1)
expect("the built-in key" PASSES "" ${_release})
expect("an own key" PASSES "" ${_release} "-DKIVO_TRUSTED_UPDATE_KEY=${_own_key}")
expect("a host named like loopback" PASSES "" -DKIVO_BUILD_TESTS=OFF
       -DKIVO_BACKEND_CANDIDATES=https://localhost.example.com)
expect("a test release says so" PASSES "" ${_release} -DKIVO_TEST_RELEASE=ON
       "-DKIVO_TRUSTED_UPDATE_KEY=${_dev_key}" -DKIVO_LOOPBACK_TUNNEL_ENDPOINTS=ON)
expect("the test tree" PASSES "" -DKIVO_BUILD_TESTS=ON "-DKIVO_TRUSTED_UPDATE_KEY=${_dev_key}")
expect("the run command's tree" PASSES "" -DKIVO_BUILD_TESTS=OFF -DKIVO_DEVELOPMENT_OVERRIDES=ON
       "-DKIVO_TRUSTED_UPDATE_KEY=${_dev_key}")

# The whole tree configured as a release with the dev key stops at the guard, before it looks
# for any library.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${ROOT} -B ${WORK} -DKIVO_BUILD_TESTS=OFF
                        "-DKIVO_TRUSTED_UPDATE_KEY=${_dev_key}"
                RESULT_VARIABLE _result ERROR_VARIABLE _error OUTPUT_QUIET)
file(REMOVE_RECURSE "${WORK}")
string(REGEX REPLACE "[ \n]+" " " _error "${_error}")
if(_result EQUAL 0 OR NOT _error MATCHES "would be a test release: its trusted update key")
  message(SEND_ERROR "configuring a release with the dev key: ${_result}: ${_error}")
endif()
