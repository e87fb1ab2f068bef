#pragma once

// The module's root view. For now an empty dark frame filling the engine's view.

#include <QWidget>

namespace kivo {

class KivoApp : public QWidget {
 public:
  explicit KivoApp(QWidget* parent = nullptr);
};

}  // namespace kivo
