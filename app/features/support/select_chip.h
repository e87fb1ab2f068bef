#pragma once

// A rounded choice chip of the troubleshooter.

#include <QAbstractButton>

namespace kivo {

// Checkable; a checked chip is drawn in violet. Unchecked it also serves as a small link-like
// button ("← Другая проблема").
class SelectChip final : public QAbstractButton {
  Q_OBJECT

 public:
  SelectChip(const QString& label, QWidget* parent);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kivo
