/*
 * Builds one row of the split-tunnel page's manual route list: an icon chosen by whether the route
 * is a domain, the route's text, and a remove button. The row keeps no state after construction;
 * removal is left to the page through the callback it passes in.
 */
#include "app/features/settings/route_row.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>

#include "app/core/theme/app_theme.h"
#include "app/core/vpn/split_tunnel.h"
#include "app/core/widgets/icon_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/qs.h"
#include "app/features/settings/service_row.h"

namespace kivo::split_parts {
namespace {

// Starts from the platform's fixed-pitch font, with the monospace hint as a fallback when that
// font is not fixed-pitch, then applies the theme's text style on top.
QFont monospace(theme::TextStyle style) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::Monospace);
  theme::applyTextStyle(font, style);
  return font;
}

}  // namespace

RouteRow::RouteRow(const std::string& route, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("route:") + qs(route));
  setMinimumHeight(kRowHeight);
  // Domains get the globe icon and the normal body font; any other route gets the digits icon and
  // monospace text.
  const bool domain = isDomain(route);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(iconLabel(domain ? QStringLiteral("public") : QStringLiteral("numbers"),
                           theme::kIconSize, theme::accentLight(), this));
  auto* text = plainLabel(qs(route), theme::kBody, this);
  wrapInGivenWidth(text);
  if (!domain) text->setFont(monospace(theme::kBody));
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setTextColor(text, theme::text());
  row->addWidget(text, 1);
  auto* remove = new IconButton(QStringLiteral("close"), 18, this);
  remove->setObjectName(QStringLiteral("removeRoute:") + qs(route));
  remove->setToolTip(QStringLiteral("Удалить"));
  remove->setIconColor(theme::hint());
  connect(remove, &QAbstractButton::clicked, this,
          [onRemove = std::move(onRemove)] { onRemove(); });
  row->addWidget(remove);
}

}  // namespace kivo::split_parts
