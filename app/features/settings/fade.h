#pragma once

// The split-tunnel page's fades: the rules dimmed while the switch is off, sections opening.

#include <QWidget>

#include <functional>

namespace kivo::split_parts {

inline constexpr int kAnimationMs = 180;

// Fades `widget` to `opacity` over the page's animation time (at once while animations are
// off or the widget is hidden); the effect is dropped again at full opacity, so nested effects
// never stack up. `done` runs when the fade reaches its end (not when a newer fade replaces it).
void fadeTo(QWidget* widget, double opacity, std::function<void()> done = {});

}  // namespace kivo::split_parts
