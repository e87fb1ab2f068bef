#pragma once

// A choice of the split-tunnel page's mode.

#include <QAbstractButton>
#include <QString>

namespace kivo::split_parts {

// A rounded box with a radio mark, a bold title and a subtitle; a click anywhere selects it.
class ModeOption final : public QAbstractButton {
  Q_OBJECT

 public:
  ModeOption(const QString& title, const QString& subtitle, QWidget* parent);
  void setSelected(bool selected);
  bool isSelected() const { return _selected; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _subtitle;
  bool _selected = false;
};

}  // namespace kivo::split_parts
