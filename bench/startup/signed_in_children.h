#pragma once

// What the drivers that start the main shell share: a dev backend of their own, a stored sign-in
// in the children's preferences folder, and where their child program is.

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QString>

#include <cstdio>
#include <string>

#include "app/core/auth/token_store.h"
#include "app/core/state/preferences_store.h"
#include "bench/startup/bench_common.h"
#include "tools/dev_backend/dev_backend.h"

namespace kivo::bench {

// A stored sign-in in the preferences folder under `config`, as the client finds it at start.
inline bool StoreSignIn(const QString& config, const std::string& token) {
  qputenv("XDG_CONFIG_HOME", config.toUtf8());
  auto prefs = kivo::PreferencesStore::load();
  kivo::TokenStore tokens(prefs);
  bool done = false;
  auto store = [&]() -> QCoro::Task<void> {
    co_await prefs->setBool("onboarding_done_v1", true);
    co_await prefs->setBool("vpn_primed_v1", true);
    co_await tokens.set(token);
    done = true;
  };
  QCoro::waitFor(store());
  return done && tokens.token() == token;
}

// The driver's side: a dev backend of its own and the children's folders, with a stored sign-in
// of a sample account there; `ready` is false (and standard error says why) when that failed.
struct SignedInChildren {
  explicit SignedInChildren(const char* driver) {
    if (!folders.isValid()) return;
    if (!StoreSignIn(folders.configPath(), backend.signIn("active"))) {
      std::fprintf(stderr, "%s: the sign-in could not be stored\n", driver);
      return;
    }
    environment = folders.environment(QString::fromStdString(backend.baseUrl()));
    ready = true;
  }

  kivo::devbackend::DevBackend backend;
  ChildFolders folders;
  QProcessEnvironment environment;
  bool ready = false;
};

// The child program `name`, built next to the driver.
inline QString ChildProgram(const char* name) {
  return QCoreApplication::applicationDirPath() + '/' + QString::fromLatin1(name);
}

}  // namespace kivo::bench
