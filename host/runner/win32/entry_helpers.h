#pragma once

#include <string>
#include <vector>

namespace kivo {

// Opens a console of the process's own and points standard output and error at it.
void OpenDebugConsole();

// The process's arguments after the program name, in UTF-8; empty when splitting fails.
std::vector<std::string> CollectEntryArguments();

// Rejects invalid UTF-16: a null input or a failed conversion gives an empty text.
std::string WideToUtf8(const wchar_t* text);

}  // namespace kivo
