#pragma once

// The plan picker: the page on which the user buys or changes a subscription. It lists the
// backend's tariffs in an individual and a family card (month/year toggle, price, pay button),
// offers the free trial when the account may still take it, and leads through the checkout
// sheet to a free activation or the payment page.

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api/records.h"
#include "app/core/frame/app_context.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/gradient_scaffold.h"

class QLabel;
class QVBoxLayout;

namespace kivo {

class GradientButton;
class PeriodSegment;
class ViewWatcher;

// Pushes the plan picker for `current` (none: no subscription yet) and completes when it closes;
// a message the picker leaves for after it closes is shown on the page beneath. While one picker
// is open in the window, another call does nothing.
QCoro::Task<void> openPlans(AppContext& ctx, std::optional<Subscription> current);

// The saving of the year tariff against twelve months, in whole percent; none without both
// tariffs, for a free month, or when the year costs twelve months or more.
std::optional<int64_t> yearDiscount(const std::optional<Tariff>& monthly,
                                    const std::optional<Tariff>& yearly);

struct TariffGroupSpec {
  QString key;  // objectName stem: "individual" or "family"
  QString emoji;
  QString title;
  QString subtitle;
  std::vector<QString> features;
  std::optional<QString> badge;
};

// One tariff group: header, month/year toggle, price, feature box and pay button. The choice
// survives new data: the chosen tariff is looked up again by id.
class TariffGroupCard final : public GlassCard {
  Q_OBJECT

 public:
  TariffGroupCard(TariffGroupSpec spec, std::vector<Tariff> tariffs,
                  std::function<void(const Tariff&)> onBuy, QWidget* parent = nullptr);

  void setTariffs(std::vector<Tariff> tariffs);
  void setBusyTariffId(std::optional<std::string> busy);
  void select(const std::string& tariffId);

  const Tariff& selected() const;
  std::optional<Tariff> monthly() const;
  std::optional<Tariff> yearly() const;

 private:
  void refresh();

  TariffGroupSpec _spec;
  std::vector<Tariff> _tariffs;
  std::string _selectedId;
  std::optional<std::string> _busy;
  std::function<void(const Tariff&)> _onBuy;

  QWidget* _toggle = nullptr;
  PeriodSegment* _monthSegment = nullptr;
  PeriodSegment* _yearSegment = nullptr;
  QLabel* _price = nullptr;
  QLabel* _saving = nullptr;
  GradientButton* _pay = nullptr;
};

class PlansScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  PlansScreen(AppContext& ctx, std::optional<Subscription> current, QWidget* parent = nullptr);

  const std::optional<std::string>& busyTariffId() const { return _busy; }
  // Buys `tariff`: a trial at once, a paid one through the checkout sheet.
  void buy(const Tariff& tariff);
  TariffGroupCard* card(const QString& key) const;

 private:
  QCoro::Task<void> activateTrial(Tariff tariff);
  QCoro::Task<void> checkout(Tariff tariff);
  void rebuild();
  bool isShown() const;
  void close(std::optional<QString> messageAfter = std::nullopt);

  AppContext _ctx;
  std::optional<Subscription> _current;
  std::optional<std::string> _busy;
  bool _purchasing = false;  // a checkout sheet or payment page is open
  ViewWatcher* _watcher = nullptr;
  QWidget* _content = nullptr;
  QPointer<TariffGroupCard> _individual;
  QPointer<TariffGroupCard> _family;
};

}  // namespace kivo
