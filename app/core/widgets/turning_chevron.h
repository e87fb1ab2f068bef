#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace kivo {

// The chevron of a card that opens: it points down while closed and turns half a turn to point
// up while open, over kTurnMs.
class TurningChevron final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTurnMs = 200;

  TurningChevron(int size, QColor colour, QWidget* parent = nullptr);
  void setOpen(bool open);
  bool isOpen() const { return _open; }
  // 0 closed .. 1 open.
  double turn() const { return _turn; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int _size;
  QColor _colour;
  bool _open = false;
  double _turn = 0;
  QVariantAnimation* _animation;
};

// Shows `body` fading in, or fades it out and then hides it, over TurningChevron::kTurnMs.
void fadeVisible(QWidget* body, bool visible);

}  // namespace kivo
