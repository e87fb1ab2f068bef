/*
 * Shows the TV sign-in page: numbered instructions and two buttons on the left, and on the right a
 * panel that switches between a spinner, a QR code and an error. On first show, _start asks the
 * API for a code, puts it in the QR and starts a timer. Each tick either renews a code that has
 * grown too old or polls the API for a token. A generation counter ties every await to the start
 * that launched it, so answers for a replaced code are dropped. A confirmed token goes to the auth
 * notifier, and the auth listener then pops the navigator back to its first page.
 */
#include "app/features/tv/tv_login_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/core/api/api_exception.h"
#include "app/core/api/api_service.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/flows/auth_controller.h"
#include "app/core/frame/app_context.h"
#include "app/core/frame/navigator.h"
#include "app/core/providers/providers.h"
#include "app/core/state/time_source.h"
#include "app/core/state/view_watcher.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/flow_layout.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/qr_view.h"
#include "app/core/widgets/spinner.h"
#include "app/features/auth/login_screen.h"
#include "app/features/tv/tv_controls.h"

namespace kivo {

namespace {

// The 300-px area holds the white box of 260+2·14=288 px, leaving 6 px on each side.
constexpr int kQrArea = 300;
constexpr int kQrDrawn = 260;
constexpr int kQrBoxMargin = 14;

void log(const std::string& message) { LogStore::i().add(message, "AUTH"); }

// A numbered step of the instructions: the number in a 28-px accent circle, then the text.
class Step final : public QWidget {
 public:
  // The 40-px left margin leaves room for the 28-px circle painted at x=0 plus a 12-px gap. The
  // 28-px minimum height keeps a one-line step as tall as the circle.
  Step(int number, const QString& text, QWidget* parent) : QWidget(parent), _number(number) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(40, 0, 0, 0);
    row->setSpacing(0);
    auto* label = plainLabel(text, theme::kTvBody, this);
    label->setWordWrap(true);
    setTextColor(label, theme::text());
    label->setMinimumHeight(28);
    row->addWidget(label, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::accent());
    const QRectF circle(0, 0, 28, 28);
    p.drawEllipse(circle);
    p.setPen(Qt::white);
    p.setFont(theme::font(theme::kCompactButton));
    p.drawText(circle, Qt::AlignCenter, QString::number(_number));
  }

 private:
  int _number;
};

// The page that holds the password sign-in; Escape or Back closes it.
class PasswordPage final : public GradientScaffold {
 public:
  // The page keeps the shared navigator. Escape, Back and the bar's back arrow all pop only this
  // page.
  PasswordPage(AppContext& ctx, QWidget* parent = nullptr)
      : GradientScaffold(QString(), parent), _navigator(ctx.navigator) {
    setObjectName("tvPasswordPage");
    auto* screen = new LoginScreen(ctx, this);
    setBody(screen);
    // The sign-in screen's glows reach up to the window's edge, behind the back arrow.
    setBarOverBody(true);
    // The focus proxy means focusing the page focuses the sign-in screen inside it.
    setFocusProxy(screen);
    setOnBack([this] { _navigator.popPage(this); });
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
      _navigator.popPage(this);
      event->accept();
      return;
    }
    GradientScaffold::keyPressEvent(event);
  }

 private:
  Navigator& _navigator;
};

QCoro::Task<void> pushPage(Navigator& navigator, QWidget* page) { co_await navigator.push(page); }

}  // namespace

TvLoginScreen::TvLoginScreen(AppContext& ctx, QWidget* parent) : QWidget(parent), _ctx(ctx) {
  setObjectName("tvLoginScreen");
  buildUi();
  _watcher = new ViewWatcher(ctx.container, this);
  _watcher->listen(authProvider, [self = QPointer<TvLoginScreen>(this)](const bool& signedIn) {
    // Signing in from the password page too: close it, so the root view's next screen shows.
    if (self && signedIn) self->_ctx.navigator.popToFirst();
  });
  render();
}

TvLoginScreen::~TvLoginScreen() = default;

void TvLoginScreen::buildUi() {
  QWidget* content = tv::fillWithBackground(this);
  auto* columns = new QHBoxLayout(content);
  columns->setContentsMargins(72, 48, 72, 48);
  columns->setSpacing(48);

  auto* left = new QWidget(content);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(12);
  leftLayout->addStretch(1);
  auto* title = plainLabel(QStringLiteral("Вход по QR-коду"), theme::kTvTitle, left);
  title->setObjectName("tvLoginTitle");
  setTextColor(title, theme::text());
  leftLayout->addWidget(title);
  leftLayout->addSpacing(16);
  leftLayout->addWidget(new Step(1, QStringLiteral("Откройте приложение Kivo на телефоне"), left));
  leftLayout->addWidget(
      new Step(2, QStringLiteral("Раздел «Инструкция» → «Kivo на Android TV»"), left));
  leftLayout->addWidget(new Step(
      3, QStringLiteral("Нажмите «Сканировать QR» и наведите камеру на код справа"), left));
  leftLayout->addSpacing(20);
  // The two buttons side by side, the second under the first where the column is too narrow
  // for both at their full width (a window near its 960-px minimum).
  auto* buttonRow = new QWidget(left);
  auto* buttons = new FlowLayout(buttonRow);
  buttons->setSpacing(16);
  _refresh = new tv::TvButton("refresh", QStringLiteral("Обновить код"), buttonRow);
  _refresh->setObjectName("tvRefreshCode");
  // The refresh button takes focus on its first show. Through the focus proxy, focus given to this
  // screen goes to it as well.
  _refresh->setAutofocus(true);
  _refresh->setOnActivate([this] { restart(); });
  setFocusProxy(_refresh);
  auto* password =
      new tv::TvButton("password", QStringLiteral("Войти логином и паролем"), buttonRow);
  password->setObjectName("tvPasswordSignIn");
  password->setOnActivate([this] { _openPasswordSignIn(); });
  buttons->addWidget(_refresh);
  buttons->addWidget(password);
  leftLayout->addWidget(buttonRow);
  leftLayout->addStretch(1);
  columns->addWidget(left, 5);

  // The code's panel.
  auto* right = new QWidget(content);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addStretch(1);
  auto* card = new GlassCard(right, 20);
  card->setObjectName("tvQrPanel");
  auto* area = new QWidget(card);
  area->setFixedSize(kQrArea, kQrArea);
  // The faces are added in order: 0 loading, 1 code, 2 no code. render switches by these indices.
  _faces = new QStackedLayout(area);

  auto* loading = new QWidget(area);
  auto* loadingLayout = new QVBoxLayout(loading);
  loadingLayout->addWidget(new Spinner(40, theme::accent(), loading), 0, Qt::AlignCenter);
  loading->setObjectName("tvQrLoading");
  _faces->addWidget(loading);

  auto* codeFace = new QWidget(area);
  auto* codeLayout = new QVBoxLayout(codeFace);
  codeLayout->setContentsMargins(0, 0, 0, 0);
  auto* whiteBox = new QWidget(codeFace);
  whiteBox->setObjectName("tvQrBox");
  whiteBox->setFixedSize(kQrDrawn + 2 * kQrBoxMargin, kQrDrawn + 2 * kQrBoxMargin);
  whiteBox->setStyleSheet(QStringLiteral("#tvQrBox { background: %1; border-radius: %2px; }")
                              .arg(QColor(Qt::white).name())
                              .arg(theme::kPanelRadius));
  auto* boxLayout = new QVBoxLayout(whiteBox);
  boxLayout->setContentsMargins(kQrBoxMargin, kQrBoxMargin, kQrBoxMargin, kQrBoxMargin);
  _qr = new QrView(whiteBox);
  _qr->setObjectName("tvQr");
  _qr->setFixedSize(kQrDrawn, kQrDrawn);
  boxLayout->addWidget(_qr);
  codeLayout->addWidget(whiteBox, 0, Qt::AlignCenter);
  _faces->addWidget(codeFace);

  auto* noCode = new QWidget(area);
  noCode->setObjectName("tvQrNoCode");
  auto* noCodeLayout = new QVBoxLayout(noCode);
  noCodeLayout->addStretch(1);
  _noCodeIcon = iconLabel("wifi_off", 48, theme::hint(), noCode);
  noCodeLayout->addWidget(_noCodeIcon, 0, Qt::AlignHCenter);
  _noCodeText = plainLabel(QString(), theme::kBodyLarge, noCode);
  _noCodeText->setObjectName("tvQrError");
  _noCodeText->setWordWrap(true);
  _noCodeText->setAlignment(Qt::AlignCenter);
  setTextColor(_noCodeText, theme::subtitle());
  noCodeLayout->addWidget(_noCodeText);
  noCodeLayout->addStretch(1);
  _faces->addWidget(noCode);

  card->contentLayout()->addWidget(area, 0, Qt::AlignHCenter);
  auto* hint =
      plainLabel(QStringLiteral("Наведите камеру телефона на этот код"), theme::kBody, card);
  hint->setAlignment(Qt::AlignCenter);
  setTextColor(hint, theme::subtitle());
  card->contentLayout()->addSpacing(12);
  card->contentLayout()->addWidget(hint);
  rightLayout->addWidget(card, 0, Qt::AlignHCenter);
  rightLayout->addStretch(1);
  columns->addWidget(right, 4);
}

void TvLoginScreen::render() {
  // Priority order: while loading, always the spinner. Then the code, if there is one. Otherwise
  // the no-code face.
  if (_loading) {
    _faces->setCurrentIndex(0);
    return;
  }
  // hasCode is false when the payload does not fit a QR code. Even with a nonce, the no-code face
  // shows then.
  if (!_error && _nonce && _qr->hasCode()) {
    _faces->setCurrentIndex(1);
    return;
  }
  // No code: a failed start, or a code too long for any QR version.
  _noCodeText->setText(_error.value_or(QStringLiteral("Нет кода")));
  _faces->setCurrentIndex(2);
}

void TvLoginScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show starts a code. Later shows keep the current code and its timer.
  if (_started) return;
  _started = true;
  restart();
}

// Each call launches a new _start. An older start or poll still awaiting its answer is then
// dropped by the generation check.
void TvLoginScreen::restart() { runLogged(_start(), "tv sign-in code", "AUTH"); }

QCoro::Task<void> TvLoginScreen::_start() {
  QPointer<TvLoginScreen> self(this);
  // The counter is bumped before the await, so every earlier start or poll finds a different
  // generation when its answer comes back.
  const uint64_t generation = ++_generation;
  // Dropping the timer ends the old code's ticks. Clearing _polling lets the new code's first tick
  // poll.
  _pollTimer.reset();
  _polling = false;
  _loading = true;
  _error.reset();
  _nonce.reset();
  _issuedAt.reset();
  _qr->setText(QString());
  render();

  std::optional<std::string> nonce;
  std::optional<QString> failure;
  try {
    auto api = _ctx.container.read(apiServiceProvider);
    std::string answer = co_await api->tvLoginStart();
    nonce = std::move(answer);
  } catch (...) {
    failure = failureText(std::current_exception(), "tv sign-in code", "AUTH",
                          QStringLiteral("Не удалось получить код"));
  }
  // A newer start (a second press of "Обновить код", a renewal) owns the panel now.
  if (!self || generation != _generation) co_return;

  _loading = false;
  if (failure) {
    _error = std::move(failure);
    render();
    co_return;
  }
  _nonce = std::move(nonce);
  _issuedAt = TimeSource::current().now();
  // The QR carries the fixed prefix followed by the nonce from the server.
  _qr->setText(QString::fromLatin1(kPayloadPrefix) + QString::fromStdString(*_nonce));
  // The nonce is kept even when it fails to encode. render then shows the no-code face.
  if (!_qr->hasCode()) log("tv sign-in: the code is too long for a QR code");
  render();
  // Ticks reach the screen only through the QPointer, so a tick after destruction does nothing.
  _pollTimer = TimeSource::current().every(kPollInterval, [self] {
    if (self) self->_tick();
  });
}

void TvLoginScreen::_tick() {
  if (!_nonce) return;
  // 270 s exactly still counts as fresh. A slow poll does not hold the renewal back: its answer
  // belongs to the old code and is dropped.
  const qint64 age = _issuedAt ? _issuedAt->msecsTo(TimeSource::current().now()) : 0;
  // A code past its lifetime is replaced before polling is considered.
  if (age > std::chrono::duration_cast<std::chrono::milliseconds>(kCodeLifetime).count()) {
    restart();
    return;
  }
  if (_polling) return;
  // The current generation and a copy of the nonce go with the poll, so its answer can be checked
  // against any later restart.
  runLogged(_pollOnce(_generation, *_nonce), "tv sign-in poll", "AUTH");
}

// Generation and nonce are taken by value, since the members can change while the poll awaits.
QCoro::Task<void> TvLoginScreen::_pollOnce(uint64_t generation, std::string nonce) {
  QPointer<TvLoginScreen> self(this);
  // While this is true, _tick starts no second poll for the same code.
  _polling = true;
  uint64_t owner = generation;  // the generation whose failure fetches a new code
  bool failed = false;
  try {
    auto api = _ctx.container.read(apiServiceProvider);
    std::optional<std::string> token = co_await api->tvLoginPoll(nonce);
    // The answer of a code already replaced is dropped, token or not.
    if (!self || generation != _generation) co_return;
    // A poll with no token yet clears _polling, so the next tick polls again.
    _polling = false;
    if (!token) co_return;
    // The first token ends this code: no further polls, no second sign-in.
    _pollTimer.reset();
    _nonce.reset();
    // Bumping the generation drops any other answer still in flight for this code. It also makes
    // this call the owner that restarts on failure.
    owner = ++_generation;
    log("tv sign-in: code confirmed");
    // On success the auth listener pops back to the first page. If the sign-in throws, the catch
    // below marks a failure and a new code is fetched, because this nonce is already spent.
    co_await _ctx.container.notifier(authProvider).loginWithToken(std::move(*token));
  } catch (const std::exception& e) {
    failed = true;
    log(std::string("tv sign-in: poll failed, new code: ") + e.what());
  } catch (...) {
    failed = true;
    log("tv sign-in: poll failed, new code");
  }
  // Only the generation that owns the panel clears _polling or restarts. A failure from a replaced
  // code triggers nothing.
  if (!self || owner != _generation) co_return;
  _polling = false;
  if (failed) restart();
}

void TvLoginScreen::_openPasswordSignIn() {
  // The page is built fresh for each press and pushed over this screen.
  runLogged(pushPage(_ctx.navigator, new PasswordPage(_ctx)), "password sign-in page", "AUTH");
}

}  // namespace kivo
