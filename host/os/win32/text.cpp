/*
 * Converts between UTF-8 and the platform's wide UTF-16 text with the Windows conversion calls,
 * sizing the output first. Empty input and any failed conversion both give an empty string.
 */
#include "host/os/text.h"

#include <windows.h>

namespace kivo::os {

std::wstring Utf8ToWide(std::string_view utf8) {
  if (utf8.empty()) return {};
  int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string WideToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  // Unpaired surrogates make the sizing call fail, so such text comes back empty instead of
  // carrying replacement bytes.
  int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                                 static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                      utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::basic_string<Utf16Unit> ToUtf16(std::wstring_view wide) { return std::wstring(wide); }

}  // namespace kivo::os
