/*
 * Reads the running executable's version resource on Windows. readAppVersion finds the full module
 * path, readVersionBlock loads the block, and queryString looks up each string under the block's
 * first listed language and code page and converts it to UTF-8. A string that cannot be found
 * leaves its field empty instead of failing the whole read.
 */
#include "app/core/base/app_version_win32.h"

#ifdef _WIN32

#include <windows.h>

#include <cwchar>
#include <vector>

#ifdef _MSC_VER
#pragma comment(lib, "version.lib")
#endif

namespace kivo {
namespace {

std::string narrow(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The size counts the terminating null, so a result of 1 or less means an empty string or a
  // failed conversion.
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

std::optional<AppVersionInfo> readVersionBlock(const std::wstring& path) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return std::nullopt;
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return std::nullopt;
  AppVersionInfo info;
  info.productVersion = queryString(block, L"ProductVersion");
  info.companyName = queryString(block, L"CompanyName");
  info.productName = queryString(block, L"ProductName");
  return info;
}

std::optional<AppVersionInfo> readAppVersion() {
  // The whole path, however long: a full buffer means it was cut, so the buffer grows.
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (length == 0) return std::nullopt;
    if (length < exe.size()) {
      exe.resize(length);
      break;
    }
    // The buffer doubles from MAX_PATH (260, then 520, 1040 and so on), and a cap of 32768
    // characters keeps the loop finite.
    if (exe.size() >= 32768) return std::nullopt;
    exe.resize(exe.size() * 2);
  }
  return readVersionBlock(exe);
}

}  // namespace kivo

#endif
