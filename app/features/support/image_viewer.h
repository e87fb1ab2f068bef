#pragma once

#include <QString>

#include "app/core/widgets/gradient_scaffold.h"

namespace kivo {

namespace support_chat {

// The full-screen picture: black page, back arrow, the picture centred; the wheel zooms
// (1× to 5×), dragging pans, a double click fits it again.
class ImageViewer final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit ImageViewer(const QString& url, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace support_chat

}  // namespace kivo
