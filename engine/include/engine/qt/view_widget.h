#pragma once

// For the module only: the Qt widget of the engine's view, in which it builds its screens. The
// view has a vertical box layout without margins; the module adds its root widget to it.

#include <QWidget>

#include "engine/engine.h"
#include "engine/view_controller.h"

namespace engine::qt {

// Null for an engine without a Qt view.
inline QWidget* ViewWidget(const Engine& engine) {
  return static_cast<QWidget*>(engine.viewObject());
}
inline QWidget* ViewWidget(const ViewController& controller) {
  return static_cast<QWidget*>(controller.viewObject());
}

}  // namespace engine::qt
