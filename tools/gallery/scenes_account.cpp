// Scenes of the subscription tab (individual, trial, no plan, family owner and member), the
// referral page with its dialogs and sheet, the instructions tab and the web-proxy page, against
// the gallery's dev backend.


#include <memory>
#include <string>

#include "app/core/widgets/app_text_field.h"
#include "app/core/frame/overlay_host.h"
#include "app/features/instructions/instructions_tab.h"
#include "app/features/proxy/web_proxy_screen.h"
#include "app/features/referral/invite_screen.h"
#include "app/features/subscription/subscription_tab.h"
#include "tools/gallery/vpn_scene_support.h"

namespace {

using kivo::gallery::Scene;
using kivo::gallery::ScriptedHost;
using namespace std::chrono_literals;

// A signed-in frame and a context that outlives its screens.
kivo::AppContext* signedIn(Scene& scene, const std::string& login) {
  // The host goes to the scene through keep and only a raw pointer stays here. signedInFrame gets
  // that host, and a false result from it makes this return null; subscription, invites,
  // instructions and webProxy each check for null before building a screen.
  auto* host = scene.keep(std::make_unique<ScriptedHost>());
  if (!kivo::gallery::signedInFrame(scene, login, host)) return nullptr;
  // The screens below take the context by reference, so it is copied from the frame's context into
  // storage the scene holds with outlive, not into a local that would end with this function.
  return scene.outlive(std::make_unique<kivo::AppContext>(scene.frame().context()));
}

// When pressButton finds no button of that name, this returns false without settling. Callers that
// ignore the result simply go on with the scene as it stands; after a press, the 150ms settle lets
// it take effect before the next step.
bool tap(Scene& scene, const char* name) {
  if (!scene.frame().pressButton(name)) return false;
  scene.settle(150ms);
  return true;
}

// familyCard is the card expected for this login: familyEntry for individual, trial and no plan,
// manageFamilyCard for the owner, memberFamilyCard for a member. The wait needs one of the two
// plan cards and that family card together, so neither half of the tab is pictured before it has
// been built.
void subscription(Scene& scene, const std::string& login, const char* familyCard) {
  auto* ctx = signedIn(scene, login);
  if (!ctx) return;
  scene.frame().navigator().setRoot(new kivo::SubscriptionTab(*ctx));
  scene.waitUntil([&] {
    return (scene.frame().find("currentPlanCard") || scene.frame().find("choosePlanCard")) &&
           scene.frame().find(familyCard);
  });
  scene.settle(600ms);
}

KIVO_GALLERY_SCENE("account_subscription_individual",
                   [](Scene& scene) { subscription(scene, "limit", "familyEntry"); });
KIVO_GALLERY_SCENE("account_subscription_trial",
                   [](Scene& scene) { subscription(scene, "trial", "familyEntry"); });
KIVO_GALLERY_SCENE("account_subscription_none",
                   [](Scene& scene) { subscription(scene, "nosub", "familyEntry"); });
KIVO_GALLERY_SCENE("account_subscription_owner",
                   [](Scene& scene) { subscription(scene, "owner", "manageFamilyCard"); });
KIVO_GALLERY_SCENE("account_subscription_member",
                   [](Scene& scene) { subscription(scene, "member", "memberFamilyCard"); });

// Returns null when sign-in fails, so scenes can stop early. Otherwise the InviteScreen becomes
// the root, and a built rewardHeader ends the wait.
kivo::AppContext* invites(Scene& scene, const std::string& login = "active") {
  auto* ctx = signedIn(scene, login);
  if (!ctx) return nullptr;
  scene.frame().navigator().setRoot(new kivo::InviteScreen(*ctx));
  scene.waitUntil([&] { return scene.frame().find("rewardHeader") != nullptr; });
  scene.settle(300ms);
  return ctx;
}

// The field is filled only if it was found, but create is pressed either way. A missing field or
// create button therefore leaves the dialog as it was instead of failing the scene.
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
  // Ends once the navigator's message bar carries any text, so the picture includes the message
  // the create call produced.
  scene.waitUntil([&] { return !scene.frame().navigator().messages().text().isEmpty(); });
  scene.settle(300ms);
});

// Invites a fresh address and waits for its credentials sheet.
bool inviteFresh(Scene& scene, const char* prefix) {
  if (!invites(scene)) return false;
  typeEmail(scene, QStringLiteral("%1-%2@kivo.test")
                       .arg(QString::fromLatin1(prefix))
                       .arg(QDateTime::currentMSecsSinceEpoch()));
  // The result of waitUntil is returned, so callers take the picture only when the credentials
  // sheet did appear.
  return scene.waitUntil([&] { return scene.frame().find("inviteCredentialsSheet") != nullptr; });
}

// Invites, closes the sheet and asks to reset the new friend's password.
bool askReset(Scene& scene, const char* prefix) {
  if (!inviteFresh(scene, prefix)) return false;
  // Every overlay, the credentials sheet included, is closed first, so the page's own
  // resetPassword button is what gets waited for and pressed next.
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
  // Pressing credLogin while the sheet is still open puts the copy message on the sheet's bar; the
  // short settle after it lets that message show.
  tap(scene, "credLogin");
  scene.settle(200ms);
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

void instructions(Scene& scene, const std::string& login, bool expand) {
  auto* ctx = signedIn(scene, login);
  if (!ctx) return;
  // The tab is given the context from signedIn by reference; its 800ms settle comes before any
  // card is expanded.
  auto* tab = new kivo::InstructionsTab(*ctx);
  scene.frame().navigator().setRoot(tab);
  scene.settle(800ms);
  // The 300ms settle below runs whether or not the card was expanded, so both variants are
  // pictured after the same wait.
  if (expand) tap(scene, "telegramProxyCardHeader");
  scene.settle(300ms);
}

KIVO_GALLERY_SCENE("account_instructions",
                   [](Scene& scene) { instructions(scene, "active", false); });
KIVO_GALLERY_SCENE("account_instructions_proxy",
                   [](Scene& scene) { instructions(scene, "active", true); });
KIVO_GALLERY_SCENE("account_instructions_proxy_inactive",
                   [](Scene& scene) { instructions(scene, "expired", true); });
KIVO_GALLERY_SCENE("account_instructions_tv", [](Scene& scene) {
  // Calls instructions with expand false, so only the Android TV card is opened here, not the
  // Telegram proxy card as well.
  instructions(scene, "active", false);
  tap(scene, "androidTvCardHeader");
  scene.settle(300ms);
});

// until names the widget that ends the wait: proxyCredentials for the active and trial accounts,
// proxyInactive for the expired one.
void webProxy(Scene& scene, const std::string& login, const char* until) {
  auto* ctx = signedIn(scene, login);
  if (!ctx) return;
  scene.frame().navigator().setRoot(new kivo::WebProxyScreen(*ctx));
  scene.waitUntil([&] { return scene.frame().find(until) != nullptr; });
  scene.settle(400ms);
}

KIVO_GALLERY_SCENE("account_web_proxy",
                   [](Scene& scene) { webProxy(scene, "active", "proxyCredentials"); });
KIVO_GALLERY_SCENE("account_web_proxy_no_password",
                   [](Scene& scene) { webProxy(scene, "trial", "proxyCredentials"); });
KIVO_GALLERY_SCENE("account_web_proxy_inactive",
                   [](Scene& scene) { webProxy(scene, "expired", "proxyInactive"); });

}  // namespace
