/*
 * Builds and drives the split-tunnel settings page: one scrolling column holds the switch card,
 * the rules (mode, service catalogue, manual routes) and a footnote. Each render method reads one
 * or more providers through the ViewWatcher, which also reruns that method when the provider
 * changes, so the page follows stored state rather than its own clicks. User actions call a
 * provider notifier and pass the returned write to save(), which awaits it apart from the caller
 * and only logs and reports a failure. Service sections and the route list live in containers that
 * replaceContent swaps whole, except that renderServices updates selections in place when the
 * section shapes are unchanged.
 */
#include "app/features/settings/split_tunnel_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/navigator.h"
#include "app/core/providers/providers.h"
#include "app/core/state/view_watcher.h"
#include "app/core/theme/app_theme.h"
#include "app/core/vpn/split_tunnel.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/collapsible_section.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/page_scroll.h"
#include "app/core/widgets/toggle_switch.h"
#include "app/features/settings/category_section.h"
#include "app/features/settings/fade.h"
#include "app/features/settings/mode_option.h"
#include "app/features/settings/route_row.h"
#include "app/features/settings/search_field.h"
#include "app/features/settings/service_group.h"

namespace kivo {

using split_parts::CategorySection;
using split_parts::ModeOption;
using split_parts::RouteRow;
using split_parts::SearchField;

// Shown by saveGuarded, after the failure is logged, when a notifier's write throws.
const QString SplitTunnelScreen::kSaveFailedText =
    QStringLiteral("Не удалось сохранить изменения. Они действуют до перезапуска приложения.");
// Shown under the route field when _add gets text that acceptedRoute rejects.
const QString SplitTunnelScreen::kRouteErrorText =
    QStringLiteral("Введите IP (8.8.8.8), подсеть (77.88.55.0/24) или домен");

namespace {

// Tag on every log entry written by saveGuarded.
constexpr const char* kTag = "SPLIT";
constexpr int kCardGap = 16;

QLabel* cardTitle(const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, theme::kHeading, parent);
  setTextColor(label, theme::text());
  return label;
}

// A one-pixel rule between service sections; autoFill is needed, or the palette's Window colour
// would never be painted.
QWidget* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, theme::hairline());
  line->setPalette(palette);
  return line;
}

// A container whose content is replaced whole: the old one is hidden at once and deleted
// later, because the click that asked for the change may still be running inside it.
QVBoxLayout* replaceContent(QWidget*& current, QVBoxLayout* host, const char* name) {
  // A null container means the first build, so there is nothing to remove.
  if (current != nullptr) {
    current->hide();
    current->deleteLater();
  }
  // The new container goes at the end of the host layout; the old one, hidden, takes no space
  // until it is deleted.
  current = new QWidget(host->parentWidget());
  current->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(current);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  host->addWidget(current);
  return layout;
}

}  // namespace

// Pointers into the widget tree, which owns them through Qt parents. sectionList follows the order
// of the CategorySections in sections and is emptied whenever sections is rebuilt.
struct SplitTunnelScreen::Ui {
  ToggleSwitch* enabled = nullptr;
  QLabel* status = nullptr;
  QWidget* rules = nullptr;
  ModeOption* exclude = nullptr;
  ModeOption* include = nullptr;
  QLabel* servicesHint = nullptr;
  QLabel* unavailable = nullptr;
  SearchField* search = nullptr;
  QVBoxLayout* sectionsHost = nullptr;
  QWidget* sections = nullptr;
  std::vector<CategorySection*> sectionList;
  QLabel* nothingFound = nullptr;
  QLabel* routesHint = nullptr;
  AppTextField* routeInput = nullptr;
  QLabel* routeError = nullptr;
  QLabel* routesCaption = nullptr;
  QVBoxLayout* routesHost = nullptr;
  QWidget* routes = nullptr;
};

SplitTunnelScreen::SplitTunnelScreen(AppContext& ctx, QWidget* parent)
    : GradientScaffold(QStringLiteral("Раздельное туннелирование"), parent),
      _ctx(ctx),
      _watcher(new ViewWatcher(ctx.container, this)),
      _ui(std::make_unique<Ui>()) {
  setObjectName("SplitTunnelScreen");
  buildUi();
  renderSwitch();
  renderMode();
  renderServices();
  renderRoutes();
  // After the page is in place: the cached catalogue shows at once, the fresh one when it lands.
  QTimer::singleShot(0, this, [this] {
    save(_ctx.container.notifier(serviceCatalogProvider).refresh(), "catalogue refresh");
  });
}

SplitTunnelScreen::~SplitTunnelScreen() = default;

void SplitTunnelScreen::buildUi() {
  auto& ui = *_ui;
  QScrollArea* scroll = pageScroll(this, "splitScroll");
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(theme::kPagePadding, 8, theme::kPagePadding, 24);
  column->setSpacing(kCardGap);
  replaceContent(scroll, content);
  setBody(scroll);

  // The switch card.
  auto* switchCard = new GlassCard(content);
  // Title and status text stretch, and the switch keeps its size at the right edge.
  auto* switchRow = new QHBoxLayout;
  switchRow->setSpacing(12);
  auto* switchTexts = new QVBoxLayout;
  switchTexts->setSpacing(4);
  switchTexts->addWidget(
      cardTitle(QStringLiteral("Раздельное туннелирование"), switchCard));
  ui.status = mutedLabel({}, theme::kBodySmall, switchCard);
  ui.status->setObjectName("splitStatus");
  switchTexts->addWidget(ui.status);
  switchRow->addLayout(switchTexts, 1);
  ui.enabled = new ToggleSwitch(switchCard);
  ui.enabled->setObjectName("splitSwitch");
  switchRow->addWidget(ui.enabled, 0, Qt::AlignVCenter);
  switchCard->contentLayout()->addLayout(switchRow);
  column->addWidget(switchCard);
  // Only user flips reach here: renderSwitch sets the switch with its signals blocked, so showing
  // a stored value never writes it back.
  connect(ui.enabled, &QAbstractButton::toggled, this, [this](bool on) {
    save(_ctx.container.notifier(splitEnabledProvider).set(on), "split switch");
  });

  // The rules: mode, services, advanced.
  ui.rules = new QWidget(content);
  ui.rules->setObjectName("splitRules");
  auto* rules = new QVBoxLayout(ui.rules);
  rules->setContentsMargins(0, 0, 0, 0);
  rules->setSpacing(kCardGap);
  column->addWidget(ui.rules);

  auto* modeCard = new GlassCard(ui.rules);
  modeCard->contentLayout()->setSpacing(10);
  modeCard->contentLayout()->addWidget(cardTitle(QStringLiteral("Режим"), modeCard));
  ui.exclude = new ModeOption(QStringLiteral("Всё через VPN, кроме выбранного"),
                              QStringLiteral("Выбранное идёт напрямую"), modeCard);
  ui.exclude->setObjectName("modeExclude");
  ui.include = new ModeOption(QStringLiteral("Через VPN только выбранное"),
                              QStringLiteral("Остальное идёт через домашний интернет"), modeCard);
  ui.include->setObjectName("modeInclude");
  modeCard->contentLayout()->addWidget(ui.exclude);
  modeCard->contentLayout()->addWidget(ui.include);
  rules->addWidget(modeCard);
  // The click only requests the mode; which option looks selected comes from renderMode once the
  // provider has changed.
  connect(ui.exclude, &QAbstractButton::clicked, this, [this] {
    save(_ctx.container.notifier(splitModeProvider).set(SplitMode::excludeListed), "split mode");
  });
  connect(ui.include, &QAbstractButton::clicked, this, [this] {
    save(_ctx.container.notifier(splitModeProvider).set(SplitMode::includeListed), "split mode");
  });

  auto* servicesCard = new GlassCard(ui.rules);
  auto* services = servicesCard->contentLayout();
  services->setSpacing(10);
  services->addWidget(cardTitle(QStringLiteral("Сервисы"), servicesCard));
  ui.servicesHint = mutedLabel({}, theme::kBodySmall, servicesCard);
  ui.servicesHint->setObjectName("servicesHint");
  services->addWidget(ui.servicesHint);
  ui.unavailable = mutedLabel(
      QStringLiteral("Список сервисов пока недоступен. Попробуйте позже или задайте адреса в "
                     "продвинутых настройках."),
      theme::kBodySmall, servicesCard);
  ui.unavailable->setObjectName("servicesUnavailable");
  services->addWidget(ui.unavailable);
  ui.search = new SearchField(servicesCard);
  services->addWidget(ui.search);
  // The query is kept on the page so that renderServices and toggleCategory both know whether a
  // search is active.
  connect(ui.search, &SearchField::queryChanged, this, [this](const QString& text) {
    _query = text;
    renderServices();
  });
  // The service sections are put into this layout by replaceContent, between the search field and
  // the nothing-found label.
  ui.sectionsHost = new QVBoxLayout;
  ui.sectionsHost->setContentsMargins(0, 0, 0, 0);
  services->addLayout(ui.sectionsHost);
  ui.nothingFound = mutedLabel(QStringLiteral("Ничего не найдено"), theme::kBody, servicesCard);
  ui.nothingFound->setObjectName("servicesNothingFound");
  ui.nothingFound->setAlignment(Qt::AlignCenter);
  ui.nothingFound->setContentsMargins(0, 12, 0, 12);
  services->addWidget(ui.nothingFound);
  rules->addWidget(servicesCard);

  auto* advancedCard = new GlassCard(ui.rules);
  auto* advancedBody = new QWidget(advancedCard);
  auto* advanced = new QVBoxLayout(advancedBody);
  advanced->setContentsMargins(0, 4, 0, 0);
  advanced->setSpacing(10);
  ui.routesHint = mutedLabel({}, theme::kBodySmall, advancedBody);
  ui.routesHint->setObjectName("routesHint");
  advanced->addWidget(ui.routesHint);
  // Pressing Enter in the field runs the same _add as the button.
  ui.routeInput = new AppTextField({.hint = QStringLiteral("IP, подсеть или домен"),
                                    .iconName = QStringLiteral("route"),
                                    .onSubmitted = [this](const QString&) { _add(); }},
                                   advancedBody);
  ui.routeInput->setObjectName("routeInput");
  advanced->addWidget(ui.routeInput);
  ui.routeError = plainLabel({}, theme::kBodySmall, advancedBody);
  ui.routeError->setObjectName("routeError");
  setTextColor(ui.routeError, theme::formError());
  ui.routeError->hide();
  advanced->addWidget(ui.routeError);
  auto* add = new GradientButton(
      QStringLiteral("Добавить"), [this] { _add(); }, advancedBody);
  add->setObjectName("addRoute");
  add->setIconName(QStringLiteral("add"));
  advanced->addWidget(add);
  ui.routesCaption = plainLabel({}, theme::kBodyBold, advancedBody);
  ui.routesCaption->setObjectName("routesCaption");
  setTextColor(ui.routesCaption, theme::text());
  advanced->addWidget(ui.routesCaption);
  ui.routesHost = new QVBoxLayout;
  ui.routesHost->setContentsMargins(0, 0, 0, 0);
  advanced->addLayout(ui.routesHost);
  auto* section = new CollapsibleSection(QStringLiteral("Продвинутые (IP, подсети, домены)"),
                                         advancedBody, false, advancedCard);
  section->setObjectName("advanced");
  section->header()->setObjectName("advancedHeader");
  advancedCard->contentLayout()->addWidget(section);
  // Opened near the bottom of the page: bring what it shows into view.
  connect(section, &CollapsibleSection::expandedChanged, this, [scroll, advancedCard](bool open) {
    if (!open) return;
    QTimer::singleShot(0, advancedCard, [scroll, advancedCard] {
      scroll->ensureWidgetVisible(advancedCard, 0, theme::kPagePadding);
    });
  });
  rules->addWidget(advancedCard);

  auto* footnote = mutedLabel(
      QStringLiteral(
          "Изменения применяются при следующем подключении. Домены в продвинутых настройках "
          "определяются в IP при подключении, поэтому для крупных сайтов (CDN) надёжнее выбрать "
          "готовый сервис. При раздельном туннелировании защита от утечек (kill-switch) для "
          "нетуннелируемых адресов отключается — так и должно быть."),
      theme::kCaption, content);
  footnote->setObjectName("splitFootnote");
  setTextColor(footnote, theme::hint());
  column->addWidget(footnote);
  column->addStretch(1);
}

void SplitTunnelScreen::renderSwitch() {
  // watch returns the current value and calls renderSwitch again on each change, so this method is
  // both the first render and the update.
  const bool on = _watcher->watch(splitEnabledProvider, [this] { renderSwitch(); });
  {
    // Blocked so that showing the stored value does not emit toggled and save it again.
    const QSignalBlocker quiet(_ui->enabled);
    _ui->enabled->setChecked(on);
  }
  _ui->status->setText(
      on ? QStringLiteral("Включено. Работают правила ниже.")
         : QStringLiteral("Выключено. Весь трафик идёт через VPN, настройки сохранены."));
  // Off: every rule stays stored but cannot be changed until the switch is on again.
  _ui->rules->setEnabled(on);
  split_parts::fadeTo(_ui->rules, on ? 1.0 : 0.4);
}

void SplitTunnelScreen::renderMode() {
  // renderRoutes also runs on a mode change, because its caption is worded by the mode, which it
  // reads without watching.
  const SplitMode mode = _watcher->watch(splitModeProvider, [this] {
    renderMode();
    renderRoutes();
  });
  const bool include = mode == SplitMode::includeListed;
  _ui->exclude->setSelected(!include);
  _ui->include->setSelected(include);
  _ui->servicesHint->setText(
      include
          ? QStringLiteral("Выбранные сервисы пойдут через VPN. Надёжнее, чем вводить IP вручную.")
          : QStringLiteral("Выбранные сервисы пойдут мимо VPN. Надёжнее, чем вводить IP вручную."));
  _ui->routesHint->setText(include ? QStringLiteral("Эти адреса пойдут через VPN.")
                                   : QStringLiteral("Эти адреса пойдут мимо VPN."));
}

void SplitTunnelScreen::renderServices() {
  auto& ui = *_ui;
  // Both providers rerun the whole method; a change of selection alone ends at the in-place update
  // below.
  const auto catalog = _watcher->watch(serviceCatalogProvider, [this] { renderServices(); });
  const auto selected = _watcher->watch(selectedServiceIdsProvider, [this] { renderServices(); });
  ui.unavailable->setVisible(catalog.empty());
  ui.search->setVisible(!catalog.empty());
  // Whitespace alone does not count as a search and does not force sections open.
  const bool searching = !_query.trimmed().isEmpty();
  const auto groups = catalog.empty() ? std::vector<split_parts::ServiceGroup>{}
                                      : split_parts::groupServices(catalog, _query);
  // An empty catalogue shows the unavailable note instead, so nothing-found appears only when a
  // non-empty catalogue matches nothing.
  ui.nothingFound->setVisible(!catalog.empty() && groups.empty());

  // One key per group that should be shown, built from category, open state and shown ids, e.g. an
  // open "Video" showing ids a and b gives "Video\n+\na\nb".
  std::vector<std::string> wanted;
  for (const auto& group : groups) {
    wanted.push_back(
        split_parts::sectionKey(group, searching || _expandedCategories.count(group.category) > 0));
  }
  std::vector<std::string> shown;
  for (const auto* section : ui.sectionList) shown.push_back(section->key());
  // On the first render sections is null, and an empty wanted list would otherwise equal the empty
  // shown list and skip building the container.
  if (ui.sections != nullptr && wanted == shown) {
    // Same shape: only the switches and badges change, so the switch just flipped keeps focus.
    for (auto* section : ui.sectionList) section->setSelection(selected);
    return;
  }

  // Cleared before the swap; the old CategorySections go with their container when it is deleted
  // later.
  ui.sectionList.clear();
  QVBoxLayout* layout = replaceContent(ui.sections, ui.sectionsHost, "serviceSections");
  for (const auto& group : groups) {
    // Dividers go only between sections, never above the first.
    if (!ui.sectionList.empty()) layout->addWidget(divider(ui.sections));
    const bool expanded = searching || _expandedCategories.count(group.category) > 0;
    auto* section = new CategorySection(
        group, selected, expanded, [this](const std::string& id, bool on) { setService(id, on); },
        ui.sections);
    // The category is captured by value, because the group vector is gone by the time of a click.
    connect(section->header(), &QAbstractButton::clicked, this,
            [this, category = group.category] { toggleCategory(category); });
    ui.sectionList.push_back(section);
    layout->addWidget(section);
  }
}

void SplitTunnelScreen::toggleCategory(const QString& category) {
  // erase returns 0 when the category was closed, so the call flips membership either way.
  if (_expandedCategories.erase(category) == 0) _expandedCategories.insert(category);
  // While a search is active every shown section stays open whatever the set holds.
  if (!_query.trimmed().isEmpty()) return;
  for (auto* section : _ui->sectionList) {
    // Matches the objectName that CategorySection gives itself, "category:" plus the category.
    if (section->objectName() == QStringLiteral("category:") + category) {
      section->setExpanded(_expandedCategories.count(category) > 0);
    }
  }
}

void SplitTunnelScreen::setService(const std::string& id, bool selected) {
  // The notifier adds or removes one id; the selection returns through selectedServiceIdsProvider
  // and renderServices.
  save(_ctx.container.notifier(selectedServiceIdsProvider).set(id, selected), "service choice");
}

void SplitTunnelScreen::renderRoutes() {
  auto& ui = *_ui;
  const auto routes = _watcher->watch(excludedRoutesProvider, [this] { renderRoutes(); });
  // Read without watching: a mode change reaches this method through renderMode's callback.
  const bool include = _ctx.container.read(splitModeProvider) == SplitMode::includeListed;
  // With no routes the caption is hidden; otherwise it reads e.g. "В обход VPN (3)" in exclude
  // mode with three routes.
  ui.routesCaption->setVisible(!routes.empty());
  ui.routesCaption->setText(
      (include ? QStringLiteral("Через VPN (") : QStringLiteral("В обход VPN (")) +
      QString::number(routes.size()) + QStringLiteral(")"));
  // The list is rebuilt whole on every change, with no shape comparison as for the services.
  QVBoxLayout* layout = replaceContent(ui.routes, ui.routesHost, "routeList");
  for (const auto& route : routes) {
    layout->addWidget(new RouteRow(
        route,
        [this, route] {
          save(_ctx.container.notifier(excludedRoutesProvider).remove(route), "route removal");
        },
        ui.routes));
  }
}

void SplitTunnelScreen::_add() {
  auto& ui = *_ui;
  const QString typed = ui.routeInput->text();
  // A blank field changes nothing, not even a shown error.
  if (typed.trimmed().isEmpty()) return;
  const auto route = acceptedRoute(typed);
  // An invalid entry keeps the typed text so it can be corrected.
  if (!route) {
    _routeError = kRouteErrorText;
    ui.routeError->setText(*_routeError);
    ui.routeError->show();
    return;
  }
  // The route list on the page changes through the watched provider, not here; the field is
  // cleared and the error hidden as soon as the write has started.
  save(_ctx.container.notifier(excludedRoutesProvider).add(*route), "manual route");
  ui.routeInput->setText({});
  _routeError.reset();
  ui.routeError->hide();
}

void SplitTunnelScreen::save(QCoro::Task<void> write, const char* what) {
  // The QPointer lets saveGuarded tell after the await whether the page still exists.
  saveGuarded(QPointer<SplitTunnelScreen>(this), std::move(write), what);
}

QCoro::Task<void> SplitTunnelScreen::saveGuarded(QPointer<SplitTunnelScreen> self,
                                                 QCoro::Task<void> write, std::string what) {
  // The notifier has already changed its state; only the preferences write can fail here.
  try {
    co_await std::move(write);
    co_return;
  } catch (const std::exception& e) {
    LogStore::i().add(what + " not saved: " + e.what(), kTag);
  } catch (...) {
    LogStore::i().add(what + " not saved", kTag);
  }
  // The message is skipped when the page was destroyed while the write ran; the failure is still
  // logged.
  if (self) showMessage(self, kSaveFailedText, true);
}

}  // namespace kivo
