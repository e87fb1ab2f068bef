/*
 * Lays out one troubleshooter category as a button row and paints its card: a bordered rounded
 * rectangle that takes the splash colour while pressed, with the focus look drawn over it.
 */
#include "app/features/support/category_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/labels.h"

namespace kivo {

CategoryCard::CategoryCard(const QString& icon, const QColor& colour, const QString& title,
                           const QString& subtitle, QWidget* parent)
    : LayoutButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setText(title);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 12, 12);
  row->setSpacing(12);
  auto* iconTile = iconLabel(icon, 22, colour, this);
  iconTile->setFixedSize(42, 42);
  iconTile->setAlignment(Qt::AlignCenter);
  // The tile's tint keeps its alpha because it goes into the style sheet as HexArgb.
  iconTile->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                              .arg(theme::withAlpha(colour, theme::kTintTile).name(QColor::HexArgb))
                              .arg(theme::kTileRadius));
  row->addWidget(iconTile);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(plainLabel(title, theme::kCardTitle, this));
  auto* sub = plainLabel(subtitle, theme::kBodySmall, this);
  setTextColor(sub, theme::hint());
  texts->addWidget(sub);
  // The texts take the spare width, which pushes the chevron to the right edge.
  row->addLayout(texts, 1);
  row->addWidget(iconLabel(QStringLiteral("chevron_right"), 22, theme::hint(), this));
  finishContent();
}

void CategoryCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme::hairline(), 1));
  p.setBrush(isDown() ? theme::splash() : theme::cardFill());
  // The half-pixel inset keeps the 1 px hairline on whole pixels inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::kCardRadius,
                    theme::kCardRadius);
  paintFocus(p, theme::kCardRadius);
}

}  // namespace kivo
