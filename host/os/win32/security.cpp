/*
 * Reads the owner and allow entries of files and folders into the host's ObjectSecurity form,
 * works out what a privately created file looks like on this system, and reads a file's contents
 * together with its security. Every path is opened as itself through OpenItself, so a link is
 * examined rather than its target. The private look is computed once per process and cached. Under
 * Wine it comes from a temporary file that is created with the private list and read back.
 */
#include "host/os/security.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <atomic>
#include <mutex>

#include "host/os/win32/own_files.h"
#include "host/os/win32/private_look.h"

namespace kivo::os {
namespace {

std::wstring SidText(PSID sid) {
  LPWSTR text = nullptr;
  // A missing SID, or one that cannot be converted, shows as "?".
  if (sid == nullptr || !ConvertSidToStringSidW(sid, &text)) return L"?";
  std::wstring out(text);
  LocalFree(text);
  return out;
}

std::optional<ObjectSecurity> SecurityOf(HANDLE object, SystemError* error) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD got = GetSecurityInfo(object, SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                    nullptr, &dacl, nullptr, &descriptor);
  // On failure the error goes to the caller and nothing is returned.
  if (got != ERROR_SUCCESS) {
    *error = got;
    return std::nullopt;
  }
  ObjectSecurity security;
  security.owner = SidText(owner);
  // A missing list, unlike an empty one, leaves the object open to everyone. It is therefore
  // recorded as unrestricted, and the loop adds no entries.
  security.unrestricted = dacl == nullptr;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* raw = nullptr;
    if (!GetAce(dacl, i, &raw)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(raw);
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    AccessEntry entry;
    // An inherit-only entry applies only to children, not to this object.
    entry.on_object = (header->AceFlags & INHERIT_ONLY_ACE) == 0;
    entry.inherited_by_children =
        (header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) != 0;
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE ||
        header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE) {
      // The callback kind begins with the same mask and SID layout as the plain allowed kind, so
      // one cast reads both.
      const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
      entry.trustee = SidText(const_cast<DWORD*>(&ace->SidStart));
      entry.rights = ace->Mask;
    } else {
      // A kind of entry this reader does not take apart counts as anyone allowed anything.
      entry.trustee = L"?";
      entry.rights = ~0u;
    }
    security.allowed.push_back(std::move(entry));
  }
  // The owner and the list point into this descriptor, so it is freed only after every SID has
  // been turned into text.
  LocalFree(descriptor);
  return security;
}

HANDLE OpenItself(const std::wstring& path, DWORD access) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

ObjectSecurity WindowsPrivateLook() {
  ObjectSecurity look;
  look.owner = kAdministratorsSid;
  look.allowed = {{kSystemSid, 0x1F01FF, true, false}, {kAdministratorsSid, 0x1F01FF, true, false}};
  return look;
}

// A file made with the private list and read back (Wine shows its own user instead of the
// Administrators).
std::optional<ObjectSecurity> ReadBackPrivateLook() {
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  // The process id and a per-process counter keep the names apart. CREATE_NEW fails rather than
  // reuse a file that is already there.
  static std::atomic<unsigned> counter{0};
  const std::wstring path = std::wstring(folder) + L"kivo-private-look-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter++) + L".tmp";
  win32::PrivateFileAttributes attributes;
  // The file is deleted when its handle closes, and no other open can share it in the meantime.
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE | READ_CONTROL, 0, attributes.get(), CREATE_NEW,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  SystemError ignored = 0;
  std::optional<ObjectSecurity> look = SecurityOf(file, &ignored);
  CloseHandle(file);
  return look;
}

}  // namespace

namespace win32 {

bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

ObjectSecurity PrivateLookOf(bool under_wine,
                             const std::function<std::optional<ObjectSecurity>()>& read_back) {
  if (!under_wine) return WindowsPrivateLook();
  std::optional<ObjectSecurity> look = read_back();
  return look ? *look : WindowsPrivateLook();
}

}  // namespace win32

namespace {

class WindowsSecurity final : public Security {
 public:
  std::optional<ObjectSecurity> Query(const std::wstring& path, SystemError* error) override {
    HANDLE object = OpenItself(path, READ_CONTROL | FILE_READ_ATTRIBUTES);
    // Some objects refuse attribute reads but allow reading the descriptor, so a refusal is
    // retried with READ_CONTROL alone.
    if (object == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
      object = OpenItself(path, READ_CONTROL);
    }
    if (object == INVALID_HANDLE_VALUE) {
      *error = GetLastError();
      return std::nullopt;
    }
    std::optional<ObjectSecurity> security = SecurityOf(object, error);
    if (security) {
      // The object's own attributes, and the name's: Wine shows a Unix link as a reparse point
      // by its name only.
      BY_HANDLE_FILE_INFORMATION info{};
      const DWORD byName = GetFileAttributesW(path.c_str());
      security->reparse_point =
          (GetFileInformationByHandle(object, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) ||
          (byName != INVALID_FILE_ATTRIBUTES && (byName & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
    }
    CloseHandle(object);
    return security;
  }

  ObjectSecurity PrivateLook() override {
    // Every later call returns the cached look, so the Wine check and any read-back happen at most
    // once.
    std::call_once(once_, [this] {
      look_ = win32::PrivateLookOf(win32::RunningUnderWine(), ReadBackPrivateLook);
    });
    return look_;
  }

  std::optional<SecuredBytes> ReadWithSecurity(const std::wstring& path,
                                               SystemError* error) override {
    HANDLE file = OpenItself(path, GENERIC_READ | READ_CONTROL);
    if (file == INVALID_HANDLE_VALUE) {
      *error = GetLastError();
      return std::nullopt;
    }
    std::optional<SecuredBytes> read;
    // A linked file is refused before anything is read.
    if (win32::IsLinked(file)) {
      *error = ERROR_CANT_ACCESS_FILE;
    } else if (std::optional<ObjectSecurity> security = SecurityOf(file, error)) {
      read = SecuredBytes{{}, std::move(*security)};
      char buffer[65536];
      for (;;) {
        DWORD got = 0;
        // A failed read drops the whole result, so the caller never gets partial bytes. The
        // security was taken from the same handle the bytes are read from.
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
          *error = GetLastError();
          read.reset();
          break;
        }
        if (got == 0) break;
        read->bytes.append(buffer, got);
      }
    }
    CloseHandle(file);
    return read;
  }

 private:
  std::once_flag once_;
  ObjectSecurity look_;
};

}  // namespace

Security& PlatformSecurity() {
  static WindowsSecurity security;
  return security;
}

}  // namespace kivo::os
