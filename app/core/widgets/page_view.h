#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QStackedWidget;

namespace kivo {

// Pages side by side with dots under them; setCurrent, the arrow keys and a horizontal drag
// (either way) move between them.
class PageView final : public QWidget {
  Q_OBJECT

 public:
  explicit PageView(QWidget* parent = nullptr);
  void addPage(QWidget* page);
  int count() const;
  int current() const;
  void setCurrent(int index);
  QWidget* page(int index) const;

 signals:
  void currentChanged(int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QStackedWidget* _pages;
  QWidget* _dots;
  int _shownPage = -1;
  // The slide in progress, if any; a new turn ends it first.
  QPointer<QWidget> _cover;
  std::optional<QPointF> _dragFrom;
};

}  // namespace kivo
