/*
 * Reads the version resource of the running executable on Windows. It gets the module path, loads
 * the whole version block, looks up three strings under the first translation the block lists, and
 * converts each from UTF-16 to UTF-8. A block that cannot be read gives none for the whole record,
 * and a missing string gives an empty field.
 */
#include "app/core/device/app_version.h"

#ifdef _WIN32

#include <windows.h>

#include <vector>

namespace kivo {
namespace {

std::string narrow(const wchar_t* text) {
  // The first call returns the length including the terminating null, so a result of 0 (failure)
  // or 1 (empty text) gives an empty string.
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::string queryString(const std::vector<char>& block, const wchar_t* name) {
  struct Translation {
    WORD language;
    WORD codePage;
  }* translations = nullptr;
  UINT size = 0;
  // Only the first language and code-page pair is used, each printed as four hex digits, so
  // language 0x0409 with code page 0x04b0 gives the key "040904b0".
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translations), &size) ||
      size < sizeof(Translation)) {
    return {};
  }
  wchar_t path[128];
  swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language,
           translations[0].codePage, name);
  wchar_t* value = nullptr;
  if (!VerQueryValueW(block.data(), path, reinterpret_cast<void**>(&value), &size) || !value) {
    return {};
  }
  return narrow(value);
}

}  // namespace

std::optional<AppVersionInfo> readAppVersion() {
  wchar_t exe[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // A length of MAX_PATH means the path was cut short, so no version is read from it.
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(exe, &handle);
  if (size == 0) return std::nullopt;
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(exe, 0, size, block.data())) return std::nullopt;
  AppVersionInfo info;
  info.productVersion = queryString(block, L"ProductVersion");
  info.companyName = queryString(block, L"CompanyName");
  info.productName = queryString(block, L"ProductName");
  return info;
}

}  // namespace kivo

#endif
