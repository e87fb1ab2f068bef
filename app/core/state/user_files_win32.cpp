/*
 * Provides the Windows calls behind UserFiles: known-folder lookup, opening and holding an entry,
 * reading, replacing by rename, renaming and deleting. Every open uses
 * FILE_FLAG_OPEN_REPARSE_POINT, so a link at a name is acted on itself and never followed.
 * openEntry returns a handle opened without delete sharing, which pins the entry until the last
 * holder lets go.
 */
#include "app/core/state/user_files_win32.h"

#ifdef _WIN32

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <atomic>

namespace kivo::win32 {
namespace {

std::optional<std::wstring> knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::optional<std::wstring> folder;
  // An empty path counts as no folder; the shell's buffer is freed on every path, failure
  // included.
  if (SUCCEEDED(result) && path != nullptr && *path != L'\0') folder = std::wstring(path);
  CoTaskMemFree(path);
  return folder;
}

bool absentError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Closes its handle on scope exit and cannot be copied, so each handle is closed exactly once.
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

bool writeAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a DWORD count, so the bytes go out in chunks of at most 1 << 30; a zero-byte
    // write counts as failure so the loop cannot spin.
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
    // Any failure other than not-found is reported as a link, so the caller refuses.
    return {absentError(GetLastError()) ? EntryKind::absent : EntryKind::link, nullptr};
  }
  // The deleter closes the handle when the last copy of the hold goes, so on the link return below
  // the entry is released at once.
  std::shared_ptr<void> hold(h, [](void* handle) { CloseHandle(handle); });
  // The name's own attributes too, now that it is held: Wine shows a Unix link as a reparse
  // point there only.
  const DWORD byName = GetFileAttributesW(path.c_str());
  BY_HANDLE_FILE_INFORMATION info{};
  // The entry is plain only when both the name's attributes and the handle's show no reparse
  // point.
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
  // Without delete sharing, nobody can rename or remove the file while it is being read.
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
    // A successful zero-byte read marks the end; a failed read drops the partial content.
    if (n == 0) return out;
    out.append(buffer, n);
  }
}

bool replaceFile(const std::wstring& path, std::string_view bytes) {
  static std::atomic<unsigned> made{0};
  std::wstring temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  // Names follow the POSIX scheme, path.pid-counter.tmp, with up to 16 tries; only an existing
  // name moves on, and share mode 0 keeps others from opening the file while it is written.
  for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++made) + L".tmp";
    // A new name only: whatever someone put at that name is never opened.
    h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  if (h == INVALID_HANDLE_VALUE) return false;
  // Buffers are flushed before the close, and a failed close also fails the write.
  bool ok = writeAll(h, bytes) && FlushFileBuffers(h);
  ok = CloseHandle(h) && ok;
  // The rename replaces the name at `path`: a link there goes, its target stays untouched.
  ok = ok && MoveFileExW(temp.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  // The temporary name is removed through removeFile, which deletes a link there rather than its
  // target.
  if (!ok) removeFile(temp);
  return ok;
}

bool renameFile(const std::wstring& from, const std::wstring& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` already exists.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
}

bool removeFile(const std::wstring& path) {
  Handle entry(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr));
  // A missing name counts as removed; any other open failure fails.
  if (!entry.valid()) return absentError(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(entry.value, &info)) return false;
  // A folder in the file's place is not the file; a link in its place goes itself.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    // A plain folder at the name is refused, while a directory link falls through and is deleted
    // itself.
    return false;
  }
  FILE_DISPOSITION_INFO disposition{TRUE};  // DeleteFile
  // This marks the entry for deletion; the name goes when the Handle closes at return, and since
  // the reparse point itself was opened, a link's target stays.
  return SetFileInformationByHandle(entry.value, FileDispositionInfo, &disposition,
                                    sizeof disposition);
}

}  // namespace kivo::win32

#endif
