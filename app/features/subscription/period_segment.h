#pragma once

// One half of the plan picker's month/year toggle.

#include <QAbstractButton>
#include <QString>

#include <optional>

class QVariantAnimation;

namespace kivo {

// Raised when chosen (fill, light border, soft shadow), flat and muted otherwise; the change
// glides over 150 ms. A pill beside the label carries the year's saving.
class PeriodSegment final : public QAbstractButton {
  Q_OBJECT

 public:
  PeriodSegment(const QString& label, QWidget* parent);

  void setPill(std::optional<QString> pill);
  const std::optional<QString>& pill() const { return _pill; }
  QSize sizeHint() const override { return {120, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QString> _pill;
  QVariantAnimation* _glide;
  double _raised = 0;
};

}  // namespace kivo
