// Scenes of the sign-in screen and its password-reset sheet, against the dev backend the gallery
// starts (a busy sign-in is held by a backend call that never answers).

#include <QLineEdit>

#include <memory>

#include "app/core/api/api_exception.h"
#include "app/core/api/api_service.h"
#include "app/core/providers/providers.h"
#include "app/core/state/time_source.h"
#include "app/core/widgets/app_text_field.h"
#include "app/features/auth/login_screen.h"
#include "app/features/auth/reset_password_sheet.h"
#include "app/kivo_app.h"
#include "tools/dev_backend/dev_backend.h"
#include "tools/gallery/gallery.h"

namespace {

using kivo::gallery::Scene;

std::unique_ptr<kivo::devbackend::DevBackend> gBackend;

// A backend whose sign-in answers only long after the picture is taken (the scene's clock never
// gets there before its frame runs it out), so the screen stays busy.
class HangingSignInApi : public kivo::ApiService {
 public:
  HangingSignInApi() : ApiService(nullptr, nullptr) {}
  QCoro::Task<std::string> login(std::string, std::string) override {
    co_await kivo::TimeSource::current().sleepFor(std::chrono::minutes(5));
    throw kivo::ApiException("Сервер недоступен");
  }
};

// The frame with the token kept in a folder of the scene, never in the user's own.
kivo::test::ScreenFrame& frameFor(Scene& scene, bool tv = false,
                                  std::shared_ptr<kivo::ApiService> api = nullptr) {
  std::vector<kivo::Override> overrides = kivo::gallery::profileFor(scene, {}).overrides();
  overrides.push_back(kivo::isTvProvider.overrideWithValue(tv));
  if (api) overrides.push_back(kivo::apiServiceProvider.overrideWithValue(api));
  return scene.frame(std::move(overrides));
}

kivo::LoginScreen* showLogin(Scene& scene, bool tv = false,
                             std::shared_ptr<kivo::ApiService> api = nullptr) {
  auto& frame = frameFor(scene, tv, std::move(api));
  auto* screen = new kivo::LoginScreen(frame.context());
  frame.navigator().setRoot(screen);
  frame.flush();
  return screen;
}

void typeInto(kivo::test::ScreenFrame& frame, const char* field, const QString& text) {
  if (auto* f = frame.find<kivo::AppTextField>(field)) f->input()->setText(text);
}

void signIn(Scene& scene) { showLogin(scene); }

void signInError(Scene& scene) {
  kivo::LoginScreen* screen = showLogin(scene);
  auto& frame = scene.frame();
  typeInto(frame, "login", "active");
  typeInto(frame, "password", "не тот пароль");
  frame.pressButton("signIn");
  scene.waitUntil([&] { return screen->error().has_value(); });
}

void signInBusy(Scene& scene) {
  kivo::LoginScreen* screen = showLogin(scene, false, std::make_shared<HangingSignInApi>());
  auto& frame = scene.frame();
  typeInto(frame, "login", "active");
  typeInto(frame, "password", "active123");
  frame.pressButton("signIn");
  scene.waitUntil([&] { return screen->isBusy(); });
}

void signInPendingBrowser(Scene& scene) {
  kivo::LoginScreen* screen = showLogin(scene);
  auto& frame = scene.frame();
  frame.pressButton("signInGoogle");
  // Virtual time stands still, so the first poll is never due and the wait stays shown.
  scene.waitUntil([&] { return !frame.urls().launched.empty(); });
  (void)screen;
}

void signInTv(Scene& scene) {
  showLogin(scene, true);
  auto& frame = scene.frame();
  frame.window().activateWindow();
  if (auto* loginFrame = frame.find("loginFrame")) loginFrame->setFocus();
  scene.settle();
}

kivo::ResetPasswordSheet* openReset(Scene& scene, const QString& login) {
  showLogin(scene);
  auto& frame = scene.frame();
  typeInto(frame, "login", login);
  frame.pressButton("forgotPassword");
  frame.flush();
  return dynamic_cast<kivo::ResetPasswordSheet*>(frame.overlays().top());
}

void resetRequest(Scene& scene) { openReset(scene, "active"); }

void resetCode(Scene& scene, const QString& login) {
  kivo::ResetPasswordSheet* sheet = openReset(scene, login);
  if (!sheet) return;
  scene.frame().pressButton("resetMain");
  scene.waitUntil([&] { return sheet->codeSent(); });
}

void resetCodeTelegram(Scene& scene) { resetCode(scene, "active"); }
void resetCodeEmail(Scene& scene) { resetCode(scene, "trial"); }

void resetCodeInvalid(Scene& scene) {
  resetCode(scene, "active");
  auto& frame = scene.frame();
  typeInto(frame, "resetCode", "123456");
  typeInto(frame, "resetNewPassword", "short");
  frame.pressButton("resetMain");
}

}  // namespace

KIVO_GALLERY_BACKEND([] {
  gBackend = std::make_unique<kivo::devbackend::DevBackend>();
  return QString::fromStdString(gBackend->baseUrl());
});

KIVO_GALLERY_SCENE("auth_sign_in", signIn);
KIVO_GALLERY_SCENE("auth_sign_in_error", signInError);
KIVO_GALLERY_SCENE("auth_sign_in_busy", signInBusy);
KIVO_GALLERY_SCENE("auth_sign_in_pending_browser", signInPendingBrowser);
KIVO_GALLERY_SCENE("auth_sign_in_tv", signInTv);
KIVO_GALLERY_SCENE("auth_reset_request", resetRequest);
KIVO_GALLERY_SCENE("auth_reset_code_telegram", resetCodeTelegram);
KIVO_GALLERY_SCENE("auth_reset_code_email", resetCodeEmail);
KIVO_GALLERY_SCENE("auth_reset_code_invalid", resetCodeInvalid);
