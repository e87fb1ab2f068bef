#pragma once

// The OK key of a remote control or a keyboard.

#include <Qt>

namespace kivo {

// True for the keys that activate a focusable control: Select, Enter, Numpad Enter, Space.
inline bool isActivationKey(int key) {
  return key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter ||
         key == Qt::Key_Space;
}

}  // namespace kivo
