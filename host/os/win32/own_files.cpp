#include "host/os/win32/own_files.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <atomic>

namespace kivo::os::win32 {
namespace {

constexpr wchar_t kPrivateFileSddl[] = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)";
constexpr wchar_t kPrivateFileListSddl[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";

PSECURITY_DESCRIPTOR Descriptor(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return nullptr;
  }
  return descriptor;
}

HANDLE CreateNewFile(const std::wstring& path, DWORD access, DWORD share,
                     SECURITY_ATTRIBUTES* attributes) {
  return CreateFileW(path.c_str(), access, share, attributes, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Deletes the file that this process just made, through its handle (opened with DELETE):
// wherever the name led, that file goes and nothing else.
void DeleteMadeFile(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

std::wstring WithoutPrefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

}  // namespace

PrivateFileAttributes::PrivateFileAttributes()
    : descriptor_(Descriptor(kPrivateFileSddl)), list_only_(Descriptor(kPrivateFileListSddl)) {
  attributes_ = {sizeof attributes_, descriptor_, FALSE};
  list_only_attributes_ = {sizeof list_only_attributes_, list_only_, FALSE};
}

PrivateFileAttributes::~PrivateFileAttributes() {
  LocalFree(descriptor_);
  LocalFree(list_only_);
}

HANDLE OpenOwnPrivateFile(const std::wstring& path, DWORD access, DWORD share, bool truncate,
                          bool inheritable) {
  PrivateFileAttributes made;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, inheritable ? TRUE : FALSE};
  if (SECURITY_ATTRIBUTES* full = made.get()) {
    attributes.lpSecurityDescriptor = full->lpSecurityDescriptor;
  }
  HANDLE file = OpenOwnFile(path, access, share, &attributes, truncate);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_OWNER && made.list_only()) {
    attributes.lpSecurityDescriptor = made.list_only()->lpSecurityDescriptor;
    file = OpenOwnFile(path, access, share, &attributes, truncate);
  }
  return file;
}

HANDLE CreateFreshPrivateFile(const std::wstring& path, DWORD access, DWORD share) {
  static std::atomic<unsigned> counter{0};
  PrivateFileAttributes attributes;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A new file has no other handle yet, so asking to delete it too costs nothing.
    HANDLE file = CreateNewFile(path, access | DELETE, share, attributes.get());
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_OWNER) {
      file = CreateNewFile(path, access | DELETE, share, attributes.list_only());
    }
    if (file != INVALID_HANDLE_VALUE) {
      if (!IsLinked(file) && IsAtItsPath(file, path)) return file;
      DeleteMadeFile(file);
      CloseHandle(file);
      SetLastError(ERROR_CANT_ACCESS_FILE);
      return INVALID_HANDLE_VALUE;
    }
    const DWORD error = GetLastError();
    if (attempt == 1 || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) {
      return INVALID_HANDLE_VALUE;
    }
    // Renaming first frees the name at once, also while another handle keeps the old file.
    const std::wstring aside = path + L".old-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                               std::to_wstring(counter++);
    if (!MoveFileExW(path.c_str(), aside.c_str(), 0)) return INVALID_HANDLE_VALUE;
    DeleteFileW(aside.c_str());
  }
  return INVALID_HANDLE_VALUE;
}

std::wstring FinalPathOf(HANDLE object) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(object, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return WithoutPrefix(std::move(path));
    }
    path.resize(n);
  }
  return {};
}

bool IsAtItsPath(HANDLE object, const std::wstring& path) {
  const std::wstring final_path = FinalPathOf(object);
  if (final_path.empty()) return false;
  std::wstring expected(path.size() + 1, L'\0');
  const DWORD n =
      GetLongPathNameW(path.c_str(), expected.data(), static_cast<DWORD>(expected.size()));
  if (n > 0 && n < expected.size()) {
    expected.resize(n);
  } else {
    expected = path;
  }
  expected = WithoutPrefix(std::move(expected));
  for (wchar_t& c : expected) {
    if (c == L'/') c = L'\\';
  }
  return CompareStringOrdinal(final_path.c_str(), static_cast<int>(final_path.size()),
                              expected.c_str(), static_cast<int>(expected.size()),
                              TRUE) == CSTR_EQUAL;
}

bool IsLinked(HANDLE object) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(object, &info)) return true;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || info.nNumberOfLinks > 1;
}

HANDLE OpenOwnFile(const std::wstring& path, DWORD access, DWORD share,
                   SECURITY_ATTRIBUTES* attributes, bool truncate) {
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  bool unlinked = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A file this call makes has no other handle yet, so it is opened so that it can go again.
    // Opening an existing one never truncates: a hard link's target stays whole until the checks
    // passed.
    HANDLE file =
        CreateFileW(path.c_str(), access | DELETE, share, attributes, CREATE_NEW, kFlags, nullptr);
    const bool made = file != INVALID_HANDLE_VALUE;
    if (!made) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
      file = CreateFileW(path.c_str(), access, share, attributes, OPEN_EXISTING, kFlags, nullptr);
      if (file == INVALID_HANDLE_VALUE) {
        // Gone meanwhile: made anew on the next round.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) continue;
        return INVALID_HANDLE_VALUE;
      }
    }
    if (!IsAtItsPath(file, path)) {
      // A link on the way led elsewhere: nothing is written there, and a file made there goes.
      if (made) DeleteMadeFile(file);
      CloseHandle(file);
      SetLastError(ERROR_CANT_ACCESS_FILE);
      return INVALID_HANDLE_VALUE;
    }
    if (!IsLinked(file)) {
      if (truncate && !SetEndOfFile(file)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
      }
      return file;
    }
    CloseHandle(file);
    // DeleteFileW removes a symbolic link or one name of a hard link, never the target.
    if (unlinked || !DeleteFileW(path.c_str())) break;
    unlinked = true;
  }
  SetLastError(ERROR_CANT_ACCESS_FILE);
  return INVALID_HANDLE_VALUE;
}

}  // namespace kivo::os::win32
