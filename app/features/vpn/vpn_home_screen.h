#pragma once

// The first tab of the main shell: the power button, the protection state, the connection time and
// counters, the chosen server with its load and ping, the traffic used and the trial warning. The
// screen loads the servers and their pings and shows them; what the power button, the picker and
// the automatic switch start is its HomeConnectFlow's.
//
// - Every change goes through render(), which updates the widgets in place, so the 1 s clock is
//   cheap. Status and counters come from the shared TunnelStatusPoll; the connection time starts at
//   the first "connected" read.
// - Pings: one run at a time; every server is pinged, but at most kPingsInFlight at once through
//   workers taking servers off one queue (thousands of simultaneous connects would exhaust the
//   process's descriptors). Answers are stored as they come and drawn at most once per frame.
// - The subscription's last value is kept through a refresh. An empty server list is fetched again
//   by a tap on the server card or F5.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/api/records.h"
#include "app/core/frame/app_context.h"
#include "app/core/vpn/awg_vpn.h"
#include "app/core/vpn/server_choice.h"
#include "app/core/vpn/tunnel_status_poll.h"
#include "app/features/vpn/home_connect_flow.h"

class QLabel;
class QTimer;

namespace kivo {

class ViewWatcher;
struct VpnHomeParts;

class VpnHomeScreen final : public QWidget {
  Q_OBJECT

 public:
  // `onOpenSubscription` shows the shell's subscription tab (the subscription prompt calls it).
  VpnHomeScreen(AppContext& ctx, std::function<void()> onOpenSubscription,
                QWidget* parent = nullptr);
  ~VpnHomeScreen() override;

  // What the screen holds now (tests and the gallery read these; widgets show the same).
  const std::vector<AwgServer>& servers() const { return _servers.list; }
  const std::optional<AwgServer>& selected() const { return _servers.selected; }
  const PingMap& pings() const { return _servers.pings; }
  bool isLoadingServers() const { return _loadingServers; }
  const std::string& status() const { return _poll->status(); }
  bool isBusy() const { return _flow->isBusy(); }
  bool isVerifying() const { return _flow->isVerifying(); }
  bool hasNoData() const { return _flow->hasNoData(); }
  bool isFlowRunning() const { return _flow->isFlowRunning(); }
  // Pings measured at once: every server is pinged, but thousands of simultaneous connects
  // would run out of the process's descriptors.
  static constexpr int kPingsInFlight = 32;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Screen state, servers and display.
  void buildUi();
  void render();
  QCoro::Task<void> _loadServers(bool userAsked = false);
  QCoro::Task<void> _measurePings();
  using PingQueue = std::deque<std::pair<int64_t, QString>>;
  QCoro::Task<void> _pingWorker(std::shared_ptr<PingQueue> queue, std::shared_ptr<int> workers);
  // Renders once at the next frame, however many changes come before it.
  void renderSoon();
  QCoro::Task<void> _pickServer();
  void onServerCardTapped();
  void _openDiagnostics();
  void toast(const QString& text, bool error = false);

  AppContext& _ctx;
  ViewWatcher* _watcher = nullptr;
  std::unique_ptr<VpnHomeParts> _ui;

  HomeServers _servers;
  bool _pickerOpen = false;
  bool _loadingServers = false;
  bool _pingsRunning = false;
  QTimer* _frameRender = nullptr;
  TunnelStatusPoll* _poll = nullptr;
  // The last subscription read, kept through a refresh; none after a failure.
  std::optional<Subscription> _subscription;
  // Declared last: it goes before the servers it changes and the poll it reads.
  std::unique_ptr<HomeConnectFlow> _flow;
};

}  // namespace kivo
