#pragma once

#include <QWidget>

namespace kivo {

class AppBackground : public QWidget {
  Q_OBJECT

 public:
  explicit AppBackground(QWidget* parent = nullptr);
  // Fills the background with `child` (a zero-margin layout is made when there is none).
  void setChild(QWidget* child);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kivo
