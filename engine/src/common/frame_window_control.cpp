/*
 * Keeps the window's size limits and close prevention on top of a NativeFrame. A caller-set
 * minimum and optional maximum are stored. While the window is not resizable, the size recorded by
 * SetResizable(false) replaces both, so the effective minimum and maximum are that one size. Every
 * setter ends in ApplyLimits, which passes the effective limits to the frame and clamps the
 * frame's current size into them.
 */
#include "engine/frame_window_control.h"

#include <algorithm>

#include "engine/engine.h"

namespace engine {
namespace {

// The maximum is applied first and the minimum last, so the minimum wins a conflict: width 500
// with minimum 600 and maximum 400 gives min(500,400)=400, then max(400,600)=600.
WindowSize Clamp(WindowSize size, WindowSize minimum, std::optional<WindowSize> maximum) {
  if (maximum) {
    size.width = std::min(size.width, maximum->width);
    size.height = std::min(size.height, maximum->height);
  }
  size.width = std::max(size.width, minimum.width);
  size.height = std::max(size.height, minimum.height);
  return size;
}

}  // namespace

FrameWindowControl::FrameWindowControl(std::unique_ptr<NativeFrame> frame)
    : _frame(std::move(frame)) {}

// Null without an engine or a window control, or when the installed control is of another type.
FrameWindowControl* FrameWindowControl::Of(Engine* engine) {
  if (engine == nullptr || !engine->desktop().hasWindowControl()) return nullptr;
  return dynamic_cast<FrameWindowControl*>(&engine->desktop().windowControl());
}

void FrameWindowControl::SetMinimumSize(WindowSize size) {
  _minimum = size;
  ApplyLimits();
}

void FrameWindowControl::SetMaximumSize(WindowSize size) {
  _maximum = size;
  ApplyLimits();
}

void FrameWindowControl::SetSize(WindowSize size) {
  // A fixed window takes the request as its new fixed size; otherwise the clamp below would pull
  // it back to the old one.
  if (_fixed) _fixed = size;
  _frame->SetSize(Clamp(size, EffectiveMinimum(), EffectiveMaximum()));
  ApplyLimits();
}

void FrameWindowControl::SetResizable(bool resizable) {
  // The size at the moment of fixing is kept; becoming resizable drops it and the stored minimum
  // and maximum apply again.
  _fixed = resizable ? std::nullopt : std::optional<WindowSize>(_frame->GetSize());
  _frame->SetResizable(resizable);
  ApplyLimits();
}

WindowSize FrameWindowControl::EffectiveMinimum() { return _fixed ? *_fixed : _minimum; }

std::optional<WindowSize> FrameWindowControl::EffectiveMaximum() {
  return _fixed ? _fixed : _maximum;
}

void FrameWindowControl::ApplyLimits() {
  const WindowSize minimum = EffectiveMinimum();
  const std::optional<WindowSize> maximum = EffectiveMaximum();
  _frame->ApplyLimits(minimum, maximum);
  // A frame that only answers size queries keeps its size until the next resize; bring it
  // within the limits now.
  const WindowSize current = _frame->GetSize();
  // A frame reporting no size (zero, as with no window yet) is left alone rather than forced up to
  // the minimum.
  if (current.width <= 0 || current.height <= 0) return;
  const WindowSize within = Clamp(current, minimum, maximum);
  // SetSize is called only when clamping changed the size.
  if (!(within == current)) _frame->SetSize(within);
}

void FrameWindowControl::AddListener(WindowListener* listener) {
  if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end()) {
    _listeners.push_back(listener);
  }
}

void FrameWindowControl::RemoveListener(WindowListener* listener) {
  _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), listener), _listeners.end());
}

void FrameWindowControl::Destroy() {
  // While set, close requests raised by the frame's own Close pass through unprevented.
  _destroying = true;
  _frame->Close();
  _destroying = false;
}

bool FrameWindowControl::OnCloseRequest() {
  // false lets the close proceed; true means it was taken over and listeners were told. The list
  // is copied so listeners may add or remove listeners during the callback.
  if (!_preventClose || _destroying) return false;
  for (auto* listener : std::vector<WindowListener*>(_listeners)) listener->OnWindowClose();
  return true;
}

}  // namespace engine
