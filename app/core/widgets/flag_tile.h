#pragma once

#include <string>

class QLabel;
class QWidget;

namespace kivo {

// A server's flag as a small tile: a flag emoji (two regional indicators) reads as its country
// letters, because the system fonts of Windows draw no flag pictures; an empty flag is a globe.
QLabel* makeFlagTile(int size, QWidget* parent);
void setFlag(QLabel* tile, const std::string& flag);

}  // namespace kivo
