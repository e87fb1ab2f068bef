#pragma once

// The support chat's message list. It keeps one bubble per message id and one day pill per calendar
// day; a load updates bubbles in place and re-threads the layout only when the order changed, so
// polls neither reload pictures nor jump. The view sticks to the newest end while it is there; a
// new message near the end glides there, further away nothing moves.

#include <QDate>
#include <QPoint>
#include <QScrollArea>
#include <map>
#include <vector>

#include "app/core/api/records.h"

class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace kivo {

namespace support_chat {

class Bubble;
class TypingBubble;

// The conversation: day pills and bubbles, oldest on top, the typing dots below the newest. It
// stays at its newest end while it is there, and stays put when the user has scrolled away.
class ChatList final : public QScrollArea {
  Q_OBJECT

 public:
  explicit ChatList(QWidget* parent = nullptr);
  void setMessages(const std::vector<SupportMessage>& messages, const QDate& today);
  void setTyping(bool typing);
  Bubble* bubble(int64_t id) const;
  // Distance in pixels between the view's lower edge and the newest end.
  int distanceFromBottom() const;
  // Glides to the newest end after the next layout (250 ms, ease-out; at once without
  // animations).
  void scrollToBottom(bool animate);

 signals:
  void actionsRequested(int64_t id);
  void pictureOpened(const QString& url);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* dayPill(const QDate& day, const QDate& today, std::map<QDate, int>& used);
  void applyWidths();
  QWidget* _content;
  QVBoxLayout* _column;
  TypingBubble* _typing;
  std::map<int64_t, Bubble*> _bubbles;
  std::map<QDate, std::vector<QLabel*>> _days;
  std::vector<QWidget*> _order;
  bool _stick = true;
  QVariantAnimation* _glide = nullptr;
};

}  // namespace support_chat

}  // namespace kivo
