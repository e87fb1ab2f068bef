#pragma once

// One service of the split-tunnel page's catalogue.

#include <QWidget>

#include <functional>
#include <string>

#include "app/core/api/records.h"

namespace kivo {

class ToggleSwitch;

namespace split_parts {

inline constexpr int kRowHeight = 44;

// A service's name and its switch; a click on the row flips the switch.
class ServiceRow final : public QWidget {
  Q_OBJECT

 public:
  ServiceRow(const RoutingService& service, bool selected,
             std::function<void(const std::string& id, bool selected)> onChanged, QWidget* parent);
  void setSelected(bool selected);
  ToggleSwitch* toggle() const { return _switch; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ToggleSwitch* _switch;
};

}  // namespace split_parts
}  // namespace kivo
