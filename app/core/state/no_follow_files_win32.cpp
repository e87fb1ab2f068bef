#include "app/core/state/no_follow_files_win32.h"

#ifdef _WIN32

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <vector>

namespace kivo::win32 {
namespace {

std::optional<std::wstring> knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::optional<std::wstring> folder;
  if (SUCCEEDED(result) && path != nullptr && *path != L'\0') folder = std::wstring(path);
  CoTaskMemFree(path);
  return folder;
}

bool absentError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

struct Handle {
  HANDLE value = INVALID_HANDLE_VALUE;
  explicit Handle(HANDLE h) : value(h) {}
  ~Handle() {
    if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return value != INVALID_HANDLE_VALUE; }
};

// The path the system resolves the open object to, C:\... or \\server\share\...; empty when
// it cannot tell.
std::wstring finalPathOf(HANDLE object) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(object, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
      if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
      return path;
    }
    path.resize(n);
  }
  return {};
}

void deleteThrough(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{TRUE};  // DeleteFile
  SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

HANDLE handleOf(const FileFolder& folder) { return static_cast<HANDLE>(folder.folder.hold.get()); }

// The open object lies in the folder under `entryName`: no link on the way led elsewhere.
bool holds(const FileFolder& folder, HANDLE object, const std::wstring& entryName) {
  const std::wstring found = finalPathOf(object);
  std::wstring expected = folder.finalPath;
  if (expected.empty() || found.empty()) return false;
  if (expected.back() != L'\\') expected += L'\\';
  expected += entryName;
  return CompareStringOrdinal(found.c_str(), static_cast<int>(found.size()), expected.c_str(),
                              static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
}

// Opens `entryName` in the folder held, relative to its handle: the name is never resolved
// through the folder's path again, so what is made or opened lies in the folder judged, and a
// link at the name is opened itself. INVALID_HANDLE_VALUE with the last error set on failure.
HANDLE openIn(const FileFolder& folder, const std::wstring& entryName, ACCESS_MASK access,
              ULONG share, ULONG disposition, ULONG options) {
  UNICODE_STRING name{};
  name.Buffer = const_cast<PWSTR>(entryName.c_str());
  name.Length = static_cast<USHORT>(entryName.size() * sizeof(wchar_t));
  name.MaximumLength = name.Length;
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, handleOf(folder), nullptr);
  IO_STATUS_BLOCK status{};
  HANDLE opened = INVALID_HANDLE_VALUE;
  const NTSTATUS result = NtCreateFile(
      &opened, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
      disposition, options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  if (result < 0) {
    SetLastError(RtlNtStatusToDosError(result));
    return INVALID_HANDLE_VALUE;
  }
  // Acted on only where the folder's final path was taken: a folder moved meanwhile is not the
  // one judged.
  if (!holds(folder, opened, entryName)) {
    if (disposition == FILE_CREATE) deleteThrough(opened);
    CloseHandle(opened);
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return INVALID_HANDLE_VALUE;
  }
  return opened;
}

// Renames the open file to `entryName` in the folder held, relative to its handle (through the
// native call: the Win32 one takes the name as a path in the current folder).
bool renameIn(const FileFolder& folder, HANDLE file, const std::wstring& entryName, bool replace) {
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + entryName.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = handleOf(folder);
  rename->FileNameLength = static_cast<DWORD>(entryName.size() * sizeof(wchar_t));
  std::copy(entryName.begin(), entryName.end(), rename->FileName);
  IO_STATUS_BLOCK status{};
  const NTSTATUS result = NtSetInformationFile(
      file, &status, rename, static_cast<ULONG>(buffer.size()), FileRenameInformation);
  if (result < 0) SetLastError(RtlNtStatusToDosError(result));
  return result >= 0;
}

// The folder part of `path` (C:\ for a file at a drive's root); empty without one.
std::wstring folderOf(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos || cut + 1 >= path.size()) return {};
  return path.substr(0, cut == 2 && path[1] == L':' ? 3 : cut);
}

bool writeAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(bytes.size() < (1u << 30) ? bytes.size() : (1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool isDrivePath(const std::wstring& path) {
  return path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' &&
         (path[2] == L'\\' || path[2] == L'/');
}

// "\\server\share...", not a device path ("\\?\", "\\.\").
bool isUnc(const std::wstring& path) {
  return path.size() > 2 && (path[0] == L'\\' || path[0] == L'/') &&
         (path[1] == L'\\' || path[1] == L'/') && path[2] != L'?' && path[2] != L'.';
}

// The absolute form, with "." and ".." taken out and '\\' as separators.
std::wstring fullPath(const std::wstring& path) {
  if (path.empty()) return {};
  std::wstring full(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD n =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return {};
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);
  }
  return {};
}

std::wstring withoutTrailingSeparator(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

bool sameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// `path` is `folder` or lies below it.
bool liesIn(const std::wstring& path, const std::wstring& folder) {
  const std::wstring base = withoutTrailingSeparator(folder);
  const std::wstring at = withoutTrailingSeparator(path);
  if (base.empty() || at.size() < base.size()) return false;
  if (!sameText(at.substr(0, base.size()), base)) return false;
  return at.size() == base.size() || at[base.size()] == L'\\' || base.back() == L'\\';
}

// A share of a machine other than this one, and not one of the administrative shares every
// Windows machine has (a drive's "C$", "ADMIN$", "IPC$").
bool onAnotherMachine(const std::wstring& path, const std::vector<std::wstring>& thisMachine) {
  if (!isUnc(path)) return false;
  const std::size_t serverEnd = path.find(L'\\', 2);
  if (serverEnd == std::wstring::npos || serverEnd == 2) return false;
  const std::wstring server = path.substr(2, serverEnd - 2);
  const std::size_t shareEnd = path.find(L'\\', serverEnd + 1);
  const std::wstring share =
      path.substr(serverEnd + 1,
                  shareEnd == std::wstring::npos ? std::wstring::npos : shareEnd - serverEnd - 1);
  if (share.empty()) return false;
  if ((share.size() == 2 && std::iswalpha(share[0]) && share[1] == L'$') ||
      sameText(share, L"ADMIN$") || sameText(share, L"IPC$")) {
    return false;
  }
  if (sameText(server, L"localhost") || server.rfind(L"127.", 0) == 0 ||
      sameText(server, L"0--1.ipv6-literal.net") || server.find(L':') != std::wstring::npos) {
    return false;
  }
  for (const std::wstring& name : thisMachine) {
    if (!name.empty() && sameText(server, name)) return false;
  }
  return true;
}

std::vector<std::wstring> thisMachineNames() {
  std::vector<std::wstring> names;
  for (COMPUTER_NAME_FORMAT format :
       {ComputerNameNetBIOS, ComputerNameDnsHostname, ComputerNameDnsFullyQualified}) {
    wchar_t name[256];
    DWORD size = 256;
    if (GetComputerNameExW(format, name, &size) && size > 0) names.emplace_back(name, size);
  }
  return names;
}

}  // namespace

std::wstring roamingFolderWithin(const std::wstring& roaming, const std::wstring& profile,
                                 const std::vector<std::wstring>& thisMachine, bool* refused) {
  const std::wstring ownDefault =
      withoutTrailingSeparator(fullPath(profile)) + L"\\AppData\\Roaming";
  *refused = false;
  if (isUnc(roaming)) {
    // A share of another machine only (folder redirection): this machine's own shares reach its
    // system folders with the administrator's logon.
    if (onAnotherMachine(fullPath(roaming), thisMachine)) return fullPath(roaming);
  } else if (isDrivePath(roaming) && isDrivePath(profile) &&
             liesIn(fullPath(roaming), fullPath(profile))) {
    return fullPath(roaming);
  }
  *refused = true;
  return ownDefault;
}

std::optional<std::wstring> knownRoamingFolder(std::wstring* refused) {
  // The profile's place comes from the machine's own list of profiles; the roaming folder's
  // from the user's hive, which any process of the user may rewrite.
  const std::optional<std::wstring> profile = knownProfileFolder();
  if (!profile) return std::nullopt;
  const std::optional<std::wstring> roaming = knownFolder(FOLDERID_RoamingAppData);
  bool wasRefused = false;
  std::wstring folder = roamingFolderWithin(roaming.value_or(std::wstring()), *profile,
                                            thisMachineNames(), &wasRefused);
  if (refused != nullptr) {
    *refused = !wasRefused ? std::wstring() : roaming ? *roaming : std::wstring(L"(unreadable)");
  }
  return folder;
}

std::optional<std::wstring> knownProfileFolder() { return knownFolder(FOLDERID_Profile); }

std::optional<FileFolder> fileFolder(const std::wstring& path) {
  const std::wstring folderPath = folderOf(path);
  if (folderPath.empty()) return std::nullopt;
  const std::size_t cut = path.find_last_of(L"\\/");
  FileFolder folder{openEntry(folderPath), {}, path.substr(cut + 1)};
  if (folder.folder.kind != EntryKind::plain) return std::nullopt;
  folder.finalPath = finalPathOf(handleOf(folder));
  if (folder.finalPath.empty()) return std::nullopt;
  return folder;
}

HeldEntry openEntry(const std::wstring& path) {
  // Reading the data (listing a folder) takes part in sharing checks, so leaving out delete
  // sharing keeps others from renaming or removing the entry while it is held.
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return {absentError(GetLastError()) ? EntryKind::absent : EntryKind::link, nullptr};
  }
  std::shared_ptr<void> hold(h, [](void* handle) { CloseHandle(handle); });
  // The name's own attributes too, now that it is held: Wine shows a Unix link as a reparse
  // point there only.
  const DWORD byName = GetFileAttributesW(path.c_str());
  BY_HANDLE_FILE_INFORMATION info{};
  if (byName == INVALID_FILE_ATTRIBUTES || (byName & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return {EntryKind::link, nullptr};
  }
  return {EntryKind::plain, std::move(hold)};
}

bool makeFolder(const std::wstring& path) {
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::optional<std::string> readFile(const std::wstring& path) {
  const std::optional<FileFolder> folder = fileFolder(path);
  if (!folder) return std::nullopt;
  Handle file(openIn(*folder, folder->name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     FILE_OPEN, FILE_NON_DIRECTORY_FILE));
  if (!file.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.value, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return std::nullopt;
  }
  std::string out;
  char buffer[16384];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.value, buffer, sizeof buffer, &n, nullptr)) return std::nullopt;
    if (n == 0) return out;
    out.append(buffer, n);
  }
}

bool replaceFile(const std::wstring& path, std::string_view bytes) {
  const std::optional<FileFolder> folder = fileFolder(path);
  return folder && replaceFileIn(*folder, bytes);
}

bool replaceFileIn(const FileFolder& folder, std::string_view bytes) {
  static std::atomic<unsigned> made{0};
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
    const std::wstring temp = folder.name + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++made) + L".tmp";
    // A new name only: whatever someone put at that name is never opened.
    h = openIn(folder, temp, GENERIC_WRITE | DELETE, 0, FILE_CREATE, FILE_NON_DIRECTORY_FILE);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  if (h == INVALID_HANDLE_VALUE) return false;
  Handle file(h);
  // Renamed through the handle judged. The folder held cannot be renamed, and with the new file
  // in it no longer empty, so it cannot become a mount point either. A link at the name goes,
  // its target stays untouched.
  const bool ok = writeAll(file.value, bytes) && FlushFileBuffers(file.value) &&
                  renameIn(folder, file.value, folder.name, true);
  if (!ok) deleteThrough(file.value);
  return ok;
}

bool renameFile(const std::wstring& from, const std::wstring& to) {
  const std::optional<FileFolder> folder = fileFolder(from);
  if (!folder || folderOf(to).empty()) return false;
  const std::wstring toFolder = folderOf(to);
  const std::wstring fromFolder = folderOf(from);
  // Within the file's own folder only.
  if (CompareStringOrdinal(fromFolder.c_str(), static_cast<int>(fromFolder.size()),
                           toFolder.c_str(), static_cast<int>(toFolder.size()),
                           TRUE) != CSTR_EQUAL) {
    return false;
  }
  Handle entry(openIn(*folder, folder->name, DELETE | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, 0));
  return entry.valid() &&
         renameIn(*folder, entry.value, to.substr(to.find_last_of(L"\\/") + 1), false);
}

bool removeFile(const std::wstring& path) {
  const std::optional<FileFolder> folder = fileFolder(path);
  // Nothing is there when the folder itself is missing; a link there refuses.
  if (!folder) return openEntry(folderOf(path)).kind == EntryKind::absent;
  Handle entry(openIn(*folder, folder->name, DELETE | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, 0));
  if (!entry.valid()) return absentError(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(entry.value, &info)) return false;
  // A folder in the file's place is not the file; a link in its place goes itself.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return false;
  }
  FILE_DISPOSITION_INFO disposition{TRUE};  // DeleteFile
  return SetFileInformationByHandle(entry.value, FileDispositionInfo, &disposition,
                                    sizeof disposition);
}

}  // namespace kivo::win32

#endif
