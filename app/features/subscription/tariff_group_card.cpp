/*
 * Shows one group of tariffs as a card: a month/year toggle, the price, a yearly saving line, a
 * feature list and a pay button. The constructor builds the widgets once and ends with setTariffs.
 * Each state change, whether a new list, a selection or a busy id, ends in refresh, which
 * recomputes every text and the pay handler from _tariffs, _selectedId and _busy. Because the
 * choice is stored as an id, a replaced list keeps it.
 */
#include "app/features/subscription/tariff_group_card.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/core/commerce/commerce.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/labels.h"
#include "app/features/subscription/period_segment.h"

namespace kivo {

namespace {

// Adds one check-marked row per feature; an empty list leaves only the padded, tinted box.
QWidget* featureBox(const std::vector<QString>& features, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName("featureBox");
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#featureBox { background: %1; border-radius: %2px; }")
                         .arg(theme::pageBackground().name(QColor::HexArgb))
                         .arg(theme::kBoxRadius));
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

}  // namespace

TariffGroupCard::TariffGroupCard(TariffGroupSpec spec, std::vector<Tariff> tariffs,
                                 std::function<void(const Tariff&)> onBuy, QWidget* parent)
    : GlassCard(parent, 18), _spec(std::move(spec)), _onBuy(std::move(onBuy)) {
  setObjectName(_spec.key + QStringLiteral("Card"));
  // A group with a badge also gets the distinct border.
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
                       "stop:1 %2); color: %3; border-radius: %4px; padding: 3px 9px;")
            .arg(theme::brandStart().name(), theme::brandEnd().name(), QColor(Qt::white).name())
            .arg(theme::kBadgeRadius));
    header->addWidget(badge, 0, Qt::AlignTop);
  }
  column->addLayout(header);

  // The toggle and the gap under it go together, so a card without it keeps 16 px to the price.
  auto* toggleBlock = new QWidget(this);
  auto* toggleColumn = new QVBoxLayout(toggleBlock);
  // The 16 px sits inside toggleBlock, so hiding the block in refresh removes the gap along with
  // the toggle.
  toggleColumn->setContentsMargins(0, 0, 0, 16);
  _toggle = new QWidget(toggleBlock);
  toggleColumn->addWidget(_toggle);
  _toggle->setObjectName(_spec.key + QStringLiteral("Toggle"));
  _toggle->setAttribute(Qt::WA_StyledBackground);
  _toggle->setStyleSheet(
      QStringLiteral("#%1 { background: %2; border-radius: %3px; }")
          .arg(_toggle->objectName(), theme::pageBackground().name(QColor::HexArgb))
          .arg(theme::kTileRadius));
  auto* toggle = new QHBoxLayout(_toggle);
  toggle->setContentsMargins(4, 4, 4, 4);
  toggle->setSpacing(4);
  _monthSegment = new PeriodSegment(QStringLiteral("Месяц"), _toggle);
  _monthSegment->setObjectName(_spec.key + QStringLiteral("Month"));
  _yearSegment = new PeriodSegment(QStringLiteral("Год"), _toggle);
  _yearSegment->setObjectName(_spec.key + QStringLiteral("Year"));
  toggle->addWidget(_monthSegment);
  toggle->addWidget(_yearSegment);
  connect(_monthSegment, &QAbstractButton::clicked, this, [this] {
    // The tariff is looked up in the current list at click time; if that period is missing, the
    // click does nothing.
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
  // The 5 px top margin belongs to savingBlock, so it disappears whenever refresh hides the saving
  // line.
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

  setTariffs(std::move(tariffs));
}

// Returns the first month tariff in list order, as a copy.
std::optional<Tariff> TariffGroupCard::monthly() const {
  for (const Tariff& t : _tariffs) {
    if (commerce::isMonthTariff(t.durationDays)) return t;
  }
  return std::nullopt;
}

// Returns the first tariff isMonthTariff rejects, so any duration that is not a month counts as
// the year choice.
std::optional<Tariff> TariffGroupCard::yearly() const {
  for (const Tariff& t : _tariffs) {
    if (!commerce::isMonthTariff(t.durationDays)) return t;
  }
  return std::nullopt;
}

// When no tariff has _selectedId, this falls back to the first tariff. That fallback relies on
// _tariffs being non-empty, which setTariffs keeps by ignoring empty lists.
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
    // The fallback prefers the monthly tariff and uses the first one only when the group has no
    // month.
    _selectedId = m ? m->id : _tariffs.front().id;
  }
  refresh();
}

void TariffGroupCard::setBusyTariffId(std::optional<std::string> busy) {
  // Only the tariff whose id matches shows the spinner, but while any id is busy, refresh disables
  // this card's pay handler.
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
  const std::optional<int64_t> discount = commerce::yearDiscount(m, y);
  const Tariff& chosen = selected();
  const bool month = commerce::isMonthTariff(chosen.durationDays);

  // The whole toggle block, gap included, is hidden unless both a month and a year tariff exist.
  _toggle->parentWidget()->setVisible(m && y);
  if (m && y) {
    _monthSegment->setChecked(chosen.id == m->id);
    _yearSegment->setChecked(chosen.id == y->id);
    // The year segment carries the discount as a pill, e.g. a discount of 20 gives "-20%".
    _yearSegment->setPill(discount ? std::optional<QString>(QStringLiteral("-%1%").arg(*discount))
                                   : std::nullopt);
  }
  _price->setText(commerce::rub(chosen.price) +
                  (month ? QStringLiteral("/мес") : QStringLiteral("/год")));
  // The saving line appears only when the year tariff is chosen and yearDiscount returned a value.
  const bool saving = y && chosen.id == y->id && discount;
  _saving->parentWidget()->setVisible(saving);
  if (saving) {
    // Monthly equivalent, rounded to the nearest whole: a year price of 1990 gives 1990 / 12 ≈
    // 165.83, shown as 166.
    const auto perMonth = static_cast<int64_t>(std::llround(static_cast<double>(y->price) / 12.0));
    _saving->setText(
        QStringLiteral("≈ %1 ₽/мес · выгода %2%").arg(perMonth).arg(*discount));
  }
  _pay->setText(QStringLiteral("Оплатить ") + commerce::rub(chosen.price));
  _pay->setLoading(_busy && *_busy == chosen.id);
  if (_busy) {
    _pay->setOnPressed({});
  } else {
    // selected() is called at press time, not captured now, so a list replaced after this refresh
    // is paid at its newest price.
    _pay->setOnPressed([this] {
      // The tariff as the latest list has it.
      if (_onBuy) _onBuy(selected());
    });
  }
}

}  // namespace kivo
