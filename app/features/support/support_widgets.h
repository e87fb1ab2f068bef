#pragma once

// Small controls shared by the support tab and the troubleshooter.

#include <QAbstractButton>

namespace kivo {

// An outlined button: a thin light border on a faint fill, the icon and the label in bold.
class OutlineButton final : public QAbstractButton {
  Q_OBJECT

 public:
  OutlineButton(const QString& icon, const QString& label, int height, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _icon;
  int _height;
};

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
