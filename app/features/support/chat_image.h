#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace kivo {

class Spinner;

namespace support_chat {

// Loads through the bounded loader and hands the outcome over; `done` checks its own target.
QCoro::Task<void> loadPicture(QString url, std::function<void(std::optional<QImage>)> done);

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

}  // namespace support_chat

}  // namespace kivo
