/*
 * Builds the instructions tab: an intro card, a collapsible messenger-proxy card, a tap card that
 * pushes the web proxy page, and a collapsible TV-install card. The proxy card's buttons are set
 * by renderProxy, which re-reads subscriptionProvider whenever the watcher reports a change and
 * after each step of connectAndOpen. connectAndOpen asks the backend for a link once, checks it
 * with isMessengerProxyLink and holds it in _proxyLink, so later presses skip the request and go
 * straight to openHeld. openHeld and copyProxy do nothing until a link is held.
 */
#include "app/features/instructions/instructions_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "app/core/api/api_exception.h"
#include "app/core/api/api_service.h"
#include "app/core/base/settings.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/navigator.h"
#include "app/core/providers/providers.h"
#include "app/core/services/clipboard.h"
#include "app/core/services/link_opener.h"
#include "app/core/state/view_watcher.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_tab_view.h"
#include "app/core/widgets/flat_button.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/icon_tile.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/note_box.h"
#include "app/core/widgets/step_row.h"
#include "app/core/widgets/tap_card.h"
#include "app/core/widgets/turning_chevron.h"
#include "app/features/proxy/web_proxy_screen.h"

namespace kivo {

namespace {

using account::TapCard;

// Wraps the navigator push in a task of its own so runLogged can run it and log a failure.
QCoro::Task<void> pushPage(Navigator& navigator, QWidget* page) { co_await navigator.push(page); }

// Shared by the proxy and TV bodies; `name` becomes the objectName.
FlatButton* outlineCopyButton(const char* name, QWidget* parent) {
  auto* button = new FlatButton(theme::darkOutlineButton(), QStringLiteral("Скопировать ссылку"),
                                parent);
  button->setObjectName(name);
  button->setIcon(QStringLiteral("content_copy"));
  return button;
}

}  // namespace

// The link is trimmed and parsed strictly; anything invalid is refused. Any `tg:` link passes,
// while `https` passes only for the host t.me in any case, with no user information and no
// explicit port: an `http` link, a link with "user@" before the host, or one with ":443" after it
// is refused.
bool isMessengerProxyLink(const QString& link) {
  const QUrl url(link.trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("tg")) return true;
  return scheme == QLatin1String("https") && url.host().toLower() == QLatin1String("t.me") &&
         url.userInfo().isEmpty() && url.port(-1) == -1;
}

// Plain concatenation with no scheme and no slash handling: a download host "h" gives "h/tv.apk".
QString tvPackageAddress(const Settings& settings) {
  return QString::fromStdString(settings.downloadHost) + QStringLiteral("/tv.apk");
}

// The cards are made without a parent and handed to addItem; the watcher is made in the
// initialiser list, before renderProxy needs it.
InstructionsTab::InstructionsTab(AppContext& ctx, QWidget* parent)
    : AppTabView(QStringLiteral("Инструкции"), QStringLiteral("Прокси и установка на ТВ"), parent),
      _ctx(ctx),
      _watcher(new ViewWatcher(ctx.container, this)) {
  setObjectName("InstructionsTab");

  auto* intro = new GlassCard(nullptr, 16);
  intro->setObjectName("introCard");
  auto* introRow = new QHBoxLayout();
  introRow->setSpacing(12);
  introRow->addWidget(iconLabel(QStringLiteral("menu_book"), 22, theme::accentLight(), intro), 0,
                      Qt::AlignTop);
  introRow->addWidget(
      mutedLabel(QStringLiteral("Дополнительные возможности: прокси для Telegram и "
                                "браузера, а также установка приложения на Android TV. "
                                "Сам VPN — на вкладке «Главная», отдельные программы "
                                "не нужны."),
                 theme::kBodySmall, intro),
      1);
  intro->contentLayout()->addLayout(introRow);
  addItem(intro);
  itemsLayout()->setSpacing(12);
  itemsLayout()->addSpacing(2);

  addItem(expandable("telegramProxyCard", QStringLiteral("send"), theme::telegramBlue(),
                     QStringLiteral("Telegram-прокси"), QStringLiteral("Доступ к Telegram без VPN"),
                     proxyBody()));

  auto* web = new TapCard(nullptr, 16);
  web->setObjectName("webProxyEntry");
  auto* webRow = new QHBoxLayout();
  webRow->setSpacing(14);
  webRow->addWidget(account::iconTile({}, theme::accent(), 42, web, QStringLiteral("🌐")));
  auto* webTexts = new QVBoxLayout();
  webTexts->setSpacing(3);
  auto* webTitle = plainLabel(QStringLiteral("Веб-прокси для браузера"), theme::kCardTitle, web);
  setTextColor(webTitle, theme::text());
  webTexts->addWidget(webTitle);
  webTexts->addWidget(
      mutedLabel(QStringLiteral("Расширение для Chrome — одна кнопка, без приложения"),
                 theme::kBodySmall, web));
  webRow->addLayout(webTexts, 1);
  webRow->addWidget(iconLabel(QStringLiteral("chevron_right"), 22, theme::hint(), web));
  web->contentLayout()->addLayout(webRow);
  // Each tap pushes a new WebProxyScreen; a failed push is logged under "APP".
  connect(web, &QAbstractButton::clicked, this, [this] {
    runLogged(pushPage(_ctx.navigator, new WebProxyScreen(_ctx)), "instructions: web proxy", "APP");
  });
  addItem(web);

  addItem(expandable("androidTvCard", QStringLiteral("tv"), theme::lavender(),
                     QStringLiteral("Kivo на Android TV"), QStringLiteral("Установка на телевизор"),
                     tvBody()));

  // The direct call sets the proxy card's first state without waiting for the provider to change.
  _watcher->watch(subscriptionProvider, [this] { renderProxy(); });
  renderProxy();
}

// The card starts collapsed with both the gap and the body hidden, so a closed card has no empty
// 16 px strip. The chevron's isOpen() is the only record of the open state, and each header tap
// flips it.
QWidget* InstructionsTab::expandable(const char* name, const QString& icon, const QColor& color,
                                     const QString& title, const QString& subtitle, QWidget* body) {
  auto* card = new GlassCard(nullptr, 16);
  card->setObjectName(name);
  auto* header = new TapCard(card, 0, 12);
  header->setObjectName(QString::fromLatin1(name) + QStringLiteral("Header"));
  header->setFill(Qt::transparent);
  header->setBorderColor(std::nullopt);
  auto* row = new QHBoxLayout();
  row->setSpacing(14);
  row->addWidget(account::iconTile(icon, color, 42, header));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(3);
  auto* titleLabel = plainLabel(title, theme::kCardTitle, header);
  setTextColor(titleLabel, theme::text());
  texts->addWidget(titleLabel);
  texts->addWidget(mutedLabel(subtitle, theme::kBodySmall, header));
  row->addLayout(texts, 1);
  auto* chevron = new TurningChevron(24, theme::hint(), header);
  chevron->setObjectName(QString::fromLatin1(name) + QStringLiteral("Chevron"));
  row->addWidget(chevron);
  header->contentLayout()->addLayout(row);
  card->contentLayout()->addWidget(header);
  auto* gap = new QWidget(card);
  gap->setFixedHeight(16);
  card->contentLayout()->addWidget(gap);
  card->contentLayout()->addWidget(body);
  gap->hide();
  body->hide();
  // The connection's context is the card, so the handler goes away with the card and never touches
  // its deleted children.
  connect(header, &QAbstractButton::clicked, card, [chevron, gap, body] {
    const bool expand = !chevron->isOpen();
    chevron->setOpen(expand);
    gap->setVisible(expand);
    fadeVisible(body, expand);
  });
  return card;
}

// The connect button, copy button and inactive note are stored in QPointers that renderProxy tests
// before touching them.
QWidget* InstructionsTab::proxyBody() {
  auto* body = new QWidget();
  body->setObjectName("telegramProxyBody");
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(mutedLabel(
      QStringLiteral("Прокси позволяет пользоваться Telegram без VPN. Нажмите кнопку — откроется "
                     "Telegram с предложением подключить прокси."),
      theme::kBodySmall, body));
  layout->addWidget(account::noteBox(
      QStringLiteral("От мобильной сети прокси может работать нестабильно. Если Telegram перестал "
                     "подключаться — откройте Настройки → Данные и память → Прокси и отключите "
                     "прокси."),
      theme::warning(), body));
  auto* connectButton = new GradientButton(QString(), body);
  connectButton->setObjectName("proxyConnect");
  connectButton->setIconName(QStringLiteral("send"));
  connectButton->setFixedHeight(46);
  // Repeated presses are harmless: connectAndOpen returns at once while a request is running.
  connectButton->setOnPressed(
      [this] { runLogged(connectAndOpen(), "instructions: messenger proxy", "APP"); });
  _connect = connectButton;
  layout->addWidget(connectButton);
  auto* copy = outlineCopyButton("proxyCopy", body);
  connect(copy, &QAbstractButton::clicked, this, &InstructionsTab::copyProxy);
  _copy = copy;
  layout->addWidget(copy);
  auto* inactive =
      mutedLabel(QStringLiteral("Доступно при активной подписке VPN."), theme::kBodySmall, body);
  inactive->setObjectName("proxyInactive");
  _inactive = inactive;
  layout->addWidget(inactive);
  return body;
}

QWidget* InstructionsTab::tvBody() {
  const QColor color = theme::lavender();
  // The address is worked out once when the body is built, and the copy handler captures that
  // string by value.
  const QString address = tvPackageAddress(Settings::current());
  auto* body = new QWidget();
  body->setObjectName("androidTvBody");
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(mutedLabel(
      QStringLiteral("В Google Play на телевизоре нашего приложения нет — установите его вручную "
                     "через «Downloader». Это занимает пару минут."),
      theme::kBodySmall, body));
  layout->addWidget(account::stepRow(
      1, color,
      QStringLiteral("На телевизоре откройте Google Play и установите приложение «Downloader» "
                     "(by AFTVnews)."),
      body));
  layout->addWidget(account::stepRow(
      2, color, QStringLiteral("Откройте Downloader и в поле адреса введите ссылку ниже:"), body));
  auto* box = plainLabel(address, theme::kCardTitle, body);
  box->setObjectName("tvAddress");
  // Selectable, so the address can also be copied by hand.
  box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box->setAlignment(Qt::AlignCenter);
  // The first arg() call fills %1, %2 and %3 with the three colours, then the second fills %4 with
  // the radius, even though %4 appears in the text before %3.
  box->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: %4px; "
                                    "color: %3; padding: 12px;")
                         .arg(theme::pageBackground().name(QColor::HexArgb),
                              theme::messageBorder().name(QColor::HexArgb),
                              theme::text().name(QColor::HexArgb))
                         .arg(theme::kTileRadius));
  layout->addWidget(box);
  auto* copy = outlineCopyButton("tvCopy", body);
  connect(copy, &QAbstractButton::clicked, this, [this, address] {
    copyText(address);
    showMessage(this, QStringLiteral("Ссылка скопирована"));
  });
  layout->addWidget(copy);
  layout->addWidget(account::stepRow(
      3, color,
      QStringLiteral("Downloader скачает файл — нажмите «Установить». Если попросит, разрешите "
                     "установку из неизвестных источников."),
      body));
  layout->addWidget(account::stepRow(
      4, color,
      QStringLiteral("Откройте Kivo — на телевизоре появится QR-код для входа. Не нужно вводить "
                     "логин и пароль пультом: отсканируйте код с этого телефона."),
      body));
  auto* qrNote = mutedLabel(
      QStringLiteral("Сканирование QR доступно на телефоне (iOS/Android). Откройте Kivo на "
                     "смартфоне и в этом же разделе нажмите «Сканировать QR с телевизора»."),
      theme::kCaption, body);
  qrNote->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px; padding: 10px;")
                            .arg(theme::placeholderFill().name(QColor::HexArgb))
                            .arg(theme::kTileRadius));
  layout->addWidget(qrNote);
  layout->addWidget(account::stepRow(
      5, color, QStringLiteral("Готово — на ТВ пультом выберите сервер и нажмите кнопку питания."),
      body));
  return body;
}

// _active is updated before the widget check, so it is current even while the widgets are missing.
// The connect button shows only with an active subscription, the copy button only when a link is
// also held, and the note otherwise; the label prefers the preparing text, then the open text,
// then the connect text.
void InstructionsTab::renderProxy() {
  const auto state = _ctx.container.read(subscriptionProvider);
  const Subscription* sub = state.valueOrNull();
  _active = sub != nullptr && sub->isActive();
  if (!_connect || !_copy || !_inactive) return;
  _connect->setVisible(_active);
  _copy->setVisible(_active && _proxyLink.has_value());
  _inactive->setVisible(!_active);
  _connect->setText(_preparing   ? QStringLiteral("Подготовка…")
                    : _proxyLink ? QStringLiteral("Открыть в Telegram")
                                 : QStringLiteral("Подключить Telegram-прокси"));
}

// A press while a request runs does nothing; with a link already held the request is skipped and
// the link opens straight away.
QCoro::Task<void> InstructionsTab::connectAndOpen() {
  if (_preparing) co_return;
  if (!_proxyLink) {
    // The coroutine may resume after the tab is gone, so `self` is tested after the wait before
    // any member is touched.
    QPointer<InstructionsTab> self(this);
    Container& container = _ctx.container;
    // The button shows the preparing text until the answer arrives.
    _preparing = true;
    renderProxy();
    std::optional<std::string> link;
    QString failure;
    try {
      std::shared_ptr<ApiService> api = container.read(apiServiceProvider);
      link = co_await api->ensureProxy();
    } catch (const ApiException& error) {
      failure = QString::fromStdString(error.message());
    } catch (const std::exception& error) {
      LogStore::i().add(std::string("messenger proxy failed: ") + error.what(), "APP");
      failure = QStringLiteral("Не удалось получить прокси. Попробуйте позже.");
    }
    if (!self) co_return;
    // _preparing is cleared before every exit below, and each exit re-renders so the label
    // returns.
    _preparing = false;
    if (!failure.isEmpty()) {
      renderProxy();
      showMessage(this, failure, true);
      co_return;
    }
    // No link from the backend is reported as a plain notice, not an error.
    if (!link) {
      renderProxy();
      showMessage(this, QStringLiteral("Прокси доступен при активной подписке."));
      co_return;
    }
    const QString received = QString::fromStdString(*link);
    // A refused link is not held, so the next press asks the backend again.
    if (!isMessengerProxyLink(received)) {
      // Only the messenger may be opened from here; anything else is not held or offered.
      LogStore::i().add("messenger proxy: refused a link that is not the messenger's", "APP");
      renderProxy();
      showMessage(this, QString::fromUtf8(kLinkRefusedText), true);
      co_return;
    }
    // Once held, the link lasts as long as the tab, and later presses reuse it without asking
    // again.
    _proxyLink = received;
    renderProxy();
  }
  openHeld();
}

void InstructionsTab::openHeld() {
  if (!_proxyLink) return;
  try {
    // The policy allows the messenger's links; a false result from openLink and a thrown error
    // both end in the same message, and the error is also logged.
    LinkPolicy policy;
    policy.allowTelegram = true;
    // A machine without the messenger opens nothing and says so, as a refusal does.
    if (!openLink(_ctx.desktop, *_proxyLink, policy)) {
      showMessage(this, QStringLiteral("Не удалось открыть Telegram."), true);
    }
  } catch (const std::exception& error) {
    LogStore::i().add(std::string("messenger proxy: open failed: ") + error.what(), "APP");
    showMessage(this, QStringLiteral("Не удалось открыть Telegram."), true);
  }
}

// Without a held link the copy does nothing, though the button is shown only when a link is held.
void InstructionsTab::copyProxy() {
  if (!_proxyLink) return;
  // The link carries the proxy's secret.
  copySensitiveText(*_proxyLink);
  showMessage(this, QStringLiteral("Ссылка скопирована"));
}

}  // namespace kivo
