#pragma once

// The frame of a pushed page. Its back button runs the page's own handler or emits backRequested;
// when nobody answers, the nearest ancestor that is a PageCloser (the navigator) closes the page,
// so the components include nothing of the frame.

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
  // The body takes the whole page and the top bar floats over its top edge, for a body that
  // draws a backdrop of its own (which would otherwise end in a hard edge under the bar).
  void setBarOverBody(bool over);
  QLabel* titleLabel() const { return _title; }
  QWidget* body() const { return _body; }

 signals:
  void backRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // What the back button does.
  void goBack();

 private:
  QVBoxLayout* _layout;
  QWidget* _barRow;
  QHBoxLayout* _bar;
  QLabel* _title;
  QWidget* _body = nullptr;
  std::function<void()> _onBack;
  bool _barOver = false;
};

}  // namespace kivo
