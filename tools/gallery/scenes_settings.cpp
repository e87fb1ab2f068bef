// Scenes of the settings page, its recovery e-mail sheet, the update flow's dialogs and the
// split-tunnel page, against the dev backend the gallery starts. The account is signed in with its
// sample password; update manifests come from a stand-in of the manifest call, so the scenes need
// no switches.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

#include "app/core/api/api_service.h"
#include "app/core/base/one_shot.h"
#include "app/core/flows/auth_controller.h"
#include "app/core/flows/update_flow.h"
#include "app/core/frame/dialogs.h"
#include "app/core/providers/providers.h"
#include "app/core/update/update_service.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/features/settings/recovery_email_sheet.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/settings/split_tunnel_screen.h"
#include "tools/dev_backend/dev_backend.h"
#include "tools/gallery/gallery.h"
#include "tools/gallery/show_screen.h"

namespace {

using kivo::gallery::Scene;

// The backend's own calls, but a manifest call that answers with `latest` (or never).
class LatestStandIn : public kivo::ApiService {
 public:
  // Hands discovery and tokens to ApiService and stores the answer to give. The list of held calls
  // is shared with the end-of-scene handler set up in signedInFrame.
  LatestStandIn(std::shared_ptr<kivo::EndpointDiscovery> discovery,
                std::shared_ptr<kivo::TokenStore> tokens, std::optional<kivo::LatestApp> latest,
                std::shared_ptr<std::vector<std::shared_ptr<kivo::OneShot<bool>>>> held)
      : ApiService(std::move(discovery), std::move(tokens)),
        _latest(std::move(latest)),
        _held(std::move(held)) {}

  // Only the manifest call is replaced. When `_held` is set, each call adds a new OneShot to the
  // shared list and awaits it, so it resumes only when the scene's end handler finishes it. The
  // call then answers with `_latest`, which may be empty.
  QCoro::Task<std::optional<kivo::LatestApp>> appLatestWindows() override {
    if (_held) {
      auto never = std::make_shared<kivo::OneShot<bool>>();
      _held->push_back(never);
      auto waiting = kivo::awaitOneShot(never);
      co_await waiting;
    }
    std::optional<kivo::LatestApp> answer = _latest;
    co_return answer;
  }

 private:
  // An empty value means the manifest call reports no build to offer.
  std::optional<kivo::LatestApp> _latest;
  // Null: answer at once; else the open calls, answered when the scene ends.
  std::shared_ptr<std::vector<std::shared_ptr<kivo::OneShot<bool>>>> _held;
};

// Builds a manifest entry for version "1.2.9" with build code 70 at the given URL. The digest
// string is 64 characters long, the length of a hex SHA-256, and the notes have two lines.
kivo::LatestApp newerBuild(const std::string& url) {
  kivo::LatestApp latest;
  latest.version = "1.2.9";
  latest.versionCode = 70;
  latest.url = url;
  latest.sha256 = std::string(64, 'a');
  latest.sig = "c2lnbmF0dXJl";
  latest.notes = "Исправления подключения и новые серверы.\nБыстрее выбор сервера.";
  return latest;
}

// Logs in with the sample account and swallows any exception, so the busy flag is cleared on
// success and on failure alike, and the waiting scene always moves on.
QCoro::Task<void> signIn(kivo::AuthController& auth, std::shared_ptr<bool> busy) {
  try {
    co_await auth.login("active", "active123");
  } catch (...) {
    // The scene shows what it can without the account.
  }
  *busy = false;
}

// Wraps the push in a coroutine so callers can start it without awaiting; the returned task is
// dropped.
QCoro::Task<void> pushPage(kivo::Navigator& navigator, QWidget* page) {
  co_await navigator.push(page);
}

// Options for signedInFrame; a default-constructed setup uses the backend's own API service and
// account.
struct SceneSetup {
  std::optional<kivo::LatestApp> latest;
  // When true, every manifest call stays suspended until the scene ends. A `latest` value set
  // alongside it is returned only at that point.
  bool hangLatest = false;
  std::optional<kivo::Account> account;  // instead of the backend's
};

// A signed-in frame (sample account "active") with its token in a folder of the scene.
kivo::test::ScreenFrame& signedInFrame(Scene& scene, SceneSetup setup = {}) {
  std::vector<kivo::Override> overrides = kivo::gallery::profileFor(scene, {}).overrides();
  // The API service is replaced only when a manifest answer or a hang is requested. Otherwise the
  // backend's own service stays in place.
  if (setup.latest || setup.hangLatest) {
    std::shared_ptr<std::vector<std::shared_ptr<kivo::OneShot<bool>>>> held;
    if (setup.hangLatest) {
      held = std::make_shared<std::vector<std::shared_ptr<kivo::OneShot<bool>>>>();
      // At the end of the scene, every held call is finished with false, so no suspended manifest
      // call is left waiting.
      scene.atEnd([held] {
        for (auto& call : *held) call->finish(false);
      });
    }
    overrides.push_back(kivo::apiServiceProvider.overrideWith(
        [latest = setup.latest, held](kivo::Ref ref) {
          return std::shared_ptr<kivo::ApiService>(
              std::make_shared<LatestStandIn>(ref.watch(kivo::endpointDiscoveryProvider),
                                              ref.watch(kivo::tokenStoreProvider), latest, held));
        }));
  }
  // A supplied account replaces the account provider, and each read returns a copy of it.
  if (setup.account) {
    overrides.push_back(kivo::accountProvider.overrideWith(
        [account = *setup.account](kivo::Ref) -> QCoro::Task<kivo::Account> {
          kivo::Account copy = account;
          co_return copy;
        }));
  }
  auto& frame = scene.frame(std::move(overrides));
  auto& auth = frame.container().notifier(kivo::authProvider);
  auto signingIn = std::make_shared<bool>(true);
  // signIn is started without being awaited; waitUntil keeps the scene running until the shared
  // flag turns false.
  signIn(auth, signingIn);
  scene.waitUntil([&] { return !*signingIn; });
  return frame;
}

kivo::SettingsScreen* showSettings(Scene& scene, SceneSetup setup = {}) {
  const bool ownAccount = setup.account.has_value();
  auto& frame = signedInFrame(scene, std::move(setup));
  // A blank widget becomes the root, so the settings page is pushed above a root rather than being
  // the root itself.
  frame.navigator().setRoot(new QWidget);
  auto* screen =
      new kivo::SettingsScreen(*scene.keep(std::make_unique<kivo::AppContext>(frame.context())));
  pushPage(frame.navigator(), screen);
  frame.flush();
  // With the backend's account, the wait lasts until the e-mail subtitle contains an '@'. With a
  // supplied account, the wait ends at once.
  scene.waitUntil([&] {
    auto* email = frame.find<QLabel>("emailRowSubtitle");
    return ownAccount || (email && email->text().contains('@'));
  });
  scene.settle();
  return screen;
}

// Clicks the button named `key` inside the top overlay only. If there is no overlay or no such
// button, it does nothing.
void pressInTop(kivo::test::ScreenFrame& frame, const char* key) {
  if (auto* top = frame.overlays().top()) {
    if (auto* button = top->findChild<QAbstractButton*>(key)) button->click();
  }
}

// Builds an account with only tgId and username set, and no e-mail.
kivo::Account withoutEmail() {
  kivo::Account account;
  account.tgId = 100001;
  account.username = "ivan";
  return account;
}

void settingsScreen(Scene& scene) { showSettings(scene); }

void settingsBottom(Scene& scene) {
  showSettings(scene);
  if (auto* scroll = scene.frame().find<QScrollArea>("settingsScroll")) {
    // Setting the vertical bar to its maximum scrolls the page to its end.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  }
  scene.settle();
}

void settingsNoEmail(Scene& scene) {
  SceneSetup setup;
  setup.account = withoutEmail();
  showSettings(scene, setup);
}

void settingsChecking(Scene& scene) {
  SceneSetup setup;
  // Because of the hang, pressing updateRow leaves the check running, so the capture shows the
  // checking state.
  setup.hangLatest = true;
  showSettings(scene, setup);
  scene.frame().pressButton("updateRow");
  scene.settle();
}

void settingsUpToDate(Scene& scene) {
  SceneSetup setup;
  // An empty answer without a hang means the check finds nothing to offer. The scene then waits
  // for the message bar to get text.
  setup.latest = std::nullopt;
  setup.hangLatest = false;
  showSettings(scene, setup);
  scene.frame().pressButton("updateRow");
  scene.waitUntil([&] { return !scene.frame().navigator().messages().text().isEmpty(); });
}

void settingsUpdateOffer(Scene& scene) {
  SceneSetup setup;
  // With a build to offer, pressing updateRow ends with an overlay on top, which is what the scene
  // waits for.
  setup.latest = newerBuild("https://downloads.kivo.example/kivo-setup-1.2.9.exe");
  showSettings(scene, setup);
  scene.frame().pressButton("updateRow");
  scene.waitUntil([&] { return scene.frame().overlays().top() != nullptr; });
}

void settingsUpdateRefused(Scene& scene) {
  SceneSetup setup;
  // Uses the same build as the offer scene, but its URL uses plain http instead of https. Pressing
  // "update" in the offer dialog is followed by a wait for message-bar text.
  setup.latest = newerBuild("http://downloads.kivo.example/kivo-setup-1.2.9.exe");
  showSettings(scene, setup);
  auto& frame = scene.frame();
  frame.pressButton("updateRow");
  scene.waitUntil([&] { return frame.overlays().top() != nullptr; });
  pressInTop(frame, "update");
  scene.waitUntil([&] { return !frame.navigator().messages().text().isEmpty(); });
}

void settingsLogout(Scene& scene) {
  showSettings(scene);
  // Pressing the logout button is followed by a wait for an overlay, and the scene ends with that
  // overlay open.
  scene.frame().pressButton("logoutButton");
  scene.waitUntil([&] { return scene.frame().overlays().top() != nullptr; });
}

void updateOffer(Scene& scene) {
  auto& frame = signedInFrame(scene);
  auto* root = new kivo::GradientScaffold(QStringLiteral("Kivo"));
  frame.navigator().setRoot(root);
  // The current version "1.2.8" and build 61 sit below the offered build's 70. The check is handed
  // to UpdateFlow::prompt directly, without a manifest call.
  kivo::UpdateCheck check;
  check.latest = newerBuild("https://downloads.kivo.example/kivo-setup-1.2.9.exe");
  check.currentVersion = "1.2.8";
  check.currentBuild = 61;
  auto* ctx = scene.keep(std::make_unique<kivo::AppContext>(frame.context()));
  // prompt receives the kept context, the scaffold and the check, and the scene waits for an
  // overlay to appear.
  kivo::UpdateFlow::prompt(*ctx, root, check);
  scene.waitUntil([&] { return frame.overlays().top() != nullptr; });
}

void updateProgress(Scene& scene, std::optional<double> fraction) {
  auto& frame = signedInFrame(scene);
  frame.navigator().setRoot(new kivo::GradientScaffold(QStringLiteral("Kivo")));
  // Opens the progress dialog directly and keeps it. With no fraction, the dialog is left as
  // opened; with 0.42, _showProgress is given that value.
  auto* dialog = scene.keep(kivo::UpdateFlow::_openProgress(frame.overlays()));
  if (fraction) kivo::UpdateFlow::_showProgress(*dialog, *fraction);
  scene.settle();
}

kivo::RecoveryEmailSheet* openSheet(Scene& scene, bool nudge, SceneSetup setup = {}) {
  auto& frame = signedInFrame(scene, std::move(setup));
  frame.navigator().setRoot(new kivo::GradientScaffold(QStringLiteral("Kivo")));
  // The account first, so the sheet starts from it as it does behind the settings page.
  scene.keep(std::make_unique<kivo::ProviderSubscription>(frame.container().listen(
      kivo::accountProvider, [](const kivo::AsyncValue<kivo::Account>&) {})));
  // The listener kept just above subscribes to the account provider, and this wait lasts until the
  // provider holds a value, so the sheet opens with the account already loaded.
  scene.waitUntil([&] { return frame.container().read(kivo::accountProvider).hasValue(); });
  auto* ctx = scene.keep(std::make_unique<kivo::AppContext>(frame.context()));
  kivo::showRecoveryEmailSheet(*ctx, nudge);
  scene.waitUntil([&] { return frame.overlays().top() != nullptr; });
  scene.settle();
  // dynamic_cast gives null if the top overlay is not a RecoveryEmailSheet, and the callers then
  // stop early.
  return dynamic_cast<kivo::RecoveryEmailSheet*>(frame.overlays().top());
}

void typeInto(kivo::test::ScreenFrame& frame, const char* field, const QString& text) {
  // Writes into the field's inner input widget; a missing field is silently ignored.
  if (auto* f = frame.find<kivo::AppTextField>(field)) f->input()->setText(text);
}

void recoverySettings(Scene& scene) { openSheet(scene, false); }

void recoveryNudge(Scene& scene) {
  SceneSetup setup;
  setup.account = withoutEmail();
  openSheet(scene, true, setup);
}

void recoveryCode(Scene& scene) {
  kivo::RecoveryEmailSheet* sheet = openSheet(scene, false);
  if (!sheet) return;
  // The address has mixed case and spaces around it. After recoveryMain is pressed, the scene
  // waits until the sheet reports that the code was sent.
  typeInto(scene.frame(), "recoveryEmail", "  New.Address@Kivo.test ");
  scene.frame().pressButton("recoveryMain");
  scene.waitUntil([&] { return sheet->codeSent(); });
  scene.settle();
}

void recoveryInvalid(Scene& scene) {
  SceneSetup setup;
  setup.account = withoutEmail();
  kivo::RecoveryEmailSheet* sheet = openSheet(scene, true, setup);
  if (!sheet) return;
  // The address has no dot after the '@'. The scene only settles after the press and never waits
  // for a code.
  typeInto(scene.frame(), "recoveryEmail", "ivan@kivo");
  scene.frame().pressButton("recoveryMain");
  scene.settle();
}

}  // namespace

KIVO_GALLERY_SCENE("settings_screen", settingsScreen);
KIVO_GALLERY_SCENE("settings_screen_bottom", settingsBottom);
KIVO_GALLERY_SCENE("settings_screen_no_email", settingsNoEmail);
KIVO_GALLERY_SCENE("settings_update_checking", settingsChecking);
KIVO_GALLERY_SCENE("settings_update_up_to_date", settingsUpToDate);
KIVO_GALLERY_SCENE("settings_update_offer", settingsUpdateOffer);
KIVO_GALLERY_SCENE("settings_update_refused", settingsUpdateRefused);
KIVO_GALLERY_SCENE("settings_logout_dialog", settingsLogout);
KIVO_GALLERY_SCENE("update_offer", updateOffer);
KIVO_GALLERY_SCENE("update_progress_unknown",
                   [](Scene& scene) { updateProgress(scene, std::nullopt); });
KIVO_GALLERY_SCENE("update_progress_42", [](Scene& scene) { updateProgress(scene, 0.42); });
KIVO_GALLERY_SCENE("recovery_email_settings", recoverySettings);
KIVO_GALLERY_SCENE("recovery_email_nudge", recoveryNudge);
KIVO_GALLERY_SCENE("recovery_email_code", recoveryCode);
KIVO_GALLERY_SCENE("recovery_email_invalid", recoveryInvalid);

// ---- split tunnelling

namespace {

using kivo::gallery::FrameOptions;
using kivo::gallery::kActive;
using kivo::gallery::show;

// Shows the split-tunnel screen with the kActive options and waits until the "Видео" category row
// exists.
void splitTunnel(Scene& scene) {
  show<kivo::SplitTunnelScreen>(scene, kActive);
  auto& frame = scene.frame();
  scene.waitUntil([&] { return frame.find("category:Видео") != nullptr; });
}

void splitTunnelServices(Scene& scene) {
  splitTunnel(scene);
  auto& frame = scene.frame();
  // The order matters for the capture: it opens the video category, switches two services, then
  // opens the messengers category before scrolling.
  frame.pressButton("categoryHeader:Видео");
  frame.pressButton("serviceSwitch:youtube");
  frame.pressButton("serviceSwitch:telegram");
  frame.pressButton("categoryHeader:Мессенджеры");
  frame.scrollToTop("servicesHint", 60);
}

void splitTunnelSearch(Scene& scene) {
  splitTunnel(scene);
  auto& frame = scene.frame();
  frame.pressButton("serviceSwitch:youtube");
  // The search text is uppercase, and one service is switched before the search is typed.
  if (auto* search = frame.find<QLineEdit>("serviceSearch")) search->setText("ВИД");
  frame.flush();
  frame.scrollToTop("servicesHint", 60);
}

void splitTunnelNothingFound(Scene& scene) {
  splitTunnel(scene);
  auto& frame = scene.frame();
  // The search text is typed into the search field, followed by a flush and a scroll.
  if (auto* search = frame.find<QLineEdit>("serviceSearch")) search->setText("Нет такого");
  frame.flush();
  frame.scrollToTop("servicesHint", 60);
}

void splitTunnelAdvanced(Scene& scene) {
  // This scene does not wait for the category list, since it only works in the advanced section.
  show<kivo::SplitTunnelScreen>(scene, kActive);
  auto& frame = scene.frame();
  frame.pressButton("advancedHeader");
  // A domain, an IPv4 block, an IPv6 block and a long domain are each typed into routeInput and
  // added in turn.
  for (const char* route : {"example.com", "77.88.55.0/24", "2001:db8::/32",
                            "vpn-bypass.internal-services.example-company.com"}) {
    if (auto* field = frame.find<kivo::AppTextField>("routeInput")) field->setText(route);
    frame.pressButton("addRoute");
  }
  // A host name with an underscore is typed and added last, after the four routes above.
  if (auto* field = frame.find<kivo::AppTextField>("routeInput")) field->setText("my_host.local");
  frame.pressButton("addRoute");
  frame.scrollToTop("advanced", 16);
}

void splitTunnelOff(Scene& scene) {
  splitTunnel(scene);
  // Presses modeInclude first and then splitSwitch, both after the category list has loaded.
  scene.frame().pressButton("modeInclude");
  scene.frame().pressButton("splitSwitch");
}

void splitTunnelUnavailable(Scene& scene) {
  // Signed out, the catalogue cannot be fetched and none is cached.
  show<kivo::SplitTunnelScreen>(scene, FrameOptions{});
  scene.settle(std::chrono::milliseconds(300));
  scene.frame().scrollToTop("servicesHint", 60);
}

void splitTunnelSaveFailed(Scene& scene) {
  FrameOptions options = kActive;
  // Marks the preferences as unwritable, so the later modeInclude press runs without being able to
  // write them.
  options.unwritablePrefs = true;
  show<kivo::SplitTunnelScreen>(scene, options);
  auto& frame = scene.frame();
  scene.waitUntil([&] { return frame.find("category:Видео") != nullptr; });
  frame.pressButton("modeInclude");
}

}  // namespace

// Each line registers a split-tunnel scene function under the name the gallery selects it by.
KIVO_GALLERY_SCENE("splitdev_split_tunnel", splitTunnel);
KIVO_GALLERY_SCENE("splitdev_split_tunnel_services", splitTunnelServices);
KIVO_GALLERY_SCENE("splitdev_split_tunnel_search", splitTunnelSearch);
KIVO_GALLERY_SCENE("splitdev_split_tunnel_nothing_found", splitTunnelNothingFound);
KIVO_GALLERY_SCENE("splitdev_split_tunnel_advanced", splitTunnelAdvanced);
KIVO_GALLERY_SCENE("splitdev_split_tunnel_off", splitTunnelOff);
KIVO_GALLERY_SCENE("splitdev_split_tunnel_unavailable", splitTunnelUnavailable);
KIVO_GALLERY_SCENE("splitdev_split_tunnel_save_failed", splitTunnelSaveFailed);
