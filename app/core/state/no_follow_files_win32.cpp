#include "app/core/state/no_follow_files_win32.h"

#ifdef _WIN32

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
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

// The folder a file of the user's goes in, opened and judged again as the operation starts (a
// mount point made of it since the way was checked is refused), with the folder's final path
// and the file's name in it.
struct FileFolder {
  HeldEntry folder;
  std::wstring finalPath;
  std::wstring name;

  // The open object lies in this folder under `entryName`: no link on the way led elsewhere.
  bool holds(HANDLE object, const std::wstring& entryName) const {
    const std::wstring found = finalPathOf(object);
    std::wstring expected = finalPath;
    if (expected.empty() || found.empty()) return false;
    if (expected.back() != L'\\') expected += L'\\';
    expected += entryName;
    return CompareStringOrdinal(found.c_str(), static_cast<int>(found.size()), expected.c_str(),
                                static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
  }
};

// The folder part of `path` (C:\ for a file at a drive's root); empty without one.
std::wstring folderOf(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos || cut + 1 >= path.size()) return {};
  return path.substr(0, cut == 2 && path[1] == L':' ? 3 : cut);
}

std::optional<FileFolder> fileFolder(const std::wstring& path) {
  const std::wstring folderPath = folderOf(path);
  if (folderPath.empty()) return std::nullopt;
  const std::size_t cut = path.find_last_of(L"\\/");
  FileFolder folder{openEntry(folderPath), {}, path.substr(cut + 1)};
  if (folder.folder.kind != EntryKind::plain) return std::nullopt;
  folder.finalPath = finalPathOf(static_cast<HANDLE>(folder.folder.hold.get()));
  if (folder.finalPath.empty()) return std::nullopt;
  return folder;
}

void deleteThrough(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{TRUE};  // DeleteFile
  SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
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

}  // namespace

std::optional<std::wstring> knownRoamingFolder() { return knownFolder(FOLDERID_RoamingAppData); }

std::optional<std::wstring> knownProfileFolder() { return knownFolder(FOLDERID_Profile); }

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
  Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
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
  static std::atomic<unsigned> made{0};
  const std::optional<FileFolder> folder = fileFolder(path);
  if (!folder) return false;
  std::wstring temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = folder->name + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++made) + L".tmp";
    // A new name only: whatever someone put at that name is never opened.
    h = CreateFileW((path.substr(0, path.size() - folder->name.size()) + temp).c_str(),
                    GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  if (h == INVALID_HANDLE_VALUE) return false;
  Handle file(h);
  // Made where the folder's name led: written only when that is the folder judged.
  bool ok = folder->holds(file.value, temp) && writeAll(file.value, bytes) &&
            FlushFileBuffers(file.value);
  if (ok) {
    // Renamed through the handle judged. The name leads into the same folder still: it is held
    // against a rename, and with the new file in it no longer empty, so it cannot become a
    // mount point either. A link at the name goes, its target stays untouched.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(path.size() * sizeof(wchar_t));
    std::copy(path.begin(), path.end(), rename->FileName);
    ok = SetFileInformationByHandle(file.value, FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size())) != FALSE;
  }
  if (!ok) deleteThrough(file.value);
  return ok;
}

bool renameFile(const std::wstring& from, const std::wstring& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
}

bool removeFile(const std::wstring& path) {
  const std::optional<FileFolder> folder = fileFolder(path);
  // Nothing is there when the folder itself is missing; a link there refuses.
  if (!folder) return openEntry(folderOf(path)).kind == EntryKind::absent;
  Handle entry(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr));
  if (!entry.valid()) return absentError(GetLastError());
  // Only the name in the folder judged: a link on the way may have led the open elsewhere.
  if (!folder->holds(entry.value, folder->name)) return false;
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
