#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>
#include <optional>

namespace kivo {

// A translucent panel: what lies beneath it, blurred, under its tint, with a hairline border and
// an optional shadow. "Beneath" is what its parent's lower children paint under the panel (the
// panel floats over its siblings, as the shell's navigation floats over the tabs); the parent's
// own painting is not part of it.
class Frosted : public QWidget {
  Q_OBJECT

 public:
  // `blur` is the sigma of the backdrop's blur in pixels; 0 leaves the backdrop sharp.
  explicit Frosted(QWidget* parent = nullptr, int radius = 20,
                   QColor tint = QColor(10, 10, 15, 0x99), qreal blur = 0);
  qreal blur() const { return _blur; }
  void setBlur(qreal sigma);
  // Border of the panel: a hairline by default, none when absent.
  void setBorderColor(std::optional<QColor> color);
  // One outer shadow (none by default).
  void setShadow(const QColor& color, double blur, QPointF offset);
  // Fills the panel with `child` (a zero-margin layout is made when there is none).
  void setChild(QWidget* child);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // What the lower siblings paint over `area` (in the parent's coordinates).
  QImage backdrop(const QRect& area) const;

  int _radius;
  QColor _tint;
  qreal _blur;
  std::optional<QColor> _border;
};

// `image` blurred with a Gaussian of `sigma` pixels (three box blurs in a row); pixels beyond the
// edges repeat the edge, so a rim is not darkened. The result is premultiplied ARGB.
QImage blurredImage(const QImage& image, qreal sigma);

}  // namespace kivo
