#pragma once

// A push button drawn by its style sheet that shows the kit's focus ring, and only where the
// keyboard moved the focus: a style-sheet :focus rule would also mark the button a page or a
// dialog focuses by code, and one just clicked. Its style sheet should say `outline: none`, or
// the style draws its own box round the label as well.

#include <QColor>
#include <QPushButton>

namespace kivo {

class RingPushButton final : public QPushButton {
  Q_OBJECT

 public:
  // `ring`: the ring's colour (white on an accent fill); `radius`: the button's corner radius.
  RingPushButton(const QString& label, const QColor& ring, qreal radius, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _ring;
  qreal _radius;
};

}  // namespace kivo
