/*
 * Builds the widgets of the VPN home screen: a round power button that paints its own halo and
 * disc, a glass card that emits `tapped` on a click or key, and builder functions for the trial
 * banner, no-data warning, connection stats, server and usage cards. Builders that take
 * `VpnHomeParts` store pointers to the labels and buttons they create, so the screen can later set
 * text and visibility without searching the widget tree. The no-data card instead calls the two
 * callbacks it is given. `PowerButton::setState` is the single entry for the button's look: it
 * picks a halo target and, when that target changes, fades from the halo currently shown to the
 * new one.
 */
#include "app/features/vpn/vpn_home_cards.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/activation_key.h"
#include "app/core/widgets/focus_look.h"
#include "app/core/widgets/glass_card.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/spinner.h"
#include "app/core/widgets/flat_button.h"

namespace kivo {

namespace {

// Side of the square power button; the halo is drawn with half of it as radius (110 px), so the
// glow fades out exactly at the widget's edge.
constexpr int kPowerSize = 220;
// Diameter of the filled disc; the thin ring is drawn 18 px outside its edge, at radius 66 + 18 =
// 84 px.
constexpr int kDiscSize = 132;
// Length of the halo fade in milliseconds, driven by `_haloAnimation` from 0 to 1.
constexpr int kHaloMs = 300;

// Builds one stats column (icon, value, caption) and hands the value label back through `value`,
// so the caller keeps a pointer to the only part that changes; `valueName` becomes its object name
// and its text starts empty.
QWidget* statColumn(const QString& icon, const QColor& iconColor, const QString& label,
                    QLabel** value, const char* valueName, QWidget* parent) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* glyph = iconLabel(icon, 20, iconColor, column);
  glyph->setAlignment(Qt::AlignCenter);
  *value = namedLabel(valueName, theme::kCardTitle, theme::text(), column, false);
  (*value)->setAlignment(Qt::AlignCenter);
  auto* caption = plainLabel(label, theme::kCaption, column, false);
  caption->setAlignment(Qt::AlignCenter);
  // Recolours the caption to the subtitle colour.
  styleLabel(caption, theme::kCaption, theme::subtitle());
  layout->addWidget(glyph, 0, Qt::AlignHCenter);
  layout->addWidget(*value);
  layout->addWidget(caption);
  return column;
}

}  // namespace

// Works on a copy of the label's palette and sets it back, so only the text colour role changes
// and the others keep their values.
void styleLabel(QLabel* label, theme::TextStyle style, const QColor& color) {
  label->setFont(theme::font(style));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

// Starts with empty text; the object name lets the label be found by name, and the caller fills
// the text later.
QLabel* namedLabel(const char* name, theme::TextStyle style, const QColor& color, QWidget* parent,
                   bool wrap) {
  QLabel* label = plainLabel(QString(), style, parent, wrap);
  label->setObjectName(name);
  styleLabel(label, style, color);
  return label;
}

// A 1 px high widget painted in the hairline colour; `setAutoFillBackground` is what makes the
// Window colour of its palette actually get painted.
QWidget* makeDivider(QWidget* parent) {
  auto* divider = new QWidget(parent);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette palette = divider->palette();
  palette.setColor(QPalette::Window, theme::hairline());
  divider->setPalette(palette);
  return divider;
}

// ---- power button ----

PowerButton::PowerButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName("powerButton");
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  FocusLook::follow(this);
  setFixedSize(kPowerSize, kPowerSize);
  // A 44 px white spinner drawn as a child over the disc, hidden until `setState` reports busy.
  _spinner = new Spinner(44, Qt::white, this);
  _spinner->setObjectName("powerSpinner");
  _spinner->hide();
  // Starts on the idle look (accent, glow 0.22, ring 0.25); with from equal to to and progress at
  // 1, the first paint shows it without any fade.
  _haloTo = {theme::accent(), 0.22, 0.25};
  _haloFrom = _haloTo;
  _haloAnimation = new QVariantAnimation(this);
  _haloAnimation->setDuration(kHaloMs);
  _haloAnimation->setStartValue(0.0);
  _haloAnimation->setEndValue(1.0);
  // Each animation step stores the progress (0..1) and repaints; `shownHalo` blends from
  // `_haloFrom` to `_haloTo` by that value.
  connect(_haloAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _haloProgress = value.toDouble();
    update();
  });
}

// Called on every render of the screen, so it must stay cheap and leave a running fade alone when
// nothing changed.
void PowerButton::setState(bool connected, bool busy, bool tappable) {
  // Connected wins over busy, and busy wins over idle.
  const QColor colour = connected ? theme::success() : busy ? theme::accentLight() : theme::accent();
  const Halo next{colour, connected ? 0.34 : 0.22, connected ? 0.45 : 0.25};
  // Ring and glow both follow `connected`, so comparing colour and glow catches every change of
  // target; an unchanged target does not restart the fade.
  if (next.colour != _haloTo.colour || next.glow != _haloTo.glow) {
    // Starts from the blended halo currently on screen, so a change in the middle of a fade
    // continues from there instead of jumping.
    _haloFrom = shownHalo();
    _haloTo = next;
    _haloAnimation->stop();
    // Shows the new target at once, which is what stays in force when animations are off or the
    // button is hidden.
    _haloProgress = 1;
    if (theme::animationsEnabled() && isVisible()) {
      _haloProgress = 0;
      _haloAnimation->start();
    }
  }
  _connected = connected;
  _busy = busy;
  _spinner->setVisible(busy);
  _tappable = tappable;
  // Clears a pressed look that a press in progress would otherwise keep while the button is not
  // tappable.
  if (!tappable) setDown(false);
  setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // The accessible name names the action a press would take, not the current state.
  setAccessibleName(connected ? QStringLiteral("Отключиться") : QStringLiteral("Подключиться"));
  update();
}

QSize PowerButton::sizeHint() const { return {kPowerSize, kPowerSize}; }

// While not tappable, no point counts as inside, so a mouse press never presses the button and
// `clicked` is not emitted.
bool PowerButton::hitButton(const QPoint& pos) const {
  return _tappable && QAbstractButton::hitButton(pos);
}

void PowerButton::keyPressEvent(QKeyEvent* event) {
  // Keys that `isActivationKey` accepts are swallowed while not tappable; others, such as Tab,
  // still reach the base class, so focus can move on.
  if (!_tappable && isActivationKey(event->key())) {
    event->accept();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void PowerButton::keyReleaseEvent(QKeyEvent* event) {
  if (!_tappable && isActivationKey(event->key())) {
    event->accept();
    return;
  }
  QAbstractButton::keyReleaseEvent(event);
}

PowerButton::Halo PowerButton::shownHalo() const {
  const double t = _haloProgress;
  auto mix = [t](double a, double b) { return a + (b - a) * t; };
  const QColor colour = QColor::fromRgbF(
      static_cast<float>(mix(_haloFrom.colour.redF(), _haloTo.colour.redF())),
      static_cast<float>(mix(_haloFrom.colour.greenF(), _haloTo.colour.greenF())),
      static_cast<float>(mix(_haloFrom.colour.blueF(), _haloTo.colour.blueF())));
  return {colour, mix(_haloFrom.glow, _haloTo.glow), mix(_haloFrom.ring, _haloTo.ring)};
}

// Keeps the spinner centred at its hinted size; with a 44 × 44 hint in the 220 px button it sits
// at (88, 88).
void PowerButton::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  QSize hint = _spinner->sizeHint();
  _spinner->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(),
                        hint.height());
}

void PowerButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Halo shown = shownHalo();
  const QPointF centre = rect().center() + QPointF(0.5, 0.5);

  // The halo: a soft radial glow, stronger while connected.
  QRadialGradient halo(centre, kPowerSize / 2.0);
  // Stops below 0.45 are padded with this colour, so the glow is full strength out to 49.5 px,
  // hidden under the 66 px disc, and fades to clear at 110 px.
  halo.setColorAt(0.45, theme::withAlpha(shown.colour, shown.glow));
  halo.setColorAt(1.0, theme::withAlpha(shown.colour, 0.0));
  p.setPen(Qt::NoPen);
  p.setBrush(halo);
  p.drawEllipse(centre, kPowerSize / 2.0, kPowerSize / 2.0);
  p.setPen(QPen(theme::withAlpha(shown.colour, shown.ring), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, kDiscSize / 2.0 + 18, kDiscSize / 2.0 + 18);

  // The disc.
  QRectF disc(centre.x() - kDiscSize / 2.0, centre.y() - kDiscSize / 2.0, kDiscSize, kDiscSize);
  // The gradient runs from corner to corner of the disc; the connected look uses a lighter and
  // darker green, and otherwise the brand gradient is used.
  QLinearGradient fill(disc.topLeft(), disc.bottomRight());
  if (_connected) {
    fill.setColorAt(0, theme::success().lighter(115));
    fill.setColorAt(1, theme::success().darker(135));
  } else {
    fill = theme::brandGradient(disc);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(disc);
  // The focus ring is drawn 6 px outside the disc, and only when `FocusLook` says focus should
  // show.
  if (FocusLook::shown(this)) FocusLook::paintEllipse(p, disc.adjusted(-6, -6, 6, 6));
  // The power glyph is left out while busy, so only the spinner shows on the disc.
  if (!_busy) {
    p.setPen(Qt::white);
    p.setFont(theme::iconFont(56));
    p.drawText(disc, Qt::AlignCenter, theme::iconGlyph("power_settings_new"));
  }
}

// ---- tappable card ----

TappableCard::TappableCard(QWidget* parent, int padding) : GlassCard(parent, padding) {
  // The card takes focus by Tab and click, so it can be activated by the keys handled in
  // `keyPressEvent`.
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  FocusLook::follow(this);
}

void TappableCard::paintEvent(QPaintEvent* event) {
  // The focus frame is painted over the glass card and shares its corner radius.
  GlassCard::paintEvent(event);
  if (!FocusLook::shown(this)) return;
  QPainter p(this);
  FocusLook::paint(p, rect(), theme::kCardRadius);
}

void TappableCard::mousePressEvent(QMouseEvent* event) {
  // Only a left-button press arms the tap; every press is accepted, so it does not go on to the
  // parent.
  _pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void TappableCard::mouseReleaseEvent(QMouseEvent* event) {
  // The flag is cleared on every release. A tap needs a left press and a left release inside the
  // card, so dragging off before releasing cancels it.
  bool wasPressed = std::exchange(_pressed, false);
  if (wasPressed && event->button() == Qt::LeftButton &&
      rect().contains(event->position().toPoint()))
    emit tapped();
  event->accept();
}

void TappableCard::keyPressEvent(QKeyEvent* event) {
  // Return, Enter and Space emit `tapped` on the key press itself and are not passed on; other
  // keys go to `GlassCard`.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
      event->key() == Qt::Key_Space) {
    emit tapped();
    return;
  }
  GlassCard::keyPressEvent(event);
}

// ---- cards ----

QWidget* makeTrialBanner(VpnHomeParts& parts, QWidget* parent) {
  // A 14 px padded card tinted with the theme's warning colour; the screen sets its title text and
  // shows or hides it through `parts`.
  auto* banner = new GlassCard(parent, 14);
  banner->setObjectName("trialBanner");
  QColor amber = theme::warning();
  banner->setGradient(QGradientStops{{0, theme::withAlpha(amber, 0.16)}, {1, theme::withAlpha(amber, 0.10)}});
  banner->setBorderColor(theme::withAlpha(amber, 0.40));
  auto* row = new QHBoxLayout();
  row->setSpacing(12);
  row->addWidget(iconLabel("timelapse", 24, amber, banner), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  // The title starts empty; the screen writes the remaining time into it.
  parts.trialTitle = namedLabel("trialBannerTitle", theme::kBodyBold, theme::text(), banner);
  auto* hint = plainLabel(QStringLiteral("Оформите подписку, чтобы доступ не отключился."),
                          theme::kCaption, banner);
  styleLabel(hint, theme::kCaption, theme::subtitle());
  texts->addWidget(parts.trialTitle);
  texts->addWidget(hint);
  row->addLayout(texts, 1);
  // The button is only built here; the screen connects its `clicked` to the plans page through
  // `parts.trialPlans`.
  auto* plans = new FlatButton(theme::amberButton(), QStringLiteral("Оформить"), banner);
  plans->setObjectName("trialPlansButton");
  plans->setButtonHeight(36);
  plans->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  parts.trialPlans = plans;
  row->addWidget(plans, 0, Qt::AlignVCenter);
  banner->contentLayout()->addLayout(row);
  parts.trialBanner = banner;
  return banner;
}

// The only builder without `parts`: nothing on it changes, so it needs no pointers, only the two
// actions it runs.
QWidget* makeNoDataCard(std::function<void()> onChangeServer, std::function<void()> onDiagnostics,
                        QWidget* parent) {
  auto* card = new GlassCard(parent);
  card->setObjectName("noDataCard");
  card->contentLayout()->setSpacing(12);
  auto* head = new QHBoxLayout();
  head->setSpacing(10);
  head->addWidget(iconLabel("warning_amber", 22, theme::warning(), card));
  auto* title =
      plainLabel(QStringLiteral("Подключено, но данные не идут"), theme::kCardTitle, card);
  styleLabel(title, theme::kCardTitle, theme::text());
  head->addWidget(title, 1);
  card->contentLayout()->addLayout(head);
  auto* text = plainLabel(
      QStringLiteral("Мы автоматически попробовали другой сервер, но интернет так и не пошёл. "
                     "Обычно помогает смена сервера или мобильный интернет вместо этого Wi-Fi. "
                     "Если не помогло — отправьте диагностику в поддержку."),
      theme::kBodySmall, card);
  styleLabel(text, theme::kBodySmall, theme::subtitle());
  card->contentLayout()->addWidget(text);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(10);
  auto* change = new FlatButton(theme::accentButton(), QStringLiteral("Сменить сервер"), card);
  change->setIcon(QStringLiteral("swap_horiz"));
  change->setObjectName("noDataChangeServer");
  auto* diag = new FlatButton(theme::faintOutlineButton(), QStringLiteral("Диагностика"), card);
  diag->setIcon(QStringLiteral("troubleshoot"));
  diag->setObjectName("noDataDiagnostics");
  // Connections use the card as context, so they end when the card is destroyed; each lambda holds
  // its own copy of the callback.
  QObject::connect(change, &QAbstractButton::clicked, card, [onChangeServer] { onChangeServer(); });
  QObject::connect(diag, &QAbstractButton::clicked, card, [onDiagnostics] { onDiagnostics(); });
  buttons->addWidget(change, 1);
  buttons->addWidget(diag, 1);
  card->contentLayout()->addLayout(buttons);
  return card;
}

// Three stat columns with equal stretch, plus an IP row below a divider.
QWidget* makeConnInfoCard(VpnHomeParts& parts, QWidget* parent) {
  auto* card = new GlassCard(parent);
  card->setObjectName("connInfoCard");
  auto* columns = new QHBoxLayout();
  columns->addWidget(statColumn("timer", theme::accentLight(), QStringLiteral("Время"),
                                &parts.connTime, "connTime", card),
                     1);
  columns->addWidget(statColumn("arrow_downward", theme::success(), QStringLiteral("Принято"),
                                &parts.connRx, "connRx", card),
                     1);
  columns->addWidget(statColumn("arrow_upward", theme::brandStart(), QStringLiteral("Отправлено"),
                                &parts.connTx, "connTx", card),
                     1);
  card->contentLayout()->addLayout(columns);
  // The divider and IP sit in their own widget, so the screen can hide both together through
  // `connIpRow` when there is no IP.
  auto* ipRow = new QWidget(card);
  auto* ipLayout = new QVBoxLayout(ipRow);
  ipLayout->setContentsMargins(0, 6, 0, 0);
  ipLayout->setSpacing(8);
  ipLayout->addWidget(makeDivider(ipRow));
  auto* line = new QHBoxLayout();
  // Stretches on both sides centre the icon and IP text.
  line->addStretch(1);
  line->addWidget(iconLabel("lan", 16, theme::subtitle(), ipRow));
  parts.connIp = namedLabel("connIp", theme::kCaption, theme::subtitle(), ipRow, false);
  line->addWidget(parts.connIp);
  line->addStretch(1);
  ipLayout->addLayout(line);
  card->contentLayout()->addWidget(ipRow);
  parts.connIpRow = ipRow;
  parts.connInfo = card;
  return card;
}

// The whole card is tappable; the screen connects `tapped` to the server picker or a list reload.
TappableCard* makeServerCard(VpnHomeParts& parts, QWidget* parent) {
  auto* card = new TappableCard(parent);
  card->setObjectName("serverCard");
  auto* row = new QHBoxLayout();
  row->setSpacing(14);
  parts.serverFlag = makeFlagTile(44, card);
  parts.serverFlag->setObjectName("serverFlag");
  row->addWidget(parts.serverFlag);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  auto* caption = new QHBoxLayout();
  caption->setSpacing(8);
  auto* label = plainLabel(QStringLiteral("Сервер"), theme::kCaption, card, false);
  styleLabel(label, theme::kCaption, theme::subtitle());
  caption->addWidget(label);
  // Shown by the screen only while automatic server choice is on.
  parts.autoTag = plainLabel(QStringLiteral("АВТО"), theme::kTinyBadge, card, false);
  parts.autoTag->setObjectName("serverAutoTag");
  parts.autoTag->setContentsMargins(6, 1, 6, 1);
  // The first `arg` call fills %1 (background) and %2 (text colour), and the second fills %3 with
  // the corner radius.
  parts.autoTag->setStyleSheet(QStringLiteral("background: %1; border-radius: %3px; color: %2;")
                                   .arg(theme::withAlpha(theme::accent(), 0.25).name(QColor::HexArgb),
                                        theme::accentLight().name(QColor::HexArgb))
                                   .arg(theme::kTagRadius));
  caption->addWidget(parts.autoTag);
  caption->addStretch(1);
  texts->addLayout(caption);
  parts.serverName = namedLabel("serverName", theme::kHeading, theme::text(), card);
  texts->addWidget(parts.serverName);
  parts.serverSubtitle = namedLabel("serverSubtitle", theme::kCaption, theme::subtitle(), card);
  texts->addWidget(parts.serverSubtitle);
  row->addLayout(texts, 1);
  // A chevron that marks the card as opening a chooser.
  row->addWidget(iconLabel("unfold_more", 22, theme::subtitle(), card));
  card->contentLayout()->addLayout(row);
  parts.serverCard = card;
  return card;
}

// Only the bytes label goes into `parts`, because the card itself is never hidden.
QWidget* makeUsageCard(VpnHomeParts& parts, QWidget* parent) {
  auto* card = new GlassCard(parent);
  card->setObjectName("usageCard");
  auto* row = new QHBoxLayout();
  row->setSpacing(12);
  auto* icon = iconLabel("data_usage", 20, theme::accentLight(), card);
  // The icon is centred in a 36 px square badge tinted with the accent.
  icon->setFixedSize(36, 36);
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                          .arg(theme::withAlpha(theme::accent(), theme::kTintChosen)
                                   .name(QColor::HexArgb))
                          .arg(theme::kBadgeRadius));
  row->addWidget(icon);
  auto* text = plainLabel(QStringLiteral("Израсходовано трафика"), theme::kBody, card);
  styleLabel(text, theme::kBody, theme::text());
  row->addWidget(text, 1);
  parts.usageBytes = namedLabel("usageBytes", theme::kCardTitle, theme::text(), card, false);
  row->addWidget(parts.usageBytes);
  card->contentLayout()->addLayout(row);
  return card;
}

}  // namespace kivo
