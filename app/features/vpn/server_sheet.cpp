/*
 * Builds the server picker sheet and fills it with rows only as they are needed. The constructor
 * copies the server list and the pings of listed servers, then adds the automatic-choice row, a
 * divider and the first kRowBatch server rows. The scroll bar's value and range signals then call
 * buildMoreWhenNearTheEnd, which adds another batch whenever the view is within one viewport of
 * the bottom. `_built` is the index of the next row to make. Tapping any row finishes the sheet
 * with that server's id, and flipping the switch only emits autoChanged.
 */
#include "app/features/vpn/server_sheet.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/elided_label.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/qs.h"
#include "app/core/widgets/toggle_switch.h"
#include "app/features/vpn/vpn_home_cards.h"

namespace kivo {

namespace {

// Returns the row and hands its switch back through `toggle`, so the caller can connect the
// switch's signal itself. The switch starts in the `autoOn` state.
QWidget* autoRow(bool autoOn, ToggleSwitch** toggle, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(12);
  layout->addWidget(iconLabel("auto_awesome", 22, theme::accent(), row));
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* title = plainLabel(QStringLiteral("Авто"), theme::kCardTitle, row, false);
  styleLabel(title, theme::kCardTitle, theme::text());
  auto* subtitle =
      plainLabel(QStringLiteral("Лучший сервер по скорости и загрузке"), theme::kCaption, row);
  styleLabel(subtitle, theme::kCaption, theme::subtitle());
  texts->addWidget(title);
  texts->addWidget(subtitle);
  layout->addLayout(texts, 1);
  *toggle = new ToggleSwitch(row);
  (*toggle)->setObjectName("autoSwitch");
  (*toggle)->setChecked(autoOn);
  layout->addWidget(*toggle);
  return row;
}

// Every child that is queried gets an object name ending in the server id, so two rows never share
// a name. The row shows the flag tile, the name, then an optional load line, an optional ping and
// an optional check mark.
TappableCard* serverRow(const AwgServer& server, bool isSelected, const PingMap& pings,
                        QWidget* parent) {
  const QString id = QString::number(server.id);
  auto* row = new TappableCard(parent, 12);
  row->setObjectName("serverRow_" + id);
  auto* layout = new QHBoxLayout();
  layout->setSpacing(12);
  auto* flag = makeFlagTile(36, row);
  setFlag(flag, server.flag);
  layout->addWidget(flag);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  // One line, cut with an ellipsis to what the row leaves it.
  auto* name = new ElidedLabel(row);
  name->setText(qs(server.name));
  name->setObjectName("serverRowName_" + id);
  name->setFont(theme::font(theme::kRowTitle));
  setTextColor(name, theme::text());
  texts->addWidget(name);
  // The load line appears only when _awgLoadLabel gives a label. The dot and the text both take
  // the colour for the server's level.
  if (auto load = _awgLoadLabel(server)) {
    const QColor color = _awgLoadColor(server.level);
    auto* loadRow = new QHBoxLayout();
    loadRow->setSpacing(6);
    auto* dot = new QLabel(QStringLiteral("●"), row);
    dot->setObjectName("serverRowDot_" + id);
    styleLabel(dot, theme::kStatusDot, color);
    auto* text = plainLabel(*load, theme::kCaption, row, false);
    text->setObjectName("serverRowLoad_" + id);
    styleLabel(text, theme::kCaption, color);
    loadRow->addWidget(dot);
    loadRow->addWidget(text);
    loadRow->addStretch(1);
    texts->addLayout(loadRow);
  }
  layout->addLayout(texts, 1);
  auto ping = pings.find(server.id);
  // The ping is shown only when the map has an entry for the server and that entry holds a value.
  // A server with no entry, or with an empty entry, gets no ping label.
  if (ping != pings.end() && ping->second) {
    auto* text = plainLabel(QString::number(*ping->second) + QStringLiteral(" мс"),
                            theme::kSmallNumber, row, false);
    text->setObjectName("serverRowPing_" + id);
    styleLabel(text, theme::kSmallNumber, pingColor(*ping->second));
    layout->addWidget(text);
  }
  // The check mark goes only on the selected row, which keeps the row width free when nothing is
  // selected.
  if (isSelected) {
    auto* check = iconLabel("check_circle", 22, theme::success(), row);
    check->setObjectName("serverRowCheck_" + id);
    layout->addWidget(check);
  }
  row->contentLayout()->addLayout(layout);
  return row;
}

}  // namespace

// Only the id of the selected server is kept, because rows are matched to it by id. With no
// selection `_selectedId` stays empty and no row is checked.
ServerSheet::ServerSheet(const std::vector<AwgServer>& servers,
                         const std::optional<AwgServer>& selected, const PingMap& pings,
                         bool autoOn, QWidget* parent)
    : BottomSheet(QStringLiteral("Выберите сервер"), parent),
      _servers(servers),
      _selectedId(selected ? std::optional<int64_t>(selected->id) : std::nullopt),
      _autoOn(autoOn) {
  setObjectName("serverSheet");
  // Only the pings of listed servers are shown.
  for (const auto& server : _servers) {
    auto ping = pings.find(server.id);
    // Copies the ping entry as it is, so an empty ping still counts as an entry and serverRow
    // decides whether to show it.
    if (ping != pings.end()) _pings.emplace(*ping);
  }
  ToggleSwitch* toggle = nullptr;
  contentLayout()->addWidget(autoRow(autoOn, &toggle, this));
  // The sheet stays open on a switch change, and closing it is left to the screen.
  connect(toggle, &ToggleSwitch::toggled, this, [this](bool value) { emit autoChanged(value); });
  contentLayout()->addWidget(makeDivider(this));
  // Builds only the first batch; for example, 40 servers give rows 0–15 here.
  buildRows(kRowBatch);
  if (auto* scroll = findChild<QScrollArea*>("sheetScroll")) {
    // Tab goes round the switch and the rows (the area scrolls to each); the area itself would
    // be one more stop that shows nothing.
    scroll->setFocusPolicy(Qt::NoFocus);
    QScrollBar* bar = scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { buildMoreWhenNearTheEnd(); });
    // rangeChanged is connected as well because adding rows changes the range. When the new rows
    // still leave the view within a viewport of the end, another batch follows without any
    // scrolling.
    connect(bar, &QScrollBar::rangeChanged, this, [this] { buildMoreWhenNearTheEnd(); });
  }
}

void ServerSheet::buildRows(int count) {
  // The count is capped at the list size and `_built` keeps its place between calls. A count at or
  // below `_built` adds nothing. With 40 servers, calls of 16, 32 and 48 build rows 0–15, 16–31
  // and 32–39.
  const int until = std::min(count, static_cast<int>(_servers.size()));
  for (; _built < until; ++_built) {
    const AwgServer& server = _servers[static_cast<size_t>(_built)];
    // Comparing an empty `_selectedId` with an id is false, so with no selection no row is marked.
    auto* row = serverRow(server, _selectedId == server.id, _pings, this);
    // The opacity effect is parented to the row, and the row is given it as its graphics effect.
    if (_autoOn) {
      // Dimmed while the choice is automatic, and still tappable.
      auto* dim = new QGraphicsOpacityEffect(row);
      dim->setOpacity(0.5);
      row->setGraphicsEffect(dim);
    }
    const int64_t id = server.id;
    // Copies the id into the lambda rather than a reference to the element, and finishes the sheet
    // with it wrapped in std::any as an int64_t.
    connect(row, &TappableCard::tapped, this, [this, id] { finish(std::any(id)); });
    contentLayout()->addWidget(row);
  }
}

void ServerSheet::buildMoreWhenNearTheEnd() {
  // Stops as soon as every row exists, so the scroll signals cost nothing after that.
  if (_built >= static_cast<int>(_servers.size())) return;
  auto* scroll = findChild<QScrollArea*>("sheetScroll");
  if (!scroll) return;
  // Within one viewport of the end: the next rows are there before the user reaches them, and
  // the rows made at the start are enough to fill the open sheet and one more screenful.
  const QScrollBar* bar = scroll->verticalScrollBar();
  // For example, with a maximum of 1200, a value of 800 and a viewport of 500, the remaining 400
  // is within one viewport, so the next batch is built.
  if (bar->maximum() - bar->value() > scroll->viewport()->height()) return;
  buildRows(_built + kRowBatch);
}

}  // namespace kivo
