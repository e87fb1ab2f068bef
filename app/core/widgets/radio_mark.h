/*
 * A round radio mark and its label, painted by hand on one checkable button that its siblings
 * uncheck.
 */
#pragma once

#include <QAbstractButton>
#include <QString>

namespace kivo {

class RadioMark final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit RadioMark(const QString& label, QWidget* parent = nullptr);  // checkable
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kivo
