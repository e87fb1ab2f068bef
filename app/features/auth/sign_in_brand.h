#pragma once

// The identity providers' own colours for their sign-in buttons. They belong to those brands,
// not to the application's theme, so they live here beside the buttons that draw them.

#include <QColor>

namespace kivo::sign_in_brand {

inline QColor telegramFill() { return QColor(0x2A, 0xAB, 0xEE); }
inline QColor googleFill() { return QColor(0xFF, 0xFF, 0xFF); }
inline QColor appleFill() { return QColor(0x00, 0x00, 0x00); }
inline QColor markOnDark() { return QColor(0xFF, 0xFF, 0xFF); }

// The four colours of the "G" mark, clockwise from its bar.
inline QColor googleBlue() { return QColor(0x42, 0x85, 0xF4); }
inline QColor googleGreen() { return QColor(0x34, 0xA8, 0x53); }
inline QColor googleYellow() { return QColor(0xFB, 0xBC, 0x05); }
inline QColor googleRed() { return QColor(0xEA, 0x43, 0x35); }

}  // namespace kivo::sign_in_brand
