#pragma once

// A rounded choice chip of the troubleshooter.

#include <QAbstractButton>

class QVariantAnimation;

namespace kivo {

// Checkable; a checked chip is drawn in violet, the colours crossing over in 150 ms. Unchecked it
// also serves as a small link-like button ("← Другая проблема").
class SelectChip final : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kChangeMs = 150;

  SelectChip(const QString& label, QWidget* parent);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor blend(const QColor& from, const QColor& to) const;

  QVariantAnimation* _change;
  double _marked = 0;  // 0 unmarked .. 1 marked
};

}  // namespace kivo
