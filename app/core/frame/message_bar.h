#pragma once

// One floating message bar per page: a text over the bottom of the page, hidden after 4 s on the
// time source (errors too). A new message replaces the shown one and restarts the wait. A screen
// with a bar of its own along its bottom edge (the shell's floating navigation) names it with
// setBottomBar, and the message bar then stands above that bar instead of covering it.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace kivo {

class PeriodicTimer;

class MessageBar final : public QWidget {
  Q_OBJECT

 public:
  explicit MessageBar(QWidget* page);
  ~MessageBar() override;

  void showText(const QString& text, bool error = false);
  void dismissText();

  bool isShowing() const;
  QString text() const;  // the shown text, empty when hidden
  bool isError() const;

  // Marks `bar` as the bottom bar of `screen` (its child); the message bar of the page holding
  // `screen` keeps its bottom margin above `bar`'s top edge while `bar` is shown.
  static void setBottomBar(QWidget* screen, QWidget* bar);

  static constexpr int kShowMs = 4000;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  static QCoro::Task<void> hideLater(QPointer<MessageBar> bar, uint64_t generation);
  void place();
  struct State;
  std::unique_ptr<State> _state;
};

}  // namespace kivo
