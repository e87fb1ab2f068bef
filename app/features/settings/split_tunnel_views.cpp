/*
 * Holds the small pieces of the split-tunnel page: route validation, catalogue grouping and
 * section keys, a fade helper, and the mode option, search field, service row, category section
 * and route row widgets. groupServices turns the catalogue and the search query into groups;
 * sectionKey sums up a group's shape for the page to compare; CategorySection builds one
 * ServiceRow per shown service and keeps their switches and its header badge in step with the
 * selected ids. Selections pushed from outside are applied with signals blocked, so only user
 * clicks call back into the page. fadeTo is shared by the page and the category bodies and leaves
 * no opacity effect behind once a widget is fully visible.
 */
#include "app/features/settings/split_tunnel_views.h"

#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/split_tunnel.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/animated_number.h"
#include "app/core/widgets/icon_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/toggle_switch.h"

namespace kivo::split_parts {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Linear search; used both for the header count and for each row's switch.
bool holds(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Labels of ASCII letters, digits and hyphens, each followed by a dot, then a last label of at
// least two ASCII letters; nothing before or after (\A…\z, so no trailing line break slips by).
const QRegularExpression& domainPattern() {
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("([a-zA-Z0-9-]+\\.)+[a-zA-Z]{2,}")));
  return pattern;
}

// The system fixed-pitch font with the theme's size and weight applied on top.
QFont monospace(theme::TextStyle style) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::Monospace);
  theme::applyTextStyle(font, style);
  return font;
}

constexpr int kOptionPadding = 14;
constexpr int kRadio = 20;
constexpr int kRowHeight = 44;
constexpr int kHeaderHeight = 48;
constexpr int kSearchHeight = 44;

}  // namespace

std::optional<std::string> acceptedRoute(const QString& typed) {
  // Trimmed and lowercased first, so " Example.COM " is checked and stored as "example.com".
  const QString text = typed.trimmed().toLower();
  if (text.isEmpty()) return std::nullopt;
  const std::string route = text.toStdString();
  if (isValidCidrOrIp(route) || isValidV6CidrOrIp(route) || domainPattern().match(text).hasMatch())
    return route;
  return std::nullopt;
}

bool isDomain(const std::string& route) {
  // Anything that is not an address or subnet is taken to be a domain; this relies on routes
  // having passed acceptedRoute.
  return !isValidCidrOrIp(route) && !isValidV6CidrOrIp(route);
}

std::vector<ServiceGroup> groupServices(const std::vector<RoutingService>& catalog,
                                        const QString& query) {
  // The query is matched case-insensitively and without surrounding spaces; an empty query matches
  // every service.
  const QString q = query.trimmed().toLower();
  std::vector<ServiceGroup> groups;
  for (const auto& service : catalog) {
    // Services without a category are gathered under "Другое".
    const QString category = service.category ? qs(*service.category) : QStringLiteral("Другое");
    // Groups keep the order in which their categories first appear in the catalogue.
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const ServiceGroup& g) { return g.category == category; });
    if (group == groups.end()) {
      groups.push_back(ServiceGroup{category, {}, {}});
      group = groups.end() - 1;
    }
    // all keeps every service of the category whatever the query, so the header badge can count
    // selections that the search hides.
    group->all.push_back(service);
    // The category name also matches, so typing "vid" with a category "Video" shows all of that
    // category's services.
    const bool matches = q.isEmpty() || qs(service.name).toLower().contains(q) ||
                         qs(service.category.value_or("")).toLower().contains(q);
    if (matches) group->shown.push_back(service);
  }
  // Groups with nothing to show are dropped, and an empty result is what the page shows as nothing
  // found.
  groups.erase(std::remove_if(groups.begin(), groups.end(),
                              [](const ServiceGroup& g) { return g.shown.empty(); }),
               groups.end());
  return groups;
}

std::string sectionKey(const ServiceGroup& group, bool expanded) {
  // A line break separates the parts, so "Video" with ids "a", "b" gives "Video\n+\na\nb" when
  // open and "Video\n-\na\nb" when closed.
  std::string key = group.category.toStdString() + (expanded ? "\n+" : "\n-");
  for (const auto& service : group.shown) key += "\n" + service.id;
  return key;
}

QLabel* cardTitle(const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, theme::kHeading, parent);
  setTextColor(label, theme::text());
  return label;
}

void fadeTo(QWidget* widget, double opacity, std::function<void()> done) {
  // The effect is created only for a fade below full opacity; fading to 1.0 with no effect in
  // place needs no work.
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  if (effect == nullptr && opacity < 1.0) {
    effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(1.0);
    widget->setGraphicsEffect(effect);
  }
  if (effect != nullptr) {
    // An animation still running toward another value is stopped, and stopping does not emit
    // finished, so its done callback never runs; the new fade starts from the current opacity.
    if (auto* running = effect->findChild<QPropertyAnimation*>()) running->stop();
  }
  const auto settle = [widget, opacity, done = std::move(done)] {
    // At full opacity the effect is removed rather than kept at 1.0.
    if (opacity >= 1.0) {
      widget->setGraphicsEffect(nullptr);
    } else if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect())) {
      e->setOpacity(opacity);
    }
    if (done) done();
  };
  // With no effect, animations off or a hidden widget, the final state and done are applied at
  // once.
  if (effect == nullptr || !theme::animationsEnabled() || !widget->isVisible()) {
    settle();
    return;
  }
  // No start value is set, so the animation runs from the effect's current opacity; it is owned by
  // the effect and deletes itself when it stops.
  auto* animation = new QPropertyAnimation(effect, "opacity", effect);
  animation->setDuration(kAnimationMs);
  animation->setEndValue(opacity);
  // The widget is the receiver, so settle does not run once the widget is destroyed.
  QObject::connect(animation, &QPropertyAnimation::finished, widget, settle);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- ModeOption

ModeOption::ModeOption(const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent), _subtitle(subtitle) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Height follows width because both texts wrap.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ModeOption::setSelected(bool selected) {
  // Repaints only on a real change.
  if (_selected == selected) return;
  _selected = selected;
  update();
}

QSize ModeOption::sizeHint() const { return {300, heightForWidth(300)}; }

int ModeOption::heightForWidth(int width) const {
  // Text width is the option width less three paddings and the radio, 300 − 42 − 20 = 238 at the
  // size hint; at least 1 so a tiny width still measures, and 1000 leaves room for any wrapped
  // height.
  const QRect area(0, 0, std::max(width - 3 * kOptionPadding - kRadio, 1), 1000);
  const int title = QFontMetrics(theme::font(theme::kCardTitle))
                        .boundingRect(area, Qt::TextWordWrap, text())
                        .height();
  const int subtitle = QFontMetrics(theme::font(theme::kBodySmall))
                           .boundingRect(area, Qt::TextWordWrap, _subtitle)
                           .height();
  // Padding above and below plus both text blocks and a 2-pixel gap, matching the layout in
  // paintEvent.
  return 2 * kOptionPadding + title + 2 + subtitle;
}

void ModeOption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double border = _selected ? 2.0 : 1.0;
  // Inset by half the pen width so the 1- or 2-pixel border is drawn fully inside the widget.
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  p.setPen(
      QPen(_selected ? theme::accent() : (hasFocus() ? theme::accentLight() : theme::hairline()),
           border));
  p.setBrush(_selected ? theme::splash() : theme::placeholderFill());
  p.drawRoundedRect(box, theme::kFieldRadius, theme::kFieldRadius);

  // The radio sits one padding from the left edge, centred vertically; when selected a dot of
  // radius 5 is drawn inside it.
  const QRectF radio(kOptionPadding, (height() - kRadio) / 2.0, kRadio, kRadio);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(_selected ? theme::accent() : theme::hint(), 2));
  p.drawEllipse(radio.adjusted(1, 1, -1, -1));
  if (_selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme::accent());
    p.drawEllipse(radio.center(), 5, 5);
  }

  // Text starts after padding, radio and padding again (2 × 14 + 20 = 48), the same width as
  // heightForWidth assumes.
  const int left = 2 * kOptionPadding + kRadio;
  const QRect textArea(left, kOptionPadding, width() - left - kOptionPadding,
                       height() - 2 * kOptionPadding);
  const QFont titleFont = theme::font(theme::kCardTitle);
  const int titleHeight =
      QFontMetrics(titleFont).boundingRect(textArea, Qt::TextWordWrap, text()).height();
  p.setFont(titleFont);
  p.setPen(theme::text());
  // The title gets exactly its measured height, so the subtitle starts 2 pixels below its last
  // line.
  p.drawText(QRect(textArea.left(), textArea.top(), textArea.width(), titleHeight),
             Qt::AlignLeft | Qt::TextWordWrap, text());
  p.setFont(theme::font(theme::kBodySmall));
  p.setPen(theme::subtitle());
  p.drawText(textArea.adjusted(0, titleHeight + 2, 0, 0), Qt::AlignLeft | Qt::TextWordWrap,
             _subtitle);
}

// ---- SearchField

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
  // Predictive text and auto-capitals are turned off for the search input.
  _input->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  _input->setAttribute(Qt::WA_MacShowFocusRect, false);
  _input->setStyleSheet(
      QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
  row->addWidget(_input, 1);
  _clear->setObjectName("serviceSearchClear");
  _clear->setIconColor(theme::hint());
  _clear->setToolTip(QStringLiteral("Очистить"));
  _clear->setVisible(false);
  row->addWidget(_clear);
  // The clear button is shown only while there is text, and every change, clearing included, goes
  // out as queryChanged.
  connect(_input, &QLineEdit::textChanged, this, [this](const QString& text) {
    _clear->setVisible(!text.isEmpty());
    emit queryChanged(text);
  });
  connect(_clear, &QAbstractButton::clicked, this, &SearchField::clear);
}

void SearchField::clear() {
  _input->clear();
  // Focus returns to the input so typing can go on after clearing.
  _input->setFocus(Qt::OtherFocusReason);
}

void SearchField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The border colour follows the input's focus when the field is repainted.
  p.setPen(QPen(_input->hasFocus() ? theme::accent() : theme::hairline(), 1));
  p.setBrush(theme::placeholderFill());
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::kFieldRadius,
                    theme::kFieldRadius);
}

// ---- ServiceRow

ServiceRow::ServiceRow(const RoutingService& service, bool selected,
                       std::function<void(const std::string&, bool)> onChanged, QWidget* parent)
    : QWidget(parent), _switch(new ToggleSwitch(this)) {
  setObjectName(QStringLiteral("service:") + qs(service.id));
  setMinimumHeight(kRowHeight);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 0, 0);
  auto* name = plainLabel(qs(service.name), theme::kBody, this, false);
  setTextColor(name, theme::text());
  row->addWidget(name, 1);
  _switch->setObjectName(QStringLiteral("serviceSwitch:") + qs(service.id));
  // Set before the toggled connection exists, so the first value does not call onChanged.
  _switch->setChecked(selected);
  row->addWidget(_switch);
  connect(_switch, &QAbstractButton::toggled, this,
          [id = service.id, onChanged = std::move(onChanged)](bool on) { onChanged(id, on); });
}

void ServiceRow::setSelected(bool selected) {
  // Blocked so that a selection pushed from the page is not reported back as a user change.
  const QSignalBlocker quiet(_switch);
  _switch->setChecked(selected);
}

void ServiceRow::mousePressEvent(QMouseEvent* event) {
  // Left presses are accepted so the release comes to this row; other buttons pass on.
  event->setAccepted(event->button() == Qt::LeftButton);
}

void ServiceRow::mouseReleaseEvent(QMouseEvent* event) {
  // A left click released inside the row works like clicking the switch, which fires toggled and
  // so onChanged.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    _switch->click();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// ---- CategorySection

class CategorySection::Header final : public QAbstractButton {
 public:
  // _shown is the number of services the group shows; _turn animates the chevron between 0
  // (closed) and 1 (open).
  Header(const QString& title, int shown, bool expanded, QWidget* parent)
      : QAbstractButton(parent),
        _shown(shown),
        _turn(new AnimatedNumber(this, kAnimationMs, expanded ? 1.0 : 0.0)) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kHeaderHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void setSelectedCount(int count) {
    // Repaints only when the count changes.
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
    // The name is elided so that 60 pixels for the count and the chevron's width stay free at the
    // right.
    const QString name =
        nameMetrics.elidedText(text(), Qt::ElideRight, width() - chevronWidth - 60);
    p.setFont(nameFont);
    p.setPen(hasFocus() ? theme::accentLight() : theme::text());
    p.drawText(QRect(4, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, name);

    // The count or badge follows the drawn name, 8 pixels after its end.
    const int countLeft = 4 + nameMetrics.horizontalAdvance(name) + 8;
    // With nothing selected the header shows how many services it lists, in hint colour; otherwise
    // an accent badge with the selected count.
    if (_selected == 0) {
      p.setFont(theme::font(theme::kBodySmall));
      p.setPen(theme::hint());
      p.drawText(QRect(countLeft, 0, 60, height()), Qt::AlignLeft | Qt::AlignVCenter,
                 QString::number(_shown));
    } else {
      const QFont badgeFont = theme::font(theme::kCaptionStrong);
      const QString count = QString::number(_selected);
      // At least 22 pixels wide, so a one-digit count still gets a round badge.
      const int badgeWidth = std::max(22, QFontMetrics(badgeFont).horizontalAdvance(count) + 12);
      const QRectF badge(countLeft, (height() - 20) / 2.0, badgeWidth, 20);
      p.setPen(Qt::NoPen);
      p.setBrush(theme::accent());
      p.drawRoundedRect(badge, 10, 10);
      p.setFont(badgeFont);
      p.setPen(theme::text());
      p.drawText(badge, Qt::AlignCenter, count);
    }

    // Rotated about the chevron's centre: 0° closed, 180° open, with the steps between shown as
    // _turn animates.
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

CategorySection::CategorySection(const ServiceGroup& group,
                                 const std::vector<std::string>& selectedIds, bool expanded,
                                 std::function<void(const std::string&, bool)> onToggle,
                                 QWidget* parent)
    : QWidget(parent),
      _header(new Header(group.category, static_cast<int>(group.shown.size()), expanded, this)),
      _body(new QWidget(this)),
      _group(group),
      _expanded(expanded) {
  // The page finds a section by this name in toggleCategory.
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
  // Rows exist only for shown services, in the same order, so _rows[i] belongs to shown[i].
  for (const auto& service : group.shown) {
    auto* row = new ServiceRow(service, holds(selectedIds, service.id), onToggle, _body);
    _rows.push_back(row);
    rows->addWidget(row);
  }
  layout->addWidget(_body);
  _body->setVisible(expanded);
  // Run here for the header count; the rows already hold their initial state.
  setSelection(selectedIds);
}

void CategorySection::setExpanded(bool expanded) {
  // Repeated calls with the same state do nothing, so no fade restarts.
  if (_expanded == expanded) return;
  _expanded = expanded;
  _header->setExpanded(expanded);
  // The rows fade in and out; a reversal mid-way fades on from where the rows are.
  if (expanded) {
    // Only a hidden body starts transparent; a body still fading out is faded back from its
    // current opacity.
    if (!_body->isVisible() && theme::animationsEnabled()) {
      auto* effect = new QGraphicsOpacityEffect(_body);
      effect->setOpacity(0.0);
      _body->setGraphicsEffect(effect);
    }
    _body->setVisible(true);
    fadeTo(_body, 1.0);
  } else {
    QWidget* body = _body;
    // The body is hidden and its effect dropped only when the fade-out completes; a reversal stops
    // the fade and this callback never runs.
    fadeTo(_body, 0.0, [body] {
      body->setVisible(false);
      body->setGraphicsEffect(nullptr);
    });
  }
}

void CategorySection::setSelection(const std::vector<std::string>& selectedIds) {
  int count = 0;
  // Counted over all services of the category, so the badge includes those the search hides.
  for (const auto& service : _group.all) count += holds(selectedIds, service.id) ? 1 : 0;
  _header->setSelectedCount(count);
  for (size_t i = 0; i < _rows.size(); ++i)
    _rows[i]->setSelected(holds(selectedIds, _group.shown[i].id));
}

QAbstractButton* CategorySection::header() const { return _header; }

int CategorySection::selectedCount() const { return _header->selectedCount(); }

// ---- RouteRow

RouteRow::RouteRow(const std::string& route, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("route:") + qs(route));
  setMinimumHeight(kRowHeight);
  // Anything that is not an address or subnet is shown as a domain with its own icon.
  const bool domain = isDomain(route);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(iconLabel(domain ? QStringLiteral("public") : QStringLiteral("numbers"),
                           theme::kIconSize, theme::accentLight(), this));
  auto* text = plainLabel(qs(route), theme::kBody, this, false);
  // Addresses and subnets are shown in a fixed-pitch font.
  if (!domain) text->setFont(monospace(theme::kBody));
  // The route text can be selected and copied with the mouse.
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setTextColor(text, theme::text());
  row->addWidget(text, 1);
  auto* remove = new IconButton(QStringLiteral("close"), 18, this);
  remove->setObjectName(QStringLiteral("removeRoute:") + qs(route));
  remove->setToolTip(QStringLiteral("Удалить"));
  remove->setIconColor(theme::hint());
  // The row does not remove itself; the page's callback changes the provider, and the page
  // rebuilds its list.
  connect(remove, &QAbstractButton::clicked, this,
          [onRemove = std::move(onRemove)] { onRemove(); });
  row->addWidget(remove);
}

}  // namespace kivo::split_parts
