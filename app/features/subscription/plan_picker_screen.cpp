/*
 * Builds the plan picker page. PlansScreen watches the tariff, family and account providers and
 * rebuilds its scrolled content whenever one changes. Depending on the state, the content is a
 * skeleton, an error view with retry, or the trial card, proration note and one TariffGroupCard
 * per group. Each card keeps its tariff list and the selected id, derives its toggle, price and
 * saving line from them, and passes the chosen tariff to buy. buy runs either trial activation or
 * a checkout, which opens CheckoutSheet and then the payment page; _busy and _purchasing block a
 * second purchase. openPlans allows one picker at a time and shows the message the page closes
 * with.
 */
#include "app/features/subscription/plan_picker_screen.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "app/core/api/api_service.h"
#include "app/core/providers.h"
#include "app/core/state/view_watcher.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/skeleton.h"
#include "app/core/widgets/text_link.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/commerce.h"
#include "app/features/payment/payment_screen.h"
#include "app/features/subscription/checkout_sheet.h"
#include "app/core/widgets/page_scroll.h"
#include "app/core/tasks/logged_task.h"

namespace kivo {

// One half of the month/year toggle: raised when chosen (fill, light border, soft shadow),
// flat and muted otherwise; the change glides over 150 ms.
class PeriodSegment final : public QAbstractButton {
 public:
  // A checkable segment whose _raised level, 0 to 1, eases over 150 ms on each toggle, or jumps
  // straight to its end when animations are off or the segment is hidden.
  PeriodSegment(const QString& label, QWidget* parent)
      : QAbstractButton(parent), _glide(new QVariantAnimation(this)) {
    setText(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(theme::font(theme::kAction));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _glide->setDuration(150);
    connect(_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      _raised = value.toDouble();
      update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
      // Restarting from the current _raised lets a reversed toggle glide back from mid-way.
      _glide->stop();
      if (!theme::animationsEnabled() || !isVisible()) {
        _raised = on ? 1 : 0;
        update();
        return;
      }
      _glide->setStartValue(_raised);
      _glide->setEndValue(on ? 1.0 : 0.0);
      _glide->start();
    });
  }
  void setPill(std::optional<QString> pill) {
    _pill = std::move(pill);
    update();
  }
  const std::optional<QString>& pill() const { return _pill; }
  QSize sizeHint() const override { return {120, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The bottom inset of 3 px keeps room for the three shadow layers, offset 1 to 3 px.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -3);
    if (_raised > 0) {
      p.setPen(Qt::NoPen);
      for (int i = 1; i <= 3; ++i) {
        // Shadow alphas are 36, 24 and 12 at full raise, scaled down with _raised.
        p.setBrush(QColor(0, 0, 0, static_cast<int>(_raised * (48 - 12 * i))));
        p.drawRoundedRect(r.translated(0, i), 10, 10);
      }
      QColor border = theme::hairline().lighter(180);
      border.setAlphaF(static_cast<float>(border.alphaF() * _raised));
      QColor fill = theme::placeholderFill();
      fill.setAlphaF(static_cast<float>(_raised));
      p.setPen(QPen(border, 1));
      p.setBrush(fill);
      p.drawRoundedRect(r, 10, 10);
    }
    const QColor on = theme::text();
    const QColor off = theme::subtitle();
    const auto mix = [this](float a, float b) { return a + (b - a) * static_cast<float>(_raised); };
    QColor textColour = QColor::fromRgbF(mix(off.redF(), on.redF()), mix(off.greenF(), on.greenF()),
                                         mix(off.blueF(), on.blueF()), mix(off.alphaF(), on.alphaF()));
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(text());
    const int textHeight = height() - 2;  // centred on the raised face, above its shadow
    int pillWidth = 0;
    QFont pillFont = theme::font(theme::kBadge);
    if (_pill) pillWidth = QFontMetrics(pillFont).horizontalAdvance(*_pill) + 12;
    const int gap = _pill ? 6 : 0;
    // The label and the pill are centred as one group across the width.
    const int x = (width() - textWidth - pillWidth - gap) / 2;
    p.setPen(textColour);
    p.setFont(font());
    p.drawText(QRect(x, 0, textWidth, textHeight), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (_pill) {
      const QRectF pill(x + textWidth + gap, (textHeight - 18) / 2.0, pillWidth, 18);
      QColor fill = theme::success();
      // The pill's background is the success colour at 18 % opacity, under text in full success
      // colour.
      fill.setAlphaF(0.18f);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(pill, 9, 9);
      p.setPen(theme::success());
      p.setFont(pillFont);
      p.drawText(pill, Qt::AlignCenter, *_pill);
    }
  }

 private:
  std::optional<QString> _pill;
  QVariantAnimation* _glide;
  double _raised = 0;
};

namespace {

constexpr int kCardGap = 14;
constexpr int kSectionGap = 18;
// Navigator property marking a picker as open. openPlans sets it before pushing and clears it
// after the page closes.
constexpr char kPickerOpen[] = "kivoPlanPickerOpen";

// std::llround rounds halves away from zero: 16.5 becomes 17, -16.5 becomes -17.
int64_t roundHalfAway(double value) { return static_cast<int64_t>(std::llround(value)); }

// The caption is upper-cased, with 1.2 px letter spacing, in the hint colour.
QWidget* sectionLabel(const QString& text, QWidget* parent) {
  QLabel* label = plainLabel(text.toUpper(), theme::kSectionCaption, parent, false);
  label->setObjectName("sectionLabel");
  QFont f = label->font();
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
  label->setFont(f);
  setTextColor(label, theme::hint());
  return label;
}

// One row per feature: a green check icon, then the text stretched to fill the row.
QWidget* featureBox(const std::vector<QString>& features, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName("featureBox");
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#featureBox { background: %1; border-radius: 14px; }")
                         .arg(theme::pageBackground().name(QColor::HexArgb)));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(8);
  for (const QString& feature : features) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(iconLabel(QStringLiteral("check"), 18, theme::success(), box));
    row->addWidget(plainLabel(feature, theme::kBodyMedium, box), 1);
    layout->addLayout(row);
  }
  return box;
}

// With mentionsFamily set, the longer text also says that days are kept when moving to a family
// plan and come back on leaving the family.
QWidget* prorationNote(bool mentionsFamily, QWidget* parent) {
  auto* note = new QWidget(parent);
  note->setObjectName("prorationNote");
  note->setAttribute(Qt::WA_StyledBackground);
  QColor fill = theme::success();
  fill.setAlphaF(0.08f);
  QColor border = theme::success();
  border.setAlphaF(0.25f);
  note->setStyleSheet(
      QStringLiteral(
          "#prorationNote { background: %1; border: 1px solid %2; border-radius: 14px; }")
          .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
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

// While `loading`, the button shows its loading state and gets no press action, so it cannot start
// a second activation.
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

// A centred title, the error text and a retry link. Clicking the link calls onRetry, and the
// connection ends when the view is deleted.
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

// Percent saved by the year tariff compared with twelve months of the month tariff. There is none
// when either tariff is missing, the month price isn't positive, or the year costs at least twelve
// months. Example: month 300 and year 3000 give twelve = 3600 and (1 − 3000/3600) × 100 = 16.67,
// rounded to 17.
std::optional<int64_t> yearDiscount(const std::optional<Tariff>& monthly,
                                    const std::optional<Tariff>& yearly) {
  if (!monthly || !yearly || monthly->price <= 0) return std::nullopt;
  const int64_t twelve = 12 * monthly->price;
  if (yearly->price >= twelve) return std::nullopt;
  return roundHalfAway((1.0 - static_cast<double>(yearly->price) / static_cast<double>(twelve)) *
                       100.0);
}

// ---- group card ----

TariffGroupCard::TariffGroupCard(TariffGroupSpec spec, std::vector<Tariff> tariffs,
                                 std::function<void(const Tariff&)> onBuy, QWidget* parent)
    : GlassCard(parent, 18), _spec(std::move(spec)), _onBuy(std::move(onBuy)) {
  // The object names of the card and its parts all start with spec.key, for example individualCard
  // or individualPrice.
  setObjectName(_spec.key + QStringLiteral("Card"));
  // A badge also gives the card the family badge border.
  if (_spec.badge) setBorderColor(commerce::familyBadgeBorder());
  QVBoxLayout* column = contentLayout();
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  QLabel* emoji = plainLabel(_spec.emoji, theme::kPlanEmoji, this, false);
  header->addWidget(emoji);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(plainLabel(_spec.title, theme::kItemTitle, this, false));
  titles->addWidget(mutedLabel(_spec.subtitle, theme::kBodySmall, this));
  header->addLayout(titles, 1);
  if (_spec.badge) {
    QLabel* badge = plainLabel(*_spec.badge, theme::kBadge, this, false);
    badge->setObjectName(_spec.key + QStringLiteral("Badge"));
    badge->setAttribute(Qt::WA_StyledBackground);
    badge->setStyleSheet(
        QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, "
                       "stop:1 %2); color: %3; border-radius: 10px; padding: 3px 9px;")
            .arg(theme::brandStart().name(), theme::brandEnd().name(), QColor(Qt::white).name()));
    header->addWidget(badge, 0, Qt::AlignTop);
  }
  column->addLayout(header);

  // The toggle and the gap under it go together, so a card without it keeps 16 px to the price.
  auto* toggleBlock = new QWidget(this);
  auto* toggleColumn = new QVBoxLayout(toggleBlock);
  toggleColumn->setContentsMargins(0, 0, 0, 16);
  _toggle = new QWidget(toggleBlock);
  toggleColumn->addWidget(_toggle);
  _toggle->setObjectName(_spec.key + QStringLiteral("Toggle"));
  _toggle->setAttribute(Qt::WA_StyledBackground);
  _toggle->setStyleSheet(
      QStringLiteral("#%1 { background: %2; border-radius: 12px; }")
          .arg(_toggle->objectName(), theme::pageBackground().name(QColor::HexArgb)));
  auto* toggle = new QHBoxLayout(_toggle);
  toggle->setContentsMargins(4, 4, 4, 4);
  toggle->setSpacing(4);
  _monthSegment = new PeriodSegment(QStringLiteral("Месяц"), _toggle);
  _monthSegment->setObjectName(_spec.key + QStringLiteral("Month"));
  _yearSegment = new PeriodSegment(QStringLiteral("Год"), _toggle);
  _yearSegment->setObjectName(_spec.key + QStringLiteral("Year"));
  toggle->addWidget(_monthSegment);
  toggle->addWidget(_yearSegment);
  // A click flips the checkable segment itself. select then calls refresh, which sets both
  // segments from the chosen id again, so clicking the already chosen segment leaves it checked.
  connect(_monthSegment, &QAbstractButton::clicked, this, [this] {
    if (auto m = monthly()) select(m->id);
  });
  connect(_yearSegment, &QAbstractButton::clicked, this, [this] {
    if (auto y = yearly()) select(y->id);
  });
  column->addSpacing(16);
  column->addWidget(toggleBlock);

  _price = plainLabel(QString(), theme::kPlanPrice, this, false);
  _price->setObjectName(_spec.key + QStringLiteral("Price"));
  _price->setAlignment(Qt::AlignCenter);
  column->addWidget(_price);
  // The saving line brings its own 5 px above it; the features stay 16 px below what is shown.
  auto* savingBlock = new QWidget(this);
  auto* savingColumn = new QVBoxLayout(savingBlock);
  savingColumn->setContentsMargins(0, 5, 0, 0);
  _saving = plainLabel(QString(), theme::kBodySmallStrong, savingBlock, false);
  _saving->setObjectName(_spec.key + QStringLiteral("Saving"));
  _saving->setAlignment(Qt::AlignCenter);
  setTextColor(_saving, theme::success());
  savingColumn->addWidget(_saving);
  column->addWidget(savingBlock);
  column->addSpacing(16);
  column->addWidget(featureBox(_spec.features, this));
  column->addSpacing(16);
  _pay = new GradientButton(QString(), this);
  _pay->setObjectName(_spec.key + QStringLiteral("Pay"));
  column->addWidget(_pay);

  // setTariffs picks the initial selection and runs the first refresh.
  setTariffs(std::move(tariffs));
}

// The first tariff, in list order, that commerce::isMonthTariff accepts.
std::optional<Tariff> TariffGroupCard::monthly() const {
  for (const Tariff& t : _tariffs) {
    if (commerce::isMonthTariff(t.durationDays)) return t;
  }
  return std::nullopt;
}

// The first tariff that is not a month tariff, so any other duration counts as the year.
std::optional<Tariff> TariffGroupCard::yearly() const {
  for (const Tariff& t : _tariffs) {
    if (!commerce::isMonthTariff(t.durationDays)) return t;
  }
  return std::nullopt;
}

// Falls back to the first tariff when no tariff has the selected id.
const Tariff& TariffGroupCard::selected() const {
  for (const Tariff& t : _tariffs) {
    if (t.id == _selectedId) return t;
  }
  return _tariffs.front();
}

void TariffGroupCard::setTariffs(std::vector<Tariff> tariffs) {
  if (tariffs.empty()) return;  // a group is only built with tariffs
  _tariffs = std::move(tariffs);
  // The choice is kept by id, so a new list with another price is paid at the new one; a
  // tariff that went away falls back to the first choice.
  const bool known = std::any_of(_tariffs.begin(), _tariffs.end(),
                                 [&](const Tariff& t) { return t.id == _selectedId; });
  if (!known) {
    std::optional<Tariff> m = monthly();
    // An unknown id starts on the month tariff when the list has one, otherwise on the first
    // tariff.
    _selectedId = m ? m->id : _tariffs.front().id;
  }
  refresh();
}

// A busy id shows as loading only on a card whose selected tariff has that id. Any busy id removes
// the pay action on every card.
void TariffGroupCard::setBusyTariffId(std::optional<std::string> busy) {
  _busy = std::move(busy);
  refresh();
}

void TariffGroupCard::select(const std::string& tariffId) {
  _selectedId = tariffId;
  refresh();
}

void TariffGroupCard::refresh() {
  const std::optional<Tariff> m = monthly();
  const std::optional<Tariff> y = yearly();
  const std::optional<int64_t> discount = yearDiscount(m, y);
  const Tariff& chosen = selected();
  const bool month = commerce::isMonthTariff(chosen.durationDays);

  // The toggle shows only when the group has both a month and a year tariff. Hiding its parent
  // block also removes the 16 px margin beneath it.
  _toggle->parentWidget()->setVisible(m && y);
  if (m && y) {
    _monthSegment->setChecked(chosen.id == m->id);
    _yearSegment->setChecked(chosen.id == y->id);
    // The pill reads like "-17%" from yearDiscount. It is removed when the year saves nothing.
    _yearSegment->setPill(discount ? std::optional<QString>(QStringLiteral("-%1%").arg(*discount))
                                   : std::nullopt);
  }
  // The price ends in /мес or /год, following the chosen tariff's period.
  _price->setText(commerce::rub(chosen.price) +
                  (month ? QStringLiteral("/мес") : QStringLiteral("/год")));
  // The saving line appears only when the year tariff is chosen and it has a discount. Example:
  // year 3000 with discount 17 reads "≈ 250 ₽/мес · выгода 17%".
  const bool saving = y && chosen.id == y->id && discount;
  _saving->parentWidget()->setVisible(saving);
  if (saving) {
    _saving->setText(QStringLiteral("≈ %1 ₽/мес · выгода %2%")
                         .arg(roundHalfAway(static_cast<double>(y->price) / 12.0))
                         .arg(*discount));
  }
  _pay->setText(QStringLiteral("Оплатить ") + commerce::rub(chosen.price));
  // Loading only when the busy tariff is the one this card would pay. While any id is busy, the
  // button gets an empty action.
  _pay->setLoading(_busy && *_busy == chosen.id);
  if (_busy) {
    _pay->setOnPressed({});
  } else {
    // selected() is read at press time, not captured here, so the tariff bought follows any later
    // setTariffs.
    _pay->setOnPressed([this] {
      // The tariff as the latest list has it.
      if (_onBuy) _onBuy(selected());
    });
  }
}

// ---- page ----

PlansScreen::PlansScreen(AppContext& ctx, std::optional<Subscription> current, QWidget* parent)
    : GradientScaffold(current ? QStringLiteral("Смена тарифа") : QStringLiteral("Выбор тарифа"),
                       parent),
      _ctx(ctx),
      _current(std::move(current)),
      _watcher(new ViewWatcher(ctx.container, this)) {
  setObjectName("PlanPicker");
  // The body is a page scroll. rebuild replaces its content widget.
  setBody(pageScroll(this, "plansScroll"));
  rebuild();
}

// Returns the card for a group key; nullptr for any other key, or when that card doesn't exist
// now.
TariffGroupCard* PlansScreen::card(const QString& key) const {
  if (key == QStringLiteral("individual")) return _individual;
  if (key == QStringLiteral("family")) return _family;
  return nullptr;
}

// True only while this page is the navigator's top page. The purchase coroutines check it before
// closing the page or showing a message on it.
bool PlansScreen::isShown() const { return _ctx.navigator.top() == this; }

// The message becomes the page's result in popPage, and openPlans shows it on the page beneath.
void PlansScreen::close(std::optional<QString> messageAfter) {
  if (messageAfter) {
    _ctx.navigator.popPage(this, std::any(*messageAfter));
  } else {
    _ctx.navigator.popPage(this);
  }
}

void PlansScreen::rebuild() {
  // Each watched provider calls rebuild again when its value changes.
  auto onChange = [this] { rebuild(); };
  const AsyncValue<std::vector<Tariff>> tariffs = _watcher->watch(tariffsProvider, onChange);
  const auto family = _watcher->watch(familyProvider, onChange);
  const auto account = _watcher->watch(accountProvider, onChange);

  auto* scroll = static_cast<QScrollArea*>(body());
  // While a refresh runs, the shown list stays until the new answer replaces it.
  const bool failed = tariffs.hasError() && !tariffs.isLoading();
  // The current content stays when there is no value, no final error, and a card already exists,
  // as during a refresh.
  if (!tariffs.hasValue() && !failed && (_individual || _family)) return;
  // The group cards outlive a rebuild, so their period choice stays.
  for (TariffGroupCard* card : {_individual.data(), _family.data()}) {
    // Detached from the old content so they are not deleted along with it.
    if (card) card->setParent(nullptr);
  }
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(theme::kPagePadding, 4, theme::kPagePadding, theme::kPagePadding);
  column->setSpacing(0);

  // Deleting through the QPointers nulls them, so the next rebuild with tariffs creates new cards.
  auto dropCards = [this] {
    delete _individual.data();
    delete _family.data();
  };

  if (!tariffs.hasValue()) {
    dropCards();
    if (failed) {
      // Retry invalidates the tariffs provider. The watcher then calls rebuild with the new
      // loading state.
      column->addWidget(errorView(
                            QString::fromStdString(tariffs.errorMessage()),
                            [this] { _ctx.container.invalidate(tariffsProvider); }, content),
                        1);
    } else {
      // Two placeholder boxes stand in for the two group cards while the tariffs load.
      auto* skeleton = new Skeleton(content);
      skeleton->setObjectName("plansSkeleton");
      skeleton->contentLayout()->setSpacing(kCardGap);
      skeleton->contentLayout()->addWidget(new SkeletonBox(300, -1, 20, skeleton));
      skeleton->contentLayout()->addWidget(new SkeletonBox(300, -1, 20, skeleton));
      column->addWidget(skeleton);
      column->addStretch(1);
    }
  } else {
    std::vector<Tariff> individual, familyTariffs, trials;
    // A tariff that is both family and trial goes into both of those lists. The individual list
    // takes only tariffs that are neither.
    for (const Tariff& t : tariffs.value()) {
      if (!t.isFamily && !t.isTrial) individual.push_back(t);
      if (t.isFamily) familyTariffs.push_back(t);
      if (t.isTrial) trials.push_back(t);
    }
    // Owner only when the family data holds a family whose owner id equals the account's tgId. Any
    // value still missing means not owner.
    const bool isOwner = family.hasValue() && family.value().has_value() && account.hasValue() &&
                         family.value()->ownerUserId == account.value().tgId;
    // The owner of a family subscription gets no individual card, only the family card, to extend
    // it or change its period.
    const bool ownFamily = _current && _current->isFamily && isOwner;
    const bool showIndividual = !ownFamily && !individual.empty();
    const bool showFamily = !familyTariffs.empty();
    QString label = ownFamily ? QStringLiteral("Продлить или сменить период")
                    : _current ? QStringLiteral("Сменить тариф")
                               : QStringLiteral("Выберите тариф");
    // The note's family wording is used only when the family card is shown and the user isn't
    // already a family owner.
    const bool mentionsFamily = !ownFamily && showFamily;

    // Needs a current subscription that still allows a trial. The first trial tariff in list order
    // is offered.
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
    // place updates an existing card in place (keeping its period choice), builds one when
    // missing, or deletes it when the group is hidden, which nulls the QPointer slot.
    auto place = [&](QPointer<TariffGroupCard>& slot, bool show, std::vector<Tariff> list,
                     TariffGroupSpec spec) {
      if (!show) {
        delete slot.data();
        return;
      }
      if (slot) {
        slot->setTariffs(std::move(list));
      } else {
        // The new card has no parent. Adding it to the column below reparents it to the content
        // widget.
        slot = new TariffGroupCard(std::move(spec), std::move(list), onBuy);
      }
      // Every rebuild passes the current _busy, so a running trial activation shows on the cards.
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
  // _busy covers a running trial activation and _purchasing an open checkout. A tap during either
  // is ignored.
  if (_busy || _purchasing) return;
  if (tariff.isTrial) {
    runLogged(activateTrial(tariff), "trial activation", "APP", this);
  } else {
    runLogged(checkout(tariff), "checkout", "APP", this);
  }
}

QCoro::Task<void> PlansScreen::activateTrial(Tariff tariff) {
  QPointer<PlansScreen> self(this);
  Container& container = _ctx.container;
  // Set before rebuild, so the trial card shows loading and every pay button loses its action.
  _busy = tariff.id;
  rebuild();
  std::shared_ptr<ApiService> api = container.read(apiServiceProvider);
  try {
    co_await api->activateTrial();
    // The subscription is reloaded through its provider. The page closes only if it is still on
    // top.
    container.invalidate(subscriptionProvider);
    if (self && self->isShown()) self->close();
  } catch (const std::exception& error) {
    if (self && self->isShown()) showMessage(self, failureText(error), true);
  }
  // After success or failure, _busy is cleared and the page rebuilt, unless the page is gone.
  if (!self) co_return;
  _busy.reset();
  rebuild();
}

QCoro::Task<void> PlansScreen::checkout(Tariff tariff) {
  QPointer<PlansScreen> self(this);
  // Stays set until the sheet is dismissed or the page is left, so another buy is refused
  // meanwhile.
  _purchasing = true;
  auto* sheet = new CheckoutSheet(_ctx.container, tariff);
  // Yields the PaymentCreate the sheet finished with, or none when the sheet was dismissed.
  std::optional<PaymentCreate> created =
      co_await _ctx.overlays.showFor<PaymentCreate>(sheet, OverlayPlacement::bottomSheet);
  if (!self) co_return;
  // Dismissed, or the page is no longer on top: the purchase ends here and buy is allowed again.
  if (!created || !isShown()) {
    _purchasing = false;
    co_return;
  }
  // A zero amount with an invoice id starting with FREE_ counts as activated without payment. The
  // subscription is reloaded and the page closes with a message for the page beneath.
  if (created->amount == 0 && QString::fromStdString(created->invoiceId).startsWith("FREE_")) {
    _ctx.container.invalidate(subscriptionProvider);
    close(QStringLiteral("Подписка активирована бесплатно"));
    co_return;
  }
  // Otherwise the payment page opens with the invoice id, the payment URL and the tariff name.
  auto* payment = new PaymentScreen(_ctx, QString::fromStdString(created->invoiceId),
                                    QString::fromStdString(created->paymentUrl),
                                    QString::fromStdString(created->tariffName));
  // Taken out of _ctx before the await. Afterwards they are used only once self is confirmed
  // alive.
  Navigator& navigator = _ctx.navigator;
  Container& container = _ctx.container;
  co_await navigator.push(payment);
  // After a successful activation the payment page took every page down; nothing is left.
  if (!self || !self->isShown()) co_return;
  // The picker is back on top after the payment page: the subscription is reloaded and the picker
  // closes.
  container.invalidate(subscriptionProvider);
  self->close();
}

// ---- entry ----

QCoro::Task<void> openPlans(AppContext& ctx, std::optional<Subscription> current) {
  // QPointer to the navigator, checked once the push completes.
  QPointer<Navigator> navigator(&ctx.navigator);
  // A second tap while a picker is open (or about to be) opens nothing.
  if (navigator->property(kPickerOpen).toBool()) co_return;
  navigator->setProperty(kPickerOpen, true);
  auto* page = new PlansScreen(ctx, std::move(current));
  // Completes when the page is popped, yielding the message passed to close, if any.
  std::optional<QString> message = co_await navigator->pushFor<QString>(page);
  if (!navigator) co_return;
  // Cleared once the page has closed, so the next openPlans can push a picker again.
  navigator->setProperty(kPickerOpen, false);
  // Left by the picker for after it closed: shown on the page beneath.
  if (message) navigator->messages().showText(*message);
}

}  // namespace kivo
