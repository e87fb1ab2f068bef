/*
 * Shows the payment of one invoice: it opens the payment address, then polls the status every
 * kPollInterval, and while the payment is pending it offers to reopen the payment, check by hand
 * or cancel. check() applies each answer through _status and showStatus(). Any settled word stops
 * the poll and closes the in-app view, and "succeeded" starts activate(), which refreshes the
 * subscription and returns to the first page. Tags make sure an older reply never overwrites a
 * newer one. Cancelling sets _leaving; closing the page any other way while the payment is
 * unsettled runs finalPaymentCheck once more.
 */
#include "app/features/payment/payment_screen.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "app/core/api/api_service.h"
#include "app/core/commerce/commerce.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/navigator.h"
#include "app/core/providers/providers.h"
#include "app/core/services/link_opener.h"
#include "app/core/state/time_source.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/flat_button.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/paragraph.h"
#include "engine/desktop.h"

namespace kivo {
namespace {

const QString kPending = QStringLiteral("pending");
const QString kSucceeded = QStringLiteral("succeeded");
const QString kCanceled = QStringLiteral("canceled");

// "succeeded" and "canceled" are final; any other word, pending included, keeps the payment open.
bool isSettled(const QString& status) { return status == kSucceeded || status == kCanceled; }

// Does nothing where the platform has no URL launcher.
void closeInAppView(engine::DesktopFacilities& desktop) {
  if (desktop.hasUrlLauncher()) desktop.urlLauncher().CloseInAppView();
}

}  // namespace

// _navigatorAlive tracks the navigator, not the page, so the destructor can tell whether the
// navigator still exists.
PaymentScreen::PaymentScreen(AppContext& ctx, QString invoiceId, QString paymentUrl,
                             QString tariffName, QWidget* parent)
    : GradientScaffold(QStringLiteral("Оплата"), parent),
      _ctx(ctx),
      _navigatorAlive(&ctx.navigator),
      _invoiceId(std::move(invoiceId)),
      _paymentUrl(std::move(paymentUrl)),
      _tariffName(std::move(tariffName)) {
  setObjectName("PaymentScreen");

  auto* body = new QWidget(this);
  auto* outer = new QVBoxLayout(body);
  outer->setContentsMargins(theme::kPagePadding, 0, theme::kPagePadding, theme::kPagePadding);
  outer->addStretch(1);
  auto* card = new GlassCard(body, 20);
  card->setObjectName("paymentCard");
  QVBoxLayout* column = card->contentLayout();
  column->setSpacing(0);
  _icon = iconLabel(QStringLiteral("lock_outline"), 56, theme::accentLight(), card);
  _icon->setObjectName("paymentIcon");
  column->addWidget(_icon, 0, Qt::AlignHCenter);
  column->addSpacing(14);
  _title = plainLabel(QString(), theme::kSheetTitle, card);
  _title->setObjectName("paymentTitle");
  _title->setAlignment(Qt::AlignCenter);
  column->addWidget(_title);
  column->addSpacing(8);
  _text = new Paragraph(QString(), card);
  _text->setObjectName("paymentText");
  _text->setFont(theme::font(theme::kBody));
  _text->setAlignment(Qt::AlignCenter);
  setTextColor(_text, theme::subtitle());
  column->addWidget(_text);
  column->addSpacing(20);

  _activateButton = new GradientButton(QStringLiteral("Активировать подписку"), card);
  _activateButton->setObjectName("activateButton");
  column->addWidget(_activateButton);
  _chooseButton = new GradientButton(QStringLiteral("Выбрать тариф"), card);
  _chooseButton->setObjectName("chooseTariffButton");
  // Leaves by popping only this page.
  _chooseButton->setOnPressed([this] { _ctx.navigator.popPage(this); });
  column->addWidget(_chooseButton);

  _waitingActions = new QWidget(card);
  auto* waiting = new QVBoxLayout(_waitingActions);
  waiting->setContentsMargins(0, 0, 0, 0);
  waiting->setSpacing(10);
  auto* reopen = new GradientButton(QStringLiteral("Открыть оплату снова"), _waitingActions);
  reopen->setObjectName("reopenPayment");
  reopen->setOnPressed([this] { openPayment(); });
  waiting->addWidget(reopen);
  _checkButton = new FlatButton(theme::secondaryButton(), QStringLiteral("Я оплатил — проверить"),
                                _waitingActions);
  _checkButton->setAction([this] { checkNow(); });
  _checkButton->setObjectName("checkPayment");
  waiting->addWidget(_checkButton);
  auto* cancel = new FlatButton(theme::secondaryButton(true), QStringLiteral("Отменить оплату"),
                                _waitingActions);
  cancel->setAction([this] { cancelAndBack(); });
  cancel->setObjectName("cancelPayment");
  waiting->addWidget(cancel);
  column->addWidget(_waitingActions);

  outer->addWidget(card);
  outer->addStretch(1);
  setBody(body);
  showStatus();

  // The first status at once, then every 3 s; a tick while a check still runs is skipped.
  runLogged(check(false), "payment status", "APP");
  QPointer<PaymentScreen> self(this);
  _poll = TimeSource::current().every(kPollInterval, [self] {
    // A tick is dropped while any check is still running, so polls never pile up behind a slow
    // backend.
    if (!self || self->_autoInFlight > 0 || self->_checking) return;
    runLogged(self->check(false), "payment status", "APP");
  });
  // The payment address opens once the page is on screen.
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self) self->openPayment();
      },
      Qt::QueuedConnection);
}

PaymentScreen::~PaymentScreen() {
  // The poll is stopped first, so no tick can reach a page that is being destroyed.
  _poll.reset();
  // Closed while the payment may still be under way: look once more, so a payment made just
  // before closing still activates.
  if (!_navigatorAlive || _leaving || _activated || _activating || _status == kCanceled) return;
  // finalPaymentCheck gets the container, the navigator pointer and a copy of the id, never
  // `this`, since the page is gone by the time it resumes.
  runLogged(finalPaymentCheck(_ctx.container, _navigatorAlive, _invoiceId.toStdString()), "last payment check", "APP");
}

bool PaymentScreen::isShown() const { return !_leaving && _ctx.navigator.top() == this; }

void PaymentScreen::stopPoll() { _poll.reset(); }

void PaymentScreen::openPayment() {
  // An empty or blank address opens nothing, but the poll still runs.
  if (_paymentUrl.trimmed().isEmpty()) return;
  const QUrl url(_paymentUrl.trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return;
  if (!isAllowedLink(url)) {
    LogStore::i().add("payment address refused", "PAY");
    showMessage(this, QString::fromUtf8(kLinkRefusedText), true);
    return;
  }
  LinkPolicy inApp;
  inApp.inAppView = true;
  // The first attempt asks for the in-app view.
  if (openLink(_ctx.desktop, _paymentUrl, inApp)) return;
  // No in-app view (or it failed): the default browser; its failure is not reported.
  openLink(_ctx.desktop, _paymentUrl);
}

void PaymentScreen::checkNow() {
  if (_checking) return;
  runLogged(check(true), "payment check", "APP");
}

// The tag is taken before the request is sent, so it follows the order of asking. For example, a
// poll tagged 5 and a manual check tagged 6 are both in flight; if 6 answers "succeeded" first,
// _appliedTag becomes 6, and when 5 answers later it is dropped because 5 < 6.
QCoro::Task<void> PaymentScreen::check(bool manual) {
  QPointer<PaymentScreen> self(this);
  if (manual) {
    _checking = true;
    _checkButton->setLoading(true);
  } else {
    ++_autoInFlight;
  }
  const uint64_t tag = ++_nextTag;
  std::shared_ptr<ApiService> api = _ctx.container.read(apiServiceProvider);
  std::optional<QString> answer;
  std::optional<QString> failure;
  try {
    answer = QString::fromStdString(co_await api->paymentStatus(_invoiceId.toStdString()));
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  // The counters are restored before the isShown() test, so a hidden page does not block later
  // polls.
  if (!self) co_return;
  if (manual) {
    _checking = false;
    _checkButton->setLoading(false);
  } else {
    --_autoInFlight;
  }
  if (!isShown()) co_return;
  if (failure) {
    // A failed automatic check is silent; the poll goes on.
    if (manual) showMessage(this, *failure, true);
    co_return;
  }
  // An answer older than the one shown is stale, and so is a poll's late "pending" after a
  // settled word; a manual check asked afterwards may still change the card.
  if (tag < _appliedTag) co_return;
  if (!manual && *answer == kPending && isSettled(_status)) co_return;
  // Only an answer that is applied moves the mark; dropped answers leave it where it was.
  _appliedTag = tag;
  _status = *answer;
  showStatus();
  if (_status != kPending) {
    // Any word but "pending" ends the poll; only the manual check asks again.
    stopPoll();
    closeInAppView(_ctx.desktop);
    if (_status == kSucceeded) activate();
  } else if (manual) {
    showMessage(this, QStringLiteral("Оплата ещё не поступила. Попробуйте через минуту."));
  }
}

void PaymentScreen::activate() {
  // Set before the first suspension, so two "succeeded" answers start only one activation.
  if (_activating || _activated) return;
  // Set before the first suspension, so two "succeeded" answers start one activation.
  _activating = true;
  showStatus();
  runLogged(runActivate(), "payment activation", "APP");
}

QCoro::Task<void> PaymentScreen::runActivate() {
  QPointer<PaymentScreen> self(this);
  QPointer<Navigator> navigator(&_ctx.navigator);
  Container& container = _ctx.container;
  std::shared_ptr<ApiService> api = container.read(apiServiceProvider);
  try {
    co_await api->activatePayment(_invoiceId.toStdString());
    // If the navigator is gone, the app is shutting down and nothing further is touched.
    if (!navigator) co_return;
    if (self) self->_activated = true;
    container.invalidate(subscriptionProvider);
    if (self && self->isShown()) {
      // _leaving is set before the pop, so isShown() turns false and the destructor skips its
      // final check.
      self->_leaving = true;
      navigator->popToFirst();
    }
  } catch (const std::exception& error) {
    if (self && self->isShown()) showMessage(self, failureText(error), true);
  }
  if (!self) co_return;
  // Cleared after success too, so a page that stays open can retry with the activate button.
  _activating = false;
  showStatus();
}

void PaymentScreen::cancelAndBack() {
  // _leaving makes repeat taps do nothing, and it makes the destructor skip the final check.
  if (_leaving) return;
  _leaving = true;
  stopPoll();
  closeInAppView(_ctx.desktop);
  runLogged(runCancel(), "payment cancel", "APP");
}

QCoro::Task<void> PaymentScreen::runCancel() {
  QPointer<PaymentScreen> self(this);
  std::shared_ptr<ApiService> api = _ctx.container.read(apiServiceProvider);
  try {
    co_await api->cancelPendingPayment();
  } catch (const std::exception& error) {
    // The page closes whatever the backend said.
    LogStore::i().add(std::string("pending payment not cancelled: ") + error.what(), "PAY");
  }
  // The page closes only after the backend has answered or failed.
  if (self) _ctx.navigator.popPage(self);
}

// Three cards: "succeeded" shows the activate button, "canceled" shows the tariff choice, and any
// other word shows the waiting actions.
void PaymentScreen::showStatus() {
  const bool succeeded = _status == kSucceeded;
  const bool canceled = _status == kCanceled;
  QString icon = QStringLiteral("lock_outline");
  QColor colour = theme::accentLight();
  if (succeeded) {
    icon = QStringLiteral("check_circle");
    colour = theme::success();
    _title->setText(QStringLiteral("Оплата прошла"));
    _text->setText(QStringLiteral("Активируем подписку…"));
  } else if (canceled) {
    icon = QStringLiteral("cancel");
    colour = theme::formError();
    _title->setText(QStringLiteral("Платёж отменён"));
    _text->setText(QStringLiteral("Можно выбрать другой тариф."));
  } else {
    _title->setText(QStringLiteral("Ожидаем оплату"));
    _text->setText(QStringLiteral("Тариф: ") + _tariffName +
                   QStringLiteral("\nОкно оплаты открыто. После оплаты подписка активируется "
                                  "автоматически."));
  }
  _icon->setText(theme::iconGlyph(icon));
  setTextColor(_icon, colour);
  _activateButton->setVisible(succeeded);
  _activateButton->setLoading(_activating);
  // Rebound on every call; activate() itself ignores presses while an activation runs or after one
  // has finished.
  _activateButton->setOnPressed([this] { activate(); });
  _chooseButton->setVisible(canceled);
  _waitingActions->setVisible(!succeeded && !canceled);
}

// Free of the page: it activates only when the status is exactly "succeeded" and the navigator
// still exists. Failures propagate to its runLogged caller.
QCoro::Task<void> finalPaymentCheck(Container& container, QPointer<QObject> alive,
                                    std::string invoiceId) {
  std::shared_ptr<ApiService> api = container.read(apiServiceProvider);
  const std::string status = co_await api->paymentStatus(invoiceId);
  if (status != "succeeded" || !alive) co_return;
  co_await api->activatePayment(invoiceId);
  LogStore::i().add("payment activated after its page closed", "PAY");
  if (alive) container.invalidate(subscriptionProvider);
}

}  // namespace kivo
