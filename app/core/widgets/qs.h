#pragma once

// A record's text (UTF-8 in a std::string) as the QString a widget shows: the one conversion the
// screens write around every field they put on screen.

#include <QString>

#include <string>

namespace kivo {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace kivo
