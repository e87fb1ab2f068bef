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

}  // namespace kivo
