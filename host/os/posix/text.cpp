/*
 * Converts between UTF-8, wide text holding one code point per wchar_t, and UTF-16 units. Decoding
 * checks each lead byte and narrows the range of its first continuation byte, so overlong forms,
 * surrogates and values above U+10FFFF are rejected. Encoding to UTF-8 refuses the whole text on
 * any such value, while the UTF-16 conversion splits code points above U+FFFF into surrogate
 * pairs.
 */
#include "host/os/text.h"

namespace kivo::os {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// Decodes like the system's UTF-8 code page: each maximal invalid subsequence becomes one U+FFFD.
std::wstring Utf8ToWide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    int length = 0;
    char32_t c = 0;
    // These bounds apply to the first continuation byte only. E0 needs A0..BF to skip overlong
    // forms, ED stops at 9F to exclude surrogates, F0 needs 90 and F4 stops at 8F to stay within
    // U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      c = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      c = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      // C0, C1, F5..FF and stray continuation bytes cannot start a sequence, so each stands alone
      // as one replacement.
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 1; k < length; ++k, ++j) {
      if (j >= utf8.size()) {
        ok = false;
        break;
      }
      auto cb = static_cast<unsigned char>(utf8[j]);
      unsigned char min = k == 1 ? lo : 0x80;
      unsigned char max = k == 1 ? hi : 0xBF;
      if (cb < min || cb > max) {
        ok = false;
        break;
      }
      c = (c << 6) | (cb & 0x3F);
    }
    if (ok) {
      out += static_cast<wchar_t>(c);
    } else {
      out += kReplacement;
    }
    // On failure j stops at the offending byte without consuming it, so that byte starts the next
    // sequence. For example, E2 82 41 gives U+FFFD, then 'A'.
    i = j;
  }
  return out;
}

std::string WideToUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (wchar_t w : wide) {
    auto c = static_cast<char32_t>(w);
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return {};
    AppendUtf8(out, c);
  }
  return out;
}

std::basic_string<Utf16Unit> ToUtf16(std::wstring_view wide) {
  std::u16string out;
  out.reserve(wide.size());
  for (wchar_t w : wide) {
    auto c = static_cast<char32_t>(w);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else if (c > 0x10FFFF) {
      out += u'\xFFFD';
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace kivo::os
