#include "app/core/widgets/focus_look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace kivo {

namespace {

// Strokes what `draw` draws (given half the ring's width, to keep it inside its box) as the
// ring: full opacity whatever the control paints at, no fill.
template <class Draw>
void stroke(QPainter& painter, const QColor& color, Draw draw) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(1.0);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, theme::kFocusRingWidth));
  draw(theme::kFocusRingWidth / 2.0);
  painter.restore();
}

enum class Input { none, keys, pointer };

// The input last used in one window; it goes with the window, so a new window starts unused.
class WindowInput final : public QObject {
 public:
  explicit WindowInput(QWidget* window) : QObject(window) {}
  Input last = Input::none;
};

WindowInput* windowInput(QWidget* window, bool create) {
  // Not findChild: without a meta-object of its own it would take any child for one.
  for (QObject* child : window->children()) {
    if (auto* found = dynamic_cast<WindowInput*>(child)) return found;
  }
  return create ? new WindowInput(window) : nullptr;
}

Input lastInput(const QWidget* control) {
  const WindowInput* input = windowInput(control->window(), false);
  return input != nullptr ? input->last : Input::none;
}

bool isModifierOnly(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      return true;
    default:
      return false;
  }
}

bool isKeyboardMove(Qt::FocusReason reason) {
  return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
         reason == Qt::ShortcutFocusReason;
}

// The scroll areas whose content holds `control`, innermost first.
template <class Each>
void forEachScrollAround(QWidget* control, Each each) {
  for (QWidget* w = control->parentWidget(); w != nullptr && !w->isWindow();
       w = w->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(w);
    if (area != nullptr && area->widget() != nullptr && area->widget()->isAncestorOf(control)) {
      each(area);
    }
  }
}

// Notes for every window whether a key or a pointer was pressed last. Qt moves the focus with
// Tab's own reason also when a click disables or hides the focused control; only this tells
// such a move from a real Tab.
//
// It also keeps the control the keyboard moved to in view: Qt scrolls an area to a control
// only when Tab starts inside that area, and when Tab then leaves the area it scrolls back to
// the control that lost the focus.
class InputWatch final : public QObject {
 public:
  using QObject::QObject;

  static void ensure() {
    static QPointer<InputWatch> watch;
    if (watch || QCoreApplication::instance() == nullptr) return;
    watch = new InputWatch(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        if (!isModifierOnly(static_cast<QKeyEvent*>(event)->key())) note(watched, Input::keys);
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::TouchBegin:
      case QEvent::TabletPress:
        note(watched, Input::pointer);
        break;
      case QEvent::FocusIn:
        if (watched->isWidgetType() && isKeyboardMove(static_cast<QFocusEvent*>(event)->reason())) {
          auto* control = static_cast<QWidget*>(watched);
          if (lastInput(control) == Input::keys) {
            forEachScrollAround(
                control, [control](QScrollArea* area) { area->ensureWidgetVisible(control); });
          }
        }
        break;
      case QEvent::FocusOut:
        if (watched->isWidgetType() && isKeyboardMove(static_cast<QFocusEvent*>(event)->reason())) {
          auto* control = static_cast<QWidget*>(watched);
          // The areas the focus left still name this control as their focus child, which Qt's
          // Tab handling scrolls back to; clearing a control that no longer has the focus only
          // drops that record.
          if (!control->hasFocus()) control->clearFocus();
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  static void note(QObject* receiver, Input input) {
    if (!receiver->isWidgetType()) return;
    windowInput(static_cast<QWidget*>(receiver)->window(), true)->last = input;
  }
};

// Enter (either key) without modifiers on a focused button: desktop users press buttons with it
// as with Space, as they do the cards and dialog buttons that take it.
bool isEnterOnButton(QWidget* control, QEvent* event) {
  auto* key = static_cast<QKeyEvent*>(event);
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
         (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
         qobject_cast<QAbstractButton*>(control) != nullptr && control->hasFocus();
}

}  // namespace

FocusLook::FocusLook(QWidget* control) : QObject(control) {
  setObjectName(QStringLiteral("focusLook"));
  InputWatch::ensure();
  control->installEventFilter(this);
}

void FocusLook::follow(QWidget* control) {
  if (control->findChild<FocusLook*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) {
    new FocusLook(control);
  }
}

bool FocusLook::shown(const QWidget* control) {
  if (!control->hasFocus() || !control->isEnabled()) return false;
  auto* look = control->findChild<FocusLook*>(QString(), Qt::FindDirectChildrenOnly);
  return look == nullptr || look->_ring;
}

bool FocusLook::eventFilter(QObject* watched, QEvent* event) {
  auto* control = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::FocusIn: {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      const Input last = lastInput(control);
      if (reason == Qt::MouseFocusReason) {
        _ring = false;
      } else if (isKeyboardMove(reason)) {
        _ring = last != Input::pointer;
      } else if (_takenByCode) {
        // Given back by code (an overlay, a page, a popup closed; the window active again): the
        // way it had come, unless a pointer was used meanwhile.
        _ring = _ringToRestore && last != Input::pointer;
      } else {
        // Put there by code, the first control of an overlay that opens for instance: shown to
        // a keyboard user, whose next key acts on it.
        _ring = last == Input::keys;
      }
      control->update();
      break;
    }
    case QEvent::FocusOut: {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // Taken by code (an overlay, a page, another window): kept for the return. The user moved
      // on: whatever gives the focus back later gives it afresh.
      _takenByCode = reason != Qt::MouseFocusReason && !isKeyboardMove(reason);
      _ringToRestore = _takenByCode && _ring;
      control->update();
      break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (isEnterOnButton(control, event)) {
        // Handed to the button as Space, so its own rules (inert, checkable, pressed look) hold.
        auto* enter = static_cast<QKeyEvent*>(event);
        QKeyEvent space(enter->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                        enter->isAutoRepeat());
        QCoreApplication::sendEvent(control, &space);
        event->setAccepted(space.isAccepted());
        return space.isAccepted();
      }
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // A click on the focused control itself: no focus event follows, the ring goes all the same.
      if (_ring) {
        _ring = false;
        control->update();
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void FocusLook::paint(QPainter& painter, const QRectF& box, qreal radius, const QColor& color) {
  stroke(painter, color, [&](qreal half) {
    const qreal r = std::max<qreal>(0, radius - half);
    painter.drawRoundedRect(box.adjusted(half, half, -half, -half), r, r);
  });
}

void FocusLook::paintEllipse(QPainter& painter, const QRectF& box, const QColor& color) {
  stroke(painter, color,
         [&](qreal half) { painter.drawEllipse(box.adjusted(half, half, -half, -half)); });
}

}  // namespace kivo
