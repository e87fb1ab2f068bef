/*
 * Declares an icon-only button whose `size` is the glyph's pixel size and sets its size hint. The
 * glyph name and its colour can both change after construction.
 */
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace kivo {

class IconButton final : public QAbstractButton {
  Q_OBJECT

 public:
  IconButton(const QString& iconName, int size = 24, QWidget* parent = nullptr);
  void setIconName(const QString& iconName);
  QString iconName() const { return _icon; }
  // Glyph colour; the main text colour by default.
  void setIconColor(const QColor& color);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _icon;
  int _size;
  QColor _color;
};

}  // namespace kivo
