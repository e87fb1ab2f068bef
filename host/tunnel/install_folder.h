#pragma once

// Where the elevated host runs from: the service it registers runs this executable and the
// tunnel library beside it as SYSTEM, and the window loads the module and Qt's plugins from
// the same folder.

#include <string>

namespace kivo {

// Empty when the executable's folder, the tunnel library, the module's `data` folder and the Qt
// plugin folders (`platforms`, `styles`, `imageformats`, `tls`) can be changed by no one but the
// system, the Administrators and TrustedInstaller (what is missing is passed over); otherwise
// the first path that someone else may write, and who.
std::string InstallFolderRefusal(const std::wstring& executable_path);

}  // namespace kivo
