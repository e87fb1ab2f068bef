#pragma once

// The pieces of the support chat page: the message list (anchored at its newest end, bubbles
// kept by message id), bubbles with quote, picture, footer and read mark, the day pill, the
// typing dots, the composer row and the picture viewer page.

#include <QAbstractButton>
#include <QDate>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

#include "app/core/api/records.h"
#include "app/core/widgets/cards.h"

class QLabel;
class QVBoxLayout;
class QVariantAnimation;

namespace kivo {

class Spinner;

namespace support_chat {

// True when the text holds anything but blanks.
bool hasText(const std::string& text);
// "Сегодня", "Вчера", "5 марта" or "5 марта 2025" by calendar days, so a daylight-saving
// change never makes yesterday "today" or two days ago "yesterday".
QString dayLabel(const QDate& day, const QDate& today);
// Hour and minute with two digits each.
QString timeLabel(const QDateTime& time);
// The text wrapped at `width` into at most `maxLines` whole lines joined by '\n'; when some of
// it does not fit, the last line ends with an ellipsis.
QString elideToLines(const QString& text, const QFont& font, int width, int maxLines);

// A picture of a bubble: a dark box with a spinner while it loads, a broken-picture box when it
// cannot be loaded, else the picture cropped to fill its box (at most 240 px high).
class ChatImage final : public QWidget {
  Q_OBJECT

 public:
  enum class State { loading, failed, shown };
  explicit ChatImage(QWidget* parent = nullptr);
  void setUrl(const QString& url);
  QString url() const { return _url; }
  State state() const { return _state; }
  QSize sizeHint() const override;

 signals:
  void opened(const QString& url);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void show(std::optional<QImage> image);
  QString _url;
  QImage _image;
  State _state = State::loading;
  Spinner* _spinner;
  QLabel* _broken;
  int _generation = 0;
};

class Bubble final : public QWidget {
  Q_OBJECT

 public:
  explicit Bubble(const SupportMessage& message, QWidget* parent = nullptr);
  // Brings the shown texts, marks and picture to `message` (same id); a picture whose address
  // did not change is kept as it is.
  void setMessage(const SupportMessage& message);
  const SupportMessage& message() const { return _message; }
  ChatImage* image() const { return _image; }
  // As wide as its longest line (up to the maximum width), as high as that width needs.
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 signals:
  void menuRequested(int64_t id, QPoint globalPos);
  void pictureOpened(const QString& url);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int naturalWidth() const;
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

class TypingBubble final : public QWidget {
  Q_OBJECT

 public:
  explicit TypingBubble(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  // Opacity of dot `index` (0, 1, 2) at animation value `t` in 0..1.
  static double dotOpacity(int index, double t);
  bool isAnimating() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QVariantAnimation* _animation = nullptr;
  double _t = 0;
};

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
  void menuRequested(int64_t id, QPoint globalPos);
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

// 44 × 44 round button; primary ones on the accent gradient. While busy a spinner stands in
// place of the icon and clicks do nothing.
class CircleButton final : public QAbstractButton {
  Q_OBJECT

 public:
  CircleButton(const QString& icon, bool primary, QWidget* parent = nullptr);
  void setIconName(const QString& icon);
  QString iconName() const { return _icon; }
  void setBusy(bool busy);
  bool isBusy() const { return _busy; }
  QSize sizeHint() const override { return {44, 44}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _icon;
  bool _primary;
  bool _busy = false;
  Spinner* _spinner;
};

// The message field: 1 to 5 visible lines; Enter inserts a line break.
class ComposerEdit final : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit ComposerEdit(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  void fitLines();
};

// One line of plain text, cut with "…" to whatever width it is given.
class ElidedLabel final : public QWidget {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return _text; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
};

// The full-screen picture: black page, back arrow, the picture centred; the wheel zooms
// (1× to 5×), dragging pans, a double click fits it again.
class ImageViewer final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit ImageViewer(const QString& url, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace support_chat
}  // namespace kivo
