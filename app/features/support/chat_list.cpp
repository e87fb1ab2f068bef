/*
 * Shows the support conversation in a scroll area whose column holds a top stretch, then day pills
 * and bubbles in message order, then the typing bubble. setMessages reuses bubbles by id and pills
 * by day, deletes what is no longer needed, and rebuilds the column only when the widget order
 * changed. applyWidths then caps every bubble at 78 % of the viewport. The _stick flag records
 * whether the view is at the newest end: scroll moves set it, range growth follows it, and
 * scrollToBottom's queued glide sets it when done.
 */
#include "app/features/support/chat_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "app/core/format/format.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/page_scroll.h"
#include "app/features/support/bubble.h"
#include "app/features/support/chat_text.h"
#include "app/features/support/typing_bubble.h"

namespace kivo::support_chat {

namespace {

// A 400 px viewport lets a bubble be 312 px wide.
constexpr double kMaxBubbleShare = 0.78;
constexpr int kGlideMs = 250;

}  // namespace

// ---- ChatList

ChatList::ChatList(QWidget* parent) : QScrollArea(parent) {
  setObjectName("chatList");
  setUpPageScroll(this);
  _content = new QWidget;
  _column = new QVBoxLayout(_content);
  _column->setContentsMargins(12, 8, 12, 8);
  _column->setSpacing(8);
  _typing = new TypingBubble(_content);
  _typing->hide();
  replaceContent(this, _content);
  QScrollBar* bar = verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
    // Within 2 px of the end counts as being at it; glide frames are ignored, so a passing frame
    // does not drop the flag.
    if (!_glide) _stick = bar->maximum() - value <= 2;
  });
  // Growth below the view keeps the view at the newest end while it is there; otherwise the
  // shown messages stay where they are.
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
    if (_stick && !_glide) bar->setValue(max);
  });
}

QWidget* ChatList::dayPill(const QDate& day, const QDate& today, std::map<QDate, int>& used) {
  // One day may need several pills when its messages are not in one run, e.g. days A, B, A. used
  // counts the pills handed out in this pass: the first call reuses pill 0, the next pill 1, made
  // when missing.
  auto& pills = _days[day];
  const int index = used[day]++;
  if (index >= static_cast<int>(pills.size())) {
    QLabel* pill = plainLabel({}, theme::kCaptionMedium, _content, false);
    pill->setObjectName("dayPill");
    pill->setAlignment(Qt::AlignCenter);
    // 2 px of margin and the list's 8 px spacing make 10 px above and below the pill.
    pill->setStyleSheet(QStringLiteral("background: rgba(255,255,255,20); border-radius: %1px; "
                                       "padding: 3px 10px; margin: 2px 0;")
                            .arg(theme::kBadgeRadius));
    setTextColor(pill, theme::subtitle());
    pills.push_back(pill);
  }
  QLabel* pill = pills[index];
  const QString text = dayLabel(day, today);
  // The label depends on today too, so a reused pill may need new text; equal text is not set
  // again.
  if (pill->text() != text) pill->setText(text);
  return pill;
}

void ChatList::setMessages(const std::vector<SupportMessage>& messages, const QDate& today) {
  std::vector<QWidget*> order;
  std::map<int64_t, Bubble*> kept;
  std::map<QDate, int> usedDays;
  std::optional<QDate> lastDay;
  for (const SupportMessage& m : messages) {
    // A message without a time gets no pill and does not end the current day's run.
    if (m.createdAt) {
      const QDate day = m.createdAt->date();
      if (!lastDay || day != *lastDay) {
        order.push_back(dayPill(day, today, usedDays));
        lastDay = day;
      }
    }
    Bubble* b = nullptr;
    if (auto it = _bubbles.find(m.id); it != _bubbles.end()) {
      b = it->second;
      // Taken out of _bubbles, so what is left there after the loop is exactly the messages that
      // went away.
      _bubbles.erase(it);
      b->setMessage(m);
    } else if (kept.count(m.id) == 0) {
      b = new Bubble(m, _content);
      connect(b, &Bubble::actionsRequested, this, &ChatList::actionsRequested);
      connect(b, &Bubble::pictureOpened, this, &ChatList::pictureOpened);
    }
    if (b == nullptr) continue;  // the same id twice: shown once
    kept[m.id] = b;
    order.push_back(b);
  }
  for (auto& [id, gone] : _bubbles) {
    // Hidden at once, and deleted once control returns to the event loop.
    gone->hide();
    gone->deleteLater();
  }
  _bubbles = std::move(kept);
  for (auto it = _days.begin(); it != _days.end();) {
    auto& pills = it->second;
    // Keeps as many pills per day as this pass used, dropping the extra ones from the back; a day
    // with none left is erased.
    const int needed = usedDays.count(it->first) ? usedDays[it->first] : 0;
    while (static_cast<int>(pills.size()) > needed) {
      pills.back()->hide();
      pills.back()->deleteLater();
      pills.pop_back();
    }
    it = pills.empty() ? _days.erase(it) : std::next(it);
  }
  order.push_back(_typing);
  // Same widgets in the same order: the in-place updates are enough and the layout is left alone.
  if (order == _order) return;
  // Reordering moves the widgets that exist; none is made again, so no picture reloads.
  while (_column->count() > 0) delete _column->takeAt(0);
  // The stretch on top pushes a short conversation to the bottom of the view.
  _column->addStretch(1);
  for (QWidget* w : order) {
    Qt::Alignment align = Qt::AlignHCenter;
    // The user's messages go right, support's left, pills centred, typing dots left.
    if (auto* b = qobject_cast<Bubble*>(w))
      align = b->message().fromUser() ? Qt::AlignRight : Qt::AlignLeft;
    if (w == _typing) align = Qt::AlignLeft;
    _column->addWidget(w, 0, align);
  }
  _order = std::move(order);
  // New bubbles get their width limit here.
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
  // Queued, so it runs after events already posted, such as the layout of new content; QPointer
  // drops the call if the list is gone.
  QMetaObject::invokeMethod(
      this,
      [self, animate] {
        if (!self) return;
        QScrollBar* bar = self->verticalScrollBar();
        // A glide still running is dropped before a new one starts.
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
                  // Example: going from 100 toward a maximum of 500, the half-way value 0.5 sets
                  // 300; if the maximum grows meanwhile, the rest of the glide heads to the new
                  // one.
                  bar->setValue(from + qRound((bar->maximum() - from) * v.toDouble()));
                });
        connect(self->_glide, &QVariantAnimation::finished, self, [self, bar] {
          if (!self) return;
          // deleteLater, since this runs inside the animation's own signal.
          self->_glide->deleteLater();
          self->_glide = nullptr;
          // A final jump to the maximum covers growth after the last frame.
          bar->setValue(bar->maximum());
          self->_stick = true;
        });
        self->_glide->start();
      },
      Qt::QueuedConnection);
}

void ChatList::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // The viewport width sets each bubble's limit.
  applyWidths();
}

void ChatList::applyWidths() {
  const int max = static_cast<int>(viewport()->width() * kMaxBubbleShare);
  // setWidthLimit ignores unchanged limits, so only a real width change re-breaks text.
  for (auto& [id, b] : _bubbles) b->setWidthLimit(max);
}

}  // namespace kivo::support_chat
