#pragma once

// One message of the support chat. A bubble sizes itself from its longest line (at most 78 % of the
// list's width) and keeps its content in an inner widget, because a layout on the bubble itself
// would answer the list's height questions at the list's whole width. It takes the keyboard focus;
// the menu key, Enter, a right-click or a held press open the message's actions.

#include <QPainterPath>
#include <QPoint>
#include <QRectF>
#include <QWidget>

#include "app/core/api/records.h"

class QLabel;
class QTimer;

namespace kivo {

namespace support_chat {

class ChatImage;

// A rounded rectangle whose lower corner on the sender's side is tighter.
QPainterPath bubblePath(const QRectF& r, bool own);

// A message bubble. Its actions are asked for by a right-click, a press held kHoldMs, and from
// the keyboard (the menu key, Shift+F10, Enter or Space) while it has the focus.
class Bubble final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHoldMs = 500;

  explicit Bubble(const SupportMessage& message, QWidget* parent = nullptr);
  // Brings the shown texts, marks and picture to `message` (same id); a picture whose address
  // did not change is kept as it is.
  void setMessage(const SupportMessage& message);
  const SupportMessage& message() const { return _message; }
  // The widest the bubble may be; the text's overlong words break to fit inside it.
  void setWidthLimit(int width);
  ChatImage* image() const { return _image; }
  // As wide as its longest line (up to the maximum width), as high as that width needs.
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 signals:
  void actionsRequested(int64_t id);
  void pictureOpened(const QString& url);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int naturalWidth() const;
  void showBody();
  QTimer* _hold;
  QPoint _holdAt;
  QWidget* _inner;
  SupportMessage _message;
  bool _own;
  QWidget* _quote;
  QLabel* _quoteFrom;
  QLabel* _quoteText;
  ChatImage* _image;
  QLabel* _body;
  QLabel* _edited;
  QLabel* _time;
  QLabel* _tick;
};

}  // namespace support_chat

}  // namespace kivo
