/*
 * Declares a button shown as a text label that supplies its own size hint and paints itself.
 */
#pragma once

#include <QAbstractButton>
#include <QString>

namespace kivo {

class TextLink final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit TextLink(const QString& label, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kivo
