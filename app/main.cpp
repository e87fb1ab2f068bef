// The module library's entry: the engine calls it once from its event loop. It prepares what every
// screen needs, creates the provider container, starts the desktop shell and shows the root view.

#include <QApplication>
#include <QLayout>
#include <QPointer>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "app/core/desktop/desktop_shell.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/http/http_client.h"
#include "app/core/providers/providers.h"
#include "app/core/push/push_kit.h"
#include "app/core/state/preferences_store.h"
#include "app/core/theme/app_theme.h"
#include "app/core/vpn/awg_vpn.h"
#include "app/kivo_app.h"
#include "app/module_end.h"
#include "engine/engine.h"
#include "engine/module_entry.h"
#include "engine/qt/view_widget.h"

namespace kivo {
namespace {

constexpr const char* kStartTag = "APP";

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

// A store that could not be loaded is replaced by an empty one that saves nowhere, so the run
// goes on and the user's file is never overwritten by it.
std::shared_ptr<PreferencesStore> loadPreferences(std::string& failure) {
  try {
    return PreferencesStore::load();
  } catch (...) {
    failure = describe(std::current_exception());
    return std::make_shared<PreferencesStore>(QString());
  }
}

void tryPushKit() {
  try {
    (void)DefaultFirebaseOptions::currentPlatform();
  } catch (...) {
    // This platform has no push options; the push wiring finds the kit idle.
  }
}

void showRoot(QWidget* view, QWidget* root) {
  if (QLayout* layout = view->layout()) {
    layout->addWidget(root);
  } else {
    root->setGeometry(view->rect());
  }
  root->show();
}

QCoro::Task<void> startModule(engine::Engine* engine, QPointer<QWidget> view) {
  // The shipped fonts are those of the data folder the engine loaded the module from, wherever
  // the executable is; otherwise a system copy of the icon font may be drawn instead.
  theme::setAssetFolder(QString::fromStdString(engine->project().assetFolder()));
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    theme::applyTo(*app);
  }

  std::string prefsFailure;
  std::shared_ptr<PreferencesStore> prefs = loadPreferences(prefsFailure);
  LogStore::i().attach(prefs);
  if (!prefsFailure.empty()) {
    LogStore::i().add("start: preferences not loaded, nothing is saved this run: " + prefsFailure,
                      kStartTag);
  }

  // Installed before anything speaks on the tunnel channel.
  AwgVpn::useMessenger(&engine->messenger());
  bool tv = co_await AwgVpn::isTv();
  // A desktop host is never a TV; KIVO_FORCE_TV=1 shows the TV screens there to try them.
  if (qEnvironmentVariable("KIVO_FORCE_TV") == QLatin1String("1")) tv = true;
  // Screen orientations: a desktop window has none to fix.
  tryPushKit();

  // The container lives as long as the module, which is never unloaded: it is kept in static
  // storage and never destroyed, so no service outlives the objects it refers to at exit.
  std::vector<Override> supplied;
  supplied.push_back(sharedPrefsProvider.overrideWithValue(prefs));
  supplied.push_back(isTvProvider.overrideWithValue(tv));
  static Container* moduleContainer = nullptr;
  moduleContainer = new Container(std::move(supplied));
  Container* container = moduleContainer;

  try {
    co_await DesktopShell::init(*container, engine->desktop());
  } catch (...) {
    LogStore::i().add("start: desktop shell not started: " + describe(std::current_exception()),
                      kStartTag);
  }

  // The TV screens are laid out for a landscape screen, wider than the desktop window's limits.
  if (tv && engine->desktop().hasWindowControl()) {
    engine::WindowControl& window = engine->desktop().windowControl();
    window.SetMaximumSize({3840, 2160});
    window.SetMinimumSize({960, 540});
    window.SetSize({1280, 720});
  }

  if (!view) co_return;
  showRoot(view, new KivoApp(*container, engine->desktop(), view));
}

// Nobody awaits the start-up; whatever escapes it is logged rather than lost.
QCoro::Task<void> runStartModule(engine::Engine* engine, QPointer<QWidget> view) {
  try {
    co_await startModule(engine, view);
  } catch (...) {
    const std::string what = describe(std::current_exception());
    LogStore::i().add("start: failed: " + what, kStartTag);
    std::fprintf(stderr, "kivo module: start-up failed: %s\n", what.c_str());
  }
}

}  // namespace

void endModule() {
  DesktopShell::shutdown();
  http::endAllClients();
}

}  // namespace kivo

KIVO_MODULE_EXPORT void kivo_module_main(engine::Engine* engine) {
  QWidget* view = engine ? engine::qt::ViewWidget(*engine) : nullptr;
  if (view == nullptr) {
    std::fprintf(stderr, "kivo module: the engine has no view\n");
    return;
  }
  // Qt's network threads would otherwise still run, mid-connect, into static destruction.
  static const bool endHooked = QObject::connect(
      QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { kivo::endModule(); });
  (void)endHooked;
  kivo::runStartModule(engine, view);
}
