#include "host/os/file_io.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <map>
#include <mutex>

#include "host/os/security.h"
#include "host/os/win32/own_files.h"

namespace kivo::os {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  void reset(HANDLE h) {
    if (valid()) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_;
};

// Owned by the Administrators group; full control for the local system account and the
// Administrators group, inherited by every file below; nothing inherited from the parent folder.
constexpr wchar_t kPrivateFolderSddl[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// The same list for a caller that may not name the Administrators as owner (not elevated): the
// new folder is then its own.
constexpr wchar_t kPrivateFolderListSddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

class PrivateDescriptor {
 public:
  explicit PrivateDescriptor(const wchar_t* sddl = kPrivateFolderSddl) {
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor_,
                                                         nullptr);
  }
  ~PrivateDescriptor() { LocalFree(descriptor_); }
  PSECURITY_DESCRIPTOR get() const { return descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

struct FolderId {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  bool operator==(const FolderId&) const = default;
};

FolderId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

HANDLE OpenFolder(const std::wstring& path, DWORD access) {
  // The object itself, not what a link made meanwhile would point to.
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

class WindowsFiles final : public Files {
 public:
  std::optional<std::string> ReadAll(const std::wstring& path) override {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) return std::nullopt;
      if (read == 0) return bytes;
      bytes.append(buffer, read);
    }
  }

  bool WriteAll(const std::wstring& path, std::string_view bytes) override {
    Handle file(win32::OpenOwnPrivateFile(path, GENERIC_WRITE, FILE_SHARE_READ, true));
    if (!file.valid()) return false;
    while (!bytes.empty()) {
      DWORD written = 0;
      if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) ||
          written == 0) {
        return false;
      }
      bytes.remove_prefix(written);
    }
    return true;
  }

  // A handle with append access only: the system moves every write to the end of the file in
  // one step, so one WriteFile of a whole line never interleaves with another appender's. The
  // byte-range lock far past the end (never read or written) serialises appenders as well, for
  // file systems and emulations whose appends are not one step.
  bool AppendLine(const std::wstring& path, std::string_view line) override {
    Handle file(win32::OpenOwnPrivateFile(path, FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          false));
    if (!file.valid()) return false;
    OVERLAPPED range{};
    range.OffsetHigh = 0x7FFFFFFF;
    bool locked = LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &range) != FALSE;
    DWORD written = 0;
    bool ok =
        WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
        written == line.size();
    if (locked) UnlockFileEx(file.get(), 0, 1, 0, &range);
    return ok;
  }

  // A folder is judged once per process: later calls only check that it is still the one
  // accepted (a folder of another identity is judged anew).
  SystemError EnsurePrivateDirectory(const std::wstring& path) override {
    PrivateDescriptor descriptor;
    if (descriptor.get() == nullptr) return GetLastError();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    std::lock_guard<std::mutex> lock(mutex_);
    if (CreateNew(path, &attributes)) return Remember(path);
    SystemError error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return error;

    Handle probe(OpenFolder(path, FILE_READ_ATTRIBUTES));
    if (!probe.valid()) return GetLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(probe.get(), &info)) return GetLastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A junction or link planted in the folder's place is removed (the link itself, never what
      // it points to) and the real folder created instead. One that cannot be removed refuses
      // the folder: nothing is written through it.
      probe.reset(INVALID_HANDLE_VALUE);
      if (!RemoveDirectoryW(path.c_str())) return ERROR_CANT_ACCESS_FILE;
      if (CreateNew(path, &attributes)) return Remember(path);
      return GetLastError();
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_ALREADY_EXISTS;
    auto known = prepared_.find(path);
    if (known != prepared_.end() && known->second == IdOf(info)) return kErrorSuccess;
    probe.reset(INVALID_HANDLE_VALUE);

    // Only one that is private already (the installer's, or this program's from an earlier run)
    // is used, and left as it is. Any other was made by someone else, maybe between a move aside
    // and the create above, who may keep handles open that no later change of owner or list
    // closes: it is refused.
    Security& security = CurrentSecurity();
    SystemError unread = kErrorSuccess;
    const std::optional<ObjectSecurity> found = security.Query(path, &unread);
    if (!found || !IsPrivate(*found, security.PrivateLook())) return ERROR_ACCESS_DENIED;
    prepared_[path] = IdOf(info);
    return kErrorSuccess;
  }

  SystemError Rename(const std::wstring& from, const std::wstring& to) override {
    // MoveFileExW renames a link itself; without MOVEFILE_REPLACE_EXISTING nothing is replaced.
    return MoveFileExW(from.c_str(), to.c_str(), 0) ? kErrorSuccess : GetLastError();
  }

 private:
  static bool CreateNew(const std::wstring& path, SECURITY_ATTRIBUTES* attributes) {
    if (CreateDirectoryW(path.c_str(), attributes)) return true;
    if (GetLastError() != ERROR_INVALID_OWNER) return false;
    PrivateDescriptor listOnly(kPrivateFolderListSddl);
    SECURITY_ATTRIBUTES plain{sizeof plain, listOnly.get(), FALSE};
    return listOnly.get() != nullptr && CreateDirectoryW(path.c_str(), &plain);
  }

  SystemError Remember(const std::wstring& path) {
    Handle folder(OpenFolder(path, FILE_READ_ATTRIBUTES));
    BY_HANDLE_FILE_INFORMATION info{};
    if (folder.valid() && GetFileInformationByHandle(folder.get(), &info)) {
      prepared_[path] = IdOf(info);
    }
    return kErrorSuccess;
  }

  std::mutex mutex_;
  std::map<std::wstring, FolderId> prepared_;
};

}  // namespace

Files& PlatformFiles() {
  static WindowsFiles files;
  return files;
}

}  // namespace kivo::os
