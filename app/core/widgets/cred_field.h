#pragma once

#include <QAbstractButton>
#include <QString>

class QLabel;

namespace kivo {

// A dark box, tappable as a whole: a small muted label above a bold monospaced value and a copy
// icon at the right.
class CredField final : public QAbstractButton {
  Q_OBJECT

 public:
  CredField(const QString& label, const QString& value, QWidget* parent = nullptr);
  void setValue(const QString& value);
  QString value() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* _value = nullptr;
};

}  // namespace kivo
