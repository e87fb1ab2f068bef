#pragma once

// Pieces the subscription, invite, instructions and web-proxy pages share: a card that reacts to
// a tap as a whole, the tinted icon tile, entry cards, notes, numbered steps and the colours of
// these pages that the theme does not name.

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace kivo::account {

QColor telegramBlue();  // 0xFF2AABEE
QColor lavender();      // 0xFFB39DFF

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

// A square tile with a Material icon (or, when `glyph` is set, that text) on the colour at 14 %.
QLabel* iconTile(const QString& iconName, const QColor& color, int size = 42,
                 QWidget* parent = nullptr, const QString& glyph = {});

// The entry card look: tile, a bold title over a muted subtitle, a chevron at the right. The
// subtitle label is named "<name>Subtitle".
TapCard* entryCard(const char* name, const QString& iconName, const QString& title,
                   const QString& subtitle, QWidget* parent = nullptr);

// A box tinted with `color` holding an info icon and the text.
QWidget* noteBox(const QString& text, const QColor& color, QWidget* parent = nullptr);

// The number in a small tinted square and the text beside it.
QWidget* stepRow(int number, const QColor& color, const QString& text, QWidget* parent = nullptr);

// A bold section title.
QLabel* sectionTitle(const QString& text, QWidget* parent = nullptr);

// A muted label.
QLabel* mutedLabel(const QString& text, int pixelSize = 13, QWidget* parent = nullptr);

}  // namespace kivo::account
