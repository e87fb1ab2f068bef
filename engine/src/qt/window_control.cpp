/*
 * Carries out QtFrame's window operations on the top-level widget that Window() returns. Each
 * method does nothing, or answers an empty size or false, when there is no widget. Sizes pass
 * between the double-based WindowSize and Qt's integer QSize.
 */
#include <QScreen>

#include "desktop_qt.h"

namespace engine::qtimpl {
namespace {

// The cast truncates toward zero, so a width of 800.7 becomes 800.
QSize ToQSize(WindowSize size) {
  return QSize(static_cast<int>(size.width), static_cast<int>(size.height));
}

}  // namespace

void QtFrame::SetSize(WindowSize size) {
  if (QWidget* w = Window()) w->resize(ToQSize(size));
}

WindowSize QtFrame::GetSize() {
  QWidget* w = Window();
  if (!w) return {};
  return WindowSize{static_cast<double>(w->width()), static_cast<double>(w->height())};
}

void QtFrame::ApplyLimits(WindowSize minimum, std::optional<WindowSize> maximum) {
  QWidget* w = Window();
  if (!w) return;
  w->setMinimumSize(ToQSize(minimum));
  // With no maximum, the ceiling is reset to Qt's largest size so that an earlier maximum does not
  // stay in force.
  w->setMaximumSize(maximum ? ToQSize(*maximum) : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void QtFrame::SetMaximizable(bool maximizable) {
  QWidget* w = Window();
  if (!w) return;
  bool visible = w->isVisible();
  // Changing window flags hides a shown window; show it again where it was.
  w->setWindowFlag(Qt::WindowMaximizeButtonHint, maximizable);
  if (visible) w->show();
}

void QtFrame::Center() {
  QWidget* w = Window();
  if (!w) return;
  QScreen* screen = w->screen();
  if (!screen) return;
  // The whole frame, title and borders included, is centred on the screen's available area, which
  // leaves out the task bars; move() then places the frame's top-left corner there.
  QRect frame = w->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  w->move(frame.topLeft());
}

void QtFrame::Show() {
  QWidget* w = Window();
  if (!w) return;
  // show() leaves a minimized window minimized, while showNormal() restores it as well as showing
  // it.
  if (w->isMinimized()) {
    w->showNormal();
  } else {
    w->show();
  }
}

void QtFrame::Hide() {
  if (QWidget* w = Window()) w->hide();
}

void QtFrame::Focus() {
  QWidget* w = Window();
  if (!w) return;
  w->raise();
  w->activateWindow();
}

void QtFrame::Restore() {
  if (QWidget* w = Window()) w->showNormal();
}

bool QtFrame::IsMinimized() {
  QWidget* w = Window();
  return w && w->isMinimized();
}

bool QtFrame::IsVisible() {
  QWidget* w = Window();
  return w && w->isVisible();
}

void QtFrame::Close() {
  if (QWidget* w = Window()) w->close();
}

}  // namespace engine::qtimpl
