/*
 * Builds the plan picker page and runs the purchases started from it. rebuild() recreates the page
 * content whenever the watched tariffs, family or account providers change, showing a skeleton, an
 * error with retry, or the trial card, the proration note and up to two tariff group cards. buy()
 * sends trials to activateTrial and paid tariffs to checkout, and the _busy and _purchasing flags
 * refuse a second purchase while one runs. Checkout either closes the page at once for a free
 * invoice or pushes the payment page and closes after it returns. openPlans keeps a second picker
 * from opening and shows the message a closing picker leaves.
 */
#include "app/features/subscription/plans_screen.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/core/api/api_service.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/providers/providers.h"
#include "app/core/state/view_watcher.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/page_scroll.h"
#include "app/core/widgets/skeleton.h"
#include "app/core/widgets/text_link.h"
#include "app/features/payment/payment_screen.h"
#include "app/features/subscription/checkout_sheet.h"
#include "app/features/subscription/tariff_group_card.h"

namespace kivo {

namespace {

constexpr int kCardGap = 14;
constexpr int kSectionGap = 18;
// Dynamic property on the navigator: openPlans sets it true before pushing a picker and false once
// that picker has been popped.
constexpr char kPickerOpen[] = "kivoPlanPickerOpen";

// Upper-cased caption with 1.2 px absolute letter spacing in the hint colour.
QWidget* sectionLabel(const QString& text, QWidget* parent) {
  QLabel* label = plainLabel(text.toUpper(), theme::kSectionCaption, parent, false);
  label->setObjectName("sectionLabel");
  QFont f = label->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  label->setFont(f);
  setTextColor(label, theme::hint());
  return label;
}

// Success-tinted box saying that remaining days are kept. mentionsFamily picks the longer text,
// which also covers switching to a family plan.
QWidget* prorationNote(bool mentionsFamily, QWidget* parent) {
  auto* note = new QWidget(parent);
  note->setObjectName("prorationNote");
  note->setAttribute(Qt::WA_StyledBackground);
  const QColor fill = theme::withAlpha(theme::success(), theme::kTintNote);
  const QColor border = theme::withAlpha(theme::success(), theme::kTintNoteBorder);
  note->setStyleSheet(
      QStringLiteral(
          "#prorationNote { background: %1; border: 1px solid %2; border-radius: %3px; }")
          .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb))
          .arg(theme::kBoxRadius));
  auto* row = new QHBoxLayout(note);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(10);
  row->addWidget(iconLabel(QStringLiteral("verified_user"), 20, theme::success(), note), 0,
                 Qt::AlignTop);
  QLabel* text = plainLabel(
      mentionsFamily
          ? QStringLiteral("Оставшиеся дни не сгорят: при продлении они прибавятся к новому "
                           "сроку, а при переходе на семейную — сохранятся и вернутся, когда "
                           "выйдете из семьи.")
          : QStringLiteral("Оставшиеся дни прибавятся к новому сроку — ничего не сгорает."),
      theme::kBodySmall, note);
  text->setObjectName("prorationText");
  setTextColor(text, theme::subtitle());
  row->addWidget(text, 1);
  return note;
}

// While loading, the button shows its loading state and gets no press handler, so pressing it
// again cannot start a second activation.
QWidget* freeTrialCard(const Tariff& tariff, bool loading, std::function<void()> onStart,
                       QWidget* parent) {
  auto* card = new GlassCard(parent, 18);
  card->setObjectName("freeTrialCard");
  card->setGradient(theme::accentCardStops());
  QVBoxLayout* column = card->contentLayout();
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  header->addWidget(iconLabel(QStringLiteral("card_giftcard"), 24, theme::text(), card));
  header->addWidget(plainLabel(QString::fromStdString(tariff.name), theme::kItemTitle, card), 1);
  column->addLayout(header);
  QLabel* text = plainLabel(QString::fromStdString(tariff.description) +
                                QStringLiteral(". Карта и оплата не нужны — подключитесь и "
                                               "проверьте, как всё работает."),
                            theme::kBody, card);
  text->setObjectName("freeTrialText");
  column->addWidget(text);
  auto* start = new GradientButton(QStringLiteral("Начать бесплатно"), card);
  start->setObjectName("startTrial");
  start->setLoading(loading);
  if (!loading) start->setOnPressed(std::move(onStart));
  column->addWidget(start);
  return card;
}

// Passing view as the connection context removes the retry connection when the view is deleted by
// a later rebuild.
QWidget* errorView(const QString& text, std::function<void()> onRetry, QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName("plansError");
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(24, 0, 24, 0);
  column->setSpacing(8);
  column->addStretch(1);
  QLabel* title = plainLabel(QStringLiteral("Не удалось загрузить тарифы"), theme::kTitle, view);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  QLabel* detail = mutedLabel(text, theme::kBody, view);
  detail->setObjectName("plansErrorText");
  detail->setAlignment(Qt::AlignCenter);
  column->addWidget(detail);
  auto* retry = new TextLink(QStringLiteral("Повторить"), view);
  retry->setObjectName("retry");
  QObject::connect(retry, &QAbstractButton::clicked, view, std::move(onRetry));
  column->addWidget(retry, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return view;
}

}  // namespace

// The title depends only on whether a current subscription was passed. This first rebuild also
// registers the watches, and every later rebuild comes from their callbacks or from the purchase
// steps.
PlansScreen::PlansScreen(AppContext& ctx, std::optional<Subscription> current, QWidget* parent)
    : GradientScaffold(current ? QStringLiteral("Смена тарифа") : QStringLiteral("Выбор тарифа"),
                       parent),
      _ctx(ctx),
      _current(std::move(current)),
      _watcher(new ViewWatcher(ctx.container, this)) {
  setObjectName("PlanPicker");
  setBody(pageScroll(this, "plansScroll"));
  rebuild();
}

// Returns null for an unknown key, and also when that card is not shown, because the QPointer
// resets after the card is deleted.
TariffGroupCard* PlansScreen::card(const QString& key) const {
  if (key == QStringLiteral("individual")) return _individual;
  if (key == QStringLiteral("family")) return _family;
  return nullptr;
}

// The async purchase steps check this before closing or showing a message, so they never pop or
// message a page that another page covers.
bool PlansScreen::isShown() const { return _ctx.navigator.top() == this; }

// Pops this page; when a message is given it is passed as the pop result, for openPlans to show on
// the page beneath.
void PlansScreen::close(std::optional<QString> messageAfter) {
  if (messageAfter) {
    _ctx.navigator.popPage(this, std::any(*messageAfter));
  } else {
    _ctx.navigator.popPage(this);
  }
}

void PlansScreen::rebuild() {
  // Each watch below registers onChange, so a change in any of the three providers rebuilds the
  // whole content.
  auto onChange = [this] { rebuild(); };
  const AsyncValue<std::vector<Tariff>> tariffs = _watcher->watch(tariffsProvider, onChange);
  const auto family = _watcher->watch(familyProvider, onChange);
  const auto account = _watcher->watch(accountProvider, onChange);

  auto* scroll = static_cast<QScrollArea*>(body());
  // While a refresh runs, the shown list stays until the new answer replaces it.
  const bool failed = tariffs.hasError() && !tariffs.isLoading();
  // With no card built yet, the code goes on to build a skeleton or the error view instead.
  if (!tariffs.hasValue() && !failed && (_individual || _family)) return;
  // The group cards outlive a rebuild, so their period choice stays.
  for (TariffGroupCard* card : {_individual.data(), _family.data()}) {
    // Taking the cards out of the old content keeps them apart from it when it is replaced;
    // place() re-adds them to the new column.
    if (card) card->setParent(nullptr);
  }
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(theme::kPagePadding, 4, theme::kPagePadding, theme::kPagePadding);
  column->setSpacing(0);

  // Deleting through the QPointers nulls them, so the next value builds fresh cards with the
  // default period choice.
  auto dropCards = [this] {
    delete _individual.data();
    delete _family.data();
  };

  if (!tariffs.hasValue()) {
    dropCards();
    if (failed) {
      column->addWidget(errorView(
                            QString::fromStdString(tariffs.errorMessage()),
                            [this] { _ctx.container.invalidate(tariffsProvider); }, content),
                        1);
    } else {
      auto* skeleton = new Skeleton(content);
      skeleton->setObjectName("plansSkeleton");
      skeleton->contentLayout()->setSpacing(kCardGap);
      skeleton->contentLayout()->addWidget(new SkeletonBox(300, -1, 20, skeleton));
      skeleton->contentLayout()->addWidget(new SkeletonBox(300, -1, 20, skeleton));
      column->addWidget(skeleton);
      column->addStretch(1);
    }
  } else {
    // A tariff flagged both family and trial lands in both family and trial lists; individual
    // takes only tariffs with neither flag.
    std::vector<Tariff> individual, familyTariffs, trials;
    for (const Tariff& t : tariffs.value()) {
      if (!t.isFamily && !t.isTrial) individual.push_back(t);
      if (t.isFamily) familyTariffs.push_back(t);
      if (t.isTrial) trials.push_back(t);
    }
    // Needs the family loaded and present and the account loaded, then matches the family owner id
    // to the account's tgId.
    const bool isOwner = family.hasValue() && family.value().has_value() && account.hasValue() &&
                         family.value()->ownerUserId == account.value().tgId;
    // The owner of a current family subscription sees only the family card, labelled for renewing
    // or changing the period.
    const bool ownFamily = _current && _current->isFamily && isOwner;
    const bool showIndividual = !ownFamily && !individual.empty();
    const bool showFamily = !familyTariffs.empty();
    QString label = ownFamily ? QStringLiteral("Продлить или сменить период")
                    : _current ? QStringLiteral("Сменить тариф")
                               : QStringLiteral("Выберите тариф");
    // Example: a current individual subscriber with family tariffs available gets the longer note
    // mentioning the switch to family.
    const bool mentionsFamily = !ownFamily && showFamily;

    // Only a current subscription with trialAvailable gets the trial card, and only the first
    // trial tariff is offered.
    if (_current && _current->trialAvailable && !trials.empty()) {
      const Tariff trial = trials.front();
      column->addWidget(freeTrialCard(
          trial, _busy && *_busy == trial.id, [this, trial] { buy(trial); }, content));
      column->addSpacing(kSectionGap);
    }
    if (_current) {
      column->addWidget(prorationNote(mentionsFamily, content));
      column->addSpacing(kSectionGap);
    }
    column->addWidget(sectionLabel(label, content));
    column->addSpacing(10);

    auto onBuy = [this](const Tariff& t) { buy(t); };
    // A hidden group has its card deleted. An existing card only gets the new list, so its spec is
    // used only when the card is first created.
    auto place = [&](QPointer<TariffGroupCard>& slot, bool show, std::vector<Tariff> list,
                     TariffGroupSpec spec) {
      if (!show) {
        delete slot.data();
        return;
      }
      if (slot) {
        slot->setTariffs(std::move(list));
      } else {
        slot = new TariffGroupCard(std::move(spec), std::move(list), onBuy);
      }
      // The busy id is pushed into every shown card on each rebuild, so their pay buttons follow
      // the running purchase.
      slot->setBusyTariffId(_busy);
      column->addWidget(slot);
      column->addSpacing(kCardGap);
    };
    place(_individual, showIndividual, individual,
          {QStringLiteral("individual"),
           QStringLiteral("📱"),
           QStringLiteral("Индивидуальная"),
           QStringLiteral("Для личного использования"),
           {QStringLiteral("До 3 устройств"), QStringLiteral("Безлимитный трафик")},
           std::nullopt});
    place(_family, showFamily, familyTariffs,
          {QStringLiteral("family"),
           QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"),
           QStringLiteral("Семейная"),
           QStringLiteral("Одна подписка на всю семью"),
           {QStringLiteral("До 5 человек"), QStringLiteral("Безлимитный трафик")},
           QStringLiteral("До 5 человек")});
    column->addSpacing(8);
    column->addStretch(1);
  }

  // A rebuild (a refresh, a family or account change, a purchase starting) keeps the place.
  replaceContentInPlace(scroll, content);
}

void PlansScreen::buy(const Tariff& tariff) {
  // One purchase at a time: _busy covers a trial activation, _purchasing covers the checkout sheet
  // and payment page.
  if (_busy || _purchasing) return;
  if (tariff.isTrial) {
    runLogged(activateTrial(tariff), "trial activation", "APP", this);
  } else {
    runLogged(checkout(tariff), "checkout", "APP", this);
  }
}

QCoro::Task<void> PlansScreen::activateTrial(Tariff tariff) {
  // The page can be destroyed while suspended, so every step after the await first checks self.
  QPointer<PlansScreen> self(this);
  Container& container = _ctx.container;
  // Rebuilding with _busy set shows the trial button in its loading state.
  _busy = tariff.id;
  rebuild();
  std::shared_ptr<ApiService> api = container.read(apiServiceProvider);
  try {
    co_await api->activateTrial();
    // Makes subscription readers reload so the activated trial shows up elsewhere.
    container.invalidate(subscriptionProvider);
    if (self && self->isShown()) self->close();
  } catch (const std::exception& error) {
    if (self && self->isShown()) showMessage(self, failureText(error), true);
  }
  // If the page is still alive after a success or failure, the busy mark is cleared and the
  // buttons come back.
  if (!self) co_return;
  _busy.reset();
  rebuild();
}

QCoro::Task<void> PlansScreen::checkout(Tariff tariff) {
  QPointer<PlansScreen> self(this);
  _purchasing = true;
  // The sheet's result is the created payment; it is empty when the sheet closes without one.
  auto* sheet = new CheckoutSheet(_ctx.container, tariff);
  std::optional<PaymentCreate> created =
      co_await _ctx.overlays.showFor<PaymentCreate>(sheet, OverlayPlacement::bottomSheet);
  if (!self) co_return;
  // A dismissed sheet, or a page that is no longer on top, ends the purchase and frees buy()
  // again.
  if (!created || !isShown()) {
    _purchasing = false;
    co_return;
  }
  // Free activation needs both a zero amount and an invoice id starting with "FREE_". An amount of
  // 0 with another invoice id still goes to the payment page.
  if (created->amount == 0 && QString::fromStdString(created->invoiceId).startsWith("FREE_")) {
    _ctx.container.invalidate(subscriptionProvider);
    close(QStringLiteral("Подписка активирована бесплатно"));
    co_return;
  }
  auto* payment = new PaymentScreen(_ctx, QString::fromStdString(created->invoiceId),
                                    QString::fromStdString(created->paymentUrl),
                                    QString::fromStdString(created->tariffName));
  // Held in locals so the steps after the await do not reach them through this, which may be gone
  // by then.
  Navigator& navigator = _ctx.navigator;
  Container& container = _ctx.container;
  co_await navigator.push(payment);
  // After a successful activation the payment page took every page down; nothing is left.
  if (!self || !self->isShown()) co_return;
  // The payment page closed while the picker is still on top: subscription readers reload and the
  // picker closes without a message.
  container.invalidate(subscriptionProvider);
  self->close();
}

// ---- entry ----

QCoro::Task<void> openPlans(AppContext& ctx, std::optional<Subscription> current) {
  // The navigator may be destroyed while the picker is open, so it is checked after the await.
  QPointer<Navigator> navigator(&ctx.navigator);
  // A second tap while a picker is open (or about to be) opens nothing.
  if (navigator->property(kPickerOpen).toBool()) co_return;
  navigator->setProperty(kPickerOpen, true);
  auto* page = new PlansScreen(ctx, std::move(current));
  // Completes when the page is popped, with the message passed to close() if there was one.
  std::optional<QString> message = co_await navigator->pushFor<QString>(page);
  if (!navigator) co_return;
  // Cleared only after the pop, so taps made while the picker is open are ignored.
  navigator->setProperty(kPickerOpen, false);
  // Left by the picker for after it closed: shown on the page beneath.
  if (message) navigator->messages().showText(*message);
}

}  // namespace kivo
