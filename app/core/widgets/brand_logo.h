/*
 * Declares a square widget of fixed side `size` that paints the brand tile, optionally with an
 * accent glow shadow.
 */
#pragma once

#include <QSize>
#include <QWidget>

namespace kivo {

class BrandLogo : public QWidget {
  Q_OBJECT

 public:
  explicit BrandLogo(int size = 96, bool glow = true, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _size;
  bool _glow;
};

}  // namespace kivo
