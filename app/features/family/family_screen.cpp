/*
 * Hosts the family page as a stacked widget with three pages: a loading page, a join page built
 * once, and a dynamic page whose content render rebuilds for the error, member or owner view.
 * render watches the family and account providers and runs again on each change, choosing the view
 * from the cached family result. Join, leave and delete go through confirm and run. run sets
 * _busy, renders, awaits the API call, refreshes the family on success and reports a message.
 */
#include "app/features/family/family_screen.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#include "app/core/api/api_service.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/format/format.h"
#include "app/core/frame/async_view.h"
#include "app/core/frame/dialogs.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/providers/providers.h"
#include "app/core/state/view_watcher.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/flat_button.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/page_scroll.h"
#include "app/core/widgets/spinner.h"
#include "app/features/family/family_screen_util.h"
#include "app/features/family/family_widgets.h"

namespace kivo {

namespace {

// The 60 px badge at the top of the join and member cards.
class Badge final : public QWidget {
 public:
  // Always 60 by 60 pixels. round draws a circle, otherwise a square with 18 px corners; both are
  // filled with the brand gradient and carry the icon glyph centred at 30 px.
  Badge(const QString& icon, bool round, QWidget* parent)
      : QWidget(parent), _icon(icon), _round(round) {
    setFixedSize(60, 60);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::brandGradient(QRectF(rect())));
    if (_round) {
      painter.drawEllipse(rect());
    } else {
      painter.drawRoundedRect(rect(), 18, 18);
    }
    painter.setPen(theme::text());
    painter.setFont(theme::iconFont(30));
    painter.drawText(rect(), Qt::AlignCenter, theme::iconGlyph(_icon));
  }

 private:
  QString _icon;
  bool _round;
};

QLabel* centred(QLabel* label) {
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

}  // namespace

FamilyScreen::FamilyScreen(AppContext& ctx, PlansOpener openPlans, QWidget* parent)
    : GradientScaffold(QStringLiteral("Семья"), parent),
      _ctx(ctx),
      _openPlans(std::move(openPlans)),
      _watcher(new ViewWatcher(ctx.container, this)) {
  setObjectName("FamilyScreen");
  // buildFrame must come before render, because render uses _stack, _loadingPage, _codeInput and
  // _joinButton, which are created there.
  buildFrame();
  render();
}

FamilyScreen::~FamilyScreen() = default;

void FamilyScreen::buildFrame() {
  _stack = new QStackedWidget(this);
  _loadingPage = new QWidget(_stack);
  auto* loading = new QVBoxLayout(_loadingPage);
  auto* spinner = new Spinner(32, theme::accent(), _loadingPage);
  spinner->setObjectName("familyLoading");
  loading->addWidget(spinner, 0, Qt::AlignCenter);
  _stack->addWidget(_loadingPage);

  _joinPage = pageScroll(_stack, "familyJoinPage");
  // The join page is built once, unlike the dynamic page, so the typed code survives every render.
  replaceContent(_joinPage, joinView());
  _stack->addWidget(_joinPage);

  _dynamicPage = pageScroll(_stack, "familyPage");
  _stack->addWidget(_dynamicPage);
  setBody(_stack);
}

// ---- choice of view

void FamilyScreen::render() {
  // Each watch registers render as its callback, so any change of the family or account result
  // redraws the page.
  const auto family = _watcher->watch(familyProvider, [this] { render(); });
  const auto account = _watcher->watch(accountProvider, [this] { render(); });
  // _family is an optional of an optional. The outer one is empty before the first answer; the
  // inner one is empty when the user belongs to no family.
  if (family.hasValue()) {
    _family = family.value();
    _familyFailed = false;
    // A removed member no longer listed needs no spinner.
    if (_family->has_value()) {
      std::set<FamilyMemberKey> listed;
      for (const auto& m : (*_family)->members) listed.insert(FamilyMemberKey::of(m));
      // For example, if _removed holds slot_7 and user_42 and the new list still contains user_42,
      // slot_7 is dropped and user_42 keeps its spinner.
      std::erase_if(_removed, [&](const FamilyMemberKey& k) { return !listed.count(k); });
    } else {
      _removed.clear();
    }
  } else if (family.hasError() && !family.isLoading()) {
    _familyFailed = true;
    _familyError = QString::fromStdString(family.errorMessage());
  }
  // Still loading: what is shown stays until the answer arrives.

  if (_familyFailed) {
    // The error view wins even over a family loaded earlier, until a later value clears
    // _familyFailed.
    _view = View::error;
    showDynamic(errorView(_familyError));
  } else if (!_family) {
    _view = View::loading;
    _stack->setCurrentWidget(_loadingPage);
  } else if (!_family->has_value()) {
    _view = View::join;
    // The join page is not rebuilt, so the busy state is applied to its existing field and button
    // directly.
    _codeInput->setEnabled(!_busy);
    _joinButton->setLoading(_busy);
    _stack->setCurrentWidget(_joinPage);
  } else {
    const FamilyInfo& info = **_family;
    // The account record counts while it is being refetched too.
    if (account.hasValue() && account.value().tgId == info.ownerUserId) {
      _view = View::owner;
      showDynamic(ownerView(info, account.value().tgId));
    } else {
      _view = View::member;
      showDynamic(memberView(info));
    }
  }
}

void FamilyScreen::showDynamic(QWidget* content) {
  replaceContentInPlace(_dynamicPage, content);
  _stack->setCurrentWidget(_dynamicPage);
}

QWidget* FamilyScreen::joinView() {
  auto* content = new QWidget;
  auto* column = pageColumn(content);
  auto* card = new GlassCard(content, 20);
  card->setObjectName("joinCard");
  auto* layout = card->contentLayout();
  layout->setSpacing(12);
  layout->addWidget(new Badge(QStringLiteral("group_add"), false, card), 0, Qt::AlignHCenter);
  layout->addWidget(
      centred(plainLabel(QStringLiteral("Присоединиться к семье"), theme::kSheetTitle, card)));
  QLabel* hint =
      centred(plainLabel(QStringLiteral("Введите код приглашения от владельца семейной подписки."),
                         theme::kBody, card));
  setTextColor(hint, theme::subtitle());
  layout->addWidget(hint);
  layout->addSpacing(4);
  _codeInput = new AppTextField({.hint = QStringLiteral("Код, например FAM-AB12C"),
                                 .iconName = QStringLiteral("key"),
                                 .onSubmitted =
                                     [this](const QString&) {
                                       // Submitting the field joins only when no action is
                                       // running. The button calls join directly, and join checks
                                       // _busy itself.
                                       if (!_busy) join();
                                     }},
                                card);
  _codeInput->setObjectName("familyCode");
  layout->addWidget(_codeInput);
  _joinButton = new GradientButton(
      QStringLiteral("Присоединиться"), [this] { join(); }, card);
  _joinButton->setObjectName("familyJoin");
  layout->addWidget(_joinButton);
  column->addWidget(card);
  column->addStretch(1);
  return content;
}

QWidget* FamilyScreen::memberView(const FamilyInfo& family) {
  auto* content = new QWidget;
  auto* column = pageColumn(content);
  auto* card = new GlassCard(content, 20);
  card->setObjectName("memberCard");
  auto* layout = card->contentLayout();
  layout->setSpacing(12);
  layout->addWidget(new Badge(QStringLiteral("group"), true, card), 0, Qt::AlignHCenter);
  layout->addWidget(
      centred(plainLabel(QStringLiteral("Вы в семейной подписке"), theme::kSheetTitle, card)));
  QString facts =
      QStringLiteral("Участников: %1 из %2").arg(family.memberCount).arg(family.maxMembers);
  if (family.expire) {
    facts += QStringLiteral("\nДействует до ") + QString::fromStdString(formatDate(*family.expire));
  }
  QLabel* details = centred(plainLabel(facts, theme::kBody, card));
  details->setObjectName("memberFacts");
  setTextColor(details, theme::subtitle());
  layout->addWidget(details);
  column->addWidget(card);

  const auto account = _ctx.container.read(accountProvider);
  // The error card appears only when the account failed, is not reloading and has no cached value.
  // Its retry invalidates accountProvider, and render then redraws through the watcher.
  if (account.hasError() && !account.isLoading() && !account.hasValue()) {
    // Without the account it is unknown whether this is the owner, who cannot leave.
    QWidget* retry = makeErrorCard(
        QString::fromStdString(account.errorMessage()),
        [container = &_ctx.container] { container->invalidate(accountProvider); }, content);
    retry->setObjectName("accountErrorCard");
    column->addWidget(retry);
  }
  // The member view keeps its leave button also while the account record is missing.
  auto* leaveButton =
      new FlatButton(theme::dangerButton(), QStringLiteral("Покинуть семью"), content);
  leaveButton->setObjectName("familyLeave");
  leaveButton->setLoading(_busy);
  leaveButton->setAction([this] { runLogged(leave(), "family leave", kFamilyLogTag); });
  column->addWidget(leaveButton);
  column->addStretch(1);
  return content;
}

QWidget* FamilyScreen::errorView(const QString& text) {
  auto* content = new QWidget;
  auto* column = pageColumn(content);
  QWidget* card = makeErrorCard(
      text, [container = &_ctx.container] { container->invalidate(familyProvider); }, content,
      theme::withAlpha(theme::formError(), 0.3));
  card->setObjectName("familyErrorCard");
  column->addWidget(card);
  column->addStretch(1);
  return content;
}

// ---- actions

void FamilyScreen::join() {
  if (_busy) return;
  const QString code = _codeInput->text().trimmed();
  // An empty or whitespace-only code produces an error message and never reaches the API.
  if (code.isEmpty()) {
    message(QStringLiteral("Введите код приглашения"), true);
    return;
  }
  auto api = _ctx.container.read(apiServiceProvider);
  runLogged(
      run(api, api->joinFamily(code.toStdString()), QStringLiteral("Вы присоединились к семье")),
      "family join", kFamilyLogTag);
}

QCoro::Task<void> FamilyScreen::leave() {
  // _busy is checked both before and after the dialog, because another action may have started
  // while it was open.
  if (_busy) co_return;
  QPointer<FamilyScreen> self(this);
  // Named tasks: GCC 12 destroys temporaries of a co_await expression twice.
  QCoro::Task<bool> asked =
      confirm(QStringLiteral("Покинуть семью?"),
              QStringLiteral("Доступ по семейной подписке прекратится."), QStringLiteral("Выйти"));
  const bool confirmed = co_await std::move(asked);
  if (!self || !confirmed || _busy) co_return;
  auto api = _ctx.container.read(apiServiceProvider);
  QCoro::Task<void> action = run(api, api->leaveFamily(), QStringLiteral("Вы покинули семью"));
  co_await std::move(action);
}

QCoro::Task<void> FamilyScreen::deleteFamily() {
  if (_busy) co_return;
  QPointer<FamilyScreen> self(this);
  QCoro::Task<bool> asked =
      confirm(QStringLiteral("Удалить семью?"),
              QStringLiteral("Все участники потеряют доступ. Это действие необратимо."),
              QStringLiteral("Удалить"));
  const bool confirmed = co_await std::move(asked);
  if (!self || !confirmed || _busy) co_return;
  auto api = _ctx.container.read(apiServiceProvider);
  QCoro::Task<void> action = run(api, api->deleteFamily(), QStringLiteral("Семья удалена"));
  co_await std::move(action);
}

// `api` only keeps the service that runs `action` alive until it ends.
QCoro::Task<void> FamilyScreen::run([[maybe_unused]] std::shared_ptr<ApiService> api,
                                    QCoro::Task<void> action, QString successText) {
  QPointer<FamilyScreen> self(this);
  Container& container = _ctx.container;
  // _busy is set and rendered before the await, so every action button shows loading and the join
  // field is disabled until the action ends.
  _busy = true;
  render();
  std::optional<QString> failure;
  try {
    co_await std::move(action);
  } catch (...) {
    failure = failureText(std::current_exception(), "family action", kFamilyLogTag);
  }
  // On success the family is refreshed through the container reference taken earlier, even if the
  // screen is gone. On failure nothing is refreshed.
  if (!failure) refreshFamily(container);
  if (!self) co_return;
  _busy = false;
  // A failure shows its text as an error; success shows successText, for example "Семья удалена"
  // after deleteFamily.
  message(failure.value_or(successText), failure.has_value());
  render();
}

QCoro::Task<bool> FamilyScreen::confirm(QString title, QString text, QString confirmLabel) {
  DialogSpec spec;
  spec.title = std::move(title);
  spec.text = std::move(text);
  spec.buttons = {
      {QStringLiteral("cancel"), QStringLiteral("Отмена"), DialogButtonRole::dismiss},
      {QStringLiteral("confirm"), std::move(confirmLabel), DialogButtonRole::destructive}};
  spec.objectName = QStringLiteral("familyConfirm");
  QCoro::Task<std::optional<QString>> shown = showDecisionDialog(_ctx.overlays, std::move(spec));
  const std::optional<QString> answer = co_await std::move(shown);
  // Only the "confirm" key counts; cancelling or closing the dialog, which gives nullopt, yields
  // false.
  co_return answer == QStringLiteral("confirm");
}

void FamilyScreen::message(const QString& text, bool error) { showMessage(this, text, error); }

}  // namespace kivo
