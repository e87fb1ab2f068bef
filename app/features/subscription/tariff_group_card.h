#pragma once

// One tariff group of the plan picker (individual or family).

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api/records.h"
#include "app/core/widgets/glass_card.h"

class QLabel;

namespace kivo {

class GradientButton;
class PeriodSegment;

struct TariffGroupSpec {
  QString key;  // objectName stem: "individual" or "family"
  QString emoji;
  QString title;
  QString subtitle;
  std::vector<QString> features;
  std::optional<QString> badge;
};

// Header, month/year toggle, price, feature box and pay button. The choice survives new data:
// the chosen tariff is looked up again by id.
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

}  // namespace kivo
