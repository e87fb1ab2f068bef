#pragma once

// The plan picker: the page on which the user buys or changes a subscription. It lists the
// backend's tariffs in an individual and a family card (month/year toggle, price, pay button),
// offers the free trial when the account may still take it, and leads through the checkout sheet to
// a free activation or the payment page.
//
// `openPlans` opens at most one picker (a second tap while one is open or being pushed opens
// nothing) and shows the picker's closing message on the page beneath. The group cards survive
// rebuilds and look their tariff up again in every new list, so the pay button and the checkout
// always carry the latest price; the shown list stays while a refresh runs.

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>
#include <string>

#include "app/core/api/records.h"
#include "app/core/frame/app_context.h"
#include "app/core/widgets/gradient_scaffold.h"

namespace kivo {

class TariffGroupCard;
class ViewWatcher;

// Pushes the plan picker for `current` (none: no subscription yet) and completes when it closes;
// a message the picker leaves for after it closes is shown on the page beneath. While one picker
// is open in the window, another call does nothing.
QCoro::Task<void> openPlans(AppContext& ctx, std::optional<Subscription> current);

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
