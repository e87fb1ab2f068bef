#pragma once

#include <QWidget>

class QVariantAnimation;

namespace kivo {

namespace support_chat {

class TypingBubble final : public QWidget {
  Q_OBJECT

 public:
  explicit TypingBubble(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  // Opacity of dot `index` (0, 1, 2) at animation value `t` in 0..1.
  static double dotOpacity(int index, double t);
  bool isAnimating() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QVariantAnimation* _animation = nullptr;
  double _t = 0;
};

}  // namespace support_chat

}  // namespace kivo
