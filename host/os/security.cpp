/*
 * Judges an object's owner and allowed entries against a private look. A principal counts as the
 * host's own when it is the system, the Administrators or named in that look, and TrustedInstaller
 * also counts when the question is who may write. IsPrivate demands that every principal be such,
 * while ForeignWriter and ForeignRedirector return the first that is not, or empty.
 */
#include "host/os/security.h"

#include <algorithm>
#include <string_view>

namespace kivo::os {
namespace {

bool Names(const ObjectSecurity& look, std::wstring_view sid) {
  return look.owner == sid || std::any_of(look.allowed.begin(), look.allowed.end(),
                                          [&](const AccessEntry& e) { return e.trustee == sid; });
}

bool MayReach(const ObjectSecurity& look, std::wstring_view sid) {
  return sid == kSystemSid || sid == kAdministratorsSid || Names(look, sid);
}

bool MayWrite(const ObjectSecurity& look, std::wstring_view sid) {
  return MayReach(look, sid) || sid == kTrustedInstallerSid;
}

bool IsPlaceholder(std::wstring_view sid) {
  return sid == kCreatorOwnerSid || sid == kCreatorGroupSid;
}

}  // namespace

Security& CurrentSecurity() { return Pick(Overrides().security, &PlatformSecurity); }

bool IsPrivate(const ObjectSecurity& object, const ObjectSecurity& private_look) {
  // A missing list lets everyone in, so such an object is never private.
  if (object.unrestricted || !MayReach(private_look, object.owner)) return false;
  return std::all_of(object.allowed.begin(), object.allowed.end(), [&](const AccessEntry& e) {
    // A creator placeholder gives children's owners their own files, and those owners are
    // judged on the children themselves.
    return MayReach(private_look, e.trustee) || (IsPlaceholder(e.trustee) && !e.on_object);
  });
}

std::wstring ForeignWriter(const ObjectSecurity& object, const ObjectSecurity& private_look) {
  if (!MayWrite(private_look, object.owner)) return object.owner;
  if (object.unrestricted) return kEveryoneSid;
  for (const AccessEntry& e : object.allowed) {
    // Entries without write rights cannot change anything, and placeholders name no one until
    // inherited.
    if ((e.rights & kRightsThatWrite) == 0 || IsPlaceholder(e.trustee)) continue;
    if (!e.on_object && !e.inherited_by_children) continue;
    if (!MayWrite(private_look, e.trustee)) return e.trustee;
  }
  return {};
}

std::wstring ForeignRedirector(const ObjectSecurity& folder, const ObjectSecurity& private_look,
                               std::uint32_t passed_over) {
  if (!MayWrite(private_look, folder.owner)) return folder.owner;
  if (folder.unrestricted) return kEveryoneSid;
  for (const AccessEntry& e : folder.allowed) {
    // Only rights on the folder itself count, minus those passed over. For example, passing
    // kRightAddFolder lets an entry holding only that right through.
    if (!e.on_object || (e.rights & kRightsThatRedirect & ~passed_over) == 0) continue;
    if (IsPlaceholder(e.trustee)) continue;
    if (!MayWrite(private_look, e.trustee)) return e.trustee;
  }
  return {};
}

}  // namespace kivo::os
