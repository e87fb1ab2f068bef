#pragma once

// The home screen's connect flow, a client of the shared TunnelConnector: what the home screen adds
// around a connect (the one-time explanation, the automatic choice or the offer of a less busy
// server, the data check with one failover, the prompts a failure leads to) and the disconnect.
// Every interruptible step carries the flow generation, so a disconnect, a new choice or the screen
// going away ends a running flow for good.
//
// After every await a step checks the screen's QPointer and the generation; a flow that lost either
// starts no tunnel, no failover, no write and no reconnect, and a stale flow never resets a newer
// one's flags. A pick while connected, connecting or while a connect is out connects to the picked
// server, and the earlier connect starts no tunnel when its configuration comes. Busy counts the
// connector's connects (superseded ones too), the disconnects and the free day.

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api/records.h"
#include "app/core/frame/app_context.h"
#include "app/core/vpn/server_choice.h"

class QWidget;

namespace kivo {

class TunnelConnector;
class TunnelStatusPoll;

// The servers and the choice among them: the screen loads and shows them, the flow changes the
// choice.
struct HomeServers {
  std::vector<AwgServer> list;
  std::optional<AwgServer> selected;
  bool automatic = false;
  PingMap pings;
};

class HomeConnectFlow final : public QObject {
  Q_OBJECT

 public:
  // The data check's length and the pause between its checks.
  static constexpr std::chrono::milliseconds kDataCheckLength{14000};
  static constexpr std::chrono::milliseconds kDataCheckPause{2000};

  // `screen` shows the messages; `onOpenSubscription` shows the shell's subscription tab.
  HomeConnectFlow(AppContext& ctx, HomeServers& servers, TunnelStatusPoll& poll, QWidget* screen,
                  std::function<void()> onOpenSubscription);
  ~HomeConnectFlow() override;

  // The power button.
  void toggle();
  // A server taken in the picker: stored and selected; a tunnel that is up or on its way up
  // moves to it.
  QCoro::Task<void> choose(AwgServer server);
  // The automatic choice switched; switched on while connected, it moves to the best server.
  QCoro::Task<void> setAutomatic(bool value);

  bool isBusy() const;
  bool isVerifying() const { return _verifying; }
  bool hasNoData() const { return _noData; }
  bool isFlowRunning() const { return _flowRunning; }
  // The tunnel address of the current connection; empty before the first.
  const std::string& ip() const { return _ip; }

 signals:
  // Something the screen shows changed.
  void changed();

 private:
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
  QCoro::Task<void> _disconnect();

  // Ends whatever flow is running (its later steps see a new generation and stop) and returns
  // the generation of the one that starts now.
  uint64_t beginFlow();
  bool flowAlive(uint64_t generation) const { return generation == _flowGeneration; }
  const std::string& status() const;
  // A connect of ours is running or the host is bringing the tunnel up.
  bool connecting() const;
  // Selects `server` and stores the choice.
  void select(const AwgServer& server);
  void toast(const QString& text, bool error = false);

  AppContext& _ctx;
  HomeServers& _servers;
  TunnelStatusPoll& _poll;
  QWidget* _screen;
  std::function<void()> _onOpenSubscription;
  TunnelConnector* _connector;

  // Disconnects and free-day activations running; connects are the connector's.
  int _busyCount = 0;
  bool _verifying = false;
  bool _noData = false;
  std::string _ip;
  bool _flowRunning = false;
  uint64_t _flowGeneration = 0;
};

}  // namespace kivo
