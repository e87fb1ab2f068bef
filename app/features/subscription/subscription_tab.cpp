/*
 * Builds the subscription tab's three cards from records held in the container and rebuilds them
 * whenever any of them changes. The constructor watches five providers. Every change goes through
 * scheduleRender, which folds any number of changes into one render queued on the event loop.
 * render copies each loaded value into the member caches, derives the plan and ownership flags,
 * then clears the tab and adds the plan card, the invite entry and the family card in that order.
 * Taps push the plan picker, the invite page or the family page as tasks handed to runLogged.
 */
#include "app/features/subscription/subscription_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "app/core/api/api_exception.h"
#include "app/core/format/format.h"
#include "app/core/frame/async_view.h"
#include "app/core/frame/navigator.h"
#include "app/core/providers/providers.h"
#include "app/core/state/view_watcher.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_tab_view.h"
#include "app/core/widgets/elided_label.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/icon_tile.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/note_box.h"
#include "app/core/widgets/qs.h"
#include "app/core/widgets/skeleton.h"
#include "app/core/widgets/tap_card.h"
#include "app/core/widgets/text_link.h"
#include "app/features/family/family_screen.h"
#include "app/features/referral/invite_screen.h"
#include "app/features/subscription/plans_screen.h"

namespace kivo {

namespace {

using account::TapCard;

// Linear search by id that returns a pointer into `tariffs`, so the result lives only as long as
// that vector does. It returns null when `id` is empty or nothing matches; with duplicate ids the
// first one wins.
const Tariff* findTariff(const std::vector<Tariff>& tariffs, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const Tariff& t : tariffs) {
    if (t.id == *id) return &t;
  }
  return nullptr;
}

// Wraps the push in a coroutine so it can be given to runLogged. The caller creates `page` before
// the push starts.
QCoro::Task<void> pushPage(Navigator& navigator, QWidget* page) { co_await navigator.push(page); }

// The content of the current plan card; `card` is the tappable card or the glass card.
void fillCurrentPlan(QVBoxLayout* layout, QWidget* owner, const Subscription& sub,
                     const QString& title, const std::optional<QString>& period, bool changeable,
                     const std::optional<QString>& note) {
  // The amount and unit are used only when daysLeft is set; without it the text is "Бессрочно"
  // whatever remainingPartsFrom returned.
  const auto [amount, unit] = remainingPartsFrom(sub.expire, sub.daysLeft);
  const QString remaining =
      sub.daysLeft ? QStringLiteral("осталось ") + qs(amount) + QStringLiteral(" ") + qs(unit)
                   : QStringLiteral("Бессрочно");

  auto* header = new QHBoxLayout();
  // The caption depends only on the tariff id being "trial"; an empty tariffId compares unequal,
  // so it gets "ВАША ПОДПИСКА".
  auto* kind = plainLabel(sub.tariffId == std::optional<std::string>("trial")
                              ? QStringLiteral("ПРОБНЫЙ ПЕРИОД")
                              : QStringLiteral("ВАША ПОДПИСКА"),
                          theme::kSectionCaption, owner, false);
  kind->setObjectName("planKind");
  QFont kindFont = kind->font();
  // QLabel::font returns a copy, so the spacing is set on that copy and then assigned back.
  kindFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  kind->setFont(kindFont);
  setTextColor(kind, theme::hint());
  header->addWidget(kind, 1);
  auto* pill = new QWidget(owner);
  pill->setObjectName("planActive");
  pill->setAttribute(Qt::WA_StyledBackground);
  // The rule is scoped to #planActive so the tint does not cascade to the icon and text inside.
  // WA_StyledBackground is what makes a plain QWidget paint a stylesheet background at all.
  pill->setStyleSheet(QStringLiteral("#planActive { background: %1; border-radius: %2px; }")
                          .arg(theme::withAlpha(theme::success(), theme::kTintBadge)
                                   .name(QColor::HexArgb))
                          .arg(theme::kBadgeRadius));
  auto* pillRow = new QHBoxLayout(pill);
  pillRow->setContentsMargins(8, 3, 10, 3);
  pillRow->setSpacing(4);
  pillRow->addWidget(iconLabel(QStringLiteral("check_circle"), 14, theme::success(), pill));
  auto* pillText = plainLabel(QStringLiteral("Активна"), theme::kCaptionStrong, pill, false);
  setTextColor(pillText, theme::success());
  pillRow->addWidget(pillText);
  header->addWidget(pill);
  layout->addLayout(header);
  layout->addSpacing(14);

  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(10);
  auto* titleLabel = plainLabel(title, theme::kHeadline, owner, false);
  titleLabel->setObjectName("planTitle");
  setTextColor(titleLabel, theme::text());
  titleRow->addWidget(titleLabel);
  // planSummary gives a period only for an individual tariff found in the list, so family, trial
  // and "friends" plans show no chip.
  if (period) {
    auto* chip = plainLabel(*period, theme::kChip, owner, false);
    chip->setObjectName("planPeriod");
    chip->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px; "
                                       "padding: 3px 8px;")
                            .arg(theme::placeholderFill().name(QColor::HexArgb),
                                 theme::subtitle().name(QColor::HexArgb))
                            .arg(theme::kChipRadius));
    titleRow->addWidget(chip);
  }
  titleRow->addStretch(1);
  layout->addLayout(titleRow);
  layout->addSpacing(10);

  auto* timeRow = new QHBoxLayout();
  timeRow->setSpacing(6);
  timeRow->addWidget(iconLabel(QStringLiteral("schedule"), 16, theme::subtitle(), owner));
  auto* remainingLabel = plainLabel(remaining, theme::kBodySmall, owner, false);
  remainingLabel->setObjectName("planRemaining");
  setTextColor(remainingLabel, theme::subtitle());
  timeRow->addWidget(remainingLabel);
  // The end date is shown only when expire is known; otherwise a stretch keeps the remaining-time
  // label on the left.
  if (sub.expire) {
    // Cut with an ellipsis when the row is narrow.
    auto* until = new ElidedLabel(owner);
    until->setText(QStringLiteral("· до ") + qs(formatDate(*sub.expire)));
    until->setObjectName("planUntil");
    until->setFont(theme::font(theme::kBodySmall));
    setTextColor(until, theme::hint());
    timeRow->addWidget(until, 1);
  } else {
    timeRow->addStretch(1);
  }
  layout->addLayout(timeRow);

  // planCard passes either a note with changeable=false (family member) or no note with
  // changeable=true, so in practice exactly one of these two blocks appears.
  if (note) {
    layout->addSpacing(14);
    auto* box = account::noteBox(*note, theme::accent(), owner);
    // Names the note's text label, taken as the last QLabel found under the box.
    box->findChildren<QLabel*>().last()->setObjectName("planNote");
    layout->addWidget(box);
  } else if (changeable) {
    layout->addSpacing(16);
    auto* divider = new QWidget(owner);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(
        QStringLiteral("background: %1;").arg(theme::hairline().name(QColor::HexArgb)));
    layout->addWidget(divider);
    layout->addSpacing(12);
    // This row only draws the change-plan hint. The tap itself is the whole TapCard's clicked
    // signal, connected in planCard.
    auto* change = new QHBoxLayout();
    change->setSpacing(8);
    change->addWidget(iconLabel(QStringLiteral("swap_horiz"), 18, theme::accentLight(), owner));
    auto* label = plainLabel(QStringLiteral("Сменить тариф"), theme::kAction, owner, false);
    label->setObjectName("changePlan");
    setTextColor(label, theme::accentLight());
    change->addWidget(label, 1);
    change->addWidget(iconLabel(QStringLiteral("chevron_right"), 20, theme::hint(), owner));
    layout->addLayout(change);
  }
}

}  // namespace

// Checks run in a fixed order: family first, so a family plan never reaches the trial or "friends"
// checks, then trial, then "friends", then individual. Only non-family, non-trial tariffs are
// searched. An unknown id or an empty list yields "Индивидуальная" with no period.
std::pair<QString, std::optional<QString>> planSummary(const Subscription& sub, bool familyMember,
                                                       const std::vector<Tariff>& tariffs) {
  if (sub.isFamily) {
    return {familyMember ? QStringLiteral("Семейная · участник") : QStringLiteral("Семейная"),
            std::nullopt};
  }
  if (sub.tariffId == std::optional<std::string>("trial")) {
    return {QStringLiteral("Пробная подписка"), std::nullopt};
  }
  if (sub.tariffId == std::optional<std::string>("friends")) {
    return {QStringLiteral("Свои"), std::nullopt};
  }
  std::vector<Tariff> individual;
  for (const Tariff& t : tariffs) {
    if (!t.isFamily && !t.isTrial) individual.push_back(t);
  }
  const Tariff* t = findTariff(individual, sub.tariffId);
  if (!t) return {QStringLiteral("Индивидуальная"), std::nullopt};
  // Examples: 30 days gives "Месяц", 60 gives "Месяц", 61 gives "Год", 365 gives "Год".
  return {QStringLiteral("Индивидуальная"),
          t->durationDays < 61 ? QStringLiteral("Месяц") : QStringLiteral("Год")};
}

SubscriptionTab::SubscriptionTab(AppContext& ctx, QWidget* parent)
    : AppTabView(QStringLiteral("Подписка"), QString(), parent),
      _ctx(ctx),
      _watcher(new ViewWatcher(ctx.container, this)) {
  setObjectName("SubscriptionTab");
  itemsLayout()->setSpacing(14);
  auto changed = [this] { scheduleRender(); };
  _watcher->watch(subscriptionProvider, changed);
  _watcher->watch(familyProvider, changed);
  _watcher->watch(accountProvider, changed);
  _watcher->watch(tariffsProvider, changed);
  _watcher->watch(referralOverviewProvider, changed);
  // The first render runs directly, so the tab has content before any provider reports a change.
  render();
}

void SubscriptionTab::scheduleRender() {
  // Rebuilt from the event loop: a change may arrive inside a click on a card being replaced.
  if (_renderQueued) return;
  // The flag is set before the timer is armed, so several changes in one event-loop pass queue a
  // single render. For example, subscription and tariffs updating together render once. With
  // `this` as the timer's context, the call is dropped if the tab is destroyed first.
  _renderQueued = true;
  QTimer::singleShot(0, this, [this] {
    // The flag is cleared before rendering, so a change raised during render queues one more pass.
    _renderQueued = false;
    render();
  });
}

void SubscriptionTab::render() {
  Container& c = _ctx.container;
  const auto sub = c.read(subscriptionProvider);
  const auto familyState = c.read(familyProvider);
  const auto accountState = c.read(accountProvider);
  const auto tariffs = c.read(tariffsProvider);
  const auto referral = c.read(referralOverviewProvider);
  // Only loaded values overwrite the caches. While a record is loading or has failed, the last
  // value stays; before a first success it stays empty.
  if (sub.hasValue()) _sub = sub.value();
  if (familyState.hasValue()) _family = familyState.value();
  if (accountState.hasValue()) _account = accountState.value();
  if (tariffs.hasValue()) _tariffs = tariffs.value();
  if (referral.hasValue()) _referral = referral.value();

  // _family has two levels: the outer one is empty when the record was never loaded, the inner one
  // when it loaded with no family. The pointer is non-null only when both are present.
  const FamilyInfo* family = _family && *_family ? &**_family : nullptr;
  // An active subscription with neither the family flag nor a tariff id counts as no plan.
  const bool hasPlan = _sub && _sub->isActive() && (_sub->isFamily || _sub->tariffId);
  // isOwner stays false while either the family or the account record is unknown.
  const bool isOwner = family && _account && family->ownerUserId == _account->tgId;
  const bool familyPlan = hasPlan && _sub->isFamily;
  // Because isOwner is false while the family or account is unknown, a family plan counts as a
  // member's plan until both records arrive. In that state the card is not tappable and shows the
  // member note.
  const bool familyMember = familyPlan && !isOwner;

  // Every render replaces all three cards with new widgets. That is why rebuilding is deferred
  // through scheduleRender instead of running inside a card's click.
  clearItems();
  addItem(planCard(familyMember));
  addItem(inviteEntry());
  addItem(familyCard(familyPlan, isOwner, familyMember));
}

QWidget* SubscriptionTab::planCard(bool familyMember) {
  // With nothing cached, the error card appears only for an error that is not being reloaded;
  // during a retry the skeleton shows instead.
  if (!_sub) {
    const auto state = _ctx.container.read(subscriptionProvider);
    if (state.hasError() && !state.isLoading()) {
      auto* card = new GlassCard(nullptr, 20);
      card->setObjectName("subscriptionError");
      card->setBorderColor(theme::withAlpha(theme::formError(), 0.40));
      auto* title =
          plainLabel(QStringLiteral("Не удалось загрузить подписку"), theme::kCardTitle, card);
      setTextColor(title, theme::text());
      auto* reason =
          mutedLabel(QString::fromStdString(state.errorMessage()), theme::kBodySmall, card);
      reason->setObjectName("subscriptionErrorText");
      auto* retry = new TextLink(QStringLiteral("Повторить"), card);
      retry->setObjectName("retrySubscription");
      connect(retry, &QAbstractButton::clicked, this,
              [this] { _ctx.container.invalidate(subscriptionProvider); });
      card->contentLayout()->setSpacing(8);
      card->contentLayout()->addWidget(title);
      card->contentLayout()->addWidget(reason);
      card->contentLayout()->addWidget(retry, 0, Qt::AlignLeft);
      return card;
    }
    auto* skeleton = new Skeleton();
    skeleton->setObjectName("planSkeleton");
    skeleton->contentLayout()->addWidget(new SkeletonBox(150));
    return skeleton;
  }

  const Subscription& sub = *_sub;
  const bool hasPlan = sub.isActive() && (sub.isFamily || sub.tariffId);
  // Same rule as hasPlan in render. An inactive or empty subscription offers the picker with no
  // current plan.
  if (!hasPlan) {
    auto* card = new TapCard(nullptr, 18);
    card->setObjectName("choosePlanCard");
    card->setBorderColor(theme::withAlpha(QColor::fromRgba(0xFF5B3FE0), 0.35));
    auto* row = new QHBoxLayout();
    row->setSpacing(14);
    row->addWidget(
        account::iconTile(QStringLiteral("workspace_premium"), theme::accent(), 44, card));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    auto* title = plainLabel(QStringLiteral("Подписка не активна"), theme::kHeading, card);
    setTextColor(title, theme::text());
    texts->addWidget(title);
    texts->addWidget(
        mutedLabel(QStringLiteral("Выберите тариф и подключите VPN"), theme::kBodySmall, card));
    row->addLayout(texts, 1);
    row->addWidget(iconLabel(QStringLiteral("chevron_right"), 22, theme::hint(), card));
    card->contentLayout()->addLayout(row);
    connect(card, &QAbstractButton::clicked, this, [this] { openPlans(std::nullopt); });
    return card;
  }

  // familyMember picks the widget: everyone else gets a TapCard that opens the picker, while a
  // member gets a GlassCard that cannot be tapped.
  const auto [title, period] = planSummary(sub, familyMember, _tariffs);
  const std::optional<QString> note =
      familyMember ? std::optional<QString>(QStringLiteral(
                         "Подписку оплачивает владелец семьи — вам платить не нужно."))
                   : std::nullopt;
  const QColor border = theme::withAlpha(theme::success(), 0.35);
  if (!familyMember) {
    auto* card = new TapCard(nullptr, 20);
    card->setObjectName("currentPlanCard");
    card->setBorderColor(border);
    fillCurrentPlan(card->contentLayout(), card, sub, title, period, true, note);
    // `sub` is captured by value, so the picker receives the subscription as it was at render time
    // even if _sub changes before the tap.
    connect(card, &QAbstractButton::clicked, this, [this, sub] { openPlans(sub); });
    return card;
  }
  auto* card = new GlassCard(nullptr, 20);
  card->setObjectName("currentPlanCard");
  card->setBorderColor(border);
  card->contentLayout()->setSpacing(0);
  fillCurrentPlan(card->contentLayout(), card, sub, title, period, false, note);
  return card;
}

QWidget* SubscriptionTab::inviteEntry() {
  // Counts are shown only when the referral overview is known and at least one friend was invited.
  // For example, 2 invited and 14 days gives "Приглашено 2 · получено дней +14".
  const QString subtitle = !_referral || _referral->invitedCount < 1
                               ? QStringLiteral("Приведите друга — вы оба получите бонусные дни")
                               : QStringLiteral("Приглашено %1 · получено дней +%2")
                                     .arg(_referral->invitedCount)
                                     .arg(_referral->daysEarned);
  auto* card = account::entryCard("inviteEntry", QStringLiteral("card_giftcard"),
                                  QStringLiteral("Пригласить друзей"), subtitle);
  connect(card, &QAbstractButton::clicked, this, &SubscriptionTab::openInvites);
  return card;
}

QWidget* SubscriptionTab::familyCard(bool familyPlan, bool isOwner, bool familyMember) {
  const FamilyInfo* family = _family && *_family ? &**_family : nullptr;
  // The management card needs a family plan, ownership and a loaded family all at once; otherwise
  // the code falls through to the member or generic entry.
  if (familyPlan && isOwner && family) {
    auto* card = new GlassCard(nullptr, 16);
    card->setObjectName("manageFamilyCard");
    auto* row = new QHBoxLayout();
    row->setSpacing(14);
    row->addWidget(account::iconTile(QStringLiteral("group"), theme::accent(), 42, card));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    auto* title = plainLabel(QStringLiteral("Семья"), theme::kCardTitle, card);
    setTextColor(title, theme::text());
    auto* count = mutedLabel(
        QStringLiteral("%1 из %2 участников").arg(family->memberCount).arg(family->maxMembers),
        theme::kBodySmall, card);
    count->setObjectName("familyMembers");
    texts->addWidget(title);
    texts->addWidget(count);
    row->addLayout(texts, 1);
    card->contentLayout()->addLayout(row);
    card->contentLayout()->addSpacing(14);
    auto* manage = new GradientButton(QStringLiteral("Управление семьёй"), card);
    manage->setObjectName("manageFamily");
    manage->setIconName(QStringLiteral("settings"));
    manage->setOnPressed([this] { openFamily(); });
    card->contentLayout()->addWidget(manage);
    return card;
  }
  if (familyMember) {
    auto* card = account::entryCard("memberFamilyCard", QStringLiteral("group"),
                                    QStringLiteral("Вы в семейной подписке"),
                                    QStringLiteral("Доступ предоставил владелец семьи"));
    connect(card, &QAbstractButton::clicked, this, &SubscriptionTab::openFamily);
    return card;
  }
  // Outside a family plan, a loaded family shows its counts, e.g. 3 of 5 gives "Участников 3/5".
  // With no family, or while it is unknown, the join prompt appears.
  const QString subtitle = family ? QStringLiteral("Участников %1/%2 · управление")
                                        .arg(family->memberCount)
                                        .arg(family->maxMembers)
                                  : QStringLiteral("Есть код приглашения? Присоединиться");
  auto* card = account::entryCard("familyEntry", QStringLiteral("group"),
                                  QStringLiteral("Семейная подписка"), subtitle);
  connect(card, &QAbstractButton::clicked, this, &SubscriptionTab::openFamily);
  return card;
}

void SubscriptionTab::openPlans(std::optional<Subscription> current) {
  // `current` is moved into the free openPlans task, which runLogged runs under the given label.
  runLogged(kivo::openPlans(_ctx, std::move(current)), "subscription: plan picker", "APP");
}

void SubscriptionTab::openInvites() {
  runLogged(pushPage(_ctx.navigator, new InviteScreen(_ctx)), "subscription: invites", "APP");
}

void SubscriptionTab::openFamily() {
  // The family page is given the free openPlans function, not this tab's wrapper, so it receives
  // no pointer back to this tab.
  runLogged(pushPage(_ctx.navigator, new FamilyScreen(_ctx, kivo::openPlans)), "subscription: family", "APP");
}

}  // namespace kivo
