#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <optional>

namespace kivo {

// A translucent panel: its tint over what lies beneath, with a hairline border and an optional
// shadow. It does not blur the backdrop (a real blur would grab the window on every repaint).
class Frosted : public QWidget {
  Q_OBJECT

 public:
  explicit Frosted(QWidget* parent = nullptr, int radius = 20,
                   QColor tint = QColor(10, 10, 15, 0x99));
  // Border of the panel: a hairline by default, none when absent.
  void setBorderColor(std::optional<QColor> color);
  // One outer shadow (none by default).
  void setShadow(const QColor& color, double blur, QPointF offset);
  // Fills the panel with `child` (a zero-margin layout is made when there is none).
  void setChild(QWidget* child);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _radius;
  QColor _tint;
  std::optional<QColor> _border;
};

}  // namespace kivo
