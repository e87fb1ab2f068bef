// Scenes of the referral page with its dialogs and credentials sheet, against the gallery's dev
// backend.

#include <memory>
#include <string>

#include "app/core/frame/overlay_host.h"
#include "app/core/widgets/app_text_field.h"
#include "app/features/referral/invite_screen.h"
#include "tools/gallery/signed_in_scenes.h"

namespace {

using kivo::gallery::Scene;
using kivo::gallery::signedInContext;
using kivo::gallery::tap;
using namespace std::chrono_literals;

kivo::AppContext* invites(Scene& scene, const std::string& login = "active") {
  auto* ctx = signedInContext(scene, login);
  if (!ctx) return nullptr;
  scene.frame().navigator().setRoot(new kivo::InviteScreen(*ctx));
  scene.waitUntil([&] { return scene.frame().find("rewardHeader") != nullptr; });
  scene.settle(300ms);
  return ctx;
}

void typeEmail(Scene& scene, const QString& text) {
  tap(scene, "createInvite");
  scene.waitUntil([&] { return scene.frame().find("inviteEmailField") != nullptr; });
  if (auto* field = scene.frame().find<kivo::AppTextField>("inviteEmailField")) {
    field->setText(text);
  }
  tap(scene, "create");
}

KIVO_GALLERY_SCENE("account_invite", [](Scene& scene) { invites(scene); });
KIVO_GALLERY_SCENE("account_invite_no_friends", [](Scene& scene) { invites(scene, "owner"); });

KIVO_GALLERY_SCENE("account_invite_dialog_error", [](Scene& scene) {
  if (!invites(scene)) return;
  typeEmail(scene, QStringLiteral("friend@example"));
  scene.settle(300ms);
});

KIVO_GALLERY_SCENE("account_invite_refused", [](Scene& scene) {
  if (!invites(scene)) return;
  typeEmail(scene, QStringLiteral("friend@kivo.test"));
  scene.waitUntil([&] { return !scene.frame().navigator().messages().text().isEmpty(); });
  scene.settle(300ms);
});

// Invites a fresh address and waits for its credentials sheet.
bool inviteFresh(Scene& scene, const char* prefix) {
  if (!invites(scene)) return false;
  typeEmail(scene, QStringLiteral("%1-%2@kivo.test")
                       .arg(QString::fromLatin1(prefix))
                       .arg(QDateTime::currentMSecsSinceEpoch()));
  return scene.waitUntil([&] { return scene.frame().find("inviteCredentialsSheet") != nullptr; });
}

// Invites, closes the sheet and asks to reset the new friend's password.
bool askReset(Scene& scene, const char* prefix) {
  if (!inviteFresh(scene, prefix)) return false;
  scene.frame().overlays().closeAll();
  scene.waitUntil([&] { return scene.frame().find("resetPassword") != nullptr; });
  scene.settle(200ms);
  return tap(scene, "resetPassword");
}

KIVO_GALLERY_SCENE("account_invite_sheet", [](Scene& scene) {
  if (inviteFresh(scene, "gallery")) scene.settle(500ms);
});

// "Логин скопирован" on the sheet's own bar, over the sheet.
KIVO_GALLERY_SCENE("account_invite_sheet_copied", [](Scene& scene) {
  if (!inviteFresh(scene, "copied")) return;
  scene.settle(300ms);
  tap(scene, "credLogin");
  scene.settle(200ms);
});

// The invited list with an e-mail friend: the reset key beside a state pill at its own height.
KIVO_GALLERY_SCENE("account_invite_friend_key", [](Scene& scene) {
  if (!inviteFresh(scene, "key")) return;
  scene.frame().overlays().closeAll();
  scene.waitUntil([&] { return scene.frame().find("resetPassword") != nullptr; });
  scene.settle(200ms);
  scene.frame().scrollToTop(QStringLiteral("invitedList"), 40);
  scene.settle();
});

KIVO_GALLERY_SCENE("account_invite_reset", [](Scene& scene) {
  if (askReset(scene, "reset")) scene.settle(300ms);
});

KIVO_GALLERY_SCENE("account_invite_new_password", [](Scene& scene) {
  if (!askReset(scene, "pw")) return;
  tap(scene, "reset");
  scene.waitUntil([&] { return scene.frame().find("newPasswordDialog") != nullptr; });
  scene.settle(300ms);
});

}  // namespace
