// The module from its entry on: the start-up, the root view and the screens against the dev
// backend, in one process with the engine's desktop fakes, driven through the widgets.

#include <QUrl>
#include <QVBoxLayout>

#include <memory>

#include "app/core/desktop/desktop_shell.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/vpn/awg_vpn.h"
#include "app/kivo_app.h"
#include "app/module_end.h"
#include "engine/method_channel.h"
#include "engine/module_entry.h"
#include "tests/support/harness/sign_in_fixture.h"
#include "tools/dev_backend/dev_backend.h"

KIVO_MODULE_EXPORT void kivo_module_main(engine::Engine* engine);

namespace kivo::signintest {
namespace {

class SignInEndToEnd : public ::testing::Test {
 protected:
  // One backend per process: the module reads its backend address once.
  static void SetUpTestSuite() {
    widgetApplication();
    backend = new devbackend::DevBackend();
    qputenv("KIVO_BACKEND_CANDIDATES", QByteArray::fromStdString(backend->baseUrl()));
  }
  static void TearDownTestSuite() {
    delete backend;
    backend = nullptr;
  }

  SignInEndToEnd() {
    backend->reset();
    backend->clearRequests();
    // The preferences file and the token go to a folder of this test.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    view.setLayout(new QVBoxLayout);
    view.layout()->setContentsMargins(0, 0, 0, 0);
    view.resize(400, 720);
    engine.view = &view;
  }
  ~SignInEndToEnd() override {
    delete root();
    endModule();
    AwgVpn::useMessenger(nullptr);
  }

  // Runs the module's entry and waits for its root view.
  KivoApp& startModule() {
    view.show();
    kivo_module_main(&engine);
    EXPECT_TRUE(waitUntil([&] { return root() != nullptr; }));
    return *root();
  }

  KivoApp* root() const { return view.findChild<KivoApp*>(); }
  QWidget* find(const char* name) const { return findIn(&view, name); }
  QLineEdit* input(const char* name) const {
    auto* field = findIn<AppTextField>(&view, name);
    return field ? field->input() : nullptr;
  }
  void click(const char* name) {
    auto* button = findIn<QAbstractButton>(&view, name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  bool shows(RootScreen screen) const { return root() && root()->shownScreen() == screen; }

  static devbackend::DevBackend* backend;
  QTemporaryDir dir;
  engine::testing::FakeEngine engine;
  QWidget view;
};

devbackend::DevBackend* SignInEndToEnd::backend = nullptr;

TEST_F(SignInEndToEnd, PasswordSignInThenOnboardingThenTheSignedInScreen) {
  KivoApp& app = startModule();
  EXPECT_EQ(app.shownScreen(), RootScreen::login);
  // The start-up set the desktop shell up before the root view.
  EXPECT_NE(DesktopShell::instance(), nullptr);
  EXPECT_EQ(engine.systemTray->icon, DesktopShell::kIdleIcon);

  const auto account = devbackend::DevBackend::sampleAccounts().front();
  input("login")->setText(QString::fromStdString("  " + account.login + " "));
  input("password")->setText(QString::fromStdString(account.password));
  click("signIn");
  ASSERT_TRUE(waitUntil([&] { return shows(RootScreen::onboarding); }));

  const auto logins = backend->requestsTo("/api/auth/login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].status, 200);

  click("onboardingNext");
  click("onboardingSkip");
  ASSERT_TRUE(waitUntil([&] { return shows(RootScreen::mainShell); }));
  EXPECT_NE(find("mainShell"), nullptr);
  EXPECT_EQ(find("loginScreen"), nullptr);
  EXPECT_EQ(find("onboardingScreen"), nullptr);
}

TEST_F(SignInEndToEnd, GoogleSignInConfirmedInTheBrowserSignsIn) {
  startModule();
  click("signInGoogle");
  ASSERT_TRUE(waitUntil([&] { return !engine.urlLauncher->launched.empty(); }));
  // The dev backend's confirmation page is plain HTTP on the loopback address.
  const QUrl page(QString::fromStdString(engine.urlLauncher->launched[0].url));
  EXPECT_EQ(page.host(), "127.0.0.1");
  ASSERT_TRUE(page.path().startsWith("/dev/confirm/"));
  EXPECT_EQ(findIn<QLabel>(&view, "pendingProvider")->text(), "Подтвердите вход через Google…");

  const std::string nonce = page.path().mid(QStringLiteral("/dev/confirm/").size()).toStdString();
  ASSERT_TRUE(backend->confirmSignIn(nonce, "active"));
  ASSERT_TRUE(waitUntil([&] { return shows(RootScreen::onboarding); }, 10s));
  EXPECT_GE(backend->requestsTo("/api/auth/oauth/poll").size(), 1u);
}

TEST_F(SignInEndToEnd, AFailedDesktopShellIsLoggedAndTheWindowStillComesUp) {
  engine.systemTray->unreadableIcons = {DesktopShell::kIdleIcon, DesktopShell::kActiveIcon};
  KivoApp& app = startModule();
  EXPECT_EQ(app.shownScreen(), RootScreen::login);
  bool logged = false;
  for (const auto& line : LogStore::i().lines()) {
    logged |= line.find("[APP] start: desktop shell not started") != std::string::npos;
  }
  EXPECT_TRUE(logged);
  // The window can still be closed: close prevention stays off without a tray.
  EXPECT_FALSE(engine.windowControl->preventClose);
  EXPECT_TRUE(find("signIn")->isEnabled());
}

TEST_F(SignInEndToEnd, AHostThatReportsATvGetsTheTvScreens) {
  engine::MethodChannel channel(&engine.localMessenger, AwgVpn::kChannelName);
  channel.SetMethodCallHandler(
      [](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        if (call.method == "isTv") {
          result->Success(engine::EncodableValue(true));
        } else {
          result->NotImplemented();
        }
      });
  KivoApp& app = startModule();
  EXPECT_EQ(app.shownScreen(), RootScreen::tvLogin);
  EXPECT_TRUE(app.context().container.read(isTvProvider));
}

}  // namespace
}  // namespace kivo::signintest
