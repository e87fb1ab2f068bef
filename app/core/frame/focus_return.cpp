#include "app/core/frame/focus_return.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QStackedWidget>

#include <limits>

namespace kivo {

namespace {

// `view` is the widget the overlay host covers: the window itself, or the module's root view.
bool inside(const QWidget* widget, const QWidget* view) {
  return widget != nullptr && view != nullptr && (widget == view || view->isAncestorOf(widget));
}

bool usable(const QWidget* widget, const QWidget* view) {
  return inside(widget, view) && widget->isVisible() && widget->isEnabled();
}

QRect areaIn(const QWidget* window, const QWidget* widget) {
  return {widget->mapTo(window, QPoint(0, 0)), widget->size()};
}

// Where the search for a stand-in stops: the content a scroll area shows, beyond which lie the
// page's bar and its back arrow, or a page of a stack (a pushed page, a tab), beyond which lie
// the other pages. None: the control's page is gone.
const QWidget* boundOf(const QWidget* from, const QWidget* window) {
  for (const QWidget* w = from; w != nullptr && w != window; w = w->parentWidget()) {
    const QWidget* parent = w->parentWidget();
    if (qobject_cast<const QStackedWidget*>(parent) != nullptr) return w;
    const auto* area =
        parent != nullptr ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget())
                          : nullptr;
    if (area != nullptr && area->viewport() == parent) return w;
  }
  return nullptr;
}

}  // namespace

FocusReturn::FocusReturn(QWidget* window, QWidget* overlays)
    : QObject(overlays), _window(window), _overlays(overlays) {
  connect(qApp, &QApplication::focusChanged, this, &FocusReturn::onFocusChanged);
}

FocusReturn::~FocusReturn() { drop(); }

FocusReturn::Spot FocusReturn::spotOf(QWidget* widget) const {
  Spot spot;
  if (!inside(widget, _window)) return spot;
  spot.widget = widget;
  for (const QWidget* w = widget; w != nullptr && w != _window; w = w->parentWidget()) {
    if (!w->objectName().isEmpty()) spot.path.prepend(w->objectName());
  }
  spot.area = areaIn(_window, widget);
  return spot;
}

FocusReturn::Spot FocusReturn::current() const {
  QWidget* focus = _window ? _window->focusWidget() : nullptr;
  if (_lost && (focus == nullptr || focus == _standIn.data())) return *_lost;
  return spotOf(focus);
}

void FocusReturn::restore(const Spot& spot) {
  if (!_window) return;
  QWidget* deepest = nullptr;
  QWidget* target = resolve(spot, &deepest);
  if (usable(target, _window)) {
    move(target);
    drop();
    return;
  }
  if (target == nullptr && boundOf(deepest, _window) == nullptr) {
    drop();  // its page is gone
    return;
  }
  follow(spot);
  if (QWidget* near = nearest(spot, target, deepest)) move(near);
  _standIn = _window->focusWidget();
}

bool FocusReturn::ours(const QWidget* widget) const {
  return inside(widget, _window) && !inside(widget, _overlays);
}

void FocusReturn::onFocusChanged(QWidget* old, QWidget* now) {
  if (_moving || !_window) return;
  if (ours(old) && !usable(old, _window)) {
    // It stepped away (disabled, hidden, or taken out with its page's content): Qt's choice of
    // the next widget only stands in for it, and so does a stand-in that steps away in turn.
    if (!_lost || old != _standIn.data()) follow(spotOf(old));
    _standIn = ours(now) ? now : nullptr;
    scheduleCheck();
    return;
  }
  // Moved on purpose, or into an overlay (which took the spot to give back first).
  if (_lost && now != nullptr && now != _standIn.data()) drop();
}

void FocusReturn::follow(const Spot& spot) {
  _lost = spot;
  if (!_filtering) {
    // Whatever shows or enables a widget may bring the control back.
    qApp->installEventFilter(this);
    _filtering = true;
  }
}

void FocusReturn::drop() {
  _lost.reset();
  _standIn = nullptr;
  if (_filtering) {
    qApp->removeEventFilter(this);
    _filtering = false;
  }
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event) {
  if (_lost && (event->type() == QEvent::Show || event->type() == QEvent::EnabledChange)) {
    scheduleCheck();
  }
  return QObject::eventFilter(watched, event);
}

void FocusReturn::scheduleCheck() {
  if (_checkQueued) return;
  _checkQueued = true;
  QMetaObject::invokeMethod(this, &FocusReturn::check, Qt::QueuedConnection);
}

void FocusReturn::check() {
  _checkQueued = false;
  if (!_lost || !_window) return;
  // An overlay holds the focus: it gives the control back when it closes.
  if (_overlays && !_overlays->isHidden()) return;
  QWidget* focus = _window->focusWidget();
  if (focus != nullptr && focus != _standIn.data() && usable(focus, _window)) {
    drop();
    return;
  }
  QWidget* deepest = nullptr;
  QWidget* target = resolve(*_lost, &deepest);
  if (usable(target, _window)) {
    move(target);
    drop();
    return;
  }
  if (target == nullptr && boundOf(deepest, _window) == nullptr) {
    drop();
    return;
  }
  QWidget* near = nearest(*_lost, target, deepest);
  if (near != nullptr && near != focus) move(near);
  _standIn = near != nullptr ? near : focus;
}

void FocusReturn::move(QWidget* to) {
  _moving = true;
  to->setFocus(Qt::OtherFocusReason);
  _moving = false;
}

QWidget* FocusReturn::resolve(const Spot& spot, QWidget** deepest) const {
  *deepest = _window;
  if (spot.widget && ours(spot.widget)) {
    *deepest = spot.widget->parentWidget();
    return spot.widget;
  }
  if (spot.path.isEmpty()) return nullptr;
  QWidget* at = _window;
  for (const QString& name : spot.path) {
    const QList<QWidget*> found = at->findChildren<QWidget*>(name);
    QWidget* pick = nullptr;
    for (QWidget* w : found) {
      // A page's old content may linger hidden until it is deleted.
      if (ours(w) && w->isVisible()) {
        pick = w;
        break;
      }
    }
    for (QWidget* w : found) {
      if (pick == nullptr && ours(w)) pick = w;
    }
    if (pick == nullptr) return nullptr;
    at = pick;
    *deepest = at;
  }
  return at;
}

QWidget* FocusReturn::nearest(const Spot& spot, QWidget* target, QWidget* deepest) const {
  QWidget* from = target != nullptr ? target->parentWidget() : deepest;
  const QWidget* bound = boundOf(from, _window);
  if (bound == nullptr) return nullptr;
  const QRect area = usable(target, _window) ? areaIn(_window, target) : spot.area;
  for (QWidget* scope = from; scope != nullptr && ours(scope) && scope->isVisible();
       scope = scope->parentWidget()) {
    QWidget* best = nullptr;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (QWidget* w : scope->findChildren<QWidget*>()) {
      if (w == target || !usable(w, _window) || (w->focusPolicy() & Qt::TabFocus) == 0 ||
          w->focusProxy() != nullptr) {
        continue;
      }
      const QPoint d = areaIn(_window, w).center() - area.center();
      const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
      if (distance < bestDistance) {
        best = w;
        bestDistance = distance;
      }
    }
    if (best != nullptr || scope == bound) return best;
  }
  return nullptr;
}

}  // namespace kivo
