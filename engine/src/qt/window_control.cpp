#include <QCloseEvent>
#include <QEvent>
#include <QScreen>
#include <algorithm>

#include "desktop_qt.h"

namespace engine::qtimpl {
namespace {

QSize ToQSize(WindowSize size) {
  return QSize(static_cast<int>(size.width), static_cast<int>(size.height));
}

}  // namespace

QtWindowControl::QtWindowControl(QWidget* view) : _view(view) {}

QtWindowControl::~QtWindowControl() {
  if (_watched) _watched->removeEventFilter(this);
}

QWidget* QtWindowControl::Window() const { return _view ? _view->window() : nullptr; }

void QtWindowControl::Watch() {
  QWidget* window = Window();
  if (window == _watched.data()) return;
  if (_watched) _watched->removeEventFilter(this);
  _watched = window;
  if (window) window->installEventFilter(this);
}

bool QtWindowControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _watched.data() && event->type() == QEvent::Close && _preventClose &&
      !_destroying) {
    event->ignore();
    for (auto* listener : std::vector<WindowListener*>(_listeners)) listener->OnWindowClose();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void QtWindowControl::EnsureInitialized() { Watch(); }

void QtWindowControl::SetMinimumSize(WindowSize size) {
  Watch();
  _minimumSize = ToQSize(size);
  QWidget* w = Window();
  if (w && _resizable) w->setMinimumSize(_minimumSize);
}

void QtWindowControl::SetMaximumSize(WindowSize size) {
  Watch();
  _maximumSize = ToQSize(size);
  QWidget* w = Window();
  if (w && _resizable) w->setMaximumSize(_maximumSize);
}

void QtWindowControl::SetSize(WindowSize size) {
  Watch();
  if (QWidget* w = Window()) w->resize(ToQSize(size));
}

WindowSize QtWindowControl::GetSize() {
  QWidget* w = Window();
  if (!w) return {};
  return WindowSize{static_cast<double>(w->width()), static_cast<double>(w->height())};
}

void QtWindowControl::SetResizable(bool resizable) {
  Watch();
  QWidget* w = Window();
  if (!w) return;
  _resizable = resizable;
  if (resizable) {
    w->setMinimumSize(_minimumSize);
    w->setMaximumSize(_maximumSize);
  } else {
    w->setFixedSize(w->size());
  }
}

void QtWindowControl::SetMaximizable(bool maximizable) {
  Watch();
  QWidget* w = Window();
  if (!w) return;
  bool visible = w->isVisible();
  // Changing window flags hides a shown window; show it again where it was.
  w->setWindowFlag(Qt::WindowMaximizeButtonHint, maximizable);
  if (visible) w->show();
}

void QtWindowControl::Center() {
  Watch();
  QWidget* w = Window();
  if (!w) return;
  QScreen* screen = w->screen();
  if (!screen) return;
  QRect available = screen->availableGeometry();
  QRect frame = w->frameGeometry();
  frame.moveCenter(available.center());
  w->move(frame.topLeft());
}

void QtWindowControl::SetPreventClose(bool prevent) {
  Watch();
  _preventClose = prevent;
}

void QtWindowControl::AddListener(WindowListener* listener) {
  if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end()) {
    _listeners.push_back(listener);
  }
}

void QtWindowControl::RemoveListener(WindowListener* listener) {
  _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), listener), _listeners.end());
}

void QtWindowControl::Show() {
  Watch();
  QWidget* w = Window();
  if (!w) return;
  if (w->isMinimized()) {
    w->showNormal();
  } else {
    w->show();
  }
}

void QtWindowControl::Hide() {
  if (QWidget* w = Window()) w->hide();
}

void QtWindowControl::Focus() {
  QWidget* w = Window();
  if (!w) return;
  w->raise();
  w->activateWindow();
}

void QtWindowControl::Restore() {
  if (QWidget* w = Window()) w->showNormal();
}

bool QtWindowControl::IsMinimized() {
  QWidget* w = Window();
  return w && w->isMinimized();
}

bool QtWindowControl::IsVisible() {
  QWidget* w = Window();
  return w && w->isVisible();
}

void QtWindowControl::Destroy() {
  QWidget* w = Window();
  if (!w) return;
  _destroying = true;
  w->close();
  _destroying = false;
}

}  // namespace engine::qtimpl
