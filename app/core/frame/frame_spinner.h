#pragma once

// The frame's turning arc, for the loading face and busy buttons (until the shared Spinner is in
// the tree). It turns only while shown.

#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include "app/core/frame/frame_style.h"

namespace kivo {

class FrameSpinner final : public QWidget {
 public:
  explicit FrameSpinner(int size, QColor color, QWidget* parent = nullptr)
      : QWidget(parent), _color(color) {
    setObjectName("spinner");
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _turn.setStartValue(0);
    _turn.setEndValue(360);
    _turn.setDuration(900);
    _turn.setLoopCount(-1);
    connect(&_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }

 protected:
  void showEvent(QShowEvent*) override { _turn.start(); }
  void hideEvent(QHideEvent*) override { _turn.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(2.0, width() / 9.0);
    painter.setPen(QPen(_color, pen, Qt::SolidLine, Qt::RoundCap));
    const int angle = _turn.currentValue().isValid() ? _turn.currentValue().toInt() : 0;
    painter.drawArc(QRectF(rect()).adjusted(pen, pen, -pen, -pen), -angle * 16, 270 * 16);
  }

 private:
  QColor _color;
  QVariantAnimation _turn;
};

}  // namespace kivo
