#pragma once

// The kit's keyboard-focus look: a 2-px ring just inside a control's outline, in the focus
// colour on dark surfaces and in white on the brand gradient. As on desktop toolkits, the ring
// is shown only where the keyboard took the focus: Tab, Backtab, an arrow move or a shortcut
// while the keyboard is the input last used in the window. A click shows none, and neither does
// Qt passing the focus on from a control that a click disabled or hid. Focus given back by code
// (an overlay, a page or a popup closing, the window active again) returns with the look the
// control had when code took the focus from it, and without a ring once a pointer has been used
// since. Focus put on a control afresh by code (the first control of an opening overlay) shows
// the ring only when the keyboard was used last. A control the keyboard moves the focus to is
// scrolled into view in every scroll area around it. Enter on a focused button presses it as
// Space does.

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
  // Shown while the control holds the focus.
  bool _ring = false;
  // Code took the focus away last time (not a click or a key), and whether the ring was on.
  bool _takenByCode = false;
  bool _ringToRestore = false;
};

}  // namespace kivo
