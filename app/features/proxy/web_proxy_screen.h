#pragma once

// The browser proxy page, pushed from the instructions tab: the proxy login and password to
// copy, the proxy locations, and how to install and use the browser extension. The access is
// fetched anew on every visit and released when the page closes.

#include <QString>

#include "app/core/api/records.h"
#include "app/core/frame/app_context.h"
#include "app/core/widgets/gradient_scaffold.h"

namespace kivo {

class ViewWatcher;
struct Settings;

// "https://<download host>/dl/proxy-connect.zip".
QString proxyExtensionLink(const Settings& settings);

class WebProxyScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit WebProxyScreen(AppContext& ctx, QWidget* parent = nullptr);

 private:
  void scheduleRender();
  void render();
  QWidget* content(const ProxyAccess& access);
  QWidget* errorFace(const QString& text);

  AppContext& _ctx;
  ViewWatcher* _watcher;
  QWidget* _face = nullptr;
  bool _renderQueued = false;
};

}  // namespace kivo
