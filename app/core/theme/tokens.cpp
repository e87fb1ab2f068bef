/*
 * Returns the dark theme's colours, button looks and gradients by value, so each call builds a
 * fresh QColor, QLinearGradient or ButtonStyle that a caller may change without touching anyone
 * else's. Tints are derived from the base palette through withAlpha, so a changed base colour
 * carries into every tint made from it. Each button maker starts from a private family builder, or
 * from a default ButtonStyle, and then overrides single fields. The only shared state is the
 * animation switch, an atomic flag read by animationsEnabled and written by setAnimationsEnabled.
 */
#include "app/core/theme/tokens.h"

#include <atomic>

namespace kivo::theme {

namespace {

// Starts true, so animations run until setAnimationsEnabled(false) is called; being atomic, it can
// be read and written from any thread without a lock.
std::atomic<bool> gAnimations{true};

}  // namespace

QColor withAlpha(QColor color, double opacity) {
  color.setAlphaF(float(opacity));
  return color;
}

// Base palette as 32-bit ARGB values with alpha in the top byte; fromRgba keeps that alpha, so
// entries such as hairline, hint and subtitle come out translucent.
QColor brandStart() { return QColor::fromRgba(0xFF8B6BFF); }
QColor brandEnd() { return QColor::fromRgba(0xFF6243E8); }
QColor accent() { return QColor::fromRgba(0xFF7C5CFF); }
QColor accentLight() { return QColor::fromRgba(0xFF9B7CFF); }
QColor pageBackground() { return QColor::fromRgba(0xFF0A0A0F); }
QColor cardFill() { return QColor::fromRgba(0xFF15151E); }
QColor placeholderFill() { return QColor::fromRgba(0xFF1E1E2A); }
QColor hairline() { return QColor::fromRgba(0x12FFFFFF); }
QColor text() { return QColor::fromRgba(0xFFF4F4F7); }
QColor hint() { return QColor::fromRgba(0x70FFFFFF); }
QColor subtitle() { return QColor::fromRgba(0xB0FFFFFF); }
QColor error() { return QColor::fromRgba(0xFFCF6679); }
QColor formError() { return QColor::fromRgba(0xFFFB7185); }
QColor success() { return QColor::fromRgba(0xFF34D399); }
QColor warning() { return QColor::fromRgba(0xFFFBBF24); }
// Derived at call time from the base colours, so they follow any change to accent, brandStart or
// text; withAlpha replaces the base colour's alpha instead of multiplying it.
QColor splash() { return withAlpha(accent(), 0.10); }
QColor highlight() { return withAlpha(accent(), 0.06); }
QColor messageBorder() { return withAlpha(Qt::white, 0.12); }
QColor buttonShadow() { return withAlpha(brandStart(), 0.35); }
QColor frostedTint() { return QColor::fromRgba(0x990A0A0F); }
QColor focusRing() { return accentLight(); }
// Built from 0..255 components, unlike its neighbours: an alpha of 140 of 255 is about 55 % black.
QColor scrim() { return QColor(0, 0, 0, 140); }
QColor fieldFocusBorder() { return withAlpha(accent(), 0.7); }
QColor telegramBlue() { return QColor::fromRgba(0xFF2AABEE); }
QColor lavender() { return QColor::fromRgba(0xFFB39DFF); }

namespace {

// A flat button of the full-width family: 50 px, bold 15 px label.
ButtonStyle wideButton(QColor fill, QColor border, QColor label) {
  // Fill, hover fill and pressed fill start out equal, so a button shows no state change until its
  // maker overrides them. Label, inactive label and spinner share one colour; radius, padding,
  // label style and icon size keep the ButtonStyle defaults.
  ButtonStyle style;
  style.fill = style.hoverFill = style.pressedFill = fill;
  style.border = border;
  style.label = style.inactiveLabel = style.spinner = label;
  style.height = 50;
  return style;
}

// A flat button of the home and instructions cards: 44 px, radius 12, 14 px label.
ButtonStyle cardButton(QColor fill, QColor border, QColor label,
                       TextStyle labelStyle = kCompactButton) {
  // Unlike wideButton, it also replaces the label style and sets the leading icon to 14 px; every
  // field not set here keeps its ButtonStyle default.
  ButtonStyle style;
  style.fill = style.hoverFill = style.pressedFill = fill;
  style.border = border;
  style.label = style.inactiveLabel = style.spinner = label;
  style.radius = 12;
  style.height = 44;
  style.labelStyle = labelStyle;
  style.iconSize = 14;
  return style;
}

// Integer counterpart of withAlpha: the alpha is on the 0..255 scale, matching the hex alphas
// dangerButton uses.
QColor withAlpha255(QColor color, int alpha) {
  color.setAlpha(alpha);
  return color;
}

}  // namespace

// Three rising alphas of one red give the rest, hover and pressed fills (0x14, 0x24, 0x33), while
// the border at 0x80 stays the same in every state.
ButtonStyle dangerButton() {
  ButtonStyle style =
      wideButton(withAlpha255(formError(), 0x14), withAlpha255(formError(), 0x80), formError());
  style.hoverFill = withAlpha255(formError(), 0x24);
  style.pressedFill = withAlpha255(formError(), 0x33);
  return style;
}

// The pressed state darkens the near-white fill slightly, since darker(108) divides its value by
// 1.08. While inactive, the label turns to text() and the fill and border drop to 40 %.
ButtonStyle lightButton() {
  ButtonStyle style = wideButton(text(), Qt::transparent, accent());
  style.pressedFill = text().darker(108);
  style.inactiveLabel = text();
  style.inactiveOpacity = 0.4;
  return style;
}

// The pressed fill is derived from the translucent hairline, lightened, rather than from the grey
// fill. Inactive, the label is half-transparent text and the fill and border are drawn at half
// opacity.
ButtonStyle quietButton() {
  ButtonStyle style = wideButton(placeholderFill(), hairline(), text());
  style.pressedFill = hairline().lighter(150);
  style.inactiveLabel = withAlpha(text(), 0.5);
  style.inactiveOpacity = 0.5;
  return style;
}

// Hover and pressed deepen the white overlay from 0x0F to 0x18 and 0x24 alpha; the height of 48
// overrides the family's 50.
ButtonStyle outlineButton() {
  ButtonStyle style = wideButton(QColor(255, 255, 255, 0x0F), messageBorder(), Qt::white);
  style.hoverFill = QColor(255, 255, 255, 0x18);
  style.pressedFill = QColor(255, 255, 255, 0x24);
  style.height = 48;
  return style;
}

// The only card button with a hover tint of its own; it also uses the action text style instead of
// the compact default.
ButtonStyle darkOutlineButton() {
  ButtonStyle style = cardButton(pageBackground(), messageBorder(), text(), kAction);
  style.hoverFill = highlight();
  return style;
}

// The fill is transparent, so only the hairline border and the label mark the button; hover and
// pressed fills stay transparent too.
ButtonStyle faintOutlineButton() { return cardButton(Qt::transparent, hairline(), accentLight()); }

// Here and in amberButton the border has the fill's colour, so no separate outline shows, and the
// fill does not change on hover or press.
ButtonStyle accentButton() { return cardButton(accent(), accent(), Qt::white); }

ButtonStyle amberButton() { return cardButton(warning(), warning(), pageBackground()); }

// Built without a family builder, so the height stays 0 and, by the ButtonStyle rule, follows the
// label plus 13 px above and below. danger switches both border and label to formError. The
// inactive label is half of whichever label was chosen, and the hover fill equals the rest fill.
ButtonStyle secondaryButton(bool danger) {
  ButtonStyle style;
  style.fill = style.hoverFill = placeholderFill();
  style.pressedFill = placeholderFill().lighter(120);
  style.border = danger ? withAlpha(formError(), 0.3) : withAlpha(text(), 0.08);
  style.label = style.spinner = danger ? formError() : text();
  style.inactiveLabel = withAlpha(style.label, 0.5);
  style.padding = 13;
  style.labelStyle = kSecondaryButtonLabel;
  style.spinnerSize = 19;
  return style;
}

// Runs diagonally from the top-left to the bottom-right of rect, so a wide rectangle gets a
// shallower angle than a square. The end points are in the coordinates of rect as given, not
// relative to the painted item.
QLinearGradient brandGradient(const QRectF& rect) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
  gradient.setColorAt(0, brandStart());
  gradient.setColorAt(1, brandEnd());
  return gradient;
}

// Kept apart from accentCardGradient so the same three stops can go onto a gradient whose end
// points someone else sets.
QGradientStops accentCardStops() {
  return {{0.0, QColor::fromRgba(0xFF9C7BFF)},
          {0.55, QColor::fromRgba(0xFF6A45E8)},
          {1.0, QColor::fromRgba(0xFF4A2BC4)}};
}

QLinearGradient accentCardGradient(const QRectF& rect) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
  gradient.setStops(accentCardStops());
  return gradient;
}

// Vertical only, from top-left to bottom-left, so x plays no part and each row has a single
// colour.
QLinearGradient pageGradient(const QRectF& rect) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
  gradient.setColorAt(0, QColor::fromRgba(0xFF0C0C12));
  gradient.setColorAt(0.5, QColor::fromRgba(0xFF0A0A0F));
  gradient.setColorAt(1, QColor::fromRgba(0xFF08080C));
  return gradient;
}

// A plain flag: nothing here notifies running animations when it changes, so readers pick up the
// new value on their next call.
bool animationsEnabled() { return gAnimations.load(); }
void setAnimationsEnabled(bool enabled) { gAnimations.store(enabled); }

}  // namespace kivo::theme
