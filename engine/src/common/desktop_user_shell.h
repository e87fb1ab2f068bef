#pragma once

// Opening an address as the signed-in desktop user. The host runs elevated: a browser, messenger
// or mail program it started itself would inherit the administrator token, and a handler that a
// standard user registered for the scheme (HKCU) would run with it. The desktop's own shell
// process, which runs unelevated, starts the handler instead.

#include <string>

namespace engine {

// Windows: asks the desktop's shell view to open `target`; false when there is no desktop shell
// to ask, and then nothing is started (never by this process). Elsewhere: false.
bool OpenAsDesktopUser(const std::wstring& target);

}  // namespace engine
