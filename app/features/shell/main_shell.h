#pragma once

// The signed-in desktop screen. A placeholder that shows its title until the shell is built.

#include <QWidget>

namespace kivo {

struct AppContext;

class MainShell final : public QWidget {
  Q_OBJECT

 public:
  explicit MainShell(AppContext& ctx, QWidget* parent = nullptr);
};

}  // namespace kivo
