/*
 * Declares the pulsing placeholder container and the fixed-height rounded block placed inside it.
 */
#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QVBoxLayout;

namespace kivo {

// Pulsing opacity 0.45..0.85 over its children while visible; the animation stops when hidden.
class Skeleton : public QWidget {
  Q_OBJECT

 public:
  explicit Skeleton(QWidget* parent = nullptr);
  // Placeholder children go into this layout, which has no margins and 14 px spacing.
  QVBoxLayout* contentLayout() const { return _layout; }
  bool isAnimating() const;
  double currentOpacity() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void setPulse(double value);
  QVBoxLayout* _layout;
  QGraphicsOpacityEffect* _opacity;
  struct Anim;
  // Null except while shown with animations enabled.
  Anim* _anim = nullptr;
};

class SkeletonBox : public QWidget {
  Q_OBJECT

 public:
  // A width of -1 makes the box expand across; the height is always fixed.
  SkeletonBox(int height, int width = -1, int radius = 20, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _radius;
};

}  // namespace kivo
