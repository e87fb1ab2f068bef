#pragma once

#include <QColor>
#include <QWidget>

class QTimerEvent;

namespace kivo {

// A turning arc that shows work in progress; it turns only while shown.
class Spinner final : public QWidget {
  Q_OBJECT

 public:
  explicit Spinner(int size = 22, QColor color = Qt::white, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int _size;
  QColor _color;
  int _angle = 0;
  int _timer = 0;
  void timerEvent(QTimerEvent* event) override;
};

}  // namespace kivo
