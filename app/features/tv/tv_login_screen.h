#pragma once

// The sign-in screen of a TV: a one-time code shown as a QR code, which a phone already signed
// in scans and confirms; the screen polls the backend every 3 s until the confirmation hands it a
// sign-in token, and renews a code nobody scanned after 270 s. A second button opens the password
// sign-in in its remote-control layout.
//
// Every code has its own generation: a start, a poll or a sign-in whose code is no longer the
// current one is dropped, so a late failure never replaces a fresh code and a second token never
// signs in twice. One poll runs at a time; a tick that finds one in flight passes.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QStackedLayout;

namespace kivo {

struct AppContext;
class PeriodicTimer;
class QrView;
class ViewWatcher;

namespace tv {
class TvButton;
}

class TvLoginScreen final : public QWidget {
  Q_OBJECT

 public:
  explicit TvLoginScreen(AppContext& ctx, QWidget* parent = nullptr);
  ~TvLoginScreen() override;

  static constexpr std::chrono::milliseconds kPollInterval{3000};
  static constexpr std::chrono::seconds kCodeLifetime{270};
  // The text the phone app recognises as a TV sign-in code, followed by the code itself.
  static constexpr const char* kPayloadPrefix = "KIVO-TV:";

  // What the screen holds now (tests and the gallery read these).
  const std::optional<std::string>& nonce() const { return _nonce; }
  const std::optional<QString>& error() const { return _error; }
  bool isLoading() const { return _loading; }
  bool isPolling() const { return _pollTimer != nullptr; }
  QrView* qrView() const { return _qr; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildUi();
  void render();
  QCoro::Task<void> _start();
  void _tick();
  QCoro::Task<void> _pollOnce(uint64_t generation, std::string nonce);
  void _openPasswordSignIn();
  void restart();

  AppContext& _ctx;
  ViewWatcher* _watcher = nullptr;
  std::optional<std::string> _nonce;
  std::optional<QString> _error;
  bool _loading = true;
  std::unique_ptr<PeriodicTimer> _pollTimer;
  std::optional<QDateTime> _issuedAt;
  uint64_t _generation = 0;
  bool _polling = false;
  bool _started = false;

  QStackedLayout* _faces = nullptr;
  QrView* _qr = nullptr;
  QLabel* _noCodeIcon = nullptr;
  QLabel* _noCodeText = nullptr;
  tv::TvButton* _refresh = nullptr;
};

}  // namespace kivo
