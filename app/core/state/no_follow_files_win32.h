#pragma once

// The Windows side of the user's own files: the known folders, and file operations that never
// follow a link at the name they act on. Qt-free, so the host's cross build compiles and checks
// it too.

#ifdef _WIN32

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::win32 {

// FOLDERID_RoamingAppData and FOLDERID_Profile of the signed-in user, from the shell's
// known-folder interface (never %APPDATA% of this process's environment).
std::optional<std::wstring> knownRoamingFolder();
std::optional<std::wstring> knownProfileFolder();

enum class EntryKind { absent, plain, link };
struct HeldEntry {
  EntryKind kind = EntryKind::absent;
  // The entry open without delete sharing: nobody renames, removes or replaces it meanwhile.
  std::shared_ptr<void> hold;
};

// What is at `path`, opened without following a reparse point there (any reparse point,
// and an entry that cannot be opened for another reason than its absence, count as a link).
HeldEntry openEntry(const std::wstring& path);
bool makeFolder(const std::wstring& path);
// The file's bytes; nullopt when absent, a reparse point, a folder or unreadable.
std::optional<std::string> readFile(const std::wstring& path);
// A new file beside `path` (created, never opened through a link), renamed over `path`.
bool replaceFile(const std::wstring& path, std::string_view bytes);
bool renameFile(const std::wstring& from, const std::wstring& to);
// Deletes the name itself (a link, never its target); true when nothing is there.
bool removeFile(const std::wstring& path);

}  // namespace kivo::win32

#endif
