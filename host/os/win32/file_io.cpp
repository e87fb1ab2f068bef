#include "host/os/file_io.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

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

 private:
  HANDLE h_;
};

// Full control for the local system account and the Administrators group, inherited by every
// file below; nothing inherited from the parent folder.
constexpr wchar_t kPrivateFolderSddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

class PrivateDescriptor {
 public:
  PrivateDescriptor() {
    ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrivateFolderSddl, SDDL_REVISION_1,
                                                         &descriptor_, nullptr);
  }
  ~PrivateDescriptor() { LocalFree(descriptor_); }
  PSECURITY_DESCRIPTOR get() const { return descriptor_; }
  PACL dacl() const {
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    if (descriptor_ == nullptr ||
        !GetSecurityDescriptorDacl(descriptor_, &present, &acl, &defaulted)) {
      return nullptr;
    }
    return acl;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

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
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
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
    Handle file(CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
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

  SystemError EnsurePrivateDirectory(const std::wstring& path) override {
    PrivateDescriptor descriptor;
    if (descriptor.get() == nullptr) return GetLastError();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    if (CreateDirectoryW(path.c_str(), &attributes)) return kErrorSuccess;
    SystemError error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return error;

    // A junction or link planted in the folder's place is removed (the link itself, never what
    // it points to) and the real folder created instead.
    DWORD found = GetFileAttributesW(path.c_str());
    if (found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_REPARSE_POINT)) {
      if (!RemoveDirectoryW(path.c_str())) return ERROR_CANT_ACCESS_FILE;
      if (CreateDirectoryW(path.c_str(), &attributes)) return kErrorSuccess;
      return GetLastError();
    }

    // Open the object itself, not what a link made meanwhile would point to.
    Handle folder(CreateFileW(path.c_str(), READ_CONTROL | WRITE_DAC,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!folder.valid()) return GetLastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(folder.get(), &info)) return GetLastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return ERROR_CANT_ACCESS_FILE;
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_ALREADY_EXISTS;
    return SetSecurityInfo(folder.get(), SE_FILE_OBJECT,
                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                           nullptr, descriptor.dacl(), nullptr);
  }
};

}  // namespace

Files& PlatformFiles() {
  static WindowsFiles files;
  return files;
}

}  // namespace kivo::os
