#pragma once

// Which traffic goes through the tunnel: the split-tunnel switch, the mode, services chosen from
// the backend's catalogue and manual routes. The page only changes the persisted choices; the next
// connect reads them, so nothing here touches the tunnel.
//
// A failed save is logged and shown as an error message: the choice already holds in memory for
// this run. While the switch is off the rules are disabled and faded. Sections are rebuilt only
// when their shape changes (category, open, shown ids), so a selection updates in place and the
// switch just flipped keeps its focus; widgets replaced whole are deleted later, since the click
// that caused it may still run inside them.

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/frame/app_context.h"
#include "app/core/widgets/gradient_scaffold.h"

namespace kivo {

class ViewWatcher;

class SplitTunnelScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit SplitTunnelScreen(AppContext& ctx, QWidget* parent = nullptr);
  ~SplitTunnelScreen() override;

  // Shown when a choice could not be written to the preferences.
  static const QString kSaveFailedText;
  static const QString kRouteErrorText;

 private:
  struct Ui;
  void buildUi();
  void renderSwitch();
  void renderMode();
  void renderServices();
  void renderRoutes();
  void _add();
  void toggleCategory(const QString& category);
  void setService(const std::string& id, bool selected);
  // Runs a notifier's write that nobody awaits: a failed save is logged and told on the page.
  void save(QCoro::Task<void> write, const char* what);
  static QCoro::Task<void> saveGuarded(QPointer<SplitTunnelScreen> self, QCoro::Task<void> write,
                                       std::string what);

  AppContext _ctx;
  ViewWatcher* _watcher;
  std::unique_ptr<Ui> _ui;
  QString _query;
  std::optional<QString> _routeError;
  std::set<QString> _expandedCategories;
};

}  // namespace kivo
