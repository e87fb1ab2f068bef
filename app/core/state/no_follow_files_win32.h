#pragma once

// The Windows side of the user's own files: the known folders, and file operations that never
// follow a link at the name they act on. Qt-free, so the host's cross build compiles and checks
// it too.

#ifdef _WIN32

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::win32 {

// FOLDERID_RoamingAppData and FOLDERID_Profile of the signed-in user, from the shell's
// known-folder interface (never %APPDATA% of this process's environment). The roaming folder's
// place comes from the user's own registry hive, which any process of the user may rewrite, so
// it is taken only where roamingFolderWithin takes it; otherwise `refused` (when given) names
// the folder refused and the answer is the profile's own AppData\Roaming.
std::optional<std::wstring> knownRoamingFolder(std::wstring* refused = nullptr);
std::optional<std::wstring> knownProfileFolder();

// `roaming` itself when it lies in `profile`, or on a share of a machine that is not this one
// (`thisMachine`: the names it answers to; no administrative share such as "C$"), as folder
// redirection sets it; otherwise `profile`\AppData\Roaming, where Windows keeps it, with
// `*refused` set.
std::wstring roamingFolderWithin(const std::wstring& roaming, const std::wstring& profile,
                                 const std::vector<std::wstring>& thisMachine, bool* refused);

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

// The folder a file lies in, opened again as an operation starts without following a link at
// its name (a mount point made of it since the way was looked at is refused) and held, with its
// final path as it was then and the file's name. Every file operation below (read, replace,
// rename, remove) opens its file and its temporary file in it relative to its handle, never
// through the folder's name, and acts only on handles whose final path lies in that final path.
struct FileFolder {
  HeldEntry folder;
  std::wstring finalPath;
  std::wstring name;
};
// nullopt when the folder is absent, a link or cannot be told.
std::optional<FileFolder> fileFolder(const std::wstring& filePath);

// The file's bytes; nullopt when absent, a reparse point, a folder or unreadable.
std::optional<std::string> readFile(const std::wstring& path);
// A new file beside `path` (created, never opened through a link), renamed over `path`.
bool replaceFile(const std::wstring& path, std::string_view bytes);
// replaceFile in a folder already held.
bool replaceFileIn(const FileFolder& folder, std::string_view bytes);
// Renames the file within its own folder (`to` names the same folder); a link is renamed itself.
bool renameFile(const std::wstring& from, const std::wstring& to);
// Deletes the name itself (a link, never its target); true when nothing is there.
bool removeFile(const std::wstring& path);

}  // namespace kivo::win32

#endif
