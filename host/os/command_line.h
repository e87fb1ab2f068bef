#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::os {

// Splits a command line by the Windows rules (the system's own splitter on Windows); nullopt when
// splitting fails. Like the system's splitter, an empty text yields the executable's path.
std::optional<std::vector<std::wstring>> SplitCommandLine(const std::wstring& text);

// The same rules, portable: the first argument is read as a program name (up to the next quote
// when it starts with one, else up to the next blank or tab, no escapes); the others follow the
// backslash and quote rules, where three quotes in a row give one literal quote. An empty text
// yields `program_for_empty_text` alone.
std::vector<std::wstring> SplitByWindowsRules(std::wstring_view text,
                                              const std::wstring& program_for_empty_text);

// True when `a` equals `b` without regard to ASCII letter case.
bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b);

}  // namespace kivo::os
