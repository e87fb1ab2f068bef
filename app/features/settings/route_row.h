#pragma once

// A manual route of the split-tunnel page.

#include <QWidget>

#include <functional>
#include <string>

namespace kivo::split_parts {

// A manual route: a globe or digits icon, the text (monospace for addresses) and a remove
// button "Удалить".
class RouteRow final : public QWidget {
  Q_OBJECT

 public:
  RouteRow(const std::string& route, std::function<void()> onRemove, QWidget* parent);
};

}  // namespace kivo::split_parts
