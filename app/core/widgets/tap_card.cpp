/*
 * A card that acts as a single button. Content goes into its padded vertical layout. Every widget
 * child is made transparent to the mouse, so presses reach the card. paintEvent draws the fill, a
 * press or hover tint, an optional border and the focus ring. Size hints come straight from the
 * layout. entryCard builds the standard icon, title, subtitle and chevron row on top of it.
 */
#include "app/core/widgets/tap_card.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"
#include "app/core/widgets/icon_tile.h"
#include "app/core/widgets/labels.h"

namespace kivo::account {

TapCard::TapCard(QWidget* parent, int padding, int radius)
    : QAbstractButton(parent),
      _layout(new QVBoxLayout(this)),
      _radius(radius),
      _fill(theme::cardFill()),
      _border(theme::hairline()) {
  _layout->setContentsMargins(padding, padding, padding, padding);
  _layout->setSpacing(0);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  FocusLook::follow(this);
  // Vertically Minimum: the card may grow but not shrink below its layout's minimum.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void TapCard::setFill(const QColor& fill) {
  _fill = fill;
  update();
}

void TapCard::setBorderColor(std::optional<QColor> color) {
  _border = color;
  update();
}

// Both hints come from the content layout, since the button base gives no size of its own.
QSize TapCard::sizeHint() const { return _layout->sizeHint(); }
QSize TapCard::minimumSizeHint() const { return _layout->minimumSize(); }

void TapCard::childEvent(QChildEvent* event) {
  // The card takes every press itself, whatever lies inside it.
  if (event->added() && event->child()->isWidgetType()) {
    // Applied when a widget child is added, so labels and tiles parented to the card never take
    // the clicks.
    static_cast<QWidget*>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QAbstractButton::childEvent(event);
}

void TapCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(box, _radius, _radius);
  p.fillPath(path, _fill);
  // A press wins over hover; either tint is laid over the fill.
  if (isDown()) {
    p.fillPath(path, theme::splash());
  } else if (underMouse()) {
    p.fillPath(path, theme::highlight());
  }
  // An empty optional draws no border; the default is the hairline colour.
  if (_border) {
    p.setPen(QPen(*_border, 1));
    p.drawPath(path);
  }
  if (FocusLook::shown(this)) FocusLook::paint(p, rect(), _radius);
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
  auto* titleLabel = plainLabel(title, theme::kCardTitle, card);
  setTextColor(titleLabel, theme::text());
  wrapInGivenWidth(titleLabel);
  auto* sub = mutedLabel(subtitle, theme::kBodySmall, card);
  wrapInGivenWidth(sub);
  // Example: name "payCard" gives the subtitle the name "payCardSubtitle".
  sub->setObjectName(QString::fromLatin1(name) + QStringLiteral("Subtitle"));
  texts->addWidget(titleLabel);
  texts->addWidget(sub);
  // Stretch 1 gives the texts the spare width and pushes the chevron to the right edge.
  row->addLayout(texts, 1);
  row->addWidget(iconLabel(QStringLiteral("chevron_right"), 22, theme::hint(), card));
  card->contentLayout()->addLayout(row);
  return card;
}

}  // namespace kivo::account
