/*
 * Implements the checkout bottom sheet: a promo field with its apply button, a result line, the
 * full and final price, and the pay button. Every change of state (an edit, a check starting or
 * ending, a payment starting or failing) ends in refresh, which sets every widget from only three
 * members: _promo, _checkingPromo and _paying. validate and pay start coroutines through
 * runLogged. Each coroutine keeps a QPointer to the sheet and touches no member if the sheet was
 * deleted while it waited. A created payment ends the sheet through finish, which hands the
 * PaymentCreate to whoever awaits the sheet.
 */
#include "app/features/subscription/checkout_sheet.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>

#include "app/core/api/api_service.h"
#include "app/core/commerce/commerce.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/navigator.h"
#include "app/core/providers/providers.h"
#include "app/core/tasks/logged_task.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/flat_button.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/labels.h"

namespace kivo {
namespace {

// Height of the apply button, and width and height of the square check badge that takes its place
// once a discount applies.
constexpr int kFieldHeight = 48;
constexpr int kApplyWidth = 112;

// Capital letters as the user types, at most kMaxCodeLength characters.
class PromoCodeValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  // Upper-cases in place, so typed letters appear as capitals. Text longer than kMaxCodeLength is
  // rejected. The cursor is kept within the text's length in case upper-casing changed it.
  State validate(QString& input, int& pos) const override {
    input = input.toUpper();
    if (input.size() > CheckoutSheet::kMaxCodeLength) return Invalid;
    pos = std::min<int>(pos, static_cast<int>(input.size()));
    return Acceptable;
  }
  // Upper-cases the text and cuts it to kMaxCodeLength characters.
  void fixup(QString& input) const override {
    input = input.toUpper().left(CheckoutSheet::kMaxCodeLength);
  }
};

}  // namespace

// Example: 150 becomes 100 and -5 becomes 0. finalPrice's keep factor therefore stays within
// 0..100, and the result is never above the price or below zero.
int64_t CheckoutSheet::clampedDiscount(int64_t percent) {
  return std::clamp<int64_t>(percent, 0, 100);
}

// False when there is no check, when the check is invalid, or when the check is valid but its
// percentage is 0 (or negative, which clamps to 0).
bool CheckoutSheet::discountApplies(const std::optional<PromoValidation>& promo) {
  return promo && promo->valid && clampedDiscount(promo->discountPercent) > 0;
}

// A negative price counts as 0. Example: price 990 with 15 % gives keep = 85, 990 × 85 + 50 =
// 84200, div 100 = 842 (841.5 rounded up). A 100 % discount gives 0.
int64_t CheckoutSheet::finalPrice(int64_t price, const std::optional<PromoValidation>& promo) {
  price = std::max<int64_t>(price, 0);
  if (!discountApplies(promo)) return price;
  const int64_t keep = 100 - clampedDiscount(promo->discountPercent);
  // Half away from zero on whole numbers: (p × keep + 50) div 100.
  return (price * keep + 50) / 100;
}

// Every tariff that commerce::isMonthTariff rejects is labelled as yearly.
QString CheckoutSheet::periodText(const Tariff& tariff) {
  return commerce::isMonthTariff(tariff.durationDays) ? QStringLiteral("на месяц")
                                                      : QStringLiteral("на год");
}

// For an invalid check: the backend's error text, else the fixed message. For a valid check: its
// description, else the clamped percentage, so 120 shows as "Скидка 100%".
QString CheckoutSheet::resultText(const PromoValidation& promo) {
  if (!promo.valid) {
    return promo.error ? QString::fromStdString(*promo.error)
                       : QStringLiteral("Промокод недействителен");
  }
  if (promo.description) return QString::fromStdString(*promo.description);
  return QStringLiteral("Скидка %1%").arg(clampedDiscount(promo.discountPercent));
}

CheckoutSheet::CheckoutSheet(Container& container, Tariff tariff, QWidget* parent)
    : BottomSheet(QStringLiteral("Оформление подписки"), parent),
      _container(container),
      _tariff(std::move(tariff)) {
  setObjectName("checkoutSheet");
  setLook({.radius = 24, .handle = {40, 4}, .belowHandle = 18, .top = 12, .side = 20,
           .bottom = 20, .fullHeight = true});
  QVBoxLayout* form = contentLayout();
  form->setSpacing(0);
  form->setContentsMargins(20, 0, 20, 20);

  // Subtitle under the title: the tariff name, a middle dot, then periodText.
  QLabel* subtitle =
      mutedLabel(QString::fromStdString(_tariff.name) + QStringLiteral(" · ") + periodText(_tariff),
                 theme::kBodyMedium, this);
  subtitle->setObjectName("checkoutTariff");
  form->addWidget(subtitle);
  form->addSpacing(20);

  QLabel* caption = mutedLabel(QStringLiteral("Промокод"), theme::kBodySmallMedium, this);
  form->addWidget(caption);
  form->addSpacing(8);

  auto* fieldRow = new QWidget(this);
  auto* row = new QHBoxLayout(fieldRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  AppTextField::Options options;
  options.hint = QStringLiteral("Введите код");
  options.iconName = QStringLiteral("local_offer");
  // Pressing Enter in the field runs the same check as the apply button.
  options.onSubmitted = [this](const QString&) { validate(); };
  _code = new AppTextField(options, fieldRow);
  _code->setObjectName("promoCode");
  // The max length and the validator both cap the code at kMaxCodeLength. The validator is
  // parented to the line edit, so it is deleted with it.
  _code->input()->setMaxLength(kMaxCodeLength);
  _code->input()->setValidator(new PromoCodeValidator(_code->input()));
  // Every text change goes through onCodeEdited, which drops a held check result.
  connect(_code, &AppTextField::textChanged, this, [this] { onCodeEdited(); });
  row->addWidget(_code, 1);

  _apply = new FlatButton(theme::secondaryButton(), QStringLiteral("Применить"), fieldRow);
  _apply->setAction([this] { validate(); });
  _apply->setObjectName("promoApply");
  _apply->setButtonHeight(kFieldHeight);
  _apply->setFixedWidth(kApplyWidth);
  row->addWidget(_apply);

  // Check badge shown in place of the apply button while a discount applies. refresh switches
  // between the two.
  _applied = iconLabel(QStringLiteral("check"), 24, theme::success(), fieldRow);
  _applied->setObjectName("promoApplied");
  _applied->setAlignment(Qt::AlignCenter);
  _applied->setFixedSize(kFieldHeight, kFieldHeight);
  _applied->setAttribute(Qt::WA_StyledBackground);
  _applied->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                              .arg(theme::withAlpha(theme::success(), theme::kTintBadge)
                                       .name(QColor::HexArgb))
                              .arg(theme::kBoxRadius));
  row->addWidget(_applied);
  form->addWidget(fieldRow);

  // Hidden until a check has returned. refresh fills in its icon, text and colour.
  _resultRow = new QWidget(this);
  auto* result = new QHBoxLayout(_resultRow);
  result->setContentsMargins(0, 10, 0, 0);
  result->setSpacing(8);
  _resultIcon = iconLabel(QStringLiteral("check_circle"), 18, theme::success(), _resultRow);
  _resultIcon->setObjectName("promoResultIcon");
  result->addWidget(_resultIcon, 0, Qt::AlignTop);
  _result = plainLabel(QString(), theme::kBodySmallMedium, _resultRow);
  _result->setObjectName("promoResult");
  result->addWidget(_result, 1);
  form->addWidget(_resultRow);
  form->addSpacing(20);

  auto* priceRow = new QWidget(this);
  auto* price = new QHBoxLayout(priceRow);
  price->setContentsMargins(0, 0, 0, 0);
  price->setSpacing(8);
  price->addWidget(mutedLabel(QStringLiteral("К оплате"), theme::kOption, priceRow));
  price->addStretch(1);
  // Struck-through full price, shown only while a discount applies.
  _oldPrice = plainLabel(QString(), theme::kOption, priceRow, false);
  _oldPrice->setObjectName("priceOld");
  QFont struck = _oldPrice->font();
  struck.setStrikeOut(true);
  _oldPrice->setFont(struck);
  setTextColor(_oldPrice, theme::hint());
  price->addWidget(_oldPrice);
  _price = plainLabel(QString(), theme::kHeadline, priceRow, false);
  _price->setObjectName("priceFinal");
  price->addWidget(_price);
  form->addWidget(priceRow);
  form->addSpacing(16);

  _payButton = new GradientButton(QString(), this);
  _payButton->setObjectName("payButton");
  form->addWidget(_payButton);
  // The sheet's own bar. runPay shows payment errors here.
  _messages = new MessageBar(this);

  // The first refresh sets visibility, prices and the pay action before the sheet is shown.
  refresh();
}

// Trimmed, so a code made only of spaces counts as empty and validate does nothing.
QString CheckoutSheet::code() const { return _code->text().trimmed(); }

void CheckoutSheet::onCodeEdited() {
  // Any edit discards the result of the previous check.
  if (!_promo) return;
  // Clearing the result also removes an applied discount: the price returns to full, the field
  // unlocks and the apply button comes back.
  _promo.reset();
  refresh();
}

void CheckoutSheet::validate() {
  const QString value = code();
  // Nothing happens for a blank code, while a check is already running, or once a discount is
  // applied (the field is then locked).
  if (value.isEmpty() || _checkingPromo || isApplied()) return;
  _code->input()->clearFocus();
  // Set before refresh so the apply button shows its loading state during the request.
  _checkingPromo = true;
  refresh();
  runLogged(runValidate(value), "promo check", "APP");
}

QCoro::Task<void> CheckoutSheet::runValidate(QString value) {
  // The sheet may be closed and deleted while the request is awaited. self becomes null in that
  // case.
  QPointer<CheckoutSheet> self(this);
  std::shared_ptr<ApiService> api = _container.read(apiServiceProvider);
  std::optional<PromoValidation> result;
  try {
    // An exception becomes an invalid result carrying the exception's text, so resultText shows
    // that text as the error.
    result = co_await api->validatePromo(value.toStdString());
  } catch (const std::exception& error) {
    result = PromoValidation(false, 0, std::nullopt, error.what());
  }
  // The sheet is gone, so no member may be touched.
  if (!self) co_return;
  // The code may have been edited while the check ran; that answer belongs to the old code.
  if (code() == value) _promo = std::move(result);
  // Cleared even when the answer was dropped, so the apply button always leaves its loading state.
  _checkingPromo = false;
  refresh();
}

void CheckoutSheet::pay() {
  // A second press while a payment is being created is ignored.
  if (_paying) return;
  _paying = true;
  // A check that gave no discount is never sent.
  std::optional<std::string> promoCode;
  // While a discount applies, the field is locked and any earlier edit would have cleared _promo.
  // The trimmed field text is therefore the code that was checked.
  if (isApplied()) promoCode = code().toStdString();
  // Refreshing with _paying set locks the field, disables apply and makes the sheet
  // non-dismissible before the request starts.
  refresh();
  runLogged(runPay(std::move(promoCode)), "payment creation", "APP");
}

QCoro::Task<void> CheckoutSheet::runPay(std::optional<std::string> promoCode) {
  QPointer<CheckoutSheet> self(this);
  std::shared_ptr<ApiService> api = _container.read(apiServiceProvider);
  try {
    // An empty promoCode means the tariff id is sent without a code.
    PaymentCreate created = co_await api->createPayment(_tariff.id, std::move(promoCode));
    if (!self) co_return;
    // Ends the sheet with the created payment as its result.
    finish(std::any(created));
  } catch (const std::exception& error) {
    if (!self) co_return;
    // On failure the sheet becomes dismissible and editable again, and the error shows in the
    // sheet's own message bar.
    _paying = false;
    refresh();
    _messages->showText(failureText(error), true);
  }
}

void CheckoutSheet::refresh() {
  const bool applied = isApplied();
  // Dismissing while the payment is created would drop the invoice the backend makes.
  setDismissible(!_paying);

  // The field locks while a discount applies, so the code cannot change after the check, and also
  // while paying.
  _code->setEnabled(!applied && !_paying);
  // Green only round a locked, applied code; a field merely held while paying stays neutral.
  _code->setDisabledBorder(applied ? theme::success() : QColor());
  // The apply button and the check badge swap on isApplied. During a check, apply stays visible
  // with its loading state.
  _apply->setVisible(!applied);
  _apply->setLoading(_checkingPromo);
  _apply->setEnabled(!_paying);
  _applied->setVisible(applied);

  // The row shows for any held result, valid or not. An invalid result is drawn in the form-error
  // colour with the error_outline icon.
  _resultRow->setVisible(_promo.has_value());
  if (_promo) {
    const bool ok = _promo->valid;
    const QColor colour = ok ? theme::success() : theme::formError();
    _resultIcon->setText(
        theme::iconGlyph(ok ? QStringLiteral("check_circle") : QStringLiteral("error_outline")));
    setTextColor(_resultIcon, colour);
    _result->setText(resultText(*_promo));
    setTextColor(_result, colour);
  }

  // Both the price label and the pay button take this one value, so they always show the same sum.
  const int64_t amount = finalPrice();
  _oldPrice->setVisible(applied);
  // The full tariff price, never negative. It is visible only while a discount applies.
  _oldPrice->setText(commerce::rub(std::max<int64_t>(_tariff.price, 0)));
  _price->setText(commerce::rub(amount));
  _payButton->setText(QStringLiteral("Оплатить ") + commerce::rub(amount));
  _payButton->setLoading(_paying);
  // The pay action is set again on every refresh. pay itself ignores presses while _paying is set.
  _payButton->setOnPressed([this] { pay(); });
  // The result line changes the sheet's height; the overlay host sizes the sheet on this.
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

}  // namespace kivo
