# kivo_check_release(DEV_KEY_FILE): a release (no tests, no development overrides) that trusts the
# dev backend's update key, whose secret seed is in the repository, so that anyone could sign an
# update it starts as administrator, allows loopback tunnel endpoints (the tunnel stand-in's) or
# names a loopback backend is a test release. Configuring one fails unless KIVO_TEST_RELEASE says
# that is what it is; its installer is then named so (scripts/build-windows, installer/).
function(kivo_check_release dev_key_file)
  if(KIVO_BUILD_TESTS OR KIVO_DEVELOPMENT_OVERRIDES OR KIVO_TEST_RELEASE)
    return()
  endif()
  set(_reasons)
  if(KIVO_TRUSTED_UPDATE_KEY AND EXISTS "${dev_key_file}")
    file(STRINGS "${dev_key_file}" _dev_key LIMIT_COUNT 1)
    string(STRIP "${KIVO_TRUSTED_UPDATE_KEY}" _key)
    if(_key STREQUAL _dev_key)
      list(APPEND _reasons "its trusted update key is the dev backend's, whose secret seed is public")
    endif()
  endif()
  if(KIVO_LOOPBACK_TUNNEL_ENDPOINTS)
    list(APPEND _reasons "it allows loopback tunnel endpoints (KIVO_LOOPBACK_TUNNEL_ENDPOINTS)")
  endif()
  string(REPLACE "," ";" _candidates "${KIVO_BACKEND_CANDIDATES}")
  foreach(_candidate IN LISTS _candidates)
    string(STRIP "${_candidate}" _candidate)
    if(_candidate MATCHES "^[a-zA-Z]+://(localhost|127\\.[0-9.]+|\\[::1\\])([:/]|$)")
      list(APPEND _reasons "its backend ${_candidate} is on this machine")
    endif()
  endforeach()
  if(_reasons)
    list(JOIN _reasons "; " _text)
    message(FATAL_ERROR "This release would be a test release: ${_text}. A release for people "
      "names its own key and backend (README, \"Building a release\"); a tree for the Wine "
      "checks says -DKIVO_TEST_RELEASE=ON.")
  endif()
endfunction()
