#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <optional>

class QVBoxLayout;

namespace kivo::account {

// A card that is one button: the fill, the radius and a border, a hover and a press tint, and
// the content laid out inside (children do not take the mouse).
class TapCard final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit TapCard(QWidget* parent = nullptr, int padding = 16, int radius = 20);
  QVBoxLayout* contentLayout() const { return _layout; }
  void setFill(const QColor& fill);
  void setBorderColor(std::optional<QColor> color);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  QVBoxLayout* _layout;
  int _radius;
  QColor _fill;
  std::optional<QColor> _border;
};

// The entry card look: tile, a bold title over a muted subtitle, a chevron at the right. The
// subtitle label is named "<name>Subtitle".
TapCard* entryCard(const char* name, const QString& iconName, const QString& title,
                   const QString& subtitle, QWidget* parent = nullptr);

}  // namespace kivo::account
