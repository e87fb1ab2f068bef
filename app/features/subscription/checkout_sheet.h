#pragma once

// The last step before paying for a tariff: a bottom sheet with the promo code, the amount to pay
// and the pay button. It finishes with the created PaymentCreate, or none when dismissed; while the
// payment is being created it cannot be dismissed, so a created invoice is never dropped.
//
// The promo check never runs for a blank code or while one runs, and an answer for a code edited
// meanwhile is dropped; only a discount above 0 % counts as applied and is sent. The price is
// computed in integers. The sheet has its own message bar, since the page's lies under the scrim.

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

#include "app/core/api/records.h"
#include "app/core/frame/dialogs.h"

class QLabel;
class QValidator;

namespace kivo {

class AppTextField;
class Container;
class GradientButton;
class MessageBar;
class FlatButton;

class CheckoutSheet final : public BottomSheet {
  Q_OBJECT

 public:
  static constexpr int kMaxCodeLength = 64;

  CheckoutSheet(Container& container, Tariff tariff, QWidget* parent = nullptr);

  // The backend's percentage kept within 0..100.
  static int64_t clampedDiscount(int64_t percent);
  // A check that gives a discount: valid and more than 0 %.
  static bool discountApplies(const std::optional<PromoValidation>& promo);
  // The price with the discount, rounded half up in whole roubles; never negative.
  static int64_t finalPrice(int64_t price, const std::optional<PromoValidation>& promo);
  // "на месяц" or "на год".
  static QString periodText(const Tariff& tariff);
  // The result line: the error (or "Промокод недействителен"), the description or "Скидка N%".
  static QString resultText(const PromoValidation& promo);

  const Tariff& tariff() const { return _tariff; }
  const std::optional<PromoValidation>& promo() const { return _promo; }
  bool isApplied() const { return discountApplies(_promo); }
  bool isCheckingPromo() const { return _checkingPromo; }
  bool isPaying() const { return _paying; }
  int64_t finalPrice() const { return finalPrice(_tariff.price, _promo); }

  // The sheet's own message bar: it covers the bottom of the window, where the page's bar is.
  MessageBar& messages() const { return *_messages; }

  // The promo check (Enter or "Применить") and the pay button.
  void validate();
  void pay();

 private:
  QCoro::Task<void> runValidate(QString code);
  QCoro::Task<void> runPay(std::optional<std::string> promoCode);
  void onCodeEdited();
  void refresh();
  QString code() const;

  Container& _container;
  Tariff _tariff;
  std::optional<PromoValidation> _promo;
  bool _checkingPromo = false;
  bool _paying = false;

  AppTextField* _code = nullptr;
  FlatButton* _apply = nullptr;
  QLabel* _applied = nullptr;
  QWidget* _resultRow = nullptr;
  QLabel* _resultIcon = nullptr;
  QLabel* _result = nullptr;
  QLabel* _oldPrice = nullptr;
  QLabel* _price = nullptr;
  GradientButton* _payButton = nullptr;
  MessageBar* _messages = nullptr;
};

}  // namespace kivo
