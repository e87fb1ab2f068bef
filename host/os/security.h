#pragma once

// Who owns a file or folder and who may reach it, as the system reports it, and the two judgements
// the host makes on that: private (only the system and the administrators may reach it) and
// writable by someone else.
//
// What private looks like (PrivateLook): on Windows the fixed look, the Administrators and SYSTEM;
// under Wine, which keeps no lists, it is read back from a file this process made private, which
// shows Wine's own user and the Unix mode, so the same judgements hold there for the host's own
// files and refuse world-readable ones (host/os/win32/private_look.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/os/os.h"
#include "host/os/system_error.h"

namespace kivo::os {

// Principals are string SIDs.
inline constexpr wchar_t kSystemSid[] = L"S-1-5-18";
inline constexpr wchar_t kAdministratorsSid[] = L"S-1-5-32-544";
inline constexpr wchar_t kTrustedInstallerSid[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
inline constexpr wchar_t kUsersSid[] = L"S-1-5-32-545";
inline constexpr wchar_t kEveryoneSid[] = L"S-1-1-0";
// Placeholders that the system replaces by the new object's owner and group when an entry is
// inherited; on the object itself they match no one.
inline constexpr wchar_t kCreatorOwnerSid[] = L"S-1-3-0";
inline constexpr wchar_t kCreatorGroupSid[] = L"S-1-3-1";

// Windows access rights that change a file or a folder's contents, its name, its list or its
// owner (generic write and generic all included).
inline constexpr std::uint32_t kRightsThatWrite = 0x00000002u |  // write data, add a file
                                                  0x00000004u |  // append data, add a folder
                                                  0x00000010u |  // write extended attributes
                                                  0x00000040u |  // delete a child
                                                  0x00000100u |  // write attributes
                                                  0x00010000u |  // delete
                                                  0x00040000u |  // write the access list
                                                  0x00080000u |  // take ownership
                                                  0x10000000u |  // generic all
                                                  0x40000000u;   // generic write

// Rights on a folder on the way to another that let their holder put something else in that
// other's place: delete or rename the folder or what is in it, add to it (which also turns an
// empty folder into a mount point), change its attributes, its list or its owner.
inline constexpr std::uint32_t kRightsThatRedirect = 0x00000002u |  // add a file
                                                     0x00000004u |  // add a folder
                                                     0x00000040u |  // delete a child
                                                     0x00000100u |  // write attributes
                                                     0x00010000u |  // delete
                                                     0x00040000u |  // write the access list
                                                     0x00080000u |  // take ownership
                                                     0x10000000u |  // generic all
                                                     0x40000000u;   // generic write
// Adding a folder: stock Windows lets Authenticated Users do it at a drive's root.
inline constexpr std::uint32_t kRightAddFolder = 0x00000004u;

struct AccessEntry {
  std::wstring trustee;
  std::uint32_t rights = 0;
  // False for an entry that only children inherit.
  bool on_object = true;
  // Files or folders made inside inherit the entry.
  bool inherited_by_children = false;
};

struct ObjectSecurity {
  std::wstring owner;
  // No access list at all: everyone may do everything.
  bool unrestricted = false;
  // The allowing entries; denying ones are not counted on.
  std::vector<AccessEntry> allowed;
  // The object itself is a reparse point (a junction, mount point or symbolic link; POSIX: a
  // symbolic link).
  bool reparse_point = false;
};

struct SecuredBytes {
  std::string bytes;
  ObjectSecurity security;
};

class Security {
 public:
  virtual ~Security() = default;
  // The object at `path` itself (a link there is not followed). nullopt with `*error` set when
  // it cannot be read; kErrorFileNotFound or kErrorPathNotFound when nothing is there.
  virtual std::optional<ObjectSecurity> Query(const std::wstring& path, SystemError* error) = 0;
  // How the system reports a file that this process made private itself. On Windows: owned by
  // the Administrators, listing the system and the Administrators. Where owners and lists are
  // not kept (Wine, the POSIX stand-in) the process's own user stands there instead.
  virtual ObjectSecurity PrivateLook() = 0;
  // The whole file and its owner and list, read through one handle, so the bytes are those of
  // the object judged (a link at `path` is refused, never followed). nullopt with `*error` set
  // when it cannot be opened or read.
  virtual std::optional<SecuredBytes> ReadWithSecurity(const std::wstring& path,
                                                       SystemError* error) = 0;
};

Security& CurrentSecurity();
Security& PlatformSecurity();

// Only the system, the Administrators and whoever `private_look` names own the object or are
// allowed anything on it (entries that children inherit included).
bool IsPrivate(const ObjectSecurity& object, const ObjectSecurity& private_look);

// The first principal other than the system, the Administrators, TrustedInstaller and whoever
// `private_look` names that may change the object or, for a folder, what is put in it: an owner
// (who may rewrite the list), everyone when there is no list, or an allowed entry with a right
// that writes, on the object or inherited by its children. Empty when there is none.
std::wstring ForeignWriter(const ObjectSecurity& object, const ObjectSecurity& private_look);

// The same for a folder on the way to another, judged by what would put something else in the
// other's place: an owner, everyone when there is no list, or an entry on the folder itself with
// one of kRightsThatRedirect other than `passed_over`. Entries that only the folder's children
// inherit are passed over: they reach the next folder on the way, which is judged itself.
std::wstring ForeignRedirector(const ObjectSecurity& folder, const ObjectSecurity& private_look,
                               std::uint32_t passed_over = 0);

}  // namespace kivo::os
