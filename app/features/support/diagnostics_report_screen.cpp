/*
 * Screen that builds the diagnostics report and shows it in a read-only monospace view; the user
 * can copy it, clear the log and rebuild it, or send it through the API. The displayed state lives
 * in _report and _sendingReport, and render() pushes both into the view and the send button, so
 * each change is followed by a render() call. The asynchronous steps (_build, _clear, _send) hold
 * a QPointer to the screen and check it after awaiting, because the page can close while they
 * wait. _build also stamps a generation so that only the newest build writes _report.
 */
#include "app/features/support/diagnostics_report_screen.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <exception>
#include <utility>
#include <vector>

#include "app/core/api/api_service.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/navigator.h"
#include "app/core/providers/providers.h"
#include "app/core/services/clipboard.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/vpn/awg_vpn.h"
#include "app/core/widgets/focus_look.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/icon_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/spinner.h"

namespace kivo {

// The view shows this text, and _report holds it, until the first build finishes.
const QString DiagnosticsReportScreen::kPlaceholder = QStringLiteral("Загрузка…");

namespace {

// Log tag for the entries this screen writes to LogStore and passes to runLogged.
constexpr const char* kTag = "SUPPORT";
constexpr int kSendHeight = 50;
constexpr int kSpinnerSize = 18;
constexpr int kGap = 8;

}  // namespace

// The full-width send button: a send icon and its label, or a small spinner and "Отправка…"
// while the report is on its way.
class DiagnosticsReportScreen::SendButton final : public QAbstractButton {
 public:
  explicit SendButton(QWidget* parent)
      : QAbstractButton(parent), _spinner(new Spinner(kSpinnerSize, Qt::white, this)) {
    setObjectName("sendReport");
    setFixedHeight(kSendHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    FocusLook::follow(this);
    setCursor(Qt::PointingHandCursor);
    setFont(theme::font(theme::kButtonLabel));
    _spinner->setObjectName("sendSpinner");
    // Sets the idle label and hides the spinner before the first paint.
    setSending(false);
  }

  void setSending(bool sending) {
    _sending = sending;
    setText(sending ? QStringLiteral("Отправка…") : QStringLiteral("Отправить в поддержку"));
    _spinner->setVisible(sending);
    // The label changes width with the state, so the spinner moves to the new left edge of the
    // centred content.
    placeSpinner();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled button draws at half opacity.
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), theme::kButtonRadius, theme::kButtonRadius);
    p.fillPath(shape, theme::brandGradient(QRectF(rect())));
    if (FocusLook::shown(this)) {
      FocusLook::paint(p, QRectF(rect()).adjusted(2, 2, -2, -2), theme::kButtonRadius - 2,
                       Qt::white);
    }
    // The lead (send icon or spinner) and the label are drawn as one centred group.
    const int left = contentLeft();
    p.setPen(Qt::white);
    if (!_sending) {
      p.setFont(theme::iconFont(theme::kIconSize));
      p.drawText(QRect(left, 0, theme::kIconSize, height()), Qt::AlignCenter,
                 theme::iconGlyph(QStringLiteral("send")));
    }
    p.setFont(font());
    // The label rectangle starts right after the lead and the gap; only its left edge matters, and
    // its width is more than enough.
    p.drawText(QRect(left + leadWidth() + kGap, 0, width(), height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
  }
  void resizeEvent(QResizeEvent* event) override {
    QAbstractButton::resizeEvent(event);
    placeSpinner();
  }

 private:
  int leadWidth() const { return _sending ? kSpinnerSize : theme::kIconSize; }
  int contentLeft() const {
    const int content = leadWidth() + kGap + QFontMetrics(font()).horizontalAdvance(text());
    // Centres lead, gap and label: a width of 300 and content of 140 give a left edge of 80, and
    // content wider than the button clamps to 0.
    return std::max(0, (width() - content) / 2);
  }
  // Vertically centred; with the fixed height, (50 − 18) / 2 = 16.
  void placeSpinner() { _spinner->move(contentLeft(), (height() - kSpinnerSize) / 2); }

  Spinner* _spinner;
  bool _sending = false;
};

DiagnosticsReportScreen::DiagnosticsReportScreen(AppContext& ctx, QWidget* parent)
    : GradientScaffold(QStringLiteral("Диагностика"), parent), _ctx(ctx), _report(kPlaceholder) {
  setObjectName("DiagnosticsReportScreen");

  auto* copy = new IconButton(QStringLiteral("content_copy"), 22, this);
  copy->setObjectName("copyReport");
  copy->setToolTip(QStringLiteral("Скопировать"));
  connect(copy, &QAbstractButton::clicked, this, &DiagnosticsReportScreen::_copy);
  addAction(copy);
  auto* clear = new IconButton(QStringLiteral("delete_outline"), 22, this);
  clear->setObjectName("clearReport");
  clear->setToolTip(QStringLiteral("Очистить"));
  connect(clear, &QAbstractButton::clicked, this,
          [this] { runLogged(_clear(), "log clearing", kTag); });
  addAction(clear);

  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(theme::kPagePadding, 8, theme::kPagePadding, theme::kPagePadding);
  column->setSpacing(14);
  auto* intro = plainLabel(
      QStringLiteral("Это журнал последних событий приложения. Отправьте его в поддержку, если "
                     "что-то не работает — так мы быстро поймём причину."),
      theme::kBodySmall, body);
  intro->setObjectName("diagnosticsIntro");
  setTextColor(intro, theme::subtitle());
  column->addWidget(intro);

  auto* box = new GlassCard(body, 12);
  _view = new QPlainTextEdit(box);
  _view->setObjectName("report");
  _view->setReadOnly(true);
  _view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  _view->setFrameShape(QFrame::NoFrame);
  _view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  _view->viewport()->setAutoFillBackground(false);
  _view->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setStyleHint(QFont::Monospace);
  theme::applyTextStyle(mono, theme::kLogText);
  _view->setFont(mono);
  QPalette palette = _view->palette();
  palette.setColor(QPalette::Text, theme::subtitle());
  _view->setPalette(palette);
  box->contentLayout()->addWidget(_view);
  column->addWidget(box, 1);

  _sendButton = new SendButton(body);
  connect(_sendButton, &QAbstractButton::clicked, this,
          [this] { runLogged(_send(), "report send", kTag); });
  column->addWidget(_sendButton);
  setBody(body);

  // render() first shows the placeholder; the build then starts and replaces it when done.
  render();
  runLogged(_build(), "report build", kTag);
}

DiagnosticsReportScreen::~DiagnosticsReportScreen() = default;

std::string DiagnosticsReportScreen::subscriptionLine(const Subscription& subscription) {
  if (!subscription.isActive()) return "не активна";
  // Example: daysLeft 3 gives "активна, осталось 3 дн.".
  if (!subscription.daysLeft) return "активна";
  return "активна, осталось " + std::to_string(*subscription.daysLeft) + " дн.";
}

void DiagnosticsReportScreen::render() {
  // Resetting the text only when it changed keeps the user's selection and scroll position across
  // renders that only toggle the button.
  if (_view->toPlainText() != _report) _view->setPlainText(_report);
  _sendButton->setSending(_sendingReport);
}

QCoro::Task<void> DiagnosticsReportScreen::_build() {
  QPointer<DiagnosticsReportScreen> self(this);
  // Each build takes a new number; if another build starts before this one finishes, this one's
  // result is dropped at the check below.
  const uint64_t generation = ++_buildGeneration;
  std::vector<std::pair<std::string, std::string>> extra;
  // Read as it is now, never fetched for the report: loading or failed gives no line.
  if (_ctx.container.holds(subscriptionProvider)) {
    const auto subscription = _ctx.container.read(subscriptionProvider);
    if (subscription.hasValue())
      extra.emplace_back("Подписка", subscriptionLine(subscription.value()));
  }
  std::vector<std::string> tunnelLines = co_await AwgVpn::extDiag();
  std::string text = co_await LogStore::i().report(std::move(extra), std::move(tunnelLines));
  // Gives up if the screen is gone or a newer build has overtaken this one.
  if (!self || generation != _buildGeneration) co_return;
  _report = QString::fromStdString(text);
  _reportReady = true;
  render();
}

void DiagnosticsReportScreen::_copy() {
  copyText(_report);
  _toast(QStringLiteral("Скопировано"));
}

QCoro::Task<void> DiagnosticsReportScreen::_clear() {
  QPointer<DiagnosticsReportScreen> self(this);
  // The log is cleared at once; the view keeps the old report until the rebuild below replaces it.
  LogStore::i().clear();
  // Awaits the rebuild so the toast appears only after the cleared report is shown, and not at all
  // if the screen closed meanwhile.
  co_await _build();
  if (self) _toast(QStringLiteral("Журнал очищен"));
}

QCoro::Task<void> DiagnosticsReportScreen::_send() {
  // Active from the start: before the report is built it sends the text shown.
  if (_sendingReport) co_return;
  QPointer<DiagnosticsReportScreen> self(this);
  _sendingReport = true;
  // Shows the spinner and "Отправка…" before the request starts.
  render();
  std::optional<QString> failure;
  try {
    auto api = _ctx.container.read(apiServiceProvider);
    // The report is converted at the moment of the tap, so a build that finishes during the send
    // does not change what goes out.
    co_await api->sendSupportMessage(_report.toStdString());
  } catch (const std::exception& e) {
    // A backend refusal's what() is its message; anything else tells its own text.
    LogStore::i().add(std::string("report send failed: ") + e.what(), kTag);
    failure = QString::fromUtf8(e.what());
  } catch (...) {
    LogStore::i().add("report send failed", kTag);
    failure = QStringLiteral("неизвестная ошибка");
  }
  // The screen may have closed during the request; if so, nothing more is touched.
  if (!self) co_return;
  if (!failure) {
    // Told on the page beneath, which stays after this one closes.
    _ctx.navigator.popPage(this);
    _ctx.navigator.messages().showText(QStringLiteral("Диагностика отправлена в поддержку"));
    co_return;
  }
  // On failure the page stays open, the error text appears as an error toast, and the button
  // returns to its idle state so the user can try again.
  _toast(QStringLiteral("Не удалось отправить: ") + *failure, true);
  _sendingReport = false;
  render();
}

void DiagnosticsReportScreen::_toast(const QString& text, bool error) {
  showMessage(this, text, error);
}

}  // namespace kivo
