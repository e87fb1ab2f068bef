// The family subscription: joining and leaving, the owner's members and login slots.

#include "tools/dev_backend/internal.h"

namespace kivo::devbackend {
namespace {

// Runs the family subscription: joining by invite code, leaving, the owner deleting the family,
// and the owner managing members and login-only slot accounts. An account belongs to a family
// through its `familyId`, and the `FamilyRecord` in `impl.state.families` lists the members by
// login. `joinAccount` and `leaveAccount` switch an account's subscription fields when it enters
// or leaves. `removeMember` detaches the account and drops its member entry, and it also marks
// slot accounts removed. Owner-only routes check that the caller's family exists and that its
// `ownerLogin` is the caller before changing anything.
FamilyRecord* familyOf(Impl& impl, const AccountRecord& account) {
  if (!account.familyId) return nullptr;
  auto it = impl.state.families.find(*account.familyId);
  return it == impl.state.families.end() ? nullptr : &it->second;
}

// A member whose account can no longer be found is still listed, with user_id 0. The same holds
// for a missing owner.
json familyJson(Impl& impl, const FamilyRecord& family) {
  json members = json::array();
  for (const auto& m : family.members) {
    AccountRecord* a = impl.state.findAccount(m.login);
    json item = {{"user_id", a ? a->id : 0},
                 {"is_owner", m.login == family.ownerLogin},
                 {"id", m.id},
                 {"username", m.login},
                 {"is_slot", m.slot}};
    item["label"] = m.label ? json(*m.label) : json(nullptr);
    members.push_back(item);
  }
  AccountRecord* owner = impl.state.findAccount(family.ownerLogin);
  json out = {{"id", family.id},
              {"owner_user_id", owner ? owner->id : 0},
              {"invite_code", family.inviteCode},
              {"max_members", family.maxMembers},
              {"member_count", family.members.size()},
              {"members", members}};
  // A family has no expiry of its own; the owner's expiry is reported, or null if the owner is
  // missing or has none.
  out["expire"] = owner && owner->expire ? json(isoUtc(*owner->expire)) : json(nullptr);
  return out;
}

void joinAccount(AccountRecord& account, const FamilyRecord& family, const AccountRecord* owner) {
  account.familyId = family.id;
  account.isFamily = true;
  account.status = "active";
  account.tariffId = "family";
  // The owner's expiry is copied once, at join time; later changes to the owner's expiry are not
  // carried to members by this function.
  account.expire = owner ? owner->expire : std::nullopt;
}

// Only the family link, the family flag and the status change; `tariffId` and `expire` keep the
// values the family gave them.
void leaveAccount(AccountRecord& account) {
  account.familyId.reset();
  account.isFamily = false;
  account.status = "expired";
}

json credentialsJson(const AccountRecord& account, const FamilyMemberRecord& member) {
  json out = {{"login", account.login}, {"password", account.password}, {"member_id", member.id}};
  out["label"] = member.label ? json(*member.label) : json(nullptr);
  return out;
}

// The owner's family and the member `memberId` in it, or an error answer.
struct OwnedMember {
  // Set whenever the caller owns a family, even when the member lookup then fails with 404.
  FamilyRecord* family = nullptr;
  FamilyMemberRecord* member = nullptr;
  std::optional<Reply> error;
};

// Ids are compared as decimal text, so "12" finds member 12 but "012" or "+12" does not. If ids
// repeated, the last match would win, since the loop does not stop early.
OwnedMember ownedMember(Impl& impl, Call& call, const std::string& idText) {
  OwnedMember out;
  out.family = familyOf(impl, *call.account);
  if (!out.family || out.family->ownerLogin != call.account->login) {
    out.error = detailReply(403, "Управлять семьёй может только владелец");
    return out;
  }
  for (auto& m : out.family->members) {
    if (std::to_string(m.id) == idText) out.member = &m;
  }
  if (!out.member) out.error = detailReply(404, "Участник не найден");
  return out;
}

void removeMember(Impl& impl, FamilyRecord& family, int64_t memberId) {
  for (auto it = family.members.begin(); it != family.members.end(); ++it) {
    if (it->id != memberId) continue;
    if (AccountRecord* a = impl.state.findAccount(it->login)) {
      leaveAccount(*a);
      // A slot account only ever existed for this family, so it is marked removed and disappears
      // from the state view. Real accounts only lose their family subscription.
      if (it->slot) a->removed = true;
    }
    // Erasing invalidates `it`, so the function returns right away rather than continuing the
    // loop.
    family.members.erase(it);
    return;
  }
}

Reply join(Impl& impl, Call& call) {
  const std::string code = call.text("invite_code");
  FamilyRecord* family = nullptr;
  // Families are scanned in full by invite code; if two shared a code, the last one in map order
  // would be chosen.
  for (auto& [id, f] : impl.state.families) {
    if (f.inviteCode == code) family = &f;
  }
  if (!family) return detailReply(404, "Семья с таким кодом не найдена");
  // The same-family case is tested first, so a repeated join gets its own message rather than the
  // generic "other family" one.
  if (call.account->familyId == family->id) return detailReply(409, "Вы уже в этой семье");
  if (call.account->familyId) return detailReply(409, "Вы уже состоите в другой семье");
  // `members` includes the owner and any slots, so a family with `maxMembers` 5, an owner and four
  // others is full.
  if (static_cast<int64_t>(family->members.size()) >= family->maxMembers) {
    return detailReply(409, "В семье нет свободных мест");
  }
  joinAccount(*call.account, *family, impl.state.findAccount(family->ownerLogin));
  family->members.push_back({impl.state.nextId++, call.account->login, std::nullopt, false});
  return jsonReply(200, {{"ok", true}});
}

Reply addSlot(Impl& impl, Call& call) {
  FamilyRecord* family = familyOf(impl, *call.account);
  if (!family || family->ownerLogin != call.account->login) {
    return detailReply(403, "Управлять семьёй может только владелец");
  }
  if (static_cast<int64_t>(family->members.size()) >= family->maxMembers) {
    return detailReply(409, "В семье нет свободных мест");
  }
  const std::string label = call.text("label");
  AccountRecord& slot = impl.state.addAccount(
      "family-" + std::to_string(family->id) + "-" + randomHex(3), randomDigits(8));
  joinAccount(slot, *family, call.account);
  FamilyMemberRecord member{impl.state.nextId++, slot.login, std::nullopt, true};
  // An empty or missing label leaves `label` unset, so it is reported as null rather than "".
  if (!label.empty()) member.label = label;
  family->members.push_back(member);
  return jsonReply(200, credentialsJson(slot, member));
}

}  // namespace

void addFamilyRoutes(Impl& impl) {
  // 200 with null for an account outside any family.
  impl.add("GET", "/api/family/info", Access::account, [](Impl& impl, Call& call) {
    FamilyRecord* family = familyOf(impl, *call.account);
    return jsonReply(200, family ? familyJson(impl, *family) : json(nullptr));
  });
  impl.add("POST", "/api/family/join", Access::account, join);
  impl.add("POST", "/api/family/leave", Access::account, [](Impl& impl, Call& call) {
    FamilyRecord* family = familyOf(impl, *call.account);
    if (!family) return detailReply(404, "Вы не состоите в семье");
    // The owner is refused because leaving would leave the family without an owner; the owner must
    // delete it instead.
    if (family->ownerLogin == call.account->login) {
      return detailReply(400, "Владелец не может покинуть семью — удалите её");
    }
    for (const auto& m : family->members) {
      if (m.login == call.account->login) {
        // `removeMember` erases from the vector this loop walks, so the loop breaks at once and
        // never touches `m` again.
        removeMember(impl, *family, m.id);
        break;
      }
    }
    return jsonReply(200, {{"ok", true}});
  });
  impl.add("DELETE", "/api/family/delete", Access::account, [](Impl& impl, Call& call) {
    FamilyRecord* family = familyOf(impl, *call.account);
    if (!family || family->ownerLogin != call.account->login) {
      return detailReply(403, "Удалить семью может только владелец");
    }
    // The id is copied because erasing the family from the map leaves `family` dangling.
    const int64_t id = family->id;
    while (family->members.size() > 1) removeMember(impl, *family, family->members.back().id);
    // The owner is detached by hand rather than through `leaveAccount`, so the owner's status and
    // flags stay as they were.
    call.account->familyId.reset();
    impl.state.families.erase(id);
    return jsonReply(200, {{"ok", true}});
  });
  impl.add("POST", "/api/family/members", Access::account, addSlot);
  impl.add("GET", "/api/family/members/{id}/link", Access::account, [](Impl& impl, Call& call) {
    // `ownedMember` has already checked ownership and found the member, so `owned.member` is valid
    // once `error` is empty.
    OwnedMember owned = ownedMember(impl, call, call.params[0]);
    if (owned.error) return *owned.error;
    // Only slots have credentials kept for the owner; a member who joined with their own account
    // is refused.
    if (!owned.member->slot) return detailReply(400, "У участника свой вход");
    return jsonReply(200,
                     credentialsJson(*impl.state.findAccount(owned.member->login), *owned.member));
  });
  impl.add("POST", "/api/family/members/{id}/reset-password", Access::account,
           [](Impl& impl, Call& call) {
             OwnedMember owned = ownedMember(impl, call, call.params[0]);
             if (owned.error) return *owned.error;
             if (!owned.member->slot) return detailReply(400, "У участника свой вход");
             AccountRecord& slot = *impl.state.findAccount(owned.member->login);
             slot.password = randomDigits(8);
             // Every token entry mapped to the slot's login is erased. `erase` returns the next
             // iterator, which keeps the walk valid while entries are removed.
             for (auto it = impl.state.tokens.begin(); it != impl.state.tokens.end();) {
               it = it->second == slot.login ? impl.state.tokens.erase(it) : std::next(it);
             }
             return jsonReply(200, credentialsJson(slot, *owned.member));
           });
  impl.add("DELETE", "/api/family/members/{id}", Access::account, [](Impl& impl, Call& call) {
    OwnedMember owned = ownedMember(impl, call, call.params[0]);
    if (owned.error) return *owned.error;
    // The owner is a member of their own family, so deleting that entry is refused explicitly.
    if (owned.member->login == call.account->login) {
      return detailReply(400, "Нельзя удалить владельца");
    }
    removeMember(impl, *owned.family, owned.member->id);
    return jsonReply(200, {{"ok", true}});
  });
  // Unlike the member routes, this one takes an account id, e.g. /kick/42 finds the member whose
  // account id is 42, not member 42.
  impl.add("POST", "/api/family/kick/{userId}", Access::account, [](Impl& impl, Call& call) {
    FamilyRecord* family = familyOf(impl, *call.account);
    if (!family || family->ownerLogin != call.account->login) {
      return detailReply(403, "Управлять семьёй может только владелец");
    }
    for (const auto& m : family->members) {
      AccountRecord* a = impl.state.findAccount(m.login);
      if (!a || std::to_string(a->id) != call.params[0]) continue;
      if (a == call.account) return detailReply(400, "Нельзя удалить владельца");
      // Returning right after `removeMember` keeps the loop from going on over the vector it just
      // erased from.
      removeMember(impl, *family, m.id);
      return jsonReply(200, {{"ok", true}});
    }
    return detailReply(404, "Участник не найден");
  });
}

}  // namespace kivo::devbackend
