#pragma once

// The first tab of the main shell: the power button, the protection state, the connection time
// and counters, the chosen server with its load and ping, the traffic used and the trial warning.
// The screen owns the whole connect flow (server choice, configuration, tunnel start, data check
// with one failover, the prompts); every interruptible step carries the flow generation, so a
// disconnect, a new choice or the screen going away ends a running flow for good.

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
#include "app/core/awg_vpn.h"
#include "app/core/frame/app_context.h"
#include "app/core/vpn/server_choice.h"
#include "app/core/vpn/tunnel_status_poll.h"

class QLabel;
class QTimer;

namespace kivo {

class DeviceLimitException;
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
  const std::vector<AwgServer>& servers() const { return _servers; }
  const std::optional<AwgServer>& selected() const { return _selected; }
  const PingMap& pings() const { return _pings; }
  const std::string& status() const { return _poll->status(); }
  bool isBusy() const { return busyCount() > 0; }
  bool isVerifying() const { return _verifying; }
  bool hasNoData() const { return _noData; }
  bool isFlowRunning() const { return _flowRunning; }

  // The data check's length and the pause between its checks.
  static constexpr std::chrono::milliseconds kDataCheckLength{14000};
  static constexpr std::chrono::milliseconds kDataCheckPause{2000};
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
  QCoro::Task<void> _setAuto(bool value);
  void onServerCardTapped();

  // The connect flow.
  void _toggle();
  QCoro::Task<void> _primeThenConnect();
  QCoro::Task<std::optional<bool>> _showVpnPrimingDialog();
  QCoro::Task<void> _connectWithLoadCheck();
  QCoro::Task<std::optional<bool>> _promptBusyServer(AwgServer current, AwgServer alternative);
  QCoro::Task<bool> _connect(uint64_t generation);
  QCoro::Task<void> _verifyAndFailover(uint64_t generation);
  QCoro::Task<bool> _waitForData(uint64_t generation);
  QCoro::Task<void> _promptSubscribe();
  QCoro::Task<bool> _trialAvailable();
  QCoro::Task<void> _promptFreeTrial();
  QCoro::Task<void> _startFreeTrial();
  QCoro::Task<void> _promptDeviceLimit(std::vector<AwgDevice> devices, int64_t limit);
  QCoro::Task<void> _promptExtensionApproval();
  void _openDiagnostics();
  QCoro::Task<void> _disconnect();

  // Ends whatever flow is running (its later steps see a new generation and stop) and returns
  // the generation of the one that starts now.
  uint64_t beginFlow();
  bool flowAlive(uint64_t generation) const { return generation == _flowGeneration; }
  // What runs for the screen now; a connect of an ended flow no longer counts.
  int busyCount() const {
    const auto live = _connectsOut.find(_flowGeneration);
    return _busyCount + (live == _connectsOut.end() ? 0 : live->second);
  }
  void storeSelected(int64_t id);
  void toast(const QString& text, bool error = false);
  // Runs `task` to its end, writing anything it throws to the log.
  void launch(QCoro::Task<void> task, const char* what);

  AppContext& _ctx;
  std::function<void()> _onOpenSubscription;
  ViewWatcher* _watcher = nullptr;
  std::unique_ptr<VpnHomeParts> _ui;

  std::vector<AwgServer> _servers;
  std::optional<AwgServer> _selected;
  bool _auto = false;
  bool _pickerOpen = false;
  PingMap _pings;
  // Disconnects and free-day activations running.
  int _busyCount = 0;
  // Connects running, by the generation of their flow; more than one may overlap.
  std::map<uint64_t, int> _connectsOut;
  bool _verifying = false;
  bool _noData = false;
  std::string _ip;
  bool _flowRunning = false;

  uint64_t _flowGeneration = 0;
  bool _loadingServers = false;
  bool _pingsRunning = false;
  QTimer* _frameRender = nullptr;
  TunnelStatusPoll* _poll = nullptr;
  // The last subscription read, kept through a refresh; none after a failure.
  std::optional<Subscription> _subscription;
};

}  // namespace kivo
