/*
 * Decides whether the executable the tunnel service will run, and what is loaded beside it, can be
 * changed only by privileged accounts. CheckServiceExecutable matches the running image's final
 * path with the installed executable, then runs WayRefusal over every folder from the drive root
 * down. If that passes, InstallFolderRefusal checks the folder, executable, tunnel library,
 * libraries and loaded folders. Each check returns the first problem found as text, or an empty
 * string. Both read security through os::CurrentSecurity and judge it against its PrivateLook.
 */
#include "host/tunnel/install_folder.h"

#include <array>
#include <cwctype>
#include <optional>
#include <vector>

#include "host/os/env.h"
#include "host/os/security.h"
#include "host/os/text.h"
#include "host/tunnel/tunnel_service_mode.h"

namespace kivo {
namespace {

// Only each folder itself is queried, not what it contains.
constexpr std::array<const wchar_t*, 5> kLoadedFolders = {L"data", L"platforms", L"styles",
                                                          L"imageformats", L"tls"};
// What the deployment puts beside kivo.exe and the loader takes from there first.
constexpr std::array<const wchar_t*, 7> kLibrariesBeside = {
    L"Qt6Core.dll",     L"Qt6Gui.dll",         L"Qt6Widgets.dll",     L"Qt6Network.dll",
    L"libstdc++-6.dll", L"libgcc_s_seh-1.dll", L"libwinpthread-1.dll"};

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Windows compares names without regard to case; the final path and the known folder may
// spell them differently.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Either separator matches either, so "C:/Kivo" equals "c:\kivo".
    if (IsSeparator(a[i]) && IsSeparator(b[i])) continue;
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

std::string Text(const std::wstring& path) { return os::WideToUtf8(path); }

// "C:\", "C:\Program Files", "C:\Program Files\Kivo" for the folder "C:\Program Files\Kivo";
// empty when it is not a folder on a drive.
std::vector<std::wstring> FoldersFromTheRoot(const std::wstring& folder) {
  const bool drive =
      folder.size() >= 3 && std::iswalpha(folder[0]) && folder[1] == L':' && IsSeparator(folder[2]);
  if (!drive) return {};
  std::vector<std::wstring> chain = {folder.substr(0, 3)};
  for (std::size_t at = 3; at < folder.size(); ++at) {
    // Repeated separators add one entry only: "C:\a\\b" gives "C:\", "C:\a" and "C:\a\\b".
    if (IsSeparator(folder[at]) && at > 3 && !IsSeparator(folder[at - 1])) {
      chain.push_back(folder.substr(0, at));
    }
  }
  // A trailing separator adds no duplicate: "C:\Kivo\" ends with "C:\Kivo".
  if (!IsSeparator(folder.back())) chain.push_back(folder);
  return chain;
}

// Every folder on the way to the install folder, the install folder included: none may be a
// reparse point, none may let someone else replace what follows it.
std::string WayRefusal(const std::wstring& folder) {
  const std::vector<std::wstring> chain = FoldersFromTheRoot(folder);
  if (chain.empty()) return "install folder " + Text(folder) + " is not on a drive";
  os::Security& security = os::CurrentSecurity();
  const os::ObjectSecurity look = security.PrivateLook();
  for (std::size_t i = 0; i < chain.size(); ++i) {
    os::SystemError error = os::kErrorSuccess;
    const std::optional<os::ObjectSecurity> found = security.Query(chain[i], &error);
    if (!found) return Text(chain[i]) + " unreadable (error " + std::to_string(error) + ")";
    if (found->reparse_point) return Text(chain[i]) + " is a reparse point";
    // The install folder itself is judged with what it holds.
    if (i + 1 == chain.size()) break;
    // At the drive root the add-folder right is passed in, which the header states is passed over
    // there.
    const std::wstring changer =
        os::ForeignRedirector(*found, look, i == 0 ? os::kRightAddFolder : 0);
    if (!changer.empty()) return Text(chain[i]) + " writable by " + Text(changer);
  }
  return {};
}

}  // namespace

std::string InstallFolderRefusal(const std::wstring& executable_path) {
  // Either separator may end the folder; a bare name without a folder is refused.
  const std::size_t cut = executable_path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return "executable path " + Text(executable_path);
  const std::wstring folder = executable_path.substr(0, cut);
  // Checked in this order, and the first foreign writer found is reported.
  std::vector<std::wstring> paths = {folder, executable_path, TunnelLibraryPath(executable_path)};
  for (const wchar_t* name : kLibrariesBeside) paths.push_back(folder + os::kPathSeparator + name);
  for (const wchar_t* name : kLoadedFolders) paths.push_back(folder + os::kPathSeparator + name);

  os::Security& security = os::CurrentSecurity();
  const os::ObjectSecurity look = security.PrivateLook();
  for (const std::wstring& path : paths) {
    os::SystemError error = os::kErrorSuccess;
    const std::optional<os::ObjectSecurity> found = security.Query(path, &error);
    if (!found) {
      // Missing entries are passed over; any other query failure refuses.
      if (error == os::kErrorFileNotFound || error == os::kErrorPathNotFound) continue;
      return Text(path) + " unreadable (error " + std::to_string(error) + ")";
    }
    const std::wstring writer = os::ForeignWriter(*found, look);
    if (!writer.empty()) return Text(path) + " writable by " + Text(writer);
  }
  return {};
}

ServiceExecutable CheckServiceExecutable() {
  os::Env& env = os::CurrentEnv();
  const std::optional<std::wstring> installed = env.InstalledExecutable();
  const std::wstring running = env.ExecutableFinalPath();
  // Only when the running image's final path spells the installed path is the installed path
  // registered, whatever path the process was started by.
  if (installed && !installed->empty() && !running.empty() && SamePath(running, *installed)) {
    const std::size_t cut = installed->find_last_of(L"\\/");
    // With no separator the folder is empty, and WayRefusal refuses it as not on a drive.
    const std::wstring folder =
        cut == std::wstring::npos ? std::wstring() : installed->substr(0, cut);
    std::string refusal = WayRefusal(folder);
    // The folder contents are checked only once the way to the folder passes.
    if (refusal.empty()) refusal = InstallFolderRefusal(*installed);
    return {*installed, refusal};
  }
  // This path is checked by InstallFolderRefusal alone, without WayRefusal.
  if (os::LaunchFolderMayServe()) {
    const std::wstring launched = env.ExecutablePath();
    return {launched, InstallFolderRefusal(launched)};
  }
  // Refusals here come with an empty path.
  if (!installed || installed->empty()) return {{}, "no installed executable known"};
  return {{},
          "running image " + (running.empty() ? std::string("unknown") : Text(running)) +
              " is not the installed " + Text(*installed)};
}

}  // namespace kivo
