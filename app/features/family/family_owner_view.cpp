// The owner's view of the family page: the plan header, adding members, the member list with
// login slots and their credentials, the invite code and deleting the family.

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

#include "app/core/api/api_service.h"
#include "app/core/base/settings.h"
#include "app/core/format/format.h"
#include "app/core/frame/dialogs.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/providers/providers.h"
#include "app/core/services/clipboard.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/flat_button.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/icon_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/qs.h"
#include "app/features/family/credentials_sheet.h"
#include "app/features/family/family_screen.h"
#include "app/features/family/family_screen_util.h"
#include "app/features/family/family_widgets.h"

namespace kivo {

namespace {

// Builds the owner's plan card, which has a green border. It holds the title with an "active"
// badge, a "valid until" row and the renew button that calls onRenew.
QWidget* planHeader(const std::optional<QDateTime>& expire, std::function<void()> onRenew,
                    QWidget* parent) {
  auto* card = new GlassCard(parent, 16);
  card->setObjectName("familyPlanHeader");
  card->setBorderColor(theme::success());
  auto* layout = card->contentLayout();
  layout->setSpacing(10);
  auto* top = new QHBoxLayout;
  top->addWidget(
      plainLabel(QStringLiteral("Семейная подписка"), theme::kLargeCardTitle, card, false), 1);
  auto* badge = new QWidget(card);
  badge->setObjectName("familyActiveBadge");
  auto* badgeRow = new QHBoxLayout(badge);
  badgeRow->setContentsMargins(8, 3, 10, 3);
  badgeRow->setSpacing(4);
  badgeRow->addWidget(iconLabel(QStringLiteral("check"), 14, theme::success(), badge));
  QLabel* active = plainLabel(QStringLiteral("Активна"), theme::kCaptionStrong, badge, false);
  setTextColor(active, theme::success());
  badgeRow->addWidget(active);
  badge->setAttribute(Qt::WA_StyledBackground);
  // The badge fill is the success colour at kTintBadge alpha. It is written as #AARRGGBB because
  // name(HexArgb) keeps the alpha channel, which the style sheet needs for the tint.
  badge->setStyleSheet(QStringLiteral("#familyActiveBadge { background: %1; border-radius: %2px; }")
                           .arg(theme::withAlpha(theme::success(), theme::kTintBadge)
                                    .name(QColor::HexArgb))
                           .arg(theme::kBadgeRadius));
  top->addWidget(badge);
  layout->addLayout(top);
  // Without an expiry date the card leaves out the "valid until" row entirely rather than showing
  // an empty date.
  if (expire) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(iconLabel(QStringLiteral("schedule"), 16, theme::subtitle(), card));
    QLabel* until = mutedLabel(QStringLiteral("Действует до ") + qs(formatDate(*expire)),
                               theme::kBodySmall, card);
    until->setObjectName("familyExpire");
    row->addWidget(until, 1);
    layout->addLayout(row);
  }
  auto* renew =
      new GradientButton(QStringLiteral("Продлить или сменить тариф"), std::move(onRenew), card);
  renew->setObjectName("familyRenew");
  renew->setIconName(QStringLiteral("autorenew"));
  layout->addWidget(renew);
  return card;
}

// When full is set, the card switches its text and button label and disables the button. When busy
// is set, the button shows its loading state. The free-places caption appears only when neither is
// set; for example memberCount 3 of maxMembers 5 shows "Свободно мест: 2".
QWidget* addMemberCard(bool full, bool busy, int64_t freePlaces, std::function<void()> onAdd,
                       QWidget* parent) {
  auto* card = new GlassCard(parent, 16);
  card->setObjectName("addMemberCard");
  card->setGradient(theme::accentCardStops());
  auto* layout = card->contentLayout();
  layout->setSpacing(10);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addWidget(iconLabel(QStringLiteral("person_add"), 22, theme::text(), card));
  top->addWidget(
      plainLabel(QStringLiteral("Добавить участника"), theme::kLargeCardTitle, card, false), 1);
  layout->addLayout(top);
  QLabel* text = plainLabel(
      full ? QStringLiteral("Семья заполнена. Удалите участника, чтобы добавить нового.")
           : QStringLiteral("Создайте доступ для близкого — Telegram ему не нужен. Вы получите "
                            "логин и пароль; он войдёт с ними в Kivo и подключится."),
      theme::kBodySmall, card);
  text->setObjectName("addMemberText");
  layout->addWidget(text);
  auto* button = new FlatButton(
      theme::lightButton(),
      full ? QStringLiteral("Нет свободных мест") : QStringLiteral("Добавить участника"), card);
  button->setObjectName("addMember");
  button->setLoading(busy);
  button->setEnabled(!full);
  button->setAction(std::move(onAdd));
  layout->addWidget(button);
  if (!full && !busy) {
    QLabel* free = plainLabel(QStringLiteral("Свободно мест: %1").arg(freePlaces),
                              theme::kCaptionMedium, card);
    free->setObjectName("freePlaces");
    free->setAlignment(Qt::AlignHCenter);
    layout->addWidget(free);
  }
  return card;
}

// Shows the invite code in a tinted box, selectable by mouse with 2 px between letters, next to a
// button that copies the code and reports the copy.
QWidget* inviteCodeTile(const QString& code, QWidget* parent) {
  auto* card = new GlassCard(parent, 16);
  card->setObjectName("inviteCodeTile");
  auto* layout = card->contentLayout();
  layout->setSpacing(8);
  layout->addWidget(plainLabel(QStringLiteral("Код приглашения"), theme::kHeading, card));
  layout->addWidget(
      mutedLabel(QStringLiteral("Для тех, у кого уже есть это приложение — пусть введут код."),
                 theme::kBodySmall, card));
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* box = new QWidget(card);
  box->setObjectName("inviteCodeBox");
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#inviteCodeBox { background: %1; border-radius: %2px; }")
                         .arg(theme::placeholderFill().name(QColor::HexArgb))
                         .arg(theme::kTileRadius));
  auto* boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(14, 10, 14, 10);
  QLabel* value = plainLabel(code, theme::kInviteCode, box, false);
  value->setObjectName("inviteCode");
  QFont spaced = value->font();
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  value->setFont(spaced);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  boxRow->addWidget(value, 1);
  row->addWidget(box, 1);
  auto* copy = new IconButton(QStringLiteral("content_copy"), 22, card);
  copy->setObjectName("copyInviteCode");
  copy->setToolTip(QStringLiteral("Скопировать код"));
  // The code is captured by value and the button is the connection's context, so the handler lives
  // exactly as long as the copy button.
  QObject::connect(copy, &QAbstractButton::clicked, copy, [copy, code] {
    copyText(code);
    showMessage(copy, QStringLiteral("Код скопирован"));
  });
  row->addWidget(copy);
  layout->addLayout(row);
  return card;
}

// Runs after the family page has been popped, so it takes the context and the opener by value
// instead of going through the screen. When the subscription was not known at call time, it first
// waits for the subscription provider.
QCoro::Task<void> openPlansAfterClose(AppContext ctx, FamilyScreen::PlansOpener openPlans,
                                      std::optional<Subscription> current, bool known) {
  if (!known) {
    try {
      // This await is the only point where the screen-independent wait happens. The two catch
      // branches separate a vanished container, where the task stops, from any other failure,
      // where the plans still open.
      current = co_await ctx.container.future(subscriptionProvider);
    } catch (const ProviderException&) {
      co_return;  // the container went away meanwhile: nothing is left to open plans in
    } catch (...) {
      current.reset();  // the picker then offers every plan as for a new subscription
    }
  }
  QCoro::Task<void> plans = openPlans(ctx, std::move(current));
  co_await std::move(plans);
}

}  // namespace

// A member is keyed as a slot only when isSlot is set and it carries an id. Anything else,
// including a slot without id, is keyed by userId; for example, slot id 7 gives {slot, 7}.
FamilyMemberKey FamilyMemberKey::of(const FamilyMember& member) {
  if (member.isSlot && member.id) return {Kind::slot, *member.id};
  return {Kind::user, member.userId};
}

// Produces names such as "slot_7" or "user_42". ownerView uses them as the row names, so a slot
// and a user with the same number never collide.
QString FamilyMemberKey::name() const {
  return (kind == Kind::slot ? QStringLiteral("slot_") : QStringLiteral("user_")) +
         QString::number(value);
}

// A key counts as removing while its request runs (_removing) and, after success, until the
// refetched list no longer contains it (_removed, pruned in render).
bool FamilyScreen::isRemoving(const FamilyMemberKey& key) const {
  return _removing.count(key) > 0 || _removed.count(key) > 0;
}

// Rebuilds the whole owner page on each render. The per-row and per-button states come from
// _adding, _busy, _removing, _removed and _openingSlots, so every change to those sets must be
// followed by render().
QWidget* FamilyScreen::ownerView(const FamilyInfo& family, int64_t myId) {
  auto* content = new QWidget;
  auto* column = pageColumn(content);
  column->addWidget(planHeader(
      family.expire, [this] { renew(); }, content));
  // The family is full when memberCount >= maxMembers; for example, 5 of 5 is full and the add
  // button is disabled.
  const bool full = family.memberCount >= family.maxMembers;
  column->addWidget(addMemberCard(
      full, _adding, family.maxMembers - family.memberCount,
      [this] { runLogged(addMember(), "family add member", kFamilyLogTag); }, content));

  auto* members = new GlassCard(content, 16);
  members->setObjectName("memberList");
  auto* list = members->contentLayout();
  list->setSpacing(4);
  auto* header = new QHBoxLayout;
  header->addWidget(plainLabel(QStringLiteral("Участники"), theme::kHeading, members, false), 1);
  QLabel* count = plainLabel(QStringLiteral("%1/%2").arg(family.memberCount).arg(family.maxMembers),
                             theme::kBodyStrong, members, false);
  count->setObjectName("memberCount");
  setTextColor(count, theme::subtitle());
  header->addWidget(count);
  list->addLayout(header);
  for (const FamilyMember& m : family.members) {
    const FamilyMemberKey key = FamilyMemberKey::of(m);
    auto* row = new MemberRow(m, memberRowModel(m, myId), key.name(), members);
    row->setRemoving(isRemoving(key));
    // Only members with an id can wait for credentials. Their row spins while openSlotCredentials
    // for that id is in progress, including while its sheet is open.
    row->setLoadingCredentials(m.id && _openingSlots.count(*m.id) > 0);
    // The member is captured by value, so the handler acts on the member as it was when this row
    // was built.
    connect(row, &MemberRow::removeRequested, this,
            [this, m] { runLogged(removeMember(m), "family remove member", kFamilyLogTag); });
    connect(row, &MemberRow::credentialsRequested, this, [this, m] {
      runLogged(openSlotCredentials(m), "family member credentials", kFamilyLogTag);
    });
    list->addWidget(row);
  }
  column->addWidget(members);
  column->addWidget(inviteCodeTile(qs(family.inviteCode), content));

  auto* remove =
      new FlatButton(theme::dangerButton(), QStringLiteral("Удалить семью"), content);
  remove->setObjectName("familyDelete");
  // The delete button shows loading while any action started through run() is in progress.
  remove->setLoading(_busy);
  remove->setAction([this] { runLogged(deleteFamily(), "family delete", kFamilyLogTag); });
  column->addWidget(remove);
  column->addStretch(1);
  return content;
}

// Reads the subscription without waiting. If the provider has no value yet, known is false and
// openPlansAfterClose waits for it after the page is gone.
void FamilyScreen::renew() {
  const auto current = _ctx.container.read(subscriptionProvider);
  std::optional<Subscription> subscription;
  if (current.hasValue()) subscription = current.value();
  // The family page closes first; the plans open on the page beneath.
  _ctx.navigator.popPageHolding(this);
  // openPlansAfterClose receives copies of the context and the opener, so it never touches this
  // screen after the pop above.
  runLogged(openPlansAfterClose(_ctx, _openPlans, std::move(subscription), current.hasValue()),
            "plans", kFamilyLogTag);
}

// Shows a dialog with a name field. It returns the typed text only when the dialog ends with the
// "add" key, which comes from the add button or from submitting the field; cancelling or
// dismissing yields nullopt.
QCoro::Task<std::optional<QString>> FamilyScreen::promptName() {
  // The text is mirrored into this shared string on every change, and the result is read from here
  // rather than from the field after the dialog has ended.
  auto typed = std::make_shared<QString>();
  DialogSpec spec;
  spec.title = QStringLiteral("Кого добавляем?");
  spec.text = QStringLiteral("Имя для участника — чтобы вы его узнавали в списке.");
  spec.buttons = {{QStringLiteral("cancel"), QStringLiteral("Отмена"), DialogButtonRole::dismiss},
                  {QStringLiteral("add"), QStringLiteral("Добавить"), DialogButtonRole::confirm}};
  spec.objectName = QStringLiteral("memberNameDialog");
  auto* dialog = new DecisionDialog(std::move(spec));
  // The submit handler may outlive the dialog; the QPointer turns the finish call into a no-op
  // once the dialog is gone.
  QPointer<DecisionDialog> guard(dialog);
  auto* field = new AppTextField({.hint = QStringLiteral("Например, Мама"),
                                  .iconName = QStringLiteral("person"),
                                  .onSubmitted =
                                      [guard](const QString&) {
                                        if (guard) guard->finish(QStringLiteral("add"));
                                      }},
                                 dialog);
  field->setObjectName("memberName");
  connect(field, &AppTextField::textChanged, dialog, [typed](const QString& t) { *typed = t; });
  dialog->bodyLayout()->addWidget(field);
  const std::optional<QString> key = co_await _ctx.overlays.showFor<QString>(dialog);
  if (key != QStringLiteral("add")) co_return std::nullopt;
  co_return *typed;
}

// Asks for a name, creates the member, refreshes the family and shows the new credentials sheet.
// _adding blocks a second run and keeps the add card loading from the request until the sheet is
// closed.
QCoro::Task<void> FamilyScreen::addMember() {
  if (_adding) co_return;
  QPointer<FamilyScreen> self(this);
  const std::optional<QString> answer = co_await promptName();
  // _adding is checked again because another addMember may have started while this dialog was
  // open. self confirms the screen still exists after the await.
  if (!self || !answer || _adding) co_return;
  const QString name = answer->trimmed();
  // Names that are only whitespace, such as "  ", trim to empty and are dropped without any
  // message.
  if (name.isEmpty()) co_return;
  Container& container = _ctx.container;
  // The shared api handle is held in the coroutine, so the service stays alive across the awaits
  // even if the screen goes away.
  auto api = container.read(apiServiceProvider);
  _adding = true;
  render();
  try {
    QCoro::Task<FamilySlotCredentials> adding = api->addFamilyMember(name.toStdString());
    FamilySlotCredentials creds = co_await std::move(adding);
    // The family is refreshed through the container reference taken before the await, even when
    // the screen no longer exists.
    refreshFamily(container);
    if (self) {
      // Named arguments and task: GCC 12 destroys temporaries of a co_await expression twice.
      QString label = creds.label ? qs(*creds.label) : name;
      std::optional<QString> password;
      if (creds.password) password = qs(*creds.password);
      QCoro::Task<void> sheet = showCredentialsSheet(std::move(label), qs(creds.login),
                                                     creds.memberId, std::move(password));
      co_await std::move(sheet);
    }
  } catch (...) {
    const QString text = failureText(std::current_exception(), "family add member", kFamilyLogTag);
    if (self) message(text, true);
  }
  if (!self) co_return;
  // This runs after both success and failure, so the add card always leaves its loading state
  // while the screen exists.
  _adding = false;
  render();
}

// Asks for confirmation, then calls removeFamilyMember for slot keys and kickMember for user keys.
// On success the key moves from _removing to _removed, so its row keeps the spinner until the
// refetched list drops it.
QCoro::Task<void> FamilyScreen::removeMember(FamilyMember member) {
  const FamilyMemberKey key = FamilyMemberKey::of(member);
  if (isRemoving(key)) co_return;
  QPointer<FamilyScreen> self(this);
  QCoro::Task<bool> asked = confirm(
      QStringLiteral("Удалить ") + qs(member.displayName()) + QStringLiteral("?"),
      QStringLiteral("Доступ для этого участника перестанет работать."), QStringLiteral("Удалить"));
  const bool confirmed = co_await std::move(asked);
  // The same row may have been confirmed twice meanwhile: only one removal runs.
  if (!self || !confirmed || isRemoving(key)) co_return;
  Container& container = _ctx.container;
  auto api = container.read(apiServiceProvider);
  _removing.insert(key);
  render();
  bool removed = false;
  try {
    if (key.kind == FamilyMemberKey::Kind::slot) {
      co_await api->removeFamilyMember(key.value);
    } else {
      co_await api->kickMember(key.value);
    }
    removed = true;
    // Invalidating the family provider makes render see a new member list later; that is when the
    // key is pruned from _removed.
    container.invalidate(familyProvider);
    if (self) message(QStringLiteral("Участник удалён"));
  } catch (...) {
    const QString text = failureText(std::current_exception(), "family remove member", kFamilyLogTag);
    if (self) message(text, true);
  }
  if (!self) co_return;
  // On failure the key leaves _removing without entering _removed, so the row goes back to normal
  // and can be removed again.
  _removing.erase(key);
  if (removed) _removed.insert(key);
  render();
}

// Fetches the stored credentials of one slot and shows them in the sheet. Members without an id
// are ignored. A second request for the same id is dropped while the first is running, including
// while its sheet is open.
QCoro::Task<void> FamilyScreen::openSlotCredentials(FamilyMember member) {
  if (!member.id || _openingSlots.count(*member.id)) co_return;
  const int64_t id = *member.id;
  QPointer<FamilyScreen> self(this);
  auto api = _ctx.container.read(apiServiceProvider);
  _openingSlots.insert(id);
  render();
  try {
    FamilySlotCredentials creds = co_await api->memberCredentials(id);
    if (self) {
      std::optional<QString> password;
      if (creds.password) password = qs(*creds.password);
      QCoro::Task<void> sheet =
          showCredentialsSheet(qs(member.displayName()), qs(creds.login), id, std::move(password));
      co_await std::move(sheet);
    }
  } catch (...) {
    const QString text = failureText(std::current_exception(), "family member credentials",
                                     kFamilyLogTag);
    if (self) message(text, true);
  }
  if (!self) co_return;
  _openingSlots.erase(id);
  render();
}

// Builds a reset action only when a slot id is known. The lambda captures the api handle and the
// id by value, so it stays usable for as long as the sheet holds it. The download rows come from
// the settings at the moment of the call.
QCoro::Task<void> FamilyScreen::showCredentialsSheet(QString label, QString login,
                                                     std::optional<int64_t> slotId,
                                                     std::optional<QString> password) {
  CredentialsSheet::ResetAction onReset;
  if (slotId) {
    auto api = _ctx.container.read(apiServiceProvider);
    const int64_t id = *slotId;
    onReset = [api, id] { return api->resetMemberPassword(id); };
  }
  auto* sheet = new CredentialsSheet(_ctx.desktop, label, login, std::move(password),
                                     std::move(onReset), familyDownloads(Settings::current()));
  OverlayHost& overlays = _ctx.overlays;
  QCoro::Task<std::optional<std::any>> shown = overlays.show(sheet, OverlayPlacement::bottomSheet);
  // The overlay's result is ignored. The await only holds the caller until the sheet closes, which
  // keeps _adding or _openingSlots set for that time.
  co_await std::move(shown);
}

}  // namespace kivo
