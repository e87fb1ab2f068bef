/*
 * Checks the kivo::os text conversions: UTF-8 to wide with bad or cut-off bytes turned into U+FFFD
 * and embedded NULs kept, four-byte sequences becoming UTF-16 surrogate pairs and back, and
 * WideToUtf8 failing on a lone surrogate.
 */
#include "host/os/text.h"

#include <gtest/gtest.h>

namespace kivo::os {
namespace {

TEST(TextConversion, Utf8ToWideTable) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  } cases[] = {
      {"", L""},
      {"kivo.conf", L"kivo.conf"},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", L"\u041F\u0440\u0438\u0432\u0435\u0442"},
      {"a\xFF"
       "b",
       L"a\uFFFDb"},
      {"a\xC3", L"a\uFFFD"},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
}

TEST(TextConversion, AstralCharactersBecomeSurrogatePairsInUtf16) {
  std::wstring wide = Utf8ToWide("\xF0\x9F\x98\x80");
  EXPECT_EQ(ToUtf16(wide), (std::basic_string<Utf16Unit>{Utf16Unit(0xD83D), Utf16Unit(0xDE00)}));
  EXPECT_EQ(WideToUtf8(wide), "\xF0\x9F\x98\x80");
}

TEST(TextConversion, WideToUtf8RejectsLoneSurrogates) {
  // 0xD800 has no low half after it, so the whole result is empty rather than a replacement
  // character.
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "");
  EXPECT_EQ(WideToUtf8(L"\u0416x"), "\xD0\x96x");
}

}  // namespace
}  // namespace kivo::os
