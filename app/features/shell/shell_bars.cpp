/*
 * Builds the two bars that the shell lays over its tabs. The top bar watches the account,
 * subscription, news and news-seen providers through its ViewWatcher, and refresh() passes itself
 * as the callback of every watch, so any change reruns it and redraws the name, the avatar letter,
 * the subscription line and the bell dot. The bottom navigation is a frosted strip of four
 * ShellNavButtons. A click emits tabPressed with the button's index, and the owner answers with
 * setIndex and setUnread. badgeText turns an unread count into the text of a button's badge.
 */
#include "app/features/shell/shell_bars.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/providers/providers.h"
#include "app/core/state/view_watcher.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"
#include "app/core/widgets/icon_button.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/letter_avatar.h"

namespace kivo {

namespace {

constexpr int kAvatarSize = 40;
constexpr int kNavRadius = 24;
// The sigma of the blur of what scrolls under the navigation.
constexpr qreal kNavBlur = 20;
constexpr int kNavButtonRadius = 14;
constexpr int kNavIconSize = 24;
// The outlined form of a filled glyph: its edge, as thick as the font's own outlines.
constexpr qreal kNavOutlineWidth = 1.6;

// Sets the font and the WindowText colour through the palette. The status line is recoloured this
// way on each refresh as the subscription state changes.
void paintLabel(QLabel* label, theme::TextStyle style, const QColor& color) {
  label->setFont(theme::font(style));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

// A filled circle in one colour. It lets mouse events through, so a click on the bell's dot still
// reaches the bell under it.
class Dot final : public QWidget {
 public:
  Dot(int size, QColor color, QWidget* parent) : QWidget(parent), _color(color) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setColor(QColor color) {
    _color = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(rect());
  }

 private:
  QColor _color;
};

}  // namespace

// Nothing for zero or a negative count, the digit up to nine, "9+" from ten on. For example, 3
// gives "3" and 12 gives "9+".
std::optional<QString> badgeText(int64_t count) {
  if (count <= 0) return std::nullopt;
  if (count < 10) return QString::number(count);
  return QStringLiteral("9+");
}

// ---- top bar ----

ShellTopBar::ShellTopBar(Container& container, QWidget* parent)
    : QWidget(parent), _watcher(new ViewWatcher(container, this)) {
  setObjectName("shellTopBar");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(theme::kPagePadding, 12, theme::kPagePadding - 4, 14);
  row->setSpacing(12);
  _avatar = new LetterAvatar(kAvatarSize, 12, LetterAvatar::Fill::brand,
                             theme::font(theme::kAvatarLetter), Qt::white, this);
  _avatar->setObjectName("topBarAvatar");
  row->addWidget(_avatar);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  _name = plainLabel(QString(), theme::kHeading, this, false);
  _name->setObjectName("topBarName");
  paintLabel(_name, theme::kHeading, theme::text());
  texts->addWidget(_name);
  auto* statusRow = new QHBoxLayout();
  statusRow->setSpacing(6);
  _statusDot = new QLabel(this);
  _statusDot->setObjectName("topBarStatusDot");
  _statusDot->setFixedSize(8, 8);
  statusRow->addWidget(_statusDot);
  _status = plainLabel(QString(), theme::kCaptionMedium, this, false);
  _status->setObjectName("topBarStatus");
  statusRow->addWidget(_status);
  statusRow->addStretch(1);
  texts->addLayout(statusRow);
  row->addLayout(texts, 1);

  // The bell and its dot share a fixed 40×40 box outside the row's layout, so the dot can sit at
  // (25, 7) over the bell's upper right.
  auto* bellBox = new QWidget(this);
  bellBox->setFixedSize(40, 40);
  _bell = new IconButton("notifications_none", 24, bellBox);
  _bell->setObjectName("newsBell");
  _bell->setToolTip(QStringLiteral("Новости"));
  _bell->setGeometry(0, 0, 40, 40);
  _bellDot = new Dot(9, theme::formError(), bellBox);
  _bellDot->setObjectName("newsBellDot");
  _bellDot->move(25, 7);
  row->addWidget(bellBox);
  _settings = new IconButton("settings", 24, this);
  _settings->setObjectName("settingsButton");
  _settings->setToolTip(QStringLiteral("Настройки"));
  _settings->setFixedSize(40, 40);
  row->addWidget(_settings);
  connect(_bell, &QAbstractButton::clicked, this, &ShellTopBar::newsPressed);
  connect(_settings, &QAbstractButton::clicked, this, &ShellTopBar::settingsPressed);
  // The first refresh fills the texts and also registers the watches that drive every later
  // refresh.
  refresh();
}

void ShellTopBar::refresh() {
  auto again = [this] { refresh(); };
  // Each value is kept through a refresh, so the name and the dot never blink.
  auto account = _watcher->watch(accountProvider, again);
  // A loading state with neither value nor error keeps the last account. Only an error that has
  // settled clears it.
  if (account.hasValue()) {
    _account = account.value();
  } else if (account.hasError() && !account.isLoading()) {
    _account.reset();
  }
  auto subscription = _watcher->watch(subscriptionProvider, again);
  if (subscription.hasValue()) {
    _subscription = subscription.value();
  } else if (subscription.hasError() && !subscription.isLoading()) {
    _subscription.reset();
  }
  auto news = _watcher->watch(newsProvider, again);
  if (news.hasValue()) {
    // The newest news is the highest id. An empty list gives 0, which never shows the dot.
    int64_t newest = 0;
    for (const auto& item : news.value()) newest = std::max(newest, item.id);
    _newestNews = newest;
  } else if (news.hasError() && !news.isLoading()) {
    _newestNews = 0;
  }
  const int64_t seen = _watcher->watch(newsSeenProvider, again);

  // Until an account is known the name reads "Аккаунт", and the avatar letter is taken from
  // whichever name is shown.
  const QString name = _account ? _displayName(*_account) : QStringLiteral("Аккаунт");
  _name->setText(name);
  _avatar->setText(avatarLetter(name));
  if (_subscription) {
    // Only the exact status "active" counts as active; any other status is shown in the error
    // colour.
    const bool active = _subscription->status == "active";
    const QColor color = active ? theme::success() : theme::formError();
    _status->setText(active ? QStringLiteral("Подписка активна")
                            : QStringLiteral("Подписка неактивна"));
    paintLabel(_status, theme::kCaptionMedium, color);
    _statusDot->setStyleSheet(
        QStringLiteral("background: %1; border-radius: %2px;")
            .arg(color.name(QColor::HexArgb))
            .arg(theme::kDotRadius));
    _statusDot->show();
  } else {
    _status->setText(QStringLiteral("Загрузка…"));
    paintLabel(_status, theme::kCaptionMedium, theme::hint());
    _statusDot->hide();
  }
  // The dot shows only while the newest id is above the seen one: seen 40 and newest 42 show it,
  // seen 42 hides it.
  _bellDot->setVisible(seen < _newestNews);
}

QString ShellTopBar::shownName() const { return _name->text(); }
QString ShellTopBar::statusText() const { return _status->text(); }
bool ShellTopBar::bellDotShown() const { return !_bellDot->isHidden(); }

void ShellTopBar::paintEvent(QPaintEvent*) {
  // The page's colour down to below the status line, so what scrolls under the name and the
  // status never reads through them; then a fade to transparent at the bar's lower edge.
  QPainter p(this);
  QLinearGradient fade(0, 0, 0, height());
  QColor top = theme::pageBackground();
  QColor bottom = top;
  bottom.setAlpha(0);
  // The solid part ends 3 px below the status line, as a fraction of the height. With the status
  // bottom at 57 and a height of 80, (57 + 3) / 80 = 0.75, so the fade covers the lowest quarter.
  // A zero height falls back to 1.0 instead of dividing by zero.
  const int texts = _status->geometry().bottom() + 3;
  const qreal solid = height() > 0 ? std::clamp(qreal(texts) / height(), 0.0, 1.0) : 1.0;
  fade.setColorAt(0, top);
  fade.setColorAt(solid, top);
  fade.setColorAt(1, bottom);
  p.fillRect(rect(), fade);
}

// ---- bottom navigation ----

ShellNavButton::ShellNavButton(QString outlined, QString filled, QString label, QWidget* parent)
    : QAbstractButton(parent), _outlined(std::move(outlined)), _filled(std::move(filled)) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  // Focus comes by Tab only, so a mouse click does not move focus onto the button.
  setFocusPolicy(Qt::TabFocus);
  FocusLook::follow(this);
}

void ShellNavButton::setSelected(bool selected) {
  _selected = selected;
  update();
}

void ShellNavButton::setBadge(int64_t count) {
  // An empty badge means none is drawn. The same text goes to the accessible description, so the
  // count is also announced.
  _badge = badgeText(count).value_or(QString());
  setAccessibleDescription(_badge);
  update();
}

QSize ShellNavButton::sizeHint() const { return {80, theme::kFloatingNavHeight - 12}; }

void ShellNavButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Everything is drawn inside a 4 px inset, and the selection tint and the focus look share its
  // rounded corners.
  QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
  const QColor ink = _selected ? theme::accentLight() : theme::hint();
  if (_selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withAlpha(theme::accent(), theme::kTintStatus));
    p.drawRoundedRect(box, kNavButtonRadius, kNavButtonRadius);
  }
  if (FocusLook::shown(this)) FocusLook::paint(p, box, kNavButtonRadius);
  // A 24 px icon square, centred across and 6 px below the inset's top. The label and the badge
  // are placed from it.
  QRectF iconBox(box.center().x() - kNavIconSize / 2.0, box.top() + 6, kNavIconSize, kNavIconSize);
  const QString glyph = theme::iconGlyph(_selected ? _filled : _outlined);
  // When a button names the same glyph for both states, the unselected look is built by stroking
  // the glyph's edge. Only a button with a distinct outlined glyph, like the support tab's, draws
  // the glyph as text in both states.
  if (!_selected && _outlined == _filled) {
    // The glyph's edge only: centred in its box as drawText would place it.
    const QFont iconFont = theme::iconFont(kNavIconSize);
    const QFontMetricsF metrics(iconFont);
    const QRectF bounds = metrics.tightBoundingRect(glyph);
    QPainterPath outline;
    outline.addText(iconBox.center() - bounds.center(), iconFont, glyph);
    p.setPen(QPen(ink, kNavOutlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
  } else {
    p.setPen(ink);
    p.setFont(theme::iconFont(kNavIconSize));
    p.drawText(iconBox, Qt::AlignCenter, glyph);
  }
  p.setPen(ink);
  p.setFont(theme::font(_selected ? theme::kTabLabelSelected : theme::kTabLabel));
  // The label sits 2 px below the icon in a 16 px high line across the whole inset.
  p.drawText(QRectF(box.left(), iconBox.bottom() + 2, box.width(), 16), Qt::AlignCenter, text());
  if (!_badge.isEmpty()) {
    p.setFont(theme::font(theme::kTinyBadge));
    // The pill is at least 16 px wide, a circle for one digit. It widens only when the text's
    // advance plus 8 px goes over that.
    const qreal w = std::max<qreal>(16, p.fontMetrics().horizontalAdvance(_badge) + 8);
    // The pill starts 6 px left of the icon's right edge and 4 px above it, so it overlaps the
    // icon's upper right corner.
    QRectF pill(iconBox.right() - 6, iconBox.top() - 4, w, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::formError());
    p.drawRoundedRect(pill, 8, 8);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, _badge);
  }
}

ShellBottomNav::ShellBottomNav(QWidget* parent)
    : Frosted(parent, kNavRadius, theme::frostedTint(), kNavBlur) {
  setObjectName("shellBottomNav");
  setFixedHeight(theme::kFloatingNavHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(6, 6, 6, 6);
  row->setSpacing(0);
  struct Item {
    const char* outlined;
    const char* filled;
    QString label;
  };
  // The order gives the tab indices 0 to 3 that tabPressed emits and setIndex and setUnread take,
  // so it must match the shell's tab order.
  const Item items[] = {
      {"shield", "shield", QStringLiteral("Главная")},
      {"import_contacts", "import_contacts", QStringLiteral("Инструкции")},
      {"bolt", "bolt", QStringLiteral("Подписка")},
      {"chat_bubble_outline", "chat_bubble", QStringLiteral("Поддержка")},
  };
  int index = 0;
  for (const auto& item : items) {
    auto* button = new ShellNavButton(item.outlined, item.filled, item.label, this);
    button->setObjectName(QStringLiteral("navTab_%1").arg(index));
    // Each button's lambda holds its own copy of the index.
    connect(button, &QAbstractButton::clicked, this, [this, index] { emit tabPressed(index); });
    row->addWidget(button, 1);
    _buttons.push_back(button);
    ++index;
  }
  // The bar starts with the first button, home, selected.
  setIndex(0);
}

void ShellBottomNav::setIndex(int index) {
  for (size_t i = 0; i < _buttons.size(); ++i)
    _buttons[i]->setSelected(static_cast<int>(i) == index);
}

void ShellBottomNav::setUnread(int64_t count) {
  for (size_t i = 0; i < _buttons.size(); ++i)
    _buttons[i]->setBadge(i == 3 ? std::max<int64_t>(count, 0) : 0);
}

}  // namespace kivo
