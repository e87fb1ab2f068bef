/*
 * Turns text into a QR module grid and paints it. qrModules encodes the UTF-8 bytes with
 * libqrencode and copies one bit per module into a square bool matrix. QrView keeps that matrix.
 * From the matrix and the widget size, modulePixels works out a whole-pixel module size and
 * codeArea a centred square. paintEvent fills that square module by module over a white
 * background.
 */
#include "app/core/widgets/qr_view.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace kivo {

std::vector<std::vector<bool>> qrModules(const QByteArray& text) {
  std::vector<std::vector<bool>> modules;
  if (text.isEmpty()) return modules;
  // The unique_ptr with QRcode_free as deleter frees the code on every return path; version 0 lets
  // the library pick the smallest symbol.
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char*>(text.constData()),
                        0, QR_ECLEVEL_L),
      &QRcode_free);
  if (!code) return modules;
  const int width = code->width;
  modules.assign(size_t(width), std::vector<bool>(size_t(width), false));
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width; ++x) {
      // Only bit 0 of each byte marks a dark module; the other bits are ignored.
      modules[size_t(y)][size_t(x)] = (code->data[y * width + x] & 1) != 0;
    }
  }
  return modules;
}

QrView::QrView(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void QrView::setText(const QString& text) {
  _modules = qrModules(text.toUtf8());
  update();
}

bool QrView::hasCode() const { return !_modules.empty(); }

int QrView::modulePixels() const {
  if (_modules.empty()) return 0;
  // Example: at 240×240 with a 25-module code, room is 220, so each module is 220 / 25 = 8 px and
  // the code covers 200 px; a tiny widget still gets 1 px.
  const int room = qMin(width(), height()) - 2 * kQuietPixels;
  // Whole pixels per module keep every module sharp for a camera.
  return qMax(1, room / int(_modules.size()));
}

QRect QrView::codeArea() const {
  if (_modules.empty()) return {};
  const int module = modulePixels();
  const int side = int(_modules.size()) * module;
  // Leftover pixels are split on both sides, so the code sits centred.
  return {(width() - side) / 2, (height() - side) / 2, side, side};
}

QSize QrView::sizeHint() const { return {240, 240}; }

void QrView::paintEvent(QPaintEvent*) {
  if (_modules.empty()) return;
  QPainter painter(this);
  const int module = modulePixels();
  const QRect code = codeArea();
  // The whole widget is filled white, which makes the quiet margin and light modules white as
  // well.
  painter.fillRect(rect(), Qt::white);
  for (size_t y = 0; y < _modules.size(); ++y) {
    const auto& row = _modules[y];
    for (size_t x = 0; x < row.size(); ++x) {
      if (!row[x]) continue;
      painter.fillRect(code.left() + int(x) * module, code.top() + int(y) * module, module, module,
                       QColor::fromRgba(kDark));
    }
  }
}

}  // namespace kivo
