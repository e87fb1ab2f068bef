#pragma once

#include <QString>

#include "app/core/widgets/gradient_scaffold.h"

namespace kivo {

namespace support_chat {

// The full-screen picture: black page, back arrow, the picture centred; the wheel zooms
// (1× to 5×), dragging pans, a double click fits it again. Escape closes it, as it closes an
// overlay.
class ImageViewer final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit ImageViewer(const QString& url, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace support_chat

}  // namespace kivo
