#pragma once

// The few colours of the support screens that the shared theme does not carry (the read marks,
// the unread pill, the picture grounds), named in one place.

#include <QColor>

namespace kivo::support_palette {

inline QColor readMark() { return QColor(0xFF7FD4FF); }            // both ticks once read
inline QColor unreadMark() { return QColor(255, 255, 255, 150); }  // faint white tick
inline QColor unreadPill() { return QColor(0xFFEF4444); }
inline QColor imageBox() { return QColor(0xFF101018); }  // picture placeholders
inline QColor viewerBackground() { return QColor(Qt::black); }

}  // namespace kivo::support_palette
