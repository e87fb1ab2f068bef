#pragma once

// The module's one dark look as values: palette, gradients, radii, sizes, button looks and
// durations. Screens take every colour and size from here, never as literals.
//
// With animations off (tests) every animation jumps to its end value and looping ones never start.

#include <QColor>
#include <QLinearGradient>
#include <QMargins>

#include "app/core/theme/text_styles.h"

namespace kivo::theme {

// Palette
QColor brandStart();        // 0xFF8B6BFF
QColor brandEnd();          // 0xFF6243E8
QColor accent();            // 0xFF7C5CFF
QColor accentLight();       // 0xFF9B7CFF
QColor pageBackground();    // 0xFF0A0A0F
QColor cardFill();          // 0xFF15151E
QColor placeholderFill();   // 0xFF1E1E2A (also the message bar)
QColor hairline();          // 0x12FFFFFF
QColor text();              // 0xFFF4F4F7
QColor hint();              // 0x70FFFFFF
QColor subtitle();          // 0xB0FFFFFF
QColor error();             // 0xFFCF6679
QColor formError();         // 0xFFFB7185
QColor success();           // green for positive states (connected, paid)
QColor warning();           // amber for medium states
QColor splash();            // accent at 10 % (pressed tints)
QColor highlight();         // accent at 6 % (hover tints)
QColor messageBorder();     // white at 12 % (message bar border)
QColor buttonShadow();      // 0xFF8B6BFF at 35 % (primary button shadow)
QColor frostedTint();       // 0x990A0A0F (bottom navigation panel)
QColor focusRing();         // 0xFF9B7CFF (the keyboard-focus ring on dark surfaces)
QColor scrim();             // black at 55 % (behind dialogs and sheets)
QColor fieldFocusBorder();  // accent at 70 % (a text field with the keyboard focus)

// Side colours the palette leaves out, for icons and accents of single entries.
QColor telegramBlue();  // 0xFF2AABEE (the messenger)
QColor lavender();      // 0xFFB39DFF ("other" entries, the TV)

// Tint strengths: how much of a colour lies over the dark ground (`withAlpha(colour, k…)`).
inline constexpr double kTintNote = 0.08;        // the ground of a tinted note
inline constexpr double kTintStatus = 0.14;      // status boxes, the chosen navigation tab
inline constexpr double kTintBadge = 0.15;       // badges and the applied-promo square
inline constexpr double kTintTile = 0.16;        // icon squares, tags, a quoted message
inline constexpr double kTintChosen = 0.18;      // a chosen chip, the saving pill, device icons
inline constexpr double kTintNumber = 0.2;       // the number of a step
inline constexpr double kTintNoteBorder = 0.25;  // the border of a tinted note
inline constexpr double kTintHoverBorder = 0.4;  // a card's border under the mouse

// Gradients over `rect`-sized areas (top-left to bottom-right unless said otherwise).
QLinearGradient brandGradient(const QRectF& rect);       // 0xFF8B6BFF → 0xFF6243E8
QLinearGradient accentCardGradient(const QRectF& rect);  // 0xFF9C7BFF, 0xFF6A45E8, 0xFF4A2BC4
QGradientStops accentCardStops();                  // the same stops, for GlassCard::setGradient
QLinearGradient pageGradient(const QRectF& rect);  // top to bottom, three stops

// Radii and sizes (text sizes and weights are the text styles in text_styles.h)
inline constexpr int kButtonHeight = 54;
inline constexpr int kButtonRadius = 14;
inline constexpr int kFieldRadius = 14;
inline constexpr int kCardRadius = 20;
// Radii of the small pieces on cards.
inline constexpr int kDotRadius = 4;     // 8 px status and unread dots
inline constexpr int kTagRadius = 6;     // a one-word tag ("АВТО")
inline constexpr int kChipRadius = 8;    // chips and step numbers
inline constexpr int kPillRadius = 9;    // a status pill in a list row
inline constexpr int kBadgeRadius = 10;  // badges and pills, small icon squares
inline constexpr int kTileRadius = 12;   // icon squares, inset boxes, the period toggle
inline constexpr int kBoxRadius = 14;    // boxes inside a card, a square beside a field
inline constexpr int kPanelRadius = 16;  // the light panel behind a QR code
inline constexpr int kPagePadding = 16;
inline constexpr int kTopBarHeight = 56;
inline constexpr int kTabTopPadding = 80;  // room for the main shell's top bar
inline constexpr int kTabBottomPadding = 12;  // below a tab's last item, above the safe area
// The main shell's floating bottom navigation: its height, its side and bottom margin, and the
// bottom safe area it takes from the pages under it.
inline constexpr int kFloatingNavHeight = 70;
inline constexpr int kFloatingNavMargin = 14;
inline constexpr int kFloatingNavInset = kFloatingNavHeight + kFloatingNavMargin;
inline constexpr int kIconSize = 20;
inline constexpr int kFocusRingWidth = 2;
// Floating message bar: radius, elevation (shadow blur) and its outer margin.
inline constexpr int kMessageBarRadius = 14;
inline constexpr int kMessageBarElevation = 10;
inline constexpr QMargins kMessageBarMargins{16, 8, 16, 16};

// The look of a flat button (FlatButton): colours, border, radius, height and label.
struct ButtonStyle {
  QColor fill;
  QColor hoverFill;  // under the mouse
  QColor pressedFill;
  QColor border;       // transparent: none
  QColor label;                  // also the focus ring's colour, which the fill sets off as well
  QColor inactiveLabel;          // while disabled or without an action
  double inactiveOpacity = 1.0;  // of the fill and border while inactive
  int radius = kButtonRadius;
  int height = 0;  // 0: the label's height with `padding` above and below
  int padding = 0;
  TextStyle labelStyle = kButtonLabelSmall;
  int iconSize = kIconSize;  // of a leading icon
  int spinnerSize = 20;      // stands in for the label while loading
  QColor spinner;
};

// Full width, 50 px: bold red label on a faint red ground inside a red border.
ButtonStyle dangerButton();
// Full width, 50 px: violet label on white; 40 % opaque with a white label while inactive.
ButtonStyle lightButton();
// Full width, 50 px: grey fill, half transparent while inactive.
ButtonStyle quietButton();
// A thin light border on a faint white fill, white icon and label.
ButtonStyle outlineButton();
// Page-dark fill inside a light border, 44 px, a hover tint.
ButtonStyle darkOutlineButton();
// Transparent inside a faint border, light accent label, 44 px.
ButtonStyle faintOutlineButton();
// Filled accent, white label, 44 px.
ButtonStyle accentButton();
// Filled amber, dark label, 44 px.
ButtonStyle amberButton();
// Dark fill, faint border (red label and border when `danger`), 13 px above and below the label.
ButtonStyle secondaryButton(bool danger = false);

// Durations (ms); animations are off while animationsEnabled() is false (tests).
inline constexpr int kPressMs = 120;
inline constexpr int kFieldFocusMs = 150;
inline constexpr int kSkeletonMs = 1100;
bool animationsEnabled();
void setAnimationsEnabled(bool enabled);

// `color` at `opacity` (0..1).
QColor withAlpha(QColor color, double opacity);

}  // namespace kivo::theme
