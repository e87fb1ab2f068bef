// Scenes of the family page for an account without a family, a member and the owner, with its
// dialogs and the credentials sheet, against the gallery's dev backend (signed in over HTTP, the
// sample data reset before each scene).

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <string>

#include "app/core/api/api_service.h"
#include "app/core/base/settings.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/http/http_client.h"
#include "app/core/providers/providers.h"
#include "app/core/widgets/app_text_field.h"
#include "app/features/family/credentials_sheet.h"
#include "app/features/family/family_screen.h"
#include "app/features/subscription/plans_screen.h"
#include "tools/dev_backend/dev_backend.h"
#include "tools/gallery/gallery.h"

namespace {

using kivo::gallery::Scene;

// Set by this file's KIVO_GALLERY_BACKEND lambda and kept alive for the whole process, so the URL
// that lambda returns stays served.
std::unique_ptr<kivo::devbackend::DevBackend> gBackend;

// Parameters are taken by value so they last through the suspensions. Each request carries
// kControlHeader, every error is swallowed, and done is set in all cases, so a waiting caller
// always gets past its wait.
QCoro::Task<void> control(QString base, QString method, QString path, nlohmann::ordered_json body,
                          bool* done) {
  kivo::http::ClientOptions options;
  options.baseUrl = base;
  options.defaultHeaders = {{kivo::devbackend::kControlHeader, "1"}};
  kivo::http::HttpClient client(std::move(options));
  try {
    if (method == "DELETE") {
      co_await client.del(path);
    } else {
      co_await client.post(path, body);
    }
  } catch (...) {
  }
  *done = true;
}

// The password is the login followed by "123", e.g. "owner" gives "owner123". A failed sign-in is
// swallowed too and done is still set, so the frame is then built without a token.
QCoro::Task<void> signIn(std::shared_ptr<kivo::ApiService> api,
                         std::shared_ptr<kivo::TokenStore> tokens, std::string login, bool* done) {
  try {
    std::string token = co_await api->login(login, login + "123");
    co_await tokens->set(token);
  } catch (...) {
  }
  *done = true;
}

QCoro::Task<void> addSlot(std::shared_ptr<kivo::ApiService> api, std::string label, bool* done) {
  try {
    co_await api->addFamilyMember(label);
  } catch (...) {
  }
  *done = true;
}

// done is a local on this stack frame. The wait ends only once the control coroutine has set it.
void callControl(Scene& scene, const QString& method, const QString& path,
                 nlohmann::ordered_json body = nlohmann::ordered_json::object()) {
  bool done = false;
  control(scene.backendUrl(), method, path, std::move(body), &done);
  scene.waitUntil([&] { return done; });
}

// A fresh backend state, `login` signed in, and the frame with the token kept in the scene's
// own folder.
kivo::test::ScreenFrame& frameAs(Scene& scene, const std::string& login) {
  // Sample data is reset and every fault is cleared before signing in, so faults set by an earlier
  // scene do not reach this one.
  callControl(scene, "POST", "/dev/reset");
  callControl(scene, "DELETE", "/dev/faults");
  auto& profile = kivo::gallery::profileFor(scene, scene.backendUrl().toStdString());
  // This ApiService is made only to sign in. The token lands in profile.tokens, whose overrides
  // the frame below is built with.
  auto api = std::make_shared<kivo::ApiService>(profile.discovery, profile.tokens);
  bool done = false;
  signIn(api, profile.tokens, login, &done);
  scene.waitUntil([&] { return done; });
  return scene.frame(profile.overrides());
}

kivo::FamilyScreen* openFamily(Scene& scene, kivo::test::ScreenFrame& frame,
                               kivo::FamilyScreen::View until) {
  // The context is copied into storage the scene keeps, because FamilyScreen takes it by reference
  // and must not outlive it.
  auto* ctx = scene.keep(std::make_unique<kivo::AppContext>(frame.context()));
  auto* screen = new kivo::FamilyScreen(*ctx, kivo::openPlans);
  frame.navigator().setRoot(screen);
  // The wait ends only when the screen reaches the expected view, e.g. View::loading in
  // loadFailed, where retries then run on.
  scene.waitUntil([&] { return screen->view() == until; });
  scene.settle();
  return screen;
}

kivo::FamilyScreen* openAs(Scene& scene, const std::string& login, kivo::FamilyScreen::View until) {
  return openFamily(scene, frameAs(scene, login), until);
}

void scrollToEnd(kivo::test::ScreenFrame& frame) {
  if (auto* page = frame.find<QScrollArea>("familyPage")) {
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
  }
}

// Lets the provider's retries run out on virtual time, until `shown` appears.
void exhaustRetries(Scene& scene, const QString& shown) {
  // At most 300 steps of 500ms, 150 seconds of virtual time in all, each followed by a 30ms
  // settle. The loop stops early once `shown` is found.
  for (int i = 0; i < 300 && scene.frame().find(shown) == nullptr; ++i) {
    scene.advance(std::chrono::milliseconds(500));
    scene.settle(std::chrono::milliseconds(30));
  }
}

using View = kivo::FamilyScreen::View;

void join(Scene& scene) { openAs(scene, "active", View::join); }

void joinError(Scene& scene) {
  auto& frame = frameAs(scene, "active");
  openFamily(scene, frame, View::join);
  // The code is typed with spaces around it, so the picture shows how the join handles that input.
  if (auto* field = frame.find<kivo::AppTextField>("familyCode")) field->setText(" kivo-full ");
  frame.pressButton("familyJoin");
  scene.settle(std::chrono::milliseconds(600));
}

void member(Scene& scene) { openAs(scene, "member", View::member); }

void memberLeaveConfirm(Scene& scene) {
  auto& frame = frameAs(scene, "member");
  openFamily(scene, frame, View::member);
  frame.pressButton("familyLeave");
}

void memberAccountFailed(Scene& scene) {
  auto& frame = frameAs(scene, "member");
  // The fault is set before the screen opens, so every /api/auth/me call it makes gets 500.
  callControl(scene, "POST", "/dev/faults",
              {{"path", "/api/auth/me"}, {"status", 500}, {"detail", "Сервис недоступен"}});
  openFamily(scene, frame, View::member);
  exhaustRetries(scene, "accountErrorCard");
}

void loadFailed(Scene& scene) {
  auto& frame = frameAs(scene, "owner");
  callControl(scene, "POST", "/dev/faults",
              {{"path", "/api/family/info"}, {"status", 500}, {"detail", "Сервис недоступен"}});
  // The screen is waited for only in its loading view; exhaustRetries then runs until the error
  // card shows.
  openFamily(scene, frame, View::loading);
  exhaustRetries(scene, "familyErrorCard");
}

void owner(Scene& scene) { openAs(scene, "owner", View::owner); }

void ownerEnd(Scene& scene) {
  auto& frame = frameAs(scene, "owner");
  openFamily(scene, frame, View::owner);
  scrollToEnd(frame);
}

void ownerFull(Scene& scene) {
  auto& frame = frameAs(scene, "owner");
  auto api = frame.container().read(kivo::apiServiceProvider);
  // Each slot is added and waited for in turn before the screen opens, so the page is built with
  // both slots present.
  for (const char* name : {"Папа", "Сын"}) {
    bool done = false;
    addSlot(api, name, &done);
    scene.waitUntil([&] { return done; });
  }
  openFamily(scene, frame, View::owner);
  if (auto* page = frame.find<QScrollArea>("familyPage")) page->verticalScrollBar()->setValue(150);
}

void ownerRemoving(Scene& scene) {
  auto& frame = frameAs(scene, "owner");
  // Both removal endpoints are held for 60 seconds, the slot endpoint only for DELETE. The rows
  // therefore stay in their removing state when pictured.
  callControl(scene, "POST", "/dev/faults",
              {{"path", "/api/family/kick/{userId}"}, {"delay_ms", 60000}});
  callControl(scene, "POST", "/dev/faults",
              {{"path", "/api/family/members/{id}"}, {"delay_ms", 60000}, {"method", "DELETE"}});
  kivo::FamilyScreen* screen = openFamily(scene, frame, View::owner);
  // Both the member and the slot are being removed at once (the rows are rebuilt on each).
  QStringList names;
  // Names, not button pointers, are kept, because pressButton looks each one up again after the
  // rows are rebuilt.
  for (QAbstractButton* b : screen->findChildren<QAbstractButton*>()) {
    if (b->objectName().startsWith("memberRemove_")) names << b->objectName();
  }
  for (const QString& name : names) {
    frame.pressButton(name);
    scene.settle();
    frame.pressButton("confirm");
    scene.settle();
  }
  if (auto* page = frame.find<QScrollArea>("familyPage")) page->verticalScrollBar()->setValue(260);
}

void ownerDeleteConfirm(Scene& scene) {
  auto& frame = frameAs(scene, "owner");
  openFamily(scene, frame, View::owner);
  scrollToEnd(frame);
  frame.pressButton("familyDelete");
}

void ownerNamePrompt(Scene& scene) {
  auto& frame = frameAs(scene, "owner");
  openFamily(scene, frame, View::owner);
  frame.pressButton("addMember");
  if (auto* field = frame.find<kivo::AppTextField>("memberName")) field->setText("Мама");
}

void ownerCredentialsAfterAdd(Scene& scene) {
  auto& frame = frameAs(scene, "owner");
  openFamily(scene, frame, View::owner);
  frame.pressButton("addMember");
  if (auto* field = frame.find<kivo::AppTextField>("memberName")) field->setText("Мама");
  frame.pressButton("add");
  scene.waitUntil([&] { return frame.find("credentialsSheet") != nullptr; });
  scene.settle();
}

void credentialsOneTime(Scene& scene) {
  auto& frame = frameAs(scene, "owner");
  openFamily(scene, frame, View::owner);
  auto api = frame.container().read(kivo::apiServiceProvider);
  // The sheet is built directly with fixed values rather than through the page. The reset callback
  // captures the shared api, so it stays usable while the sheet exists.
  auto* sheet = new kivo::CredentialsSheet(
      frame.desktop(), "Бабушка", "family-1-grandma", std::nullopt,
      [api] { return api->resetMemberPassword(0); },
      kivo::familyDownloads(kivo::Settings::current()));
  frame.overlays().show(sheet, kivo::OverlayPlacement::bottomSheet);
  scene.settle();
}

void credentialsSlot(Scene& scene) {
  auto& frame = frameAs(scene, "owner");
  kivo::FamilyScreen* screen = openFamily(scene, frame, View::owner);
  for (QAbstractButton* b : screen->findChildren<QAbstractButton*>()) {
    // Every memberKey_ button is clicked, and the first credentialsSheet found ends the wait.
    if (b->objectName().startsWith("memberKey_")) b->click();
  }
  scene.waitUntil([&] { return frame.find("credentialsSheet") != nullptr; });
  if (auto* scroll = frame.find<QScrollArea>("sheetScroll")) {
    // The sheet is scrolled to its end, so credentialsCopied can press credPassword on a sheet
    // already at its end.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  }
  scene.settle();
}

void credentialsCopied(Scene& scene) {
  credentialsSlot(scene);
  scene.frame().pressButton("credPassword");
  scene.settle();
}

}  // namespace

KIVO_GALLERY_BACKEND([] {
  gBackend = std::make_unique<kivo::devbackend::DevBackend>();
  return QString::fromStdString(gBackend->baseUrl());
});

KIVO_GALLERY_SCENE("family_join", join);
KIVO_GALLERY_SCENE("family_join_error", joinError);
KIVO_GALLERY_SCENE("family_member", member);
KIVO_GALLERY_SCENE("family_member_leave_confirm", memberLeaveConfirm);
KIVO_GALLERY_SCENE("family_member_account_failed", memberAccountFailed);
KIVO_GALLERY_SCENE("family_load_failed", loadFailed);
KIVO_GALLERY_SCENE("family_owner", owner);
KIVO_GALLERY_SCENE("family_owner_end", ownerEnd);
KIVO_GALLERY_SCENE("family_owner_full", ownerFull);
KIVO_GALLERY_SCENE("family_owner_removing", ownerRemoving);
KIVO_GALLERY_SCENE("family_owner_delete_confirm", ownerDeleteConfirm);
KIVO_GALLERY_SCENE("family_owner_name_prompt", ownerNamePrompt);
KIVO_GALLERY_SCENE("family_credentials_after_add", ownerCredentialsAfterAdd);
KIVO_GALLERY_SCENE("family_credentials_slot", credentialsSlot);
KIVO_GALLERY_SCENE("family_credentials_one_time", credentialsOneTime);
KIVO_GALLERY_SCENE("family_credentials_copied", credentialsCopied);
