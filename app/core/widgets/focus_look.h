#pragma once

// The kit's keyboard-focus look: a 2-px ring just inside a control's outline, in the focus
// colour on dark surfaces and in white on the brand gradient. A control shows it while it holds
// the focus, except when a mouse press gave it that focus: a click leaves no ring behind, while
// Tab, a remote's arrows and a page's own choice of its first control all show where Enter goes.

#include <QColor>
#include <QObject>
#include <QRectF>

#include "app/core/theme/app_theme.h"

class QPainter;
class QWidget;

namespace kivo {

class FocusLook final : public QObject {
  Q_OBJECT

 public:
  // Follows `control`'s focus (how it came, and repaints on every change); owned by `control`.
  static void follow(QWidget* control);
  // Whether `control` shows the ring now.
  static bool shown(const QWidget* control);

  // The ring along a rounded rectangle whose outer edge is `box`.
  static void paint(QPainter& painter, const QRectF& box, qreal radius,
                    const QColor& color = theme::focusRing());
  // The ring along the ellipse whose outer edge is `box`.
  static void paintEllipse(QPainter& painter, const QRectF& box,
                           const QColor& color = theme::focusRing());

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit FocusLook(QWidget* control);
  bool _fromMouse = false;
};

}  // namespace kivo
