#pragma once

// Where the elevated host runs from: the service it registers runs this executable and the
// tunnel library beside it as SYSTEM, and the window loads the module and Qt's plugins from
// the same folder.

#include <string>

namespace kivo {

// Empty when the executable's folder, the executable, the tunnel library, the Qt and runtime
// libraries beside it, the module's `data` folder and the Qt plugin folders (`platforms`,
// `styles`, `imageformats`, `tls`) can be changed by no one but the system, the Administrators
// and TrustedInstaller (what is missing is passed over); otherwise the first path that someone
// else may write, and who.
std::string InstallFolderRefusal(const std::wstring& executable_path);

// The executable the tunnel service's command line names, and why none may be registered.
struct ServiceExecutable {
  std::wstring path;
  // Empty: `path` may be registered.
  std::string refusal;
};

// The installed executable (`os::Env::InstalledExecutable`), whatever path the process was
// started by, when the running image's final path is that one; it is refused when a folder from
// the drive's root down to the install folder is a reparse point or lets someone else put
// something in its place (`os::ForeignRedirector`; at the root, adding a folder is passed over),
// or when InstallFolderRefusal refuses the install folder. A running image elsewhere is refused,
// except in a development build (`os::LaunchFolderMayServe`), which registers the executable as
// it was started after InstallFolderRefusal on its folder.
ServiceExecutable CheckServiceExecutable();

}  // namespace kivo
