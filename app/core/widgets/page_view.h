#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QMouseEvent;
class QVariantAnimation;

namespace kivo {

// Pages side by side with dots under them; setCurrent, the arrow keys and a horizontal drag
// (either way) move between them. The pages themselves slide, over whatever the view's parent
// paints: a drag carries them with the pointer, and at release they turn to the page shown more
// than half or, after a quick flick, to the next one that way; otherwise they spring back.
//
// A drag belongs to the view wherever it starts on it or on a widget given to takeDragsFrom:
// once a press there moves sideways past the drag distance, the press the widget took (a
// button's) is cancelled as if dragged off, and the release presses nothing.
class PageView final : public QWidget {
  Q_OBJECT

 public:
  explicit PageView(QWidget* parent = nullptr);
  // The buttons on `page` keep their clicks and give their drags to the view.
  void addPage(QWidget* page);
  int count() const;
  int current() const;
  void setCurrent(int index);
  QWidget* page(int index) const;
  // Presses on `widget` (outside the pages, say a button under them) that move sideways turn the
  // pages as drags on the view do.
  void takeDragsFrom(QWidget* widget);

 signals:
  void currentChanged(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  struct Drag {
    // The watched widget the press came to, or null for the view's own.
    QPointer<QWidget> source;
    QPointF from;
    // Past the drag distance sideways: the pages follow. Upwards or downwards first: never.
    bool taken = false;
    bool refused = false;
    double takenAtX = 0;
    double offsetAtTake = 0;
    // Recent (timestamp, x) of the pointer, for its speed at release.
    std::vector<std::pair<quint64, double>> track;
  };

  void beginDrag(QMouseEvent* event, QWidget* source);
  // Follows the pointer; true once the drag is the view's.
  bool followDrag(QMouseEvent* event);
  void endDrag(QMouseEvent* event);
  // Makes `index` current and slides from where the pages stand to it (`index` may be the current
  // page: a spring back).
  void turnTo(int index);
  void placePages();
  int slideWidth() const;

  QWidget* _strip;
  QWidget* _dots;
  std::vector<QWidget*> _pages;
  int _current = -1;
  // Where the pages stand, in px, from the current page at rest.
  double _offset = 0;
  QVariantAnimation* _turn;
  std::optional<Drag> _drag;
  // The synthetic move that cancels a button's press is no drag.
  bool _cancelling = false;
};

}  // namespace kivo
