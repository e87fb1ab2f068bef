/*
 * Builds the support chat page widgets. ChatList keeps a column of day pills, Bubble widgets and a
 * trailing TypingBubble. setMessages reuses bubbles by message id and pills by date, so an update
 * only moves widgets that already exist, and the scroll bar's signals hold the view at the newest
 * end while _stick is set. Each Bubble lays its content out on an inner widget and works out its
 * own width and height from its labels. ChatImage and ImageViewer load pictures through
 * ImageLoader and drop a result whose widget is gone or has moved on to another address.
 */
#include "app/features/support/support_chat_parts.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/controls.h"
#include "app/core/widgets/network_image.h"
#include "app/features/support/support_palette.h"
#include "app/features/support/support_tasks.h"

namespace kivo::support_chat {

namespace {

constexpr int kRadius = 16;
constexpr int kSenderCorner = 4;
// Bubbles may take at most 78% of the viewport's width; applyWidths sets it on each bubble.
constexpr double kMaxBubbleShare = 0.78;
constexpr int kImageWidth = 220;
// With kImageWidth this bounds a shown picture's box at 220 × 240; a taller picture is cropped.
constexpr int kImageMaxHeight = 240;
constexpr int kGlideMs = 250;

const char* const kMonths[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                               "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

// A rounded rectangle whose lower corner on the sender's side is tighter.
QPainterPath bubblePath(const QRectF& r, bool own) {
  // Own messages tighten the lower-right corner, the others the lower-left one.
  const double bl = own ? kRadius : kSenderCorner;
  const double br = own ? kSenderCorner : kRadius;
  QPainterPath path;
  path.moveTo(r.left() + kRadius, r.top());
  // Qt counts arc angles counterclockwise from three o'clock, so each −90 sweep turns clockwise:
  // top-right, bottom-right, bottom-left, then top-left.
  path.arcTo(r.right() - 2 * kRadius, r.top(), 2 * kRadius, 2 * kRadius, 90, -90);
  path.arcTo(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br, 0, -90);
  path.arcTo(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl, 270, -90);
  path.arcTo(r.left(), r.top(), 2 * kRadius, 2 * kRadius, 180, -90);
  path.closeSubpath();
  return path;
}

// The quoted message inside a bubble: a tinted box with a 3 px bar on its left edge.
class QuoteBox final : public QWidget {
 public:
  QuoteBox(bool own, QWidget* parent) : QWidget(parent), _own(own) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // White on own bubbles, which are filled with the accent; accent on the others. The fill is
    // that colour at 16% opacity.
    QColor tint = _own ? QColor(Qt::white) : theme::accent();
    QColor fill = tint;
    fill.setAlphaF(0.16);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // Filling through the rounded clip also rounds the corners of the 3 px bar on the left.
    p.setClipPath(path);
    p.fillRect(rect(), fill);
    p.fillRect(QRect(0, 0, 3, height()), tint);
  }

 private:
  bool _own;
};

// A quote's text: at most two whole lines at the width it gets, the second ending in an ellipsis
// when the text goes on.
class QuoteText final : public QLabel {
 public:
  explicit QuoteText(QWidget* parent) : QLabel(parent) {
    // The ignored horizontal policy lets the layout hand over any width; the text is cut to fit it
    // rather than widening the bubble.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  void setFullText(const QString& text) {
    _full = text;
    relayout(width());
    updateGeometry();
  }
  const QString& fullText() const { return _full; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // The line count is taken from the cut text at that width: one '\n' means two lines.
    const int lines = static_cast<int>(elideToLines(_full, font(), width, kLines).count('\n')) + 1;
    return fontMetrics().lineSpacing() * lines + 1;
  }
  QSize sizeHint() const override {
    int width = 0;
    // The widest unwrapped line plus 2 px, so Bubble::naturalWidth can make the bubble wide enough
    // for the quote not to wrap.
    for (const QString& line : _full.split('\n')) {
      width = std::max(width, fontMetrics().horizontalAdvance(line) + 2);
    }
    return {width, heightForWidth(width)};
  }
  QSize minimumSizeHint() const override { return {0, fontMetrics().lineSpacing()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // The text is cut again at each new width, since the cut depends on it.
    relayout(width());
  }

 private:
  static constexpr int kLines = 2;
  // A width of at least 1 still yields text before the first resize, when the width can be 0.
  void relayout(int width) { setText(elideToLines(_full, font(), std::max(width, 1), kLines)); }
  QString _full;
};

// Pans and zooms one picture.
class ZoomView final : public QWidget {
 public:
  explicit ZoomView(QWidget* parent) : QWidget(parent) {
    setObjectName("imageViewerCanvas");
    setCursor(Qt::OpenHandCursor);
  }
  void setImage(std::optional<QImage> image) {
    _failed = !image;
    if (image) _image = std::move(*image);
    update();
  }
  double zoom() const { return _zoom; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (_image.isNull()) {
      p.setPen(theme::hint());
      p.setFont(theme::iconFont(48));
      p.drawText(rect(), Qt::AlignCenter,
                 theme::iconGlyph(_failed ? QStringLiteral("broken_image") : "image"));
      return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is fitted inside the widget and keeping its aspect, then scaled by the zoom and
    // centred, then moved by the pan. A 1000×500 picture in 800×600 fits at 800×400; at 2× it is
    // 1600×800 with its top-left at (−400, −100) plus the offset.
    const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QSizeF shown = fitted * _zoom;
    const QPointF topLeft(QPointF(width() - shown.width(), height() - shown.height()) / 2 +
                          _offset);
    p.drawImage(QRectF(topLeft, shown), _image);
  }
  void wheelEvent(QWheelEvent* event) override {
    // One wheel notch reports 120, so each notch multiplies the zoom by 1.25, kept within 1× to
    // 5×; two notches from 1× give 1.5625×.
    const double steps = event->angleDelta().y() / 120.0;
    _zoom = std::clamp(_zoom * std::pow(1.25, steps), 1.0, 5.0);
    // At fit size the pan is dropped so the picture is centred again.
    if (_zoom == 1.0) _offset = {};
    update();
  }
  void mousePressEvent(QMouseEvent* event) override { _drag = event->position(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    // Dragging only pans once zoomed in; each move adds the distance since the last event.
    if (_zoom <= 1.0) return;
    _offset += event->position() - _drag;
    _drag = event->position();
    update();
  }
  void mouseDoubleClickEvent(QMouseEvent*) override {
    _zoom = 1.0;
    _offset = {};
    update();
  }

 private:
  QImage _image;
  bool _failed = false;
  double _zoom = 1.0;
  QPointF _offset;
  QPointF _drag;
};

// Loads through the bounded loader and hands the outcome over; `done` checks its own target.
QCoro::Task<void> loadPicture(QString url, std::function<void(std::optional<QImage>)> done) {
  // The url and callback are parameters of the coroutine, so they live in its frame across the
  // co_await.
  std::optional<QImage> image = co_await ImageLoader::i().load(url);
  done(std::move(image));
}

}  // namespace

bool hasText(const std::string& text) {
  // Both checks must pass: the first finds any character outside the ASCII blanks, the second
  // trims with QString, which also counts other Unicode spaces as blank.
  return text.find_first_not_of(" \t\r\n\v\f") != std::string::npos &&
         !QString::fromStdString(text).trimmed().isEmpty();
}

QString dayLabel(const QDate& day, const QDate& today) {
  // Counts calendar days from `day` to `today`: 0 is today, 1 yesterday; later dates give negative
  // counts and take the dated form.
  const qint64 days = day.daysTo(today);
  if (days == 0) return QStringLiteral("Сегодня");
  if (days == 1) return QStringLiteral("Вчера");
  QString text = QString::number(day.day()) + ' ' + QString::fromUtf8(kMonths[day.month() - 1]);
  // The year is added only outside the current year, e.g. 5 March 2024 seen in 2025.
  if (day.year() != today.year()) text += ' ' + QString::number(day.year());
  return text;
}

QString timeLabel(const QDateTime& time) { return time.toString(QStringLiteral("HH:mm")); }

QString elideToLines(const QString& text, const QFont& font, int width, int maxLines) {
  const QChar ellipsis(0x2026);
  QString flat = text;
  // Hard breaks become line separators, so QTextLayout breaks there within a single paragraph.
  flat.replace('\n', QChar::LineSeparator);
  const QFontMetrics metrics(font);
  QTextLayout layout(flat, font);
  QTextOption option;
  // A word longer than the width is still broken in the middle.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  // A line's own text without its trailing spaces and separator.
  auto own = [&](const QTextLine& line) {
    QString part = flat.mid(line.textStart(), line.textLength());
    while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator)) {
      part.chop(1);
    }
    return part;
  };
  for (int i = 0; i < maxLines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // `more` is true when text remains after this line.
    const bool more = line.textStart() + line.textLength() < flat.size();
    // Lines before the last allowed one, and a last line that ends the text, are kept whole.
    if (i + 1 < maxLines || !more) {
      lines << own(line);
      continue;
    }
    // The last line shown while text remains: the rest elided, or this line and an ellipsis
    // when the rest would fit only because its own breaks were dropped.
    QString rest = flat.mid(line.textStart());
    rest.replace(QChar::LineSeparator, ' ');
    QString last = metrics.elidedText(rest, Qt::ElideRight, width);
    // Flattened, the rest may fit on one line and come back uncut; then this line's own text is
    // shortened until it and "…" fit. For "a\nb\nc" with two lines allowed, the rest "b c" fits,
    // so the second line becomes "b…". With maxLines 0 or less the result is empty.
    if (!last.endsWith(ellipsis) || last == rest) {
      last = own(line);
      while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > width) last.chop(1);
      last += ellipsis;
    }
    lines << last;
  }
  layout.endLayout();
  return lines.join('\n');
}

// ---- ChatImage

ChatImage::ChatImage(QWidget* parent) : QWidget(parent) {
  setObjectName("bubbleImage");
  setCursor(Qt::PointingHandCursor);
  _spinner = new Spinner(22, Qt::white, this);
  _broken = iconLabel(QStringLiteral("broken_image"), 32, theme::hint(), this);
  _broken->hide();
}

void ChatImage::setUrl(const QString& url) {
  // The same address keeps the current picture, so a repeated setMessage never reloads it.
  if (url == _url) return;
  _url = url;
  // Each new address bumps the generation; a late load begun for an earlier address finds a
  // different number and is dropped.
  const int generation = ++_generation;
  // A cached picture is shown at once, with no spinner.
  if (auto cached = ImageLoader::i().cached(url)) {
    show(std::move(cached));
    return;
  }
  _state = State::loading;
  _image = {};
  _spinner->show();
  _broken->hide();
  updateGeometry();
  // The QPointer lets the callback see that the widget was deleted while the picture loaded.
  QPointer<ChatImage> self(this);
  launchSupportTask(loadPicture(url,
                                [self, generation](std::optional<QImage> image) {
                                  if (self && self->_generation == generation) {
                                    self->show(std::move(image));
                                  }
                                }),
                    "support picture");
}

void ChatImage::show(std::optional<QImage> image) {
  _state = image ? State::shown : State::failed;
  _image = image ? std::move(*image) : QImage();
  _spinner->hide();
  _broken->setVisible(_state == State::failed);
  updateGeometry();
  update();
}

QSize ChatImage::sizeHint() const {
  if (_state == State::loading) return {200, 160};
  if (_state == State::failed) return {200, 120};
  // Height at 220 px wide keeping the aspect, e.g. 800×600 gives 165; clamped to 80..240, and 160
  // when the width is 0.
  const int height = _image.width() > 0 ? kImageWidth * _image.height() / _image.width() : 160;
  return {kImageWidth, std::clamp(height, 80, kImageMaxHeight)};
}

void ChatImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 10, 10);
  p.setClipPath(clip);
  if (_state != State::shown) {
    p.fillRect(rect(), support_palette::imageBox());
    const QPoint centre = rect().center();
    // The spinner and broken icon are centred on every paint, since the box size depends on the
    // state.
    _spinner->move(centre - QPoint(_spinner->width() / 2, _spinner->height() / 2));
    _broken->adjustSize();
    _broken->move(centre - QPoint(_broken->width() / 2, _broken->height() / 2));
    return;
  }
  // Cropped to fill the box.
  const QSizeF filled =
      QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
  // KeepAspectRatioByExpanding covers the box; centring shares the overflow, which the rounded
  // clip cuts, between both sides.
  const QPointF topLeft((width() - filled.width()) / 2, (height() - filled.height()) / 2);
  p.drawImage(QRectF(topLeft, filled), _image);
}

void ChatImage::mouseReleaseEvent(QMouseEvent* event) {
  // Only a release inside the box opens the picture, so dragging off it cancels.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit opened(_url);
  }
}

// ---- Bubble

Bubble::Bubble(const SupportMessage& message, QWidget* parent)
    : QWidget(parent), _message(message), _own(message.fromUser()) {
  setObjectName(QStringLiteral("bubble_%1").arg(message.id));
  // The fixed policy with height-for-width makes the list's layout take sizeHint's width and ask
  // heightForWidth for the height.
  QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The content has its own widget: a layout set on the bubble itself would answer the list's
  // height-for-width questions in its place, at the list's whole width.
  _inner = new QWidget(this);
  auto* layout = new QVBoxLayout(_inner);
  layout->setContentsMargins(12, 8, 12, 6);
  layout->setSpacing(4);
  if (!_own) {
    auto* from = plainLabel(QStringLiteral("Поддержка"), 12, 700, _inner, false);
    from->setObjectName("bubbleFrom");
    setTextColor(from, theme::accent());
    layout->addWidget(from);
  }
  _quote = new QuoteBox(_own, _inner);
  _quote->setObjectName("bubbleQuote");
  auto* quoteLayout = new QVBoxLayout(_quote);
  quoteLayout->setContentsMargins(11, 5, 8, 5);
  quoteLayout->setSpacing(1);
  _quoteFrom = plainLabel({}, 12, 700, _quote, false);
  _quoteFrom->setObjectName("quoteFrom");
  _quoteText = new QuoteText(_quote);
  _quoteText->setTextFormat(Qt::PlainText);
  _quoteText->setFont(theme::font(12, 400));
  _quoteText->setObjectName("quoteText");
  quoteLayout->addWidget(_quoteFrom);
  quoteLayout->addWidget(_quoteText);
  layout->addWidget(_quote);

  _image = new ChatImage(_inner);
  connect(_image, &ChatImage::opened, this, &Bubble::pictureOpened);
  layout->addWidget(_image);
  layout->addSpacing(0);

  _body = plainLabel({}, 15, 400, _inner, true);
  // 14.5 px, set in points since pixel sizes are whole (96 logical dpi: 0.75 pt a px).
  QFont bodyFont = _body->font();
  bodyFont.setPointSizeF(14.5 * 0.75);
  _body->setFont(bodyFont);
  _body->setObjectName("bubbleBody");
  // Context menu handling is deferred to the parents, so a right click on the text reaches
  // Bubble::contextMenuEvent.
  _body->setContextMenuPolicy(Qt::NoContextMenu);
  layout->addWidget(_body);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(3);
  footer->addStretch(1);
  _edited = plainLabel(QStringLiteral("изменено · "), 11, 400, _inner, false);
  _edited->setObjectName("bubbleEdited");
  QFont italic = _edited->font();
  italic.setItalic(true);
  _edited->setFont(italic);
  _time = plainLabel({}, 11, 400, _inner, false);
  _time->setObjectName("bubbleTime");
  _tick = iconLabel(QStringLiteral("done"), 14, support_palette::unreadMark(), _inner);
  _tick->setObjectName("bubbleTick");
  for (QLabel* label : {_edited, _time}) {
    // The footer text is semi-transparent white on own bubbles, whose fill is the accent.
    setTextColor(label, _own ? QColor(255, 255, 255, 180) : theme::hint());
    footer->addWidget(label);
  }
  footer->addWidget(_tick);
  layout->addLayout(footer);
  // Filling in the texts, marks and picture is left to setMessage, which also serves later
  // updates.
  setMessage(message);
}

void Bubble::setMessage(const SupportMessage& m) {
  _message = m;
  // An empty preview stands for a quoted picture; a missing replyFromUser is taken as support.
  _quote->setVisible(m.replyPreview.has_value());
  if (m.replyPreview) {
    _quoteFrom->setText(m.replyFromUser.value_or(false) ? QStringLiteral("Вы")
                                                        : QStringLiteral("Поддержка"));
    const QString preview = QString::fromStdString(*m.replyPreview);
    // _quoteText is declared as QLabel but built as a QuoteText, which cuts the text to two lines.
    static_cast<QuoteText*>(_quoteText)
        ->setFullText(preview.isEmpty() ? QStringLiteral("📷 Фото") : preview);
    for (QLabel* l : {_quoteFrom, _quoteText}) {
      setTextColor(l, _own ? QColor(Qt::white) : theme::text());
    }
  }
  _image->setVisible(m.attachmentUrl.has_value());
  // setUrl ignores an unchanged address, so the picture survives updates.
  if (m.attachmentUrl) _image->setUrl(QString::fromStdString(*m.attachmentUrl));
  // A body of blanks only is hidden, leaving, e.g., a picture-only bubble.
  const bool text = hasText(m.body);
  _body->setVisible(text);
  // 8 px between a picture and the text under it: 4 here and the layout's 4.
  _body->setContentsMargins(0, m.attachmentUrl ? 4 : 0, 0, 0);
  if (text) _body->setText(QString::fromStdString(m.body));
  setTextColor(_body, _own ? QColor(Qt::white) : theme::text());
  _edited->setVisible(m.edited);
  _time->setVisible(m.createdAt.has_value());
  if (m.createdAt) _time->setText(timeLabel(*m.createdAt));
  _tick->setVisible(_own);
  // Read messages show the double mark in the read colour, unread ones a single mark.
  _tick->setText(theme::iconGlyph(m.readByAdmin ? QStringLiteral("done_all") : "done"));
  setTextColor(_tick, m.readByAdmin ? support_palette::readMark() : support_palette::unreadMark());
  setAccessibleDescription(m.readByAdmin ? QStringLiteral("прочитано") : QString());
  // The width depends on the texts just set, so the layout is told to ask again.
  updateGeometry();
  update();
}

int Bubble::naturalWidth() const {
  auto widest = [](const QLabel* label) {
    int width = 0;
    for (const QString& line : label->text().split('\n')) {
      width = std::max(width, label->fontMetrics().horizontalAdvance(line));
    }
    return width + 2;
  };
  int content = 0;
  // Visibility is checked relative to _inner, so the answer is right even before the bubble itself
  // is shown.
  if (_body->isVisibleTo(_inner)) content = std::max(content, widest(_body));
  if (_quote->isVisibleTo(_inner)) {
    // 19 px covers the quote's 11 px left and 8 px right margins.
    content = std::max(content, std::max(_quoteText->sizeHint().width(), widest(_quoteFrom)) + 19);
  }
  if (_image->isVisibleTo(_inner)) content = std::max(content, _image->sizeHint().width());
  // Footer: time, plus the edited label and 3 px spacing, plus the tick and 3 px.
  int footer = _time->isVisibleTo(_inner) ? widest(_time) : 0;
  if (_edited->isVisibleTo(_inner)) footer += widest(_edited) + 3;
  if (_tick->isVisibleTo(_inner)) footer += _tick->sizeHint().width() + 3;
  content = std::max({content, footer, 48});
  const QMargins margins = _inner->layout()->contentsMargins();
  // At least 48 px of content, plus the 12 px side margins, capped at the maximum width. A 200 px
  // body line gives 202 + 24 = 226.
  return std::min(maximumWidth(), content + margins.left() + margins.right());
}

QSize Bubble::sizeHint() const {
  const int width = naturalWidth();
  return {width, heightForWidth(width)};
}

// The list offers its whole width; the bubble takes no more than its natural width of it.
int Bubble::heightForWidth(int width) const {
  // The height is computed at the width the bubble will actually take, not the list's whole width.
  width = std::min(width, naturalWidth());
  const QLayout* layout = _inner->layout();
  return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                     : layout->sizeHint().height();
}

void Bubble::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // _inner is in no layout, so it is made to fill the bubble by hand.
  _inner->setGeometry(rect());
}

void Bubble::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1 px outline on whole pixels.
  const QPainterPath path = bubblePath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _own);
  if (_own) {
    p.fillPath(path, theme::accent());
  } else {
    p.fillPath(path, theme::placeholderFill());
    p.setPen(QPen(QColor(255, 255, 255, 0x1F), 1));
    p.drawPath(path);
  }
}

void Bubble::contextMenuEvent(QContextMenuEvent* event) {
  // Accepting keeps the event from going on to the list.
  emit menuRequested(_message.id, event->globalPos());
  event->accept();
}

// ---- TypingBubble

TypingBubble::TypingBubble(QWidget* parent) : QWidget(parent) {
  setObjectName("typingBubble");
  setFixedSize(sizeHint());
}

QSize TypingBubble::sizeHint() const { return {64, 36}; }

double TypingBubble::dotOpacity(int index, double t) {
  // Each dot is a third of a cycle behind the previous one; x is its distance from mid-cycle
  // (0..0.5), giving opacity 0.3 at the cycle's ends and 1.0 in its middle. At t = 0 dot 0 has 0.3
  // and dot 1 about 0.77.
  const double x = std::abs(std::fmod(t + index / 3.0, 1.0) - 0.5);
  return std::clamp(0.3 + 1.4 * (0.5 - x), 0.0, 1.0);
}

bool TypingBubble::isAnimating() const {
  return _animation && _animation->state() == QAbstractAnimation::Running;
}

void TypingBubble::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Without animations _t stays 0 and the dots are drawn still; while shown, only one animation is
  // ever made.
  if (!theme::animationsEnabled() || _animation) return;
  _animation = new QVariantAnimation(this);
  _animation->setStartValue(0.0);
  _animation->setEndValue(1.0);
  _animation->setDuration(1000);
  _animation->setLoopCount(-1);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _t = v.toDouble();
    update();
  });
  _animation->start();
}

void TypingBubble::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Deleting on hide stops repaints while hidden; the next show makes a new animation.
  delete _animation;
  _animation = nullptr;
}

void TypingBubble::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath path = bubblePath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), false);
  p.fillPath(path, theme::placeholderFill());
  p.setPen(QPen(QColor(255, 255, 255, 0x1F), 1));
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 3; ++i) {
    QColor dot(Qt::white);
    dot.setAlphaF(dotOpacity(i, _t));
    p.setBrush(dot);
    p.drawEllipse(QRectF(18 + i * 11, height() / 2.0 - 3.5, 7, 7));
  }
}

// ---- ChatList

ChatList::ChatList(QWidget* parent) : QScrollArea(parent) {
  setObjectName("chatList");
  // The content follows the viewport's width; the horizontal bar is never shown.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  _content = new QWidget;
  _content->setAutoFillBackground(false);
  _column = new QVBoxLayout(_content);
  _column->setContentsMargins(12, 8, 12, 8);
  _column->setSpacing(8);
  _typing = new TypingBubble(_content);
  _typing->hide();
  setWidget(_content);
  QScrollBar* bar = verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
    // Within 2 px of the bottom counts as being at the newest end; a glide's own steps do not
    // change it.
    if (!_glide) _stick = bar->maximum() - value <= 2;
  });
  // Growth below the view keeps the view at the newest end while it is there; otherwise the
  // shown messages stay where they are.
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
    // Growth of the content raises the maximum; the view follows only while stuck to the bottom.
    if (_stick && !_glide) bar->setValue(max);
  });
}

QWidget* ChatList::dayPill(const QDate& day, const QDate& today, std::map<QDate, int>& used) {
  // Pills are kept per date in order of use; `used` counts this pass's uses, so a date seen in two
  // separate runs gets a second pill, and an existing one is reused by position.
  auto& pills = _days[day];
  const int index = used[day]++;
  if (index >= static_cast<int>(pills.size())) {
    QLabel* pill = plainLabel({}, 12, 500, _content, false);
    pill->setObjectName("dayPill");
    pill->setAlignment(Qt::AlignCenter);
    // 2 px of margin and the list's 8 px spacing make 10 px above and below the pill.
    pill->setStyleSheet(QStringLiteral("background: rgba(255,255,255,20); border-radius: 10px; "
                                       "padding: 3px 10px; margin: 2px 0;"));
    setTextColor(pill, theme::subtitle());
    pills.push_back(pill);
  }
  QLabel* pill = pills[index];
  const QString text = dayLabel(day, today);
  // The text is set only when it changed, e.g. "today" turning into "yesterday".
  if (pill->text() != text) pill->setText(text);
  return pill;
}

void ChatList::setMessages(const std::vector<SupportMessage>& messages, const QDate& today) {
  std::vector<QWidget*> order;
  std::map<int64_t, Bubble*> kept;
  std::map<QDate, int> usedDays;
  std::optional<QDate> lastDay;
  for (const SupportMessage& m : messages) {
    if (m.createdAt) {
      const QDate day = m.createdAt->date();
      // A pill goes before each run of messages on a new date; messages without a time do not
      // break a run.
      if (!lastDay || day != *lastDay) {
        order.push_back(dayPill(day, today, usedDays));
        lastDay = day;
      }
    }
    Bubble* b = nullptr;
    // A reused bubble is taken out of _bubbles, so the bubbles left there at the end belong to
    // messages that are gone.
    if (auto it = _bubbles.find(m.id); it != _bubbles.end()) {
      b = it->second;
      _bubbles.erase(it);
      b->setMessage(m);
    } else if (kept.count(m.id) == 0) {
      b = new Bubble(m, _content);
      connect(b, &Bubble::menuRequested, this, &ChatList::menuRequested);
      connect(b, &Bubble::pictureOpened, this, &ChatList::pictureOpened);
    }
    if (b == nullptr) continue;  // the same id twice: shown once
    kept[m.id] = b;
    order.push_back(b);
  }
  for (auto& [id, gone] : _bubbles) {
    gone->hide();
    // deleteLater, so a bubble still handling one of its own events is not deleted under it.
    gone->deleteLater();
  }
  _bubbles = std::move(kept);
  // Pills beyond the number used this pass are removed; dates left without a pill are dropped from
  // the map.
  for (auto it = _days.begin(); it != _days.end();) {
    auto& pills = it->second;
    const int needed = usedDays.count(it->first) ? usedDays[it->first] : 0;
    while (static_cast<int>(pills.size()) > needed) {
      pills.back()->hide();
      pills.back()->deleteLater();
      pills.pop_back();
    }
    it = pills.empty() ? _days.erase(it) : std::next(it);
  }
  order.push_back(_typing);
  // An unchanged order skips rebuilding the layout.
  if (order == _order) return;
  // Reordering moves the widgets that exist; none is made again, so no picture reloads.
  while (_column->count() > 0) delete _column->takeAt(0);
  // takeAt returns layout items; deleting them leaves the widgets alive to be added again. The
  // stretch on top pushes a short conversation to the bottom.
  _column->addStretch(1);
  for (QWidget* w : order) {
    Qt::Alignment align = Qt::AlignHCenter;
    if (auto* b = qobject_cast<Bubble*>(w))
      align = b->message().fromUser() ? Qt::AlignRight : Qt::AlignLeft;
    // The typing dots sit on the left, where support's bubbles are.
    if (w == _typing) align = Qt::AlignLeft;
    _column->addWidget(w, 0, align);
  }
  _order = std::move(order);
  // Newly made bubbles get their maximum width here.
  applyWidths();
}

void ChatList::setTyping(bool typing) { _typing->setVisible(typing); }

Bubble* ChatList::bubble(int64_t id) const {
  auto it = _bubbles.find(id);
  return it == _bubbles.end() ? nullptr : it->second;
}

int ChatList::distanceFromBottom() const {
  const QScrollBar* bar = verticalScrollBar();
  return bar->maximum() - bar->value();
}

void ChatList::scrollToBottom(bool animate) {
  QPointer<ChatList> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, animate] {
        // Queued, so it runs after the layout changes already posted, e.g. by setMessages, and
        // sees the final maximum.
        if (!self) return;
        QScrollBar* bar = self->verticalScrollBar();
        // A glide still running is replaced by the new one.
        delete self->_glide;
        self->_glide = nullptr;
        if (!animate || !theme::animationsEnabled()) {
          bar->setValue(bar->maximum());
          self->_stick = true;
          return;
        }
        const int from = bar->value();
        self->_glide = new QVariantAnimation(self);
        self->_glide->setStartValue(0.0);
        self->_glide->setEndValue(1.0);
        self->_glide->setDuration(kGlideMs);
        self->_glide->setEasingCurve(QEasingCurve::OutCubic);
        // The target is read on every frame, so a late layout still ends at the newest end.
        connect(self->_glide, &QVariantAnimation::valueChanged, self,
                [bar, from](const QVariant& v) {
                  bar->setValue(from + qRound((bar->maximum() - from) * v.toDouble()));
                });
        connect(self->_glide, &QVariantAnimation::finished, self, [self, bar] {
          if (!self) return;
          // deleteLater, since this runs inside the animation's own finished signal.
          self->_glide->deleteLater();
          self->_glide = nullptr;
          bar->setValue(bar->maximum());
          self->_stick = true;
        });
        self->_glide->start();
      },
      Qt::QueuedConnection);
}

void ChatList::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  applyWidths();
}

void ChatList::applyWidths() {
  // E.g. a 400 px viewport gives bubbles at most 312 px.
  const int max = static_cast<int>(viewport()->width() * kMaxBubbleShare);
  for (auto& [id, b] : _bubbles) b->setMaximumWidth(max);
}

// ---- CircleButton

CircleButton::CircleButton(const QString& icon, bool primary, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _primary(primary) {
  setFixedSize(44, 44);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  _spinner = new Spinner(18, Qt::white, this);
  // The spinner is centred in the 44 × 44 circle.
  _spinner->move((44 - _spinner->sizeHint().width()) / 2, (44 - _spinner->sizeHint().height()) / 2);
  _spinner->hide();
}

void CircleButton::setIconName(const QString& icon) {
  _icon = icon;
  update();
}

void CircleButton::setBusy(bool busy) {
  _busy = busy;
  _spinner->setVisible(busy);
  update();
}

void CircleButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (_primary) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme::brandGradient(r));
  } else {
    p.setPen(QPen(theme::messageBorder(), 1));
    p.setBrush(theme::placeholderFill());
  }
  p.drawEllipse(r);
  // While busy only the circle is drawn; the spinner child shows over it.
  if (_busy) return;
  p.setPen(_primary ? QColor(Qt::white) : theme::accentLight());
  p.setFont(theme::iconFont(22));
  p.drawText(rect(), Qt::AlignCenter, theme::iconGlyph(_icon));
}

// ---- ComposerEdit

ComposerEdit::ComposerEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName("composerInput");
  setFont(theme::font(15));
  setFrameShape(QFrame::NoFrame);
  setTabChangesFocus(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                    .arg(theme::text().name()));
  document()->setDocumentMargin(10);
  connect(this, &QPlainTextEdit::textChanged, this, &ComposerEdit::fitLines);
  fitLines();
}

QSize ComposerEdit::sizeHint() const {
  // A QPlainTextEdit's document height counts lines; 1 to 5 lines times the line spacing, plus the
  // 10 px document margin on both sides and 4 px. With 20 px spacing, 3 lines give 84; 44 is the
  // minimum.
  const int lines = std::clamp(static_cast<int>(document()->size().height()), 1, 5);
  const int height = lines * fontMetrics().lineSpacing() + 2 * 10 + 4;
  return {200, std::max(44, height)};
}

void ComposerEdit::fitLines() {
  // The height is fixed anew on every text change; beyond 5 lines the scroll bar takes over.
  setFixedHeight(sizeHint().height());
  updateGeometry();
}

// ---- ElidedLabel

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
  // The ignored width lets layouts squeeze the label to any width; the text is cut when painted.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
  _text = text;
  // The tooltip always holds the whole text, even when the label shows it cut.
  setToolTip(text);
  update();
}

QSize ElidedLabel::sizeHint() const {
  return {fontMetrics().horizontalAdvance(_text), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
             fontMetrics().elidedText(_text, Qt::ElideRight, width()));
}

// ---- ImageViewer

ImageViewer::ImageViewer(const QString& url, QWidget* parent) : GradientScaffold({}, parent) {
  setObjectName("ImageViewer");
  auto* view = new ZoomView(this);
  setBody(view);
  // A load that ends after the viewer is closed finds the pointer null and is dropped.
  QPointer<ZoomView> target(view);
  if (auto cached = ImageLoader::i().cached(url)) {
    view->setImage(std::move(cached));
  } else {
    launchSupportTask(loadPicture(url,
                                  [target](std::optional<QImage> image) {
                                    if (target) target->setImage(std::move(image));
                                  }),
                      "support picture");
  }
}

void ImageViewer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The whole page is filled, under whatever the scaffold draws on top.
  p.fillRect(rect(), support_palette::viewerBackground());
}

}  // namespace kivo::support_chat
