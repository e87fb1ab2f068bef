#pragma once

// Where the keyboard focus goes back to when the control that held it stepped away for a while:
// disabled or hidden while it works (a spinner in its place), or made anew when its page was
// rebuilt. Qt hands the focus on down the chain, which often ends on the page's back arrow; this
// moves it to the nearest control of the same card (within the page's scrolled content) and back
// to the control once it, or the control made in its place (found by its object names), is usable
// again, unless the focus was moved meanwhile. One per window, kept by the overlay host: an
// overlay remembers the control it was opened from as a Spot and gives it back through restore().

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace kivo {

class FocusReturn final : public QObject {
  Q_OBJECT

 public:
  // A control, also after it was made anew: the widget, the object names of it and its named
  // ancestors from the covered view down, and where it stood in it.
  struct Spot {
    QPointer<QWidget> widget;
    QStringList path;
    QRect area;
  };

  // `overlays` covers `view` (the window or a view inside it) while shown: it holds the focus
  // then, and nothing is moved until it gives the focus back.
  FocusReturn(QWidget* view, QWidget* overlays);
  ~FocusReturn() override;

  // Where focus should go back to later: the control that lost it while the focus only stands in
  // for it, else the focus widget.
  Spot current() const;
  // Focus to `spot`'s control when it is usable, else to the nearest control of its card and to
  // the control itself once it is usable again.
  void restore(const Spot& spot);

  // `widget` as a spot under the covered view (an empty one outside it).
  Spot spotOf(QWidget* widget) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onFocusChanged(QWidget* old, QWidget* now);
  void scheduleCheck();
  void check();
  void follow(const Spot& spot);
  void drop();
  void move(QWidget* to);
  // The control of `spot` now (alive or made anew), and the deepest of its ancestors found.
  QWidget* resolve(const Spot& spot, QWidget** deepest) const;
  QWidget* nearest(const Spot& spot, QWidget* target, QWidget* deepest) const;
  bool ours(const QWidget* widget) const;

  QPointer<QWidget> _window;
  QPointer<QWidget> _overlays;
  std::optional<Spot> _lost;
  // The focus widget standing in for the lost control (none when the focus went nowhere).
  QPointer<QWidget> _standIn;
  bool _moving = false;
  bool _checkQueued = false;
  bool _filtering = false;
};

}  // namespace kivo
