/*
 * Splits command lines portably by the Windows rules and compares text without regard to ASCII
 * case. The program name is taken as written, up to a closing quote or a blank. Each later
 * argument is scanned one character at a time, tracking the current run of backslashes and a quote
 * state.
 */
#include "host/os/command_line.h"

namespace kivo::os {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c; }

}  // namespace

std::vector<std::wstring> SplitByWindowsRules(std::wstring_view text,
                                              const std::wstring& program_for_empty_text) {
  std::vector<std::wstring> args;
  if (text.empty()) {
    args.push_back(program_for_empty_text);
    return args;
  }
  std::size_t i = 0;
  std::wstring program;
  if (text[0] == L'"') {
    for (i = 1; i < text.size() && text[i] != L'"'; ++i) program += text[i];
    // Skips the closing quote; with no closing quote, the rest of the text is the program.
    if (i < text.size()) ++i;
  } else {
    for (; i < text.size() && !IsBlank(text[i]); ++i) program += text[i];
  }
  args.push_back(program);

  while (i < text.size() && IsBlank(text[i])) ++i;
  while (i < text.size()) {
    std::wstring arg;
    std::size_t backslashes = 0;
    // 0: outside quotes, 1: inside, 2: a quote just closed; a third quote in a row emits one.
    int quotes = 0;
    for (; i < text.size(); ++i) {
      wchar_t c = text[i];
      if (IsBlank(c) && quotes == 0) break;
      if (c == L'\\') {
        ++backslashes;
        arg += c;
        continue;
      }
      if (c == L'"') {
        // Backslashes before a quote are halved. For \\\" the three copied backslashes shrink to
        // two, and the odd count turns the last one into a literal quote, giving \".
        arg.resize(arg.size() - backslashes / 2);
        if (backslashes % 2 == 1) {
          arg.back() = L'"';
        } else {
          ++quotes;
        }
        backslashes = 0;
        while (i + 1 < text.size() && text[i + 1] == L'"') {
          ++i;
          if (++quotes == 3) {
            arg += L'"';
            quotes = 0;
          }
        }
        // A pair of quotes with no third one returns to outside quotes, so "" contributes nothing
        // but an empty argument.
        if (quotes == 2) quotes = 0;
        continue;
      }
      backslashes = 0;
      arg += c;
    }
    args.push_back(std::move(arg));
    while (i < text.size() && IsBlank(text[i])) ++i;
  }
  return args;
}

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace kivo::os
