/*
 * Declares a padded card widget whose background is a solid theme fill or a diagonal gradient,
 * with content added through its vertical layout.
 */
#pragma once

#include <QBrush>
#include <QColor>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace kivo {

class GlassCard : public QWidget {
  Q_OBJECT

 public:
  explicit GlassCard(QWidget* parent = nullptr, int padding = 16);
  void setGradient(std::optional<QGradientStops> stops);  // top-left → bottom-right
  void setBorderColor(std::optional<QColor> color);
  QVBoxLayout* contentLayout() const { return _layout; }
  // True until gradient stops are set. Passing nullopt makes it true again.
  bool hasSolidFill() const { return !_stops.has_value(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* _layout;
  std::optional<QGradientStops> _stops;
  std::optional<QColor> _border;
};

}  // namespace kivo
