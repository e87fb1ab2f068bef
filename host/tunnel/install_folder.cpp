#include "host/tunnel/install_folder.h"

#include <array>
#include <vector>

#include "host/os/env.h"
#include "host/os/security.h"
#include "host/os/text.h"
#include "host/tunnel/tunnel_service_mode.h"

namespace kivo {
namespace {

constexpr std::array<const wchar_t*, 5> kLoadedFolders = {L"data", L"platforms", L"styles",
                                                          L"imageformats", L"tls"};

}  // namespace

std::string InstallFolderRefusal(const std::wstring& executable_path) {
  const std::size_t cut = executable_path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return "executable path " + os::WideToUtf8(executable_path);
  const std::wstring folder = executable_path.substr(0, cut);
  std::vector<std::wstring> paths = {folder, executable_path, TunnelLibraryPath(executable_path)};
  for (const wchar_t* name : kLoadedFolders) paths.push_back(folder + os::kPathSeparator + name);

  os::Security& security = os::CurrentSecurity();
  const os::ObjectSecurity look = security.PrivateLook();
  for (const std::wstring& path : paths) {
    os::SystemError error = os::kErrorSuccess;
    const std::optional<os::ObjectSecurity> found = security.Query(path, &error);
    if (!found) {
      if (error == os::kErrorFileNotFound || error == os::kErrorPathNotFound) continue;
      return os::WideToUtf8(path) + " unreadable (error " + std::to_string(error) + ")";
    }
    const std::wstring writer = os::ForeignWriter(*found, look);
    if (!writer.empty()) return os::WideToUtf8(path) + " writable by " + os::WideToUtf8(writer);
  }
  return {};
}

}  // namespace kivo
