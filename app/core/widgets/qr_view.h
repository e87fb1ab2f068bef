#pragma once

// A QR code drawn from text through libqrencode (lowest error correction, 8-bit mode), dark
// modules on white with a quiet margin; the bitmap can be read back for tests.

#include <QImage>
#include <QWidget>

#include <vector>

namespace kivo {

// Module matrix of `text` (true = dark), row by row; empty when libqrencode refuses the text.
std::vector<std::vector<bool>> qrModules(const QByteArray& text);

class QrView final : public QWidget {
  Q_OBJECT

 public:
  explicit QrView(QWidget* parent = nullptr);
  void setText(const QString& text);
  bool hasCode() const;
  const std::vector<std::vector<bool>>& modules() const { return _modules; }
  // Quiet margin around the code, in pixels, and the colour of the dark modules.
  static constexpr int kQuietPixels = 10;
  static constexpr QRgb kDark = 0xFF0B1020;
  // Pixels per module at the current size, and where the modules (without the quiet zone) are
  // drawn; empty without a code.
  int modulePixels() const;
  QRect codeArea() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<std::vector<bool>> _modules;
};

}  // namespace kivo
