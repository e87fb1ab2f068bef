#pragma once

#include <QAbstractButton>
#include <QString>

namespace kivo {

class Spinner;

namespace support_chat {

// 44 × 44 round button; primary ones on the accent gradient. While busy a spinner stands in
// place of the icon and clicks do nothing.
class CircleButton final : public QAbstractButton {
  Q_OBJECT

 public:
  CircleButton(const QString& icon, bool primary, QWidget* parent = nullptr);
  void setIconName(const QString& icon);
  QString iconName() const { return _icon; }
  void setBusy(bool busy);
  bool isBusy() const { return _busy; }
  QSize sizeHint() const override { return {44, 44}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _icon;
  bool _primary;
  bool _busy = false;
  Spinner* _spinner;
};

}  // namespace support_chat

}  // namespace kivo
