#pragma once

// The instructions tab of the main shell: the messenger proxy (asked of the backend once and then
// held), the way to the browser proxy page, and the steps for a TV set.
//
// The proxy link opens only when it is a messenger link (`tg:` or `https://t.me` without user
// information or port); it carries the proxy's secret, so it is copied as a secret.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

#include "app/core/frame/app_context.h"
#include "app/core/widgets/app_tab_view.h"

class QLabel;

namespace kivo {

class GradientButton;
class ViewWatcher;
struct Settings;

// Only the messenger's own scheme and its web address open from the proxy card.
bool isMessengerProxyLink(const QString& link);
// The TV package address without a scheme: the download host and "/tv.apk".
QString tvPackageAddress(const Settings& settings);

class InstructionsTab final : public AppTabView {
  Q_OBJECT

 public:
  explicit InstructionsTab(AppContext& ctx, QWidget* parent = nullptr);

  bool preparing() const { return _preparing; }
  std::optional<QString> proxyLink() const { return _proxyLink; }

 private:
  QWidget* expandable(const char* name, const QString& icon, const QColor& color,
                      const QString& title, const QString& subtitle, QWidget* body);
  QWidget* proxyBody();
  QWidget* tvBody();
  void renderProxy();
  QCoro::Task<void> connectAndOpen();
  void openHeld();
  void copyProxy();

  AppContext& _ctx;
  ViewWatcher* _watcher;
  bool _active = false;
  bool _preparing = false;
  std::optional<QString> _proxyLink;
  QPointer<GradientButton> _connect;
  QPointer<QWidget> _copy;
  QPointer<QLabel> _inactive;
};

}  // namespace kivo
