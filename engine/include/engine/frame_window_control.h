#pragma once

// Window control over the host's top-level frame, the same on every platform. The state the module
// sets (size limits, resizable, close prevention, listeners) lives here; a NativeFrame acts on the
// platform's window; the host forwards the frame's close requests (and, on Windows, its size
// queries) to the engine, which answers them from this state.
//
// On the Win32 frame sizes are the outer window's, title bar and borders included, as the system's
// own size limits are, in logical pixels scaled by the monitor's DPI; on Linux they are the Qt
// window's. While not resizable the current size is both limits.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/desktop.h"

namespace engine {

class Engine;

// The platform's top-level window that holds the view, whichever it is at the time of a call.
// Sizes are logical pixels; a frame does nothing while no window exists.
class NativeFrame {
 public:
  virtual ~NativeFrame() = default;
  virtual void SetSize(WindowSize size) = 0;
  virtual WindowSize GetSize() = 0;
  // The limits to enforce; an absent maximum means none. A frame whose system asks for the
  // limits on every resize (Win32) keeps nothing here; the control answers those queries.
  virtual void ApplyLimits(WindowSize minimum, std::optional<WindowSize> maximum) = 0;
  virtual void SetResizable(bool resizable) = 0;
  virtual void SetMaximizable(bool maximizable) = 0;
  virtual void Center() = 0;
  virtual void Show() = 0;  // restores a minimised window
  virtual void Hide() = 0;
  virtual void Focus() = 0;
  virtual void Restore() = 0;
  virtual bool IsMinimized() = 0;
  virtual bool IsVisible() = 0;
  // Closes the window for good; a close request it raises is not held back.
  virtual void Close() = 0;
};

class FrameWindowControl : public WindowControl {
 public:
  explicit FrameWindowControl(std::unique_ptr<NativeFrame> frame);

  // The engine's window control when it is a frame control, else null.
  static FrameWindowControl* Of(Engine* engine);

  void EnsureInitialized() override {}
  void SetMinimumSize(WindowSize size) override;
  void SetMaximumSize(WindowSize size) override;
  void SetSize(WindowSize size) override;
  WindowSize GetSize() override { return _frame->GetSize(); }
  void SetResizable(bool resizable) override;
  void SetMaximizable(bool maximizable) override { _frame->SetMaximizable(maximizable); }
  void Center() override { _frame->Center(); }
  void SetPreventClose(bool prevent) override { _preventClose = prevent; }
  bool IsPreventClose() override { return _preventClose; }
  void AddListener(WindowListener* listener) override;
  void RemoveListener(WindowListener* listener) override;
  void Show() override { _frame->Show(); }
  void Hide() override { _frame->Hide(); }
  void Focus() override { _frame->Focus(); }
  void Restore() override { _frame->Restore(); }
  bool IsMinimized() override { return _frame->IsMinimized(); }
  bool IsVisible() override { return _frame->IsVisible(); }
  void Destroy() override;

  // The host's frame was asked to close (its close button, the system menu, Alt+F4). True when
  // close prevention holds the close back; the listeners have been told then and the host must
  // leave the window open.
  bool OnCloseRequest();

  // The limits in force, logical pixels: the set ones, or the current size while not resizable.
  WindowSize EffectiveMinimum();
  std::optional<WindowSize> EffectiveMaximum();

 private:
  void ApplyLimits();

  std::unique_ptr<NativeFrame> _frame;
  WindowSize _minimum{0, 0};
  std::optional<WindowSize> _maximum;
  std::optional<WindowSize> _fixed;  // the size kept while not resizable
  bool _preventClose = false;
  bool _destroying = false;
  std::vector<WindowListener*> _listeners;
};

#ifdef _WIN32
// The Win32 frame: the top-level ancestor of the view's window, that is the host's main window
// once the view is attached to it.
std::unique_ptr<NativeFrame> MakeWin32Frame(void* viewWindow);

// Answers the top-level messages the frame control handles (WM_CLOSE under close prevention,
// WM_GETMINMAXINFO); none for any other message or without a frame control.
std::optional<intptr_t> HandleWin32TopLevelMessage(FrameWindowControl* control, void* window,
                                                   unsigned message, uintptr_t wparam,
                                                   intptr_t lparam);
#endif

}  // namespace engine
