/*
 * Builds the widgets the account pages share. TapCard is a QAbstractButton that owns a vertical
 * layout for its content and paints its own rounded fill, a press or hover/focus tint and an
 * optional border; it makes each widget child transparent to the mouse, so a click anywhere lands
 * on the card. iconTile is the common block: entryCard uses it for the leading icon and stepRow
 * for the numbered badge. The free functions build labels with the labels.h helpers and take their
 * colours from the theme.
 */
#include "app/core/widgets/account_pieces.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/labels.h"

namespace kivo::account {

QColor telegramBlue() { return QColor::fromRgba(0xFF2AABEE); }
QColor lavender() { return QColor::fromRgba(0xFFB39DFF); }

TapCard::TapCard(QWidget* parent, int padding, int radius)
    : QAbstractButton(parent),
      _layout(new QVBoxLayout(this)),
      _radius(radius),
      _fill(theme::cardFill()),
      _border(theme::hairline()) {
  // The same padding goes on all four sides, and the layout adds no spacing of its own between
  // children.
  _layout->setContentsMargins(padding, padding, padding, padding);
  _layout->setSpacing(0);
  setCursor(Qt::PointingHandCursor);
  // Strong focus lets keyboard navigation reach the card, which is what makes the hasFocus() tint
  // in paintEvent appear.
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void TapCard::setFill(const QColor& fill) {
  _fill = fill;
  // Each setter calls update(), because the colours are read only in paintEvent.
  update();
}

void TapCard::setBorderColor(std::optional<QColor> color) {
  _border = color;
  update();
}

// Both hints come from the content layout, so the card measures as its content plus the padding
// margins.
QSize TapCard::sizeHint() const { return _layout->sizeHint(); }
QSize TapCard::minimumSizeHint() const { return _layout->minimumSize(); }

void TapCard::childEvent(QChildEvent* event) {
  // The card takes every press itself, whatever lies inside it.
  if (event->added() && event->child()->isWidgetType()) {
    // This runs when each child is added, so widgets added after construction pass the mouse
    // through as well; layouts are not widgets and are skipped.
    static_cast<QWidget*>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QAbstractButton::childEvent(event);
}

void TapCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1 px antialiased border on pixel centres, so its outer edge is
  // not clipped.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, _radius, _radius);
  p.fillPath(path, _fill);
  // Only one tint is painted over the fill, and the press tint wins over hover or focus.
  if (isDown()) {
    p.fillPath(path, theme::splash());
  } else if (underMouse() || hasFocus()) {
    p.fillPath(path, theme::highlight());
  }
  if (_border) {
    p.setPen(QPen(*_border, 1));
    p.drawPath(path);
  }
}

QLabel* iconTile(const QString& iconName, const QColor& color, int size, QWidget* parent,
                 const QString& glyph) {
  // The glyph text replaces the icon, both at half the tile size: a 42 px tile gives a 21 px icon.
  QLabel* tile = glyph.isEmpty() ? iconLabel(iconName, size / 2, color, parent)
                                 : plainLabel(glyph, size / 2, 400, parent, false);
  tile->setFixedSize(size, size);
  tile->setAlignment(Qt::AlignCenter);
  // The corner radius is a quarter of the size, using integer division: 42 gives 10 px and 24
  // gives 6 px.
  tile->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                          .arg(theme::withAlpha(color, 0.14).name(QColor::HexArgb))
                          .arg(size / 4));
  return tile;
}

TapCard* entryCard(const char* name, const QString& iconName, const QString& title,
                   const QString& subtitle, QWidget* parent) {
  auto* card = new TapCard(parent, 16);
  card->setObjectName(name);
  auto* row = new QHBoxLayout();
  row->setSpacing(14);
  row->addWidget(iconTile(iconName, theme::accent(), 42, card));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(3);
  auto* titleLabel = plainLabel(title, 15, 700, card);
  setTextColor(titleLabel, theme::text());
  auto* sub = mutedLabel(subtitle, 13, card);
  sub->setObjectName(QString::fromLatin1(name) + QStringLiteral("Subtitle"));
  texts->addWidget(titleLabel);
  texts->addWidget(sub);
  // Stretch 1 on the texts pushes the chevron to the right edge.
  row->addLayout(texts, 1);
  row->addWidget(iconLabel(QStringLiteral("chevron_right"), 22, theme::hint(), card));
  // The widgets are parented to the card, so childEvent has already made them mouse-transparent.
  card->contentLayout()->addLayout(row);
  return card;
}

QWidget* noteBox(const QString& text, const QColor& color, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("noteBox"));
  box->setAttribute(Qt::WA_StyledBackground);
  // The #noteBox selector keeps the tint and border from cascading onto the child label.
  box->setStyleSheet(QStringLiteral("#noteBox { background: %1; border: 1px solid %2; "
                                    "border-radius: 12px; }")
                         .arg(theme::withAlpha(color, 0.10).name(QColor::HexArgb),
                              theme::withAlpha(color, 0.30).name(QColor::HexArgb)));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  row->addWidget(iconLabel(QStringLiteral("info"), 18, color, box), 0, Qt::AlignTop);
  auto* label = plainLabel(text, 13, 400, box);
  setTextColor(label, theme::subtitle());
  row->addWidget(label, 1);
  return box;
}

QWidget* stepRow(int number, const QColor& color, const QString& text, QWidget* parent) {
  auto* rowWidget = new QWidget(parent);
  auto* row = new QHBoxLayout(rowWidget);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  // iconTile would draw the number at 12 px and weight 400, so the font is replaced with bold, and
  // the digit takes the full colour over the 14 % tint.
  auto* badge = iconTile({}, color, 24, rowWidget, QString::number(number));
  badge->setFont(theme::font(12, 700));
  setTextColor(badge, color);
  row->addWidget(badge, 0, Qt::AlignTop);
  auto* label = plainLabel(text, 13, 400, rowWidget);
  setTextColor(label, theme::subtitle());
  row->addWidget(label, 1);
  return rowWidget;
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, 15, 700, parent);
  setTextColor(label, theme::text());
  return label;
}

QLabel* mutedLabel(const QString& text, int pixelSize, QWidget* parent) {
  auto* label = plainLabel(text, pixelSize, 400, parent);
  setTextColor(label, theme::subtitle());
  return label;
}

}  // namespace kivo::account
