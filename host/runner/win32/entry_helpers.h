#pragma once

// The first steps of `wWinMain` and the helpers they need. Every library the process loads by name
// comes from its own folder or the system folder, and the module's folder is found only from an
// absolute path, because the elevated process must never load code from where the user points it.

#include <string>
#include <vector>

namespace kivo {

// Limits the process's search for a library loaded by name to the executable's folder and the
// system folder: never the current folder or PATH, which the user's environment names. Called
// first thing, before anything loads a library by name.
bool RestrictLibrarySearch();

// Opens a console of the process's own and points standard output and error at it.
void OpenDebugConsole();

// The process's arguments after the program name, in UTF-8; empty when splitting fails.
std::vector<std::string> CollectEntryArguments();

// The `data` folder beside the executable at the absolute path `executable` (a drive or UNC
// path, of any length); empty when the path is not absolute, so the module is never looked up
// relative to the current folder.
std::wstring ModuleFolderBeside(const std::wstring& executable);

// Rejects invalid UTF-16: a null input or a failed conversion gives an empty text.
std::string WideToUtf8(const wchar_t* text);

}  // namespace kivo
