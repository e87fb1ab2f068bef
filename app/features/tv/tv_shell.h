#pragma once

// The signed-in interface of a TV, made for a remote control: one large power button that holds the
// focus, the protection state with the connection time and traffic, a column of server tiles and a
// header with the account, the subscription state and the sign-out chip. It connects through the
// TunnelConnector it shares with the home screen and the tray, without the home screen's automatic
// choice, load check or failover; failures end in one-button dialogs that send the user to the
// phone app.
//
// The power button stays focusable while a connect runs and ignores OK (the focus would otherwise
// jump to a tile and the next OK pick a server); tiles do nothing while busy. The sign-out question
// opens with "Отмена" focused, so one stray OK does not sign out.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api/records.h"
#include "app/core/vpn/awg_vpn.h"

class QLabel;
class QVBoxLayout;

namespace kivo {

struct AppContext;
class GlassCard;
class TunnelConnector;
class TunnelStatusPoll;
class ViewWatcher;

namespace tv {
class TvControl;
class TvLogoutChip;
class TvPowerButton;
class TvServerTile;
}  // namespace tv

class TvShell final : public QWidget {
  Q_OBJECT

 public:
  explicit TvShell(AppContext& ctx, QWidget* parent = nullptr);
  ~TvShell() override;

  // What the shell holds now (tests and the gallery read these; the widgets show the same).
  const std::vector<AwgServer>& servers() const { return _servers; }
  const std::optional<AwgServer>& selected() const { return _selected; }
  const std::string& status() const;
  // A connect or a disconnect started here is running.
  bool isBusy() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildUi();
  QWidget* buildHeader(QWidget* parent);
  void render();
  void renderHeader();
  void renderServers();
  bool connected() const;
  bool connecting() const;

  QCoro::Task<void> _loadServers();
  QCoro::Task<void> _selectServer(AwgServer server);
  void _toggle();
  QCoro::Task<void> _connect();
  QCoro::Task<void> _disconnect();
  void _info(QString name, QString title, QString body);
  QCoro::Task<void> _confirmAndLogout();

  AppContext& _ctx;
  ViewWatcher* _watcher = nullptr;

  std::vector<AwgServer> _servers;
  std::optional<AwgServer> _selected;
  int _busy = 0;  // disconnects running; connects are the connector's
  std::string _endpoint;
  bool _loadingServers = false;
  bool _serversTried = false;
  bool _loggingOut = false;
  TunnelStatusPoll* _poll = nullptr;
  TunnelConnector* _connector = nullptr;

  // Widgets.
  QLabel* _avatar = nullptr;
  QLabel* _name = nullptr;
  QWidget* _subDot = nullptr;
  QLabel* _subText = nullptr;
  tv::TvLogoutChip* _logout = nullptr;
  tv::TvPowerButton* _power = nullptr;
  QLabel* _title = nullptr;
  QLabel* _subtitle = nullptr;
  GlassCard* _connInfo = nullptr;
  QLabel* _time = nullptr;
  QLabel* _rx = nullptr;
  QLabel* _tx = nullptr;
  tv::TvControl* _serversEmpty = nullptr;
  QLabel* _serversEmptyHint = nullptr;
  QWidget* _tileColumn = nullptr;
  QVBoxLayout* _tileLayout = nullptr;
  std::vector<tv::TvServerTile*> _tiles;
};

}  // namespace kivo
