#pragma once

// The page that follows a paid checkout: it opens the payment address, asks for the invoice's
// status at once and then every 3 s, and shows one of three cards. A paid invoice is activated
// (once, however many answers say so), the subscription refreshed and the user taken back to the
// first page. Status checks are tagged: an answer older than one already applied is dropped, and
// "pending" never replaces "succeeded" or "canceled". A page closed while still waiting makes one
// last check and activates an invoice that was paid meanwhile.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

#include "app/core/frame/app_context.h"
#include "app/core/widgets/gradient_scaffold.h"

class QLabel;

namespace kivo {

class GradientButton;
class Paragraph;
class PeriodicTimer;
class FlatButton;

class PaymentScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kPollInterval{3000};

  PaymentScreen(AppContext& ctx, QString invoiceId, QString paymentUrl, QString tariffName,
                QWidget* parent = nullptr);
  ~PaymentScreen() override;

  const QString& status() const { return _status; }
  bool isPolling() const { return _poll != nullptr; }
  bool isActivating() const { return _activating; }
  bool isChecking() const { return _checking; }

  // The waiting card's buttons.
  void openPayment();
  void checkNow();
  void cancelAndBack();
  void activate();

 private:
  QCoro::Task<void> check(bool manual);
  QCoro::Task<void> runActivate();
  QCoro::Task<void> runCancel();
  void stopPoll();
  void showStatus();
  bool isShown() const;

  AppContext _ctx;
  // Null once the window's page stack is being torn down (the container goes with it).
  QPointer<QObject> _navigatorAlive;
  QString _invoiceId;
  QString _paymentUrl;
  QString _tariffName;
  QString _status = QStringLiteral("pending");
  bool _activating = false;
  bool _activated = false;
  bool _checking = false;
  bool _leaving = false;  // cancelled by the user: no last check
  int _autoInFlight = 0;
  uint64_t _nextTag = 0;
  uint64_t _appliedTag = 0;
  std::unique_ptr<PeriodicTimer> _poll;

  QLabel* _icon = nullptr;
  QLabel* _title = nullptr;
  Paragraph* _text = nullptr;
  QWidget* _waitingActions = nullptr;
  GradientButton* _activateButton = nullptr;
  GradientButton* _chooseButton = nullptr;
  FlatButton* _checkButton = nullptr;
};

// The status a page closed while waiting leaves behind: one more check and, when the invoice was
// paid meanwhile, its activation and a refreshed subscription. Completes when done; failures are
// logged.
QCoro::Task<void> finalPaymentCheck(Container& container, QPointer<QObject> alive,
                                    std::string invoiceId);

}  // namespace kivo
