#pragma once

// A control shared by the support tab and the troubleshooter.

#include <QAbstractButton>

namespace kivo {

// A button whose content is an ordinary layout of labels: it takes its size, wrapped lines
// included, from that layout, and its children leave the presses to it.
class LayoutButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit LayoutButton(QWidget* parent = nullptr);
  // Call once the layout is filled.
  void finishContent();
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kivo
