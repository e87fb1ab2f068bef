#pragma once

// Host logic keeps paths and system texts as std::wstring: UTF-16 on Windows, code points on POSIX.
// These convert to and from UTF-8 and give the UTF-16 units that library exports take.

#include <string>
#include <string_view>

namespace kivo::os {

// UTF-8 to the host's wide text; invalid sequences become U+FFFD.
std::wstring Utf8ToWide(std::string_view utf8);
// Wide text to UTF-8; invalid UTF-16 (a lone surrogate) gives an empty text.
std::string WideToUtf8(std::wstring_view wide);

// The code unit of the UTF-16 texts passed to libraries: wchar_t on Windows, char16_t elsewhere.
#ifdef _WIN32
using Utf16Unit = wchar_t;
#else
using Utf16Unit = char16_t;
#endif
std::basic_string<Utf16Unit> ToUtf16(std::wstring_view wide);

}  // namespace kivo::os
