#pragma once

// The signed-in TV screen. A placeholder that shows its title until the screen is built.

#include <QWidget>

namespace kivo {

struct AppContext;

class TvShell final : public QWidget {
  Q_OBJECT

 public:
  explicit TvShell(AppContext& ctx, QWidget* parent = nullptr);
};

}  // namespace kivo
