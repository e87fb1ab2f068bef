#pragma once

// A control shared by the support tab and the troubleshooter.

#include <QAbstractButton>
#include <QColor>

class QPainter;

namespace kivo {

// A button whose content is an ordinary layout of labels: it takes its size, wrapped lines
// included, from that layout, and its children leave the presses to it. It shows the kit's
// focus ring while the keyboard holds it there.
class LayoutButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit LayoutButton(QWidget* parent = nullptr);
  // Call once the layout is filled.
  void finishContent();
  // The ring's colour: white where the button sits on the brand gradient.
  void setFocusRingColour(const QColor& colour) { _ringColour = colour; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The focus ring along the button's rounded outline, when it shows.
  void paintFocus(QPainter& painter, qreal radius) const;

 private:
  QColor _ringColour;
};

}  // namespace kivo
