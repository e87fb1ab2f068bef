/*
 * Draws the rounded search box over the service catalogue and reports every text change as
 * queryChanged. The inner line edit is frameless and transparent, so the box's own painting is its
 * only border. The clear mark's visibility follows the text in the same handler that emits the
 * query.
 */
#include "app/features/settings/search_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icon_button.h"
#include "app/core/widgets/labels.h"

namespace kivo::split_parts {
namespace {

constexpr int kSearchHeight = 44;

}  // namespace

SearchField::SearchField(QWidget* parent)
    : QWidget(parent), _input(new QLineEdit(this)), _clear(new IconButton("close", 18, this)) {
  setObjectName("serviceSearchField");
  setFixedHeight(kSearchHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 4, 0);
  row->setSpacing(8);
  row->addWidget(iconLabel("search", theme::kIconSize, theme::hint(), this));
  _input->setObjectName("serviceSearch");
  _input->setPlaceholderText(QStringLiteral("Поиск сервиса"));
  _input->setFrame(false);
  _input->setFont(theme::font(theme::kBody));
  _input->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  // The platform focus rectangle is turned off because the box paints its own focused border.
  _input->setAttribute(Qt::WA_MacShowFocusRect, false);
  _input->setStyleSheet(
      QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
  row->addWidget(_input, 1);
  _clear->setObjectName("serviceSearchClear");
  _clear->setIconColor(theme::hint());
  _clear->setToolTip(QStringLiteral("Очистить"));
  _clear->setVisible(false);
  row->addWidget(_clear);
  // Clearing through the mark passes through this same handler, so the page also receives the
  // empty query.
  connect(_input, &QLineEdit::textChanged, this, [this](const QString& text) {
    _clear->setVisible(!text.isEmpty());
    emit queryChanged(text);
  });
  connect(_clear, &QAbstractButton::clicked, this, &SearchField::clear);
}

void SearchField::clear() {
  _input->clear();
  // Focus returns to the field so a new query can be typed at once.
  _input->setFocus(Qt::OtherFocusReason);
}

void SearchField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(_input->hasFocus() ? theme::accent() : theme::hairline(), 1));
  p.setBrush(theme::placeholderFill());
  // Inset by half a pixel so the one-pixel pen lies inside the widget instead of being clipped at
  // its edges.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::kFieldRadius,
                    theme::kFieldRadius);
}

}  // namespace kivo::split_parts
