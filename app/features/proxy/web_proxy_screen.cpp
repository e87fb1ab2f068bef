/*
 * Builds the browser proxy page from the proxy access provider. A watcher on the provider queues a
 * render, and each render picks one face and hands it to the scaffold as its body: the content, an
 * error card with a retry link, or a spinner. The retry link only invalidates the provider. The
 * answer comes back through the watcher, and while it loads the current face stays up. The content
 * is either a short notice when the subscription is inactive, or the copyable login and password,
 * the location list and the installation steps with a download button.
 */
#include "app/features/proxy/web_proxy_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/core/base/settings.h"
#include "app/core/frame/navigator.h"
#include "app/core/providers/providers.h"
#include "app/core/services/clipboard.h"
#include "app/core/services/link_opener.h"
#include "app/core/state/view_watcher.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/cred_field.h"
#include "app/core/widgets/flag_tile.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/note_box.h"
#include "app/core/widgets/page_scroll.h"
#include "app/core/widgets/section_title.h"
#include "app/core/widgets/spinner.h"
#include "app/core/widgets/step_row.h"
#include "app/core/widgets/text_link.h"

namespace kivo {

namespace {

// Shown in place of a login or password that the access leaves empty (std::nullopt).
constexpr const char* kMissing = "—";

// Every card on this page uses this look, with 10 px between its rows; the setup card later sets
// its own steps to 8.
GlassCard* card(QWidget* parent) {
  auto* c = new GlassCard(parent, 18);
  c->contentLayout()->setSpacing(10);
  return c;
}

}  // namespace

QString proxyExtensionLink(const Settings& settings) {
  return QStringLiteral("https://") + QString::fromStdString(settings.downloadHost) +
         QStringLiteral("/dl/proxy-connect.zip");
}

// The watcher is parented to the page, so its subscription to the provider ends with the page. The
// first render runs here, before any change arrives, and with no face yet it always sets one, so
// the page never opens empty.
WebProxyScreen::WebProxyScreen(AppContext& ctx, QWidget* parent)
    : GradientScaffold(QStringLiteral("Веб-прокси для браузера"), parent),
      _ctx(ctx),
      _watcher(new ViewWatcher(ctx.container, this)) {
  setObjectName("WebProxyScreen");
  // Several provider changes before the event loop runs collapse into one render, because
  // scheduleRender queues at most one.
  _watcher->watch(proxyAccessProvider, [this] { scheduleRender(); });
  render();
}

void WebProxyScreen::scheduleRender() {
  // Faces are replaced from the event loop: the change may come inside a click on the old face.
  if (_renderQueued) return;
  // _renderQueued stays true from queueing until the timer fires. It is cleared before render so
  // that a change raised during render can queue the next one.
  _renderQueued = true;
  // A zero-delay single shot with this page as its context object: if the page is deleted first,
  // the call is dropped.
  QTimer::singleShot(0, this, [this] {
    _renderQueued = false;
    render();
  });
}

void WebProxyScreen::render() {
  // The cases are checked in this order. A value wins even if an error or a reload is also
  // reported. A settled error shows the error card. Loading with a face already up keeps that
  // face. Only a load with nothing shown yet gets the spinner.
  const auto state = _ctx.container.read(proxyAccessProvider);
  QWidget* face = nullptr;
  if (const ProxyAccess* access = state.valueOrNull()) {
    face = content(*access);
  } else if (state.hasError() && !state.isLoading()) {
    face = errorFace(QString::fromStdString(state.errorMessage()));
  } else if (_face) {
    return;  // "Повторить" keeps the error card until the new answer arrives
  } else {
    face = new QWidget();
    face->setObjectName("proxyLoading");
    auto* layout = new QVBoxLayout(face);
    layout->addWidget(new Spinner(28, theme::accent(), face), 0, Qt::AlignCenter);
  }
  if (_face) _face->hide();  // setBody deletes it later
  _face = face;
  // _face remembers the face just given to setBody, so the next render can tell whether something
  // is already shown.
  setBody(face);
}

// Built on a parentless widget for setBody to take; the reason line is the provider's error
// message as it stands.
QWidget* WebProxyScreen::errorFace(const QString& text) {
  auto* face = new QWidget();
  auto* layout = new QVBoxLayout(face);
  layout->setContentsMargins(theme::kPagePadding, 16, theme::kPagePadding, 16);
  auto* error = new GlassCard(face, 18);
  error->setObjectName("proxyError");
  error->setBorderColor(theme::withAlpha(theme::formError(), 0.40));
  error->contentLayout()->setSpacing(8);
  auto* title = plainLabel(QStringLiteral("Не удалось загрузить"), theme::kRowTitle, error);
  setTextColor(title, theme::text());
  auto* reason = mutedLabel(text, theme::kBodySmall, error);
  reason->setObjectName("proxyErrorText");
  auto* retry = new TextLink(QStringLiteral("Повторить"), error);
  retry->setObjectName("retry");
  // Retry only invalidates the provider. The refetch's answer arrives through the watcher, and
  // render keeps this card up until then.
  connect(retry, &QAbstractButton::clicked, this,
          [this] { _ctx.container.invalidate(proxyAccessProvider); });
  error->contentLayout()->addWidget(title);
  error->contentLayout()->addWidget(reason);
  error->contentLayout()->addWidget(retry, 0, Qt::AlignLeft);
  layout->addWidget(error);
  layout->addStretch(1);
  return face;
}

// Both exits, inactive and active, return the scroll area with the list already placed in it by
// replaceContent.
QWidget* WebProxyScreen::content(const ProxyAccess& access) {
  QScrollArea* scroll = pageScroll(nullptr, "proxyContent");
  auto* list = new QWidget();
  list->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* layout = new QVBoxLayout(list);
  layout->setContentsMargins(theme::kPagePadding, 8, theme::kPagePadding, 24);
  layout->setSpacing(14);

  auto* header = new GlassCard(list, 20);
  header->setGradient(theme::accentCardStops());
  header->contentLayout()->setSpacing(8);
  header->contentLayout()->addWidget(
      plainLabel(QStringLiteral("🌐"), theme::kHeaderEmoji, header, false));
  auto* headTitle = plainLabel(QStringLiteral("Расширение для Chrome"), theme::kItemTitle, header);
  setTextColor(headTitle, theme::text());
  header->contentLayout()->addWidget(headTitle);
  auto* headText = plainLabel(QStringLiteral("Кнопка вкл/выкл прокси прямо в браузере — без "
                                             "приложения и настроек. Работает, пока активна "
                                             "подписка."),
                              theme::kBodySmall, header);
  setTextColor(headText, theme::text());
  header->contentLayout()->addWidget(headText);
  layout->addWidget(header);

  // Without an active subscription the page stops after the header: a notice and a stretch, with
  // no credentials, locations or steps.
  if (!access.active) {
    auto* inactive = card(list);
    inactive->setObjectName("proxyInactive");
    inactive->contentLayout()->addWidget(mutedLabel(
        QStringLiteral("Доступно при активной подписке VPN. Оформите подписку, и данные для входа "
                       "появятся здесь."),
        theme::kBody, inactive));
    layout->addWidget(inactive);
    layout->addStretch(1);
    replaceContent(scroll, list);
    return scroll;
  }

  auto* credentials = card(list);
  credentials->setObjectName("proxyCredentials");
  credentials->contentLayout()->addWidget(
      account::sectionTitle(QStringLiteral("Данные для входа"), credentials));
  // addField captures this and credentials by reference; it is called only within this method, so
  // both references stay valid while it runs.
  auto addField = [&](const QString& label, const std::optional<std::string>& value,
                      const char* name, bool secret) {
    const QString shown = value ? QString::fromStdString(*value) : QString::fromUtf8(kMissing);
    auto* field = new CredField(label, shown, credentials);
    field->setObjectName(name);
    // A missing value shows a dash, and the dash is what a tap copies.
    connect(field, &QAbstractButton::clicked, this, [this, label, shown, secret = secret && value] {
      if (secret) {
        copySensitiveText(shown);
      } else {
        copyText(shown);
      }
      // The toast names the field, for example "Логин скопирован".
      showMessage(this, label + QStringLiteral(" скопирован"));
    });
    credentials->contentLayout()->addWidget(field);
  };
  // The login is copied as ordinary text; the password, when present, through the sensitive path.
  addField(QStringLiteral("Логин"), access.login, "proxyLogin", false);
  addField(QStringLiteral("Пароль"), access.password, "proxyPassword", true);
  layout->addWidget(credentials);

  auto* locations = card(list);
  locations->setObjectName("proxyLocations");
  locations->contentLayout()->addWidget(
      account::sectionTitle(QStringLiteral("Доступные локации"), locations));
  // An empty node list shows this notice under the same title instead of rows.
  if (access.nodes.empty()) {
    auto* none =
        mutedLabel(QStringLiteral("Локации временно недоступны."), theme::kBodySmall, locations);
    none->setObjectName("noLocations");
    locations->contentLayout()->addWidget(none);
  }
  // Each row holds a 28 px flag tile filled from node.flag, the node name taking the spare width,
  // and an ONLINE badge whose text is fixed, not read from the node.
  for (const ProxyNode& node : access.nodes) {
    auto* row = new QWidget(locations);
    row->setObjectName("proxyNode");
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    auto* flag = makeFlagTile(28, row);
    flag->setObjectName("nodeFlag");
    setFlag(flag, node.flag);
    rowLayout->addWidget(flag);
    auto* name = plainLabel(QString::fromStdString(node.name), theme::kBodyMedium, row);
    name->setObjectName("nodeName");
    setTextColor(name, theme::text());
    rowLayout->addWidget(name, 1);
    auto* online = plainLabel(QStringLiteral("ONLINE"), theme::kBadge, row, false);
    online->setObjectName("nodeOnline");
    setTextColor(online, theme::success());
    rowLayout->addWidget(online);
    locations->contentLayout()->addWidget(row);
  }
  layout->addWidget(locations);

  auto* setup = card(list);
  setup->setObjectName("proxySetup");
  QVBoxLayout* steps = setup->contentLayout();
  steps->setSpacing(8);  // the steps stand 8 px apart
  const QColor color = theme::accentLight();
  steps->addWidget(account::sectionTitle(QStringLiteral("Как установить (Chrome)"), setup));
  const QString install[] = {
      QStringLiteral("Скачайте архив proxy-connect.zip и распакуйте его в любую папку."),
      QStringLiteral("Откройте в Chrome адрес chrome://extensions"),
      QStringLiteral("Включите «Режим разработчика» (Developer mode) в правом верхнем углу."),
      QStringLiteral("Нажмите «Загрузить распакованное расширение» и выберите папку с "
                     "распакованным архивом."),
      QStringLiteral("В списке появится Kivo — закрепите его на панели Chrome."),
  };
  // ++n numbers the installation rows from 1 to 5.
  int n = 0;
  for (const QString& text : install) steps->addWidget(account::stepRow(++n, color, text, setup));
  steps->addSpacing(6);
  steps->addWidget(account::sectionTitle(QStringLiteral("Как пользоваться"), setup));
  const QString use[] = {
      QStringLiteral("Кликните по иконке расширения Kivo в Chrome."),
      QStringLiteral("Нажмите круглую кнопку — прокси включится (локация уже выбрана)."),
      QStringLiteral("Браузер один раз попросит логин и пароль — введите те, что выше в разделе "
                     "«Данные для входа» (нажмите на поле, чтобы скопировать). Chrome запомнит их "
                     "до перезапуска."),
      QStringLiteral("Готово. Чтобы выключить — нажмите кнопку ещё раз."),
  };
  // n restarts at zero, so the usage steps count 1 to 4 instead of carrying on from 6.
  n = 0;
  for (const QString& text : use) steps->addWidget(account::stepRow(++n, color, text, setup));
  steps->addSpacing(6);
  auto* download = new GradientButton(QStringLiteral("Скачать proxy-connect.zip"), setup);
  download->setObjectName("downloadExtension");
  download->setIconName(QStringLiteral("download"));
  download->setFixedHeight(48);
  // The link is built from Settings::current() at press time, so it uses the download host current
  // at that moment, not the one when the page opened.
  download->setOnPressed([this] {
    // The outcome is not shown: the browser takes over the download.
    try {
      openLink(_ctx.desktop, proxyExtensionLink(Settings::current()));
    } catch (const std::exception&) {
    }
  });
  steps->addWidget(download);
  // The note comes last in the setup card, below the download button, in the warning colour.
  steps->addWidget(account::noteBox(
      QStringLiteral("Расширения нет в Chrome Web Store, поэтому оно ставится в режиме "
                     "разработчика. Это нормально и безопасно — оно меняет только настройки "
                     "прокси в Chrome."),
      theme::warning(), setup));
  layout->addWidget(setup);
  layout->addStretch(1);
  replaceContent(scroll, list);
  return scroll;
}

}  // namespace kivo
