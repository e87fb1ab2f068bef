#pragma once

// What "private" looks like here (Security::PrivateLook). Windows shows a file made with the
// private list as owned by the Administrators, listing the system and the Administrators: that
// fixed look is taken as it is. Only Wine, which keeps no lists and shows its own user, is asked
// by reading a file made so back; on Windows nothing is read back, since that file lands in the
// user's TEMP, which the user may point at a share that answers with any descriptor.

#include <functional>
#include <optional>

#include "host/os/security.h"

namespace kivo::os::win32 {

// True under Wine: its ntdll exports wine_get_version, Windows' does not.
bool RunningUnderWine();

// The look on Windows (`under_wine` false): the fixed one, `read_back` never asked. Under Wine:
// what `read_back` reports, the fixed one when it reports nothing.
ObjectSecurity PrivateLookOf(bool under_wine,
                             const std::function<std::optional<ObjectSecurity>()>& read_back);

}  // namespace kivo::os::win32
