#pragma once

// The TV sign-in screen. A placeholder that shows its title until the screen is built.

#include <QWidget>

namespace kivo {

struct AppContext;

class TvLoginScreen final : public QWidget {
  Q_OBJECT

 public:
  explicit TvLoginScreen(AppContext& ctx, QWidget* parent = nullptr);
};

}  // namespace kivo
