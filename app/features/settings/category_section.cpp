/*
 * Builds one collapsible category of the split-tunnel catalogue: a painted header button and a
 * body with one ServiceRow per shown service. The header shows the number of shown services while
 * none is selected, otherwise an accent badge with the selected count, plus a chevron turned by an
 * animated value between 0 and 1. Expanding and collapsing turn the chevron and fade the body
 * through fadeTo. setSelection counts selections over every service of the group, so services
 * hidden by a search still count, while only the shown rows get their switches set.
 */
#include "app/features/settings/category_section.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/animated_number.h"
#include "app/core/widgets/focus_look.h"
#include "app/features/settings/fade.h"
#include "app/features/settings/service_row.h"

namespace kivo::split_parts {
namespace {

// Linear search, run once per service on each update, so a refresh costs the number of services
// times the number of selected ids.
bool holds(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Fixed header height in pixels; a long name is elided rather than wrapped, so the header never
// grows.
constexpr int kHeaderHeight = 48;

}  // namespace

class CategorySection::Header final : public QAbstractButton {
 public:
  // The AnimatedNumber starts at the value of the initial state, so a section built expanded shows
  // the turned chevron without animating.
  Header(const QString& title, int shown, bool expanded, QWidget* parent)
      : QAbstractButton(parent),
        _shown(shown),
        _turn(new AnimatedNumber(this, kAnimationMs, expanded ? 1.0 : 0.0)) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    FocusLook::follow(this);
    setFixedHeight(kHeaderHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // Repaints only when the count actually changes.
  void setSelectedCount(int count) {
    if (_selected == count) return;
    _selected = count;
    update();
  }
  int selectedCount() const { return _selected; }
  void setExpanded(bool expanded) { _turn->animateTo(expanded ? 1.0 : 0.0); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int chevronWidth = theme::kIconSize + 8;
    const QFont nameFont = theme::font(theme::kCardTitle);
    const QFontMetrics nameMetrics(nameFont);
    // Elided to leave room for the chevron and 60 pixels for the count or badge; e.g. a 300-pixel
    // header with a 24-pixel icon leaves 300 − 32 − 60 = 208 pixels for the name.
    const QString name =
        nameMetrics.elidedText(text(), Qt::ElideRight, width() - chevronWidth - 60);
    if (FocusLook::shown(this)) FocusLook::paint(p, rect(), theme::kButtonRadius);
    p.setFont(nameFont);
    p.setPen(theme::text());
    p.drawText(QRect(4, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, name);

    // The count or badge starts 8 pixels after the drawn, possibly elided, name, which itself
    // starts at x = 4.
    const int countLeft = 4 + nameMetrics.horizontalAdvance(name) + 8;
    if (_selected == 0) {
      p.setFont(theme::font(theme::kBodySmall));
      p.setPen(theme::hint());
      p.drawText(QRect(countLeft, 0, 60, height()), Qt::AlignLeft | Qt::AlignVCenter,
                 QString::number(_shown));
    } else {
      const QFont badgeFont = theme::font(theme::kCaptionStrong);
      const QString count = QString::number(_selected);
      // At least 22 pixels wide, else the text width plus 12; a one-digit count gets 22. The badge
      // is 20 high and vertically centred, and radius 10 gives it round ends.
      const int badgeWidth = std::max(22, QFontMetrics(badgeFont).horizontalAdvance(count) + 12);
      const QRectF badge(countLeft, (height() - 20) / 2.0, badgeWidth, 20);
      p.setPen(Qt::NoPen);
      p.setBrush(theme::accent());
      p.drawRoundedRect(badge, 10, 10);
      p.setFont(badgeFont);
      p.setPen(theme::text());
      p.drawText(badge, Qt::AlignCenter, count);
    }

    // Moves the origin to the chevron's centre so the rotation turns the glyph about itself: 0
    // leaves it unturned (collapsed), 1 turns it 180 degrees (expanded), values between show the
    // animation.
    p.translate(width() - chevronWidth / 2.0, height() / 2.0);
    p.rotate(180.0 * _turn->value());
    p.setFont(theme::iconFont(theme::kIconSize + 4));
    p.setPen(theme::hint());
    p.drawText(QRectF(-chevronWidth / 2.0, -height() / 2.0, chevronWidth, height()),
               Qt::AlignCenter, theme::iconGlyph(QStringLiteral("expand_more")));
  }

 private:
  int _shown;
  int _selected = 0;
  AnimatedNumber* _turn;
};

// Keeps a copy of the group so setSelection can walk its all and shown lists later; the header
// count is the number of shown services, not all. Object names carry the category name so each
// section and its parts can be found by name.
CategorySection::CategorySection(const ServiceGroup& group,
                                 const std::vector<std::string>& selectedIds, bool expanded,
                                 std::function<void(const std::string&, bool)> onToggle,
                                 QWidget* parent)
    : QWidget(parent),
      _header(new Header(group.category, static_cast<int>(group.shown.size()), expanded, this)),
      _body(new QWidget(this)),
      _group(group),
      _expanded(expanded) {
  setObjectName(QStringLiteral("category:") + group.category);
  _header->setObjectName(QStringLiteral("categoryHeader:") + group.category);
  _body->setObjectName(QStringLiteral("categoryBody:") + group.category);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(_header);
  auto* rows = new QVBoxLayout(_body);
  rows->setContentsMargins(0, 0, 0, 6);
  rows->setSpacing(0);
  for (const auto& service : group.shown) {
    auto* row = new ServiceRow(service, holds(selectedIds, service.id), onToggle, _body);
    _rows.push_back(row);
    rows->addWidget(row);
  }
  layout->addWidget(_body);
  _body->setVisible(expanded);
  // Needed although each row got its state in the loop: the header count covers the group's full
  // list, which the loop never visits.
  setSelection(selectedIds);
}

void CategorySection::setExpanded(bool expanded) {
  // A repeated call with the same state does nothing, so neither the chevron nor the fade
  // restarts.
  if (_expanded == expanded) return;
  _expanded = expanded;
  _header->setExpanded(expanded);
  // The rows fade in and out; a reversal mid-way fades on from where the rows are.
  if (expanded) {
    // A hidden body gets a fresh transparent effect so the fade-in starts from 0; a body still
    // fading out keeps its effect, and fadeTo stops the old animation and goes on from its current
    // opacity. With animations off no effect is installed and the body shows at once.
    if (!_body->isVisible() && theme::animationsEnabled()) {
      auto* effect = new QGraphicsOpacityEffect(_body);
      effect->setOpacity(0.0);
      _body->setGraphicsEffect(effect);
    }
    _body->setVisible(true);
    fadeTo(_body, 1.0);
  } else {
    // Copied to a local so the callback captures the widget rather than this; it hides the body
    // and drops the effect when the fade-out ends, and fadeTo skips it if an expand interrupts the
    // fade.
    QWidget* body = _body;
    fadeTo(_body, 0.0, [body] {
      body->setVisible(false);
      body->setGraphicsEffect(nullptr);
    });
  }
}

// Example: a group with services a, b and c where a search shows only c, and selectedIds {a, c}:
// the badge shows 2 and the single visible row is switched on.
void CategorySection::setSelection(const std::vector<std::string>& selectedIds) {
  int count = 0;
  for (const auto& service : _group.all) count += holds(selectedIds, service.id) ? 1 : 0;
  _header->setSelectedCount(count);
  // _rows and _group.shown are parallel: row i was built from shown[i] in the constructor.
  for (size_t i = 0; i < _rows.size(); ++i)
    _rows[i]->setSelected(holds(selectedIds, _group.shown[i].id));
}

QAbstractButton* CategorySection::header() const { return _header; }

// Read back from the header, where setSelection stores it.
int CategorySection::selectedCount() const { return _header->selectedCount(); }

}  // namespace kivo::split_parts
