/*
 * Builds one chat message as a painted bubble whose visible parts live in an inner widget, top to
 * bottom: the sender's name (support side only), a quote box, a picture, the body, and a footer
 * with the edited mark, time and read tick. setMessage shows or hides these parts for the message
 * it gets. setWidthLimit caps the width and re-breaks long words. naturalWidth measures the widest
 * visible part, so that sizeHint and heightForWidth size the bubble to its content. A right-click,
 * the menu keys, Enter or Space, or a left press held for kHoldMs without moving each emit
 * actionsRequested with the message id.
 */
#include "app/features/support/bubble.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"
#include "app/core/widgets/labels.h"
#include "app/features/support/chat_image.h"
#include "app/features/support/chat_text.h"
#include "app/features/support/support_palette.h"

namespace kivo::support_chat {

namespace {

// Radius of the top corners and of the lower corner away from the sender; the sender's lower
// corner uses kSenderCorner instead.
constexpr int kRadius = 16;
// How far a held press may wander and still count as held.
constexpr int kHoldSlop = 8;
constexpr int kSenderCorner = 4;

// A quote's text: at most two whole lines at the width it gets, the second ending in an ellipsis
// when the text goes on.
class QuoteText final : public QLabel {
 public:
  // Ignored horizontally, so the quote's text never widens the quote; it takes whatever width the
  // layout gives and elides to fit it.
  explicit QuoteText(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  void setFullText(const QString& text) {
    _full = text;
    relayout(width());
    updateGeometry();
  }
  const QString& fullText() const { return _full; }
  bool hasHeightForWidth() const override { return true; }
  // Elides at the asked width and counts the resulting lines as newlines plus one; with a line
  // spacing of 16, two lines give 16 * 2 + 1 = 33 px.
  int heightForWidth(int width) const override {
    const int lines = static_cast<int>(elideToLines(_full, font(), width, kLines).count('\n')) + 1;
    return fontMetrics().lineSpacing() * lines + 1;
  }
  // The widest line of the full text plus 2 px, so naturalWidth can ask for room to show the quote
  // unelided when it fits.
  QSize sizeHint() const override {
    int width = 0;
    for (const QString& line : _full.split('\n')) {
      width = std::max(width, fontMetrics().horizontalAdvance(line) + 2);
    }
    return {width, heightForWidth(width)};
  }
  // Zero width lets the quote shrink to any bubble width; one line is the least height it asks
  // for.
  QSize minimumSizeHint() const override { return {0, fontMetrics().lineSpacing()}; }

 protected:
  // The shown text is elided again on every resize, since where the two-line cut falls depends on
  // the real width.
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    relayout(width());
  }

 private:
  static constexpr int kLines = 2;
  // A zero width, as before the first layout, is passed on as 1.
  void relayout(int width) { setText(elideToLines(_full, font(), std::max(width, 1), kLines)); }
  QString _full;
};

// The quoted message inside a bubble: a tinted box with a 3 px bar on its left edge.
class QuoteBox final : public QWidget {
 public:
  QuoteBox(bool own, QWidget* parent) : QWidget(parent), _own(own) {}

 protected:
  // The rounded 8 px clip makes both the tint and the 3 px bar follow the box's corners; on the
  // user's own accent bubble the tint is white, on support's it is the accent.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = _own ? QColor(Qt::white) : theme::accent();
    const QColor fill = theme::withAlpha(tint, theme::kTintTile);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(path);
    p.fillRect(rect(), fill);
    p.fillRect(QRect(0, 0, 3, height()), tint);
  }

 private:
  bool _own;
};

}  // namespace

// Traced clockwise from the top edge: each arcTo draws the straight edge up to its corner, then a
// quarter circle (negative sweep), in the order top-right, bottom-right, bottom-left, top-left.
// For own messages the bottom-right corner gets kSenderCorner; for support's, the bottom-left
// does.
QPainterPath bubblePath(const QRectF& r, bool own) {
  const double bl = own ? kRadius : kSenderCorner;
  const double br = own ? kSenderCorner : kRadius;
  QPainterPath path;
  path.moveTo(r.left() + kRadius, r.top());
  path.arcTo(r.right() - 2 * kRadius, r.top(), 2 * kRadius, 2 * kRadius, 90, -90);
  path.arcTo(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br, 0, -90);
  path.arcTo(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl, 270, -90);
  path.arcTo(r.left(), r.top(), 2 * kRadius, 2 * kRadius, 180, -90);
  path.closeSubpath();
  return path;
}


// ---- Bubble

Bubble::Bubble(const SupportMessage& message, QWidget* parent)
    : QWidget(parent), _message(message), _own(message.fromUser()) {
  setObjectName(QStringLiteral("bubble_%1").arg(message.id));
  // Tab focus only, so a click does not move the keyboard focus onto the bubble.
  setFocusPolicy(Qt::TabFocus);
  FocusLook::follow(this);
  // The single-shot hold timer is started by a left press and stopped by a release or a wandering
  // move; if it runs out, it asks for the message's actions.
  _hold = new QTimer(this);
  _hold->setSingleShot(true);
  _hold->setInterval(kHoldMs);
  connect(_hold, &QTimer::timeout, this, [this] { emit actionsRequested(_message.id); });
  // Fixed, so the list's layout takes sizeHint as the size; the height-for-width flag tells it
  // that the height depends on the width.
  QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The content has its own widget: a layout set on the bubble itself would answer the list's
  // height-for-width questions in its place, at the list's whole width.
  _inner = new QWidget(this);
  auto* layout = new QVBoxLayout(_inner);
  layout->setContentsMargins(12, 8, 12, 6);
  layout->setSpacing(4);
  // Only support's messages name their sender.
  if (!_own) {
    auto* from = plainLabel(QStringLiteral("Поддержка"), theme::kCaptionStrong, _inner, false);
    from->setObjectName("bubbleFrom");
    setTextColor(from, theme::accent());
    layout->addWidget(from);
  }
  _quote = new QuoteBox(_own, _inner);
  _quote->setObjectName("bubbleQuote");
  auto* quoteLayout = new QVBoxLayout(_quote);
  // The 11 px left margin clears the 3 px bar with 8 px to spare; naturalWidth adds these 11 and
  // the right 8 as its 19.
  quoteLayout->setContentsMargins(11, 5, 8, 5);
  quoteLayout->setSpacing(1);
  _quoteFrom = plainLabel({}, theme::kCaptionStrong, _quote, false);
  _quoteFrom->setObjectName("quoteFrom");
  _quoteText = new QuoteText(_quote);
  _quoteText->setTextFormat(Qt::PlainText);
  _quoteText->setFont(theme::font(theme::kCaption));
  _quoteText->setObjectName("quoteText");
  quoteLayout->addWidget(_quoteFrom);
  quoteLayout->addWidget(_quoteText);
  layout->addWidget(_quote);

  _image = new ChatImage(_inner);
  connect(_image, &ChatImage::opened, this, &Bubble::pictureOpened);
  layout->addWidget(_image);
  layout->addSpacing(0);

  _body = plainLabel({}, theme::kChatMessage, _inner, true);
  _body->setObjectName("bubbleBody");
  // With no context menu of its own, the label hands right-clicks to its parents, so they reach
  // the bubble's contextMenuEvent.
  _body->setContextMenuPolicy(Qt::NoContextMenu);
  layout->addWidget(_body);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(3);
  // The stretch pushes the edited mark, time and tick to the right edge.
  footer->addStretch(1);
  // The separator is part of the edited text, so hiding the mark leaves just the time.
  _edited = plainLabel(QStringLiteral("изменено · "), theme::kBubbleMeta, _inner, false);
  _edited->setObjectName("bubbleEdited");
  QFont italic = _edited->font();
  italic.setItalic(true);
  _edited->setFont(italic);
  _time = plainLabel({}, theme::kBubbleMeta, _inner, false);
  _time->setObjectName("bubbleTime");
  _tick = iconLabel(QStringLiteral("done"), 14, support_palette::unreadMark(), _inner);
  _tick->setObjectName("bubbleTick");
  // Translucent white reads on the own accent fill; support's bubbles use the hint colour.
  for (QLabel* label : {_edited, _time}) {
    setTextColor(label, _own ? QColor(255, 255, 255, 180) : theme::hint());
    footer->addWidget(label);
  }
  footer->addWidget(_tick);
  layout->addLayout(footer);
  // Fills every part from the message; later updates go through the same call.
  setMessage(message);
}

// Every part made in the constructor is kept; this only sets which parts are shown and what they
// show, then asks the list for a new size.
void Bubble::setMessage(const SupportMessage& m) {
  _message = m;
  _quote->setVisible(m.replyPreview.has_value());
  if (m.replyPreview) {
    // A missing replyFromUser counts as support's.
    _quoteFrom->setText(m.replyFromUser.value_or(false) ? QStringLiteral("Вы")
                                                        : QStringLiteral("Поддержка"));
    const QString preview = QString::fromStdString(*m.replyPreview);
    // The cast holds because _quoteText is always made as a QuoteText; an empty preview is shown
    // as the photo label instead.
    static_cast<QuoteText*>(_quoteText)
        ->setFullText(preview.isEmpty() ? QStringLiteral("📷 Фото") : preview);
    for (QLabel* l : {_quoteFrom, _quoteText}) {
      setTextColor(l, _own ? QColor(Qt::white) : theme::text());
    }
  }
  _image->setVisible(m.attachmentUrl.has_value());
  // ChatImage ignores an unchanged address, which keeps a loaded picture across updates.
  if (m.attachmentUrl) _image->setUrl(QString::fromStdString(*m.attachmentUrl));
  const bool text = hasText(m.body);
  _body->setVisible(text);
  // 8 px between a picture and the text under it: 4 here and the layout's 4.
  _body->setContentsMargins(0, m.attachmentUrl ? 4 : 0, 0, 0);
  // Re-breaks the new body at the current width limit.
  showBody();
  setTextColor(_body, _own ? QColor(Qt::white) : theme::text());
  _edited->setVisible(m.edited);
  _time->setVisible(m.createdAt.has_value());
  if (m.createdAt) _time->setText(timeLabel(*m.createdAt));
  _tick->setVisible(_own);
  // Two ticks once support has read the message, one before.
  _tick->setText(theme::iconGlyph(m.readByAdmin ? QStringLiteral("done_all") : "done"));
  setTextColor(_tick, m.readByAdmin ? support_palette::readMark() : support_palette::unreadMark());
  setAccessibleDescription(m.readByAdmin ? QStringLiteral("прочитано") : QString());
  // New text or marks may change the natural width, so the list must ask for the size again.
  updateGeometry();
  update();
}

// An unchanged limit returns early, so a resize that keeps the same share does not re-break the
// text.
void Bubble::setWidthLimit(int width) {
  if (width == maximumWidth()) return;
  // The limit is set before showBody, which reads it back as maximumWidth.
  setMaximumWidth(width);
  showBody();
}

// Breaks overlong words at the room left inside the side margins: a 300 px limit leaves 300 - 12 -
// 12 = 276 px. With no text, the hidden label is left as it is.
void Bubble::showBody() {
  if (!hasText(_message.body)) return;
  const QMargins margins = _inner->layout()->contentsMargins();
  const int room = maximumWidth() - margins.left() - margins.right();
  _body->setText(breakLongWords(QString::fromStdString(_message.body), _body->font(), room));
}

// The widest visible part plus the side margins, capped by the limit. Parts count by
// isVisibleTo(_inner), so the measure holds before the bubble itself is shown.
int Bubble::naturalWidth() const {
  // Each label's widest line plus 2 px; the body is measured after showBody broke it, so none of
  // its lines passes the room.
  auto widest = [](const QLabel* label) {
    int width = 0;
    for (const QString& line : label->text().split('\n')) {
      width = std::max(width, label->fontMetrics().horizontalAdvance(line));
    }
    return width + 2;
  };
  int content = 0;
  if (_body->isVisibleTo(_inner)) content = std::max(content, widest(_body));
  if (_quote->isVisibleTo(_inner)) {
    // 19 is the quote's 11 + 8 px side margins.
    content = std::max(content, std::max(_quoteText->sizeHint().width(), widest(_quoteFrom)) + 19);
  }
  if (_image->isVisibleTo(_inner)) content = std::max(content, _image->sizeHint().width());
  // Each footer item adds its width plus the footer's 3 px spacing: a time of 40, an edited mark
  // of 60 and a tick of 14 need 40 + 63 + 17 = 120 px.
  int footer = _time->isVisibleTo(_inner) ? widest(_time) : 0;
  if (_edited->isVisibleTo(_inner)) footer += widest(_edited) + 3;
  if (_tick->isVisibleTo(_inner)) footer += _tick->sizeHint().width() + 3;
  // At least 48 px of content. Example: a body line of 100 px gives 102, plus 24 of margins makes
  // 126, unless the limit is smaller.
  content = std::max({content, footer, 48});
  const QMargins margins = _inner->layout()->contentsMargins();
  return std::min(maximumWidth(), content + margins.left() + margins.right());
}

QSize Bubble::sizeHint() const {
  const int width = naturalWidth();
  return {width, heightForWidth(width)};
}

// The list offers its whole width; the bubble takes no more than its natural width of it.
int Bubble::heightForWidth(int width) const {
  // The asked width is cut to the natural width, so a list offering its whole width gets the
  // height of the bubble as drawn.
  width = std::min(width, naturalWidth());
  const QLayout* layout = _inner->layout();
  // totalHeightForWidth includes the layout's margins; a layout without height-for-width falls
  // back to its preferred height.
  return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                     : layout->sizeHint().height();
}

void Bubble::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // _inner is in no layout of the bubble, so it is stretched over the bubble by hand.
  _inner->setGeometry(rect());
}

void Bubble::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by half a pixel so the 1 px outline falls on whole pixels inside the widget.
  const QPainterPath path = bubblePath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _own);
  if (_own) {
    p.fillPath(path, theme::accent());
  } else {
    p.fillPath(path, theme::placeholderFill());
    // Support's bubbles get a faint white outline over their fill.
    p.setPen(QPen(QColor(255, 255, 255, 0x1F), 1));
    p.drawPath(path);
  }
  // The focus ring is drawn over the same path while FocusLook reports it shown.
  if (FocusLook::shown(this)) {
    p.setPen(QPen(QColor(255, 255, 255, 160), 1.5));
    p.drawPath(path);
  }
}

void Bubble::contextMenuEvent(QContextMenuEvent* event) {
  emit actionsRequested(_message.id);
  // Accepted so the event does not go on to the list.
  event->accept();
}

void Bubble::keyPressEvent(QKeyEvent* event) {
  // Shift+F10 counts only with Shift alone; Enter, Return and Space count only with no modifier.
  // Any other key goes to QWidget's handler.
  const bool menuKey = event->key() == Qt::Key_Menu ||
                       (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
  const bool press = event->modifiers() == Qt::NoModifier &&
                     (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                      event->key() == Qt::Key_Space);
  if (!menuKey && !press) return QWidget::keyPressEvent(event);
  emit actionsRequested(_message.id);
  event->accept();
}

void Bubble::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // The global position stays the same whichever widget the event passed through on its way here.
  _holdAt = event->globalPosition().toPoint();
  _hold->start();
  // Accepted so the following moves and the release reach the bubble.
  event->accept();
}

void Bubble::mouseMoveEvent(QMouseEvent* event) {
  // A press that wanders off (a drag, a scroll) is no hold.
  if (_hold->isActive() &&
      (event->globalPosition().toPoint() - _holdAt).manhattanLength() > kHoldSlop) {
    // Manhattan distance: 5 px right and 4 down make 9, past the 8 px slop, so the hold is
    // dropped.
    _hold->stop();
  }
  QWidget::mouseMoveEvent(event);
}

void Bubble::mouseReleaseEvent(QMouseEvent* event) {
  // A release before the timer fires is a plain click, and no actions open.
  _hold->stop();
  QWidget::mouseReleaseEvent(event);
}

}  // namespace kivo::support_chat
