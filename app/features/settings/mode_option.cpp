/*
 * Paints a selectable mode card: a rounded box whose border and fill follow the selected state, a
 * radio circle at the left, and a word-wrapped title above a word-wrapped subtitle. The height is
 * computed from the width with the same text column the painter uses, so a layout that honours
 * height-for-width gives the text exactly the room it wraps into.
 */
#include "app/features/settings/mode_option.h"

#include <QPainter>

#include <algorithm>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"

namespace kivo::split_parts {
namespace {

constexpr int kOptionPadding = 14;
constexpr int kRadio = 20;

}  // namespace

ModeOption::ModeOption(const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent), _subtitle(subtitle) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  FocusLook::follow(this);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ModeOption::setSelected(bool selected) {
  if (_selected == selected) return;
  _selected = selected;
  update();
}

QSize ModeOption::sizeHint() const { return {300, heightForWidth(300)}; }

int ModeOption::heightForWidth(int width) const {
  // The text column is the width less the left padding, the radio, the gap and the right padding;
  // e.g. 300 gives 300 − 42 − 20 = 238. The 1000-pixel height only bounds the measurement, and the
  // minimum of 1 keeps a tiny width from giving an empty rectangle.
  const QRect area(0, 0, std::max(width - 3 * kOptionPadding - kRadio, 1), 1000);
  const int title = QFontMetrics(theme::font(theme::kCardTitle))
                        .boundingRect(area, Qt::TextWordWrap, text())
                        .height();
  const int subtitle = QFontMetrics(theme::font(theme::kBodySmall))
                           .boundingRect(area, Qt::TextWordWrap, _subtitle)
                           .height();
  // Top and bottom padding, the title, a 2-pixel gap and the subtitle, the same offsets paintEvent
  // draws with.
  return 2 * kOptionPadding + title + 2 + subtitle;
}

void ModeOption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double border = _selected ? 2.0 : 1.0;
  // Inset by half the pen width so the whole stroke stays inside the widget: 1 pixel with the
  // selected 2-pixel pen, half a pixel otherwise.
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  p.setPen(QPen(_selected ? theme::accent() : theme::hairline(), border));
  p.setBrush(_selected ? theme::splash() : theme::placeholderFill());
  p.drawRoundedRect(box, theme::kFieldRadius, theme::kFieldRadius);
  // Inside the selected option's accent border, which would hide a ring drawn over it.
  if (FocusLook::shown(this)) {
    FocusLook::paint(p, QRectF(rect()).adjusted(2, 2, -2, -2), theme::kFieldRadius - 2);
  }

  const QRectF radio(kOptionPadding, (height() - kRadio) / 2.0, kRadio, kRadio);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(_selected ? theme::accent() : theme::hint(), 2));
  p.drawEllipse(radio.adjusted(1, 1, -1, -1));
  if (_selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme::accent());
    // An inner dot of radius 5 marks the selected option.
    p.drawEllipse(radio.center(), 5, 5);
  }

  // The text starts after the padding, the radio and a second padding: 14 + 20 + 14 = 48 pixels.
  const int left = 2 * kOptionPadding + kRadio;
  const QRect textArea(left, kOptionPadding, width() - left - kOptionPadding,
                       height() - 2 * kOptionPadding);
  const QFont titleFont = theme::font(theme::kCardTitle);
  const int titleHeight =
      QFontMetrics(titleFont).boundingRect(textArea, Qt::TextWordWrap, text()).height();
  p.setFont(titleFont);
  p.setPen(theme::text());
  p.drawText(QRect(textArea.left(), textArea.top(), textArea.width(), titleHeight),
             Qt::AlignLeft | Qt::TextWordWrap, text());
  p.setFont(theme::font(theme::kBodySmall));
  p.setPen(theme::subtitle());
  p.drawText(textArea.adjusted(0, titleHeight + 2, 0, 0), Qt::AlignLeft | Qt::TextWordWrap,
             _subtitle);
}

}  // namespace kivo::split_parts
