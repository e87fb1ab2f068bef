#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kivo {

// A pushed page: background gradient, top bar (back arrow that pops, title, optional trailing
// widgets) and a body. The back button's objectName is "back".
class GradientScaffold : public QWidget {
  Q_OBJECT

 public:
  explicit GradientScaffold(const QString& title, QWidget* parent = nullptr);
  void setBody(QWidget* body);
  void addAction(QWidget* action);  // trailing top-bar widget
  // Without an own handler the back button emits backRequested(), which the page stack answers
  // by popping the page.
  void setOnBack(std::function<void()> onBack);
  void setTitle(const QString& title);
  // Hides or shows the whole top bar (a page without one).
  void setBarVisible(bool visible);
  QLabel* titleLabel() const { return _title; }
  QWidget* body() const { return _body; }

 signals:
  void backRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void goBack();
  QVBoxLayout* _layout;
  QWidget* _barRow;
  QHBoxLayout* _bar;
  QLabel* _title;
  QWidget* _body = nullptr;
  std::function<void()> _onBack;
};

}  // namespace kivo
