/*
 * Builds the sign-in screen and runs each sign-in way as a coroutine. The constructor assembles a
 * column of logo, title, the card from buildCard and, off TV, the row from buildSocialRow, keeping
 * the widgets it needs in members. State lives in _busy, _error and _pendingProvider; every flow
 * changes that state and then calls render, which pushes it to the widgets. After every await,
 * each flow checks a QPointer before touching the screen, and browser sign-in also checks its
 * generation.
 */
#include "app/features/auth/login_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

#include "app/core/api/api_service.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/flows/auth_controller.h"
#include "app/core/frame/app_context.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/providers/providers.h"
#include "app/core/services/link_opener.h"
#include "app/core/state/time_source.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_background.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/brand_logo.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/page_scroll.h"
#include "app/core/widgets/text_link.h"
#include "app/features/auth/reset_password_sheet.h"
#include "app/features/auth/sign_in_controls.h"

namespace kivo {
namespace {

using login_parts::SocialCircle;
using login_parts::TvField;
using login_parts::TvFocusable;

// Browser sign-in waits this long before each poll. At 90 tries that is about three minutes for
// Google or Apple, and at 75 about two and a half for Telegram, plus the time each poll takes.
constexpr std::chrono::seconds kPollInterval{2};
constexpr int kBrowserTries = 90;
constexpr int kTelegramTries = 75;
constexpr int kColumnWidth = 420;
constexpr const char* kAuthTag = "AUTH";

// Recolours a label's text through its palette, leaving the rest of the palette as it was.
void colour(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

}  // namespace

LoginScreen::LoginScreen(const AppContext& ctx, QWidget* parent)
    : QWidget(parent), _ctx(ctx), _tv(ctx.container.read(isTvProvider)) {
  setObjectName("loginScreen");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* background = new AppBackground(this);
  outer->addWidget(background);
  auto* backgroundLayout = new QVBoxLayout(background);
  backgroundLayout->setContentsMargins(0, 0, 0, 0);

  QScrollArea* scroll = pageScroll(background, "loginScroll");
  backgroundLayout->addWidget(scroll);

  auto* page = new QWidget;
  auto* pageLayout = new QHBoxLayout(page);
  pageLayout->setContentsMargins(theme::kPagePadding + 8, 24, theme::kPagePadding + 8, 24);
  auto* column = new QWidget(page);
  column->setMaximumWidth(kColumnWidth);
  pageLayout->addWidget(column);
  replaceContent(scroll, page);

  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Together with the stretch after the last widget, this keeps the column's content vertically
  // centred when the page is taller than it.
  layout->addStretch(1);
  layout->addWidget(new BrandLogo(96, true, column), 0, Qt::AlignHCenter);
  layout->addSpacing(16);
  QLabel* title = plainLabel(QStringLiteral("Kivo"), theme::kBrandTitle, column, false);
  title->setAlignment(Qt::AlignHCenter);
  layout->addWidget(title);
  layout->addSpacing(28);
  layout->addWidget(buildCard());
  if (!_tv) {
    layout->addSpacing(24);
    layout->addWidget(buildSocialRow());
  }
  layout->addStretch(1);
  // Whoever gives this screen the focus gives it to the login frame on a TV.
  if (_tv) setFocusProxy(_loginFrame);
  // The first render hides the error row and the pending line, because no error or provider is set
  // yet.
  render();
}

LoginScreen::~LoginScreen() = default;

QWidget* LoginScreen::buildCard() {
  // Created without a parent; the caller's addWidget puts it into the column.
  auto* card = new GlassCard(nullptr, 20);
  card->setObjectName("loginCard");
  QVBoxLayout* layout = card->contentLayout();
  layout->setSpacing(12);

  AppTextField::Options loginOptions;
  loginOptions.hint = QStringLiteral("Логин (ваш ID из Telegram)");
  loginOptions.iconName = "badge";
  loginOptions.onSubmitted = [this](const QString&) {
    // Outside the TV layout Enter in the login field does nothing.
    if (_tv) _focusForEdit(_passwordFrame);
  };
  _login = new AppTextField(std::move(loginOptions), card);
  _login->setObjectName("login");
  AppTextField::Options passwordOptions;
  passwordOptions.hint = QStringLiteral("Пароль");
  passwordOptions.iconName = "lock";
  passwordOptions.obscure = true;
  // Enter in the password field, the button and the TV frame all lead to _submit. The _busy check
  // stops a second sign-in while one is running.
  passwordOptions.onSubmitted = [this](const QString&) {
    if (!_busy) _submit();
  };
  _password = new AppTextField(std::move(passwordOptions), card);
  _password->setObjectName("password");

  _signIn = new GradientButton(QStringLiteral("Войти"), card);
  _signIn->setObjectName("signIn");
  _signIn->setOnPressed([this] {
    if (!_busy) _submit();
  });

  // On a TV each field and the button are wrapped in a focusable frame, and the frames go into the
  // layout instead of the bare widgets.
  if (_tv) {
    _loginFrame = new TvField(_login, true, card);
    _loginFrame->setObjectName("loginFrame");
    _passwordFrame = new TvField(_password, false, card);
    _passwordFrame->setObjectName("passwordFrame");
    _signInFrame = new TvFocusable(_signIn, card);
    _signInFrame->setObjectName("signInFrame");
    layout->addWidget(_loginFrame);
    layout->addWidget(_passwordFrame);
  } else {
    layout->addWidget(_login);
    layout->addWidget(_password);
  }

  _errorRow = new QWidget(card);
  _errorRow->setObjectName("loginErrorRow");
  auto* errorLayout = new QHBoxLayout(_errorRow);
  errorLayout->setContentsMargins(4, 0, 4, 0);
  errorLayout->setSpacing(8);
  errorLayout->addWidget(iconLabel("error_outline", 18, theme::formError(), _errorRow), 0,
                         Qt::AlignTop);
  _errorText = plainLabel(QString(), theme::kBodySmallMedium, _errorRow);
  _errorText->setObjectName("loginError");
  colour(_errorText, theme::formError());
  errorLayout->addWidget(_errorText, 1);
  layout->addWidget(_errorRow);

  // The cast gives both branches of the choice the common type QWidget*.
  layout->addWidget(_tv ? static_cast<QWidget*>(_signInFrame) : _signIn);

  // The reset link exists only off TV, so _forgot stays null there and render skips it.
  if (!_tv) {
    _forgot = new TextLink(QStringLiteral("Забыли пароль?"), card);
    _forgot->setObjectName("forgotPassword");
    connect(_forgot, &QAbstractButton::clicked, this, [this] {
      if (!_busy) _forgotPassword();
    });
    layout->addWidget(_forgot, 0, Qt::AlignHCenter);
  }
  return card;
}

QWidget* LoginScreen::buildSocialRow() {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  QLabel* caption = plainLabel(QStringLiteral("Или войдите через"), theme::kBody, box, false);
  caption->setAlignment(Qt::AlignHCenter);
  colour(caption, theme::subtitle());
  layout->addWidget(caption);

  // The row layout gets its parent through the addLayout call below.
  auto* row = new QHBoxLayout;
  row->setSpacing(18);
  row->addStretch(1);
  _telegramButton = new SocialCircle(SocialCircle::Mark::telegram, "Telegram", box);
  _telegramButton->setObjectName("signInTelegram");
  connect(_telegramButton, &QAbstractButton::clicked, this, [this] {
    if (!_busy) _telegram();
  });
  _googleButton = new SocialCircle(SocialCircle::Mark::google, "Google", box);
  _googleButton->setObjectName("signInGoogle");
  connect(_googleButton, &QAbstractButton::clicked, this, [this] {
    if (!_busy) _signInSocial("google", QStringLiteral("Google"));
  });
  _appleButton = new SocialCircle(SocialCircle::Mark::apple, "Apple", box);
  _appleButton->setObjectName("signInApple");
  connect(_appleButton, &QAbstractButton::clicked, this, [this] {
    if (!_busy) _signInSocial("apple", QStringLiteral("Apple"));
  });
  row->addWidget(_telegramButton);
  row->addWidget(_googleButton);
  row->addWidget(_appleButton);
  row->addStretch(1);
  layout->addLayout(row);

  _pending = plainLabel(QString(), theme::kBodyMedium, box);
  _pending->setObjectName("pendingProvider");
  _pending->setAlignment(Qt::AlignHCenter);
  colour(_pending, theme::subtitle());
  layout->addWidget(_pending);
  return box;
}

// Recomputes every widget from the state each time, so a second call changes nothing more. A
// flow's state changes reach the screen only when it calls this.
void LoginScreen::render() {
  _login->setEnabled(!_busy);
  _password->setEnabled(!_busy);
  _signIn->setLoading(_busy);
  // This frame exists only on a TV. While busy, the frame's activation is emptied so it cannot
  // start another sign-in.
  if (_signInFrame) {
    if (_busy) {
      _signInFrame->setOnActivate({});
    } else {
      _signInFrame->setOnActivate([this] { _submit(); });
    }
  }
  if (_forgot) _forgot->setEnabled(!_busy);
  // On a TV these buttons are never built and stay null.
  for (SocialCircle* button : {_telegramButton, _googleButton, _appleButton}) {
    if (button) button->setEnabled(!_busy);
  }
  _errorRow->setVisible(_error.has_value());
  _errorText->setText(_error.value_or(QString()));
  if (_pending) {
    _pending->setVisible(_pendingProvider.has_value());
    // For example, with Google pending the line reads "Подтвердите вход через Google…".
    _pending->setText(_pendingProvider ? QStringLiteral("Подтвердите вход через ") +
                                             *_pendingProvider + QStringLiteral("…")
                                       : QString());
  }
}

void LoginScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Focus moves to the login frame on the first show only; later shows leave focus where it is.
  if (_tv && !_autofocusDone) {
    _autofocusDone = true;
    _loginFrame->setFocus(Qt::OtherFocusReason);
  }
}

void LoginScreen::_focusForEdit(TvField* field) {
  if (field) field->edit();
}

QCoro::Task<void> LoginScreen::_submit() {
  // The login is trimmed, but the password is sent exactly as typed.
  const QString login = _login->text().trimmed();
  const QString password = _password->text();
  // Empty input fails before any request and leaves _busy unchanged.
  if (login.isEmpty() || password.isEmpty()) {
    _error = QStringLiteral("Введите логин и пароль");
    render();
    co_return;
  }
  _busy = true;
  _error.reset();
  render();
  // The screen may be destroyed while the request is awaited; the pointer then turns null and the
  // rest is skipped.
  QPointer<LoginScreen> self(this);
  std::optional<QString> failure;
  try {
    // On success failure stays empty, so the error is cleared along with the busy state.
    co_await _ctx.container.notifier(authProvider)
        .login(login.toStdString(), password.toStdString());
  } catch (...) {
    failure = failureText(std::current_exception(), "sign-in", kAuthTag);
  }
  if (!self) co_return;
  _error = failure;
  _busy = false;
  render();
}

QCoro::Task<void> LoginScreen::_signInSocial(std::string provider, QString label) {
  BrowserWay way;
  way.label = label;
  way.tries = kBrowserTries;
  way.timeoutText = QStringLiteral("Вход не подтверждён в браузере. Попробуйте ещё раз.");
  way.provider = std::move(provider);
  co_await _runBrowserSignIn(std::move(way));
}

QCoro::Task<void> LoginScreen::_telegram() {
  BrowserWay way;
  way.label = QStringLiteral("Telegram");
  way.tries = kTelegramTries;
  way.timeoutText = QStringLiteral("Вход через Telegram не подтверждён. Попробуйте ещё раз.");
  way.telegram = true;
  co_await _runBrowserSignIn(std::move(way));
}

QCoro::Task<void> LoginScreen::_runBrowserSignIn(BrowserWay way) {
  // A second start while one is running is dropped here, as well as by the disabled buttons.
  if (_busy) co_return;
  _busy = true;
  _error.reset();
  _pendingProvider = way.label;
  render();
  // Each attempt takes a new number. current() turns false once the screen is gone or a later
  // attempt has taken a newer number.
  const uint64_t generation = ++_signInGeneration;
  QPointer<LoginScreen> self(this);
  // Captures by reference locals of this coroutine frame, which live as long as the loop does.
  auto current = [&] { return self && self->_signInGeneration == generation; };

  std::optional<QString> failure;
  try {
    std::string address;
    std::string nonce;
    {
      std::shared_ptr<ApiService> api = _ctx.container.read(apiServiceProvider);
      if (way.telegram) {
        TgLoginStart start = co_await api->tgLoginStart();
        address = start.botUrl;
        nonce = start.nonce;
      } else {
        OAuthStart start = co_await api->oauthStart(way.provider);
        address = start.authUrl;
        nonce = start.nonce;
      }
    }
    if (!current()) co_return;
    LinkPolicy policy;
    policy.allowTelegram = way.telegram;
    // Telegram addresses are allowed only for the Telegram way; Google and Apple get the default
    // policy.
    if (!isAllowedLink(QUrl(QString::fromStdString(address)), policy)) {
      // An address of another scheme is never opened, so nothing could confirm the sign-in.
      LogStore::i().add("browser sign-in: refused address from the backend", kAuthTag);
      failure = QString::fromUtf8(kLinkRefusedText);
    } else {
      // Whether something opened it is not known reliably; the polls tell.
      openLink(_ctx.desktop, QString::fromStdString(address), policy);
      std::optional<std::string> token;
      for (int attempt = 0; attempt < way.tries && !token; ++attempt) {
        // The sleep comes before each poll, so the first poll goes out 2 s after the address is
        // opened. The loop ends on the first token or after way.tries polls.
        co_await TimeSource::current().sleepFor(kPollInterval);
        // The screen went away: stop without a word or another request.
        if (!current()) co_return;
        std::shared_ptr<ApiService> api = _ctx.container.read(apiServiceProvider);
        if (way.telegram) {
          token = co_await api->tgLoginPoll(nonce);
        } else {
          token = co_await api->oauthPoll(nonce);
        }
        // A poll answer that arrives after the screen closed or a newer attempt began is dropped.
        if (!current()) co_return;
      }
      if (!token) {
        failure = way.timeoutText;
      } else {
        // A failed token sign-in throws into the catch below, just like a failed start or poll.
        co_await _loginWith(std::move(*token));
      }
    }
  } catch (...) {
    failure = failureText(std::current_exception(), "browser sign-in", kAuthTag,
                          login_parts::retryText());
  }
  // A stale attempt returns without touching the screen's state.
  if (!current()) co_return;
  _error = failure;
  _busy = false;
  _pendingProvider.reset();
  render();
}

QCoro::Task<void> LoginScreen::_loginWith(std::string token) {
  co_await _ctx.container.notifier(authProvider).loginWithToken(std::move(token));
}

QCoro::Task<void> LoginScreen::_forgotPassword() {
  // The sheet opens with the trimmed login as its identifier; _busy is not set while it is open.
  auto* sheet = new ResetPasswordSheet(_ctx.container, _login->text().trimmed());
  QPointer<LoginScreen> self(this);
  // The result is empty when the sheet is dismissed, and then nothing changes.
  std::optional<std::string> token = co_await showBottomSheet<std::string>(_ctx.overlays, sheet);
  if (!token || !self) co_return;
  // The screen turns busy only once a token has arrived, for the sign-in with it.
  _busy = true;
  _error.reset();
  render();
  std::optional<QString> failure;
  try {
    co_await _loginWith(std::move(*token));
  } catch (...) {
    failure = failureText(std::current_exception(), "sign-in after reset", kAuthTag,
                          login_parts::retryText());
  }
  if (!self) co_return;
  _error = failure;
  _busy = false;
  render();
}

}  // namespace kivo
