#pragma once

// One floating message bar per page: a text over the bottom of the page, hidden after 4 s on the
// time source (errors too). A new message replaces the shown one and restarts the wait.

#include <QString>
#include <QWidget>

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

 private:
  struct State;
  std::unique_ptr<State> _state;
};

}  // namespace kivo
