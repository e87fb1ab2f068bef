/*
 * Checks that qrModules and QrView reproduce libqrencode's module matrix at the lowest
 * error-correction level, and that the painted widget shows every module in the right colour
 * inside a white quiet margin. A reference matrix is built straight from the library, then
 * compared with qrModules, with the view's modules() and with pixels sampled from a grab of the
 * widget.
 */
#include "app/core/widgets/qr_view.h"
#include "tests/support/screen/themed_application.h"

#include <qrencode.h>

#include <gtest/gtest.h>

namespace kivo {
namespace {

// The library's own answer, read straight from its matrix.
std::vector<std::vector<bool>> referenceModules(const QByteArray& text) {
  // Version 0 lets the library choose the smallest symbol that fits; the 8-bit call encodes the
  // bytes as given.
  QRcode* code = QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_L);
  std::vector<std::vector<bool>> modules(size_t(code->width),
                                         std::vector<bool>(size_t(code->width)));
  for (int i = 0; i < code->width * code->width; ++i) {
    // The library stores one byte per module, row after row, so index i is row i / width and
    // column i % width; bit 0 marks a dark module.
    modules[size_t(i / code->width)][size_t(i % code->width)] = code->data[i] & 1;
  }
  QRcode_free(code);
  return modules;
}

TEST(QrView, DrawsExactlyTheLibrarysLowestLevelModulesInsideAQuietMargin) {
  test::themedApplication();
  for (const char* text : {"https://example.com/tv?code=ABCD-1234", "Привет, 123", "a"}) {
    SCOPED_TRACE(text);
    const QByteArray bytes = QByteArray(text);
    const auto expected = referenceModules(bytes);
    EXPECT_EQ(qrModules(bytes), expected);

    QrView view;
    view.setText(QString::fromUtf8(bytes));
    view.resize(260, 260);
    ASSERT_TRUE(view.hasCode());
    EXPECT_EQ(view.modules(), expected);

    const QImage image = view.grab().toImage();
    const int module = view.modulePixels();
    const QRect area = view.codeArea();
    // A module of at least 2 px leaves a centre sample that lies within a single module.
    ASSERT_GE(module, 2);
    EXPECT_EQ(area.width(), int(expected.size()) * module);
    for (size_t y = 0; y < expected.size(); ++y) {
      for (size_t x = 0; x < expected.size(); ++x) {
        // Offsetting by module / 2 samples each module's centre, away from the borders it shares
        // with its neighbours.
        const QColor pixel = image.pixelColor(area.left() + int(x) * module + module / 2,
                                              area.top() + int(y) * module + module / 2);
        ASSERT_EQ(pixel, expected[y][x] ? QColor::fromRgba(QrView::kDark) : QColor(Qt::white))
            << "module " << x << "," << y;
      }
    }
    // At least the quiet margin stays white on every side.
    EXPECT_GE(area.left(), QrView::kQuietPixels);
    EXPECT_GE(area.top(), QrView::kQuietPixels);
    EXPECT_LE(area.right(), view.width() - 1 - QrView::kQuietPixels);
    EXPECT_LE(area.bottom(), view.height() - 1 - QrView::kQuietPixels);
    // Walks the margin inward from the left edge on the code's middle row, and upward from the
    // bottom edge on its middle column.
    for (int i = 0; i < QrView::kQuietPixels; ++i) {
      EXPECT_EQ(image.pixelColor(i, area.center().y()), QColor(Qt::white));
      EXPECT_EQ(image.pixelColor(area.center().x(), view.height() - 1 - i), QColor(Qt::white));
    }
  }
}

TEST(QrView, EmptyTextDrawsNoCode) {
  test::themedApplication();
  QrView view;
  view.setText(QString());
  EXPECT_FALSE(view.hasCode());
  EXPECT_TRUE(view.codeArea().isNull());
  // Empty input yields an empty matrix, not a code.
  EXPECT_TRUE(qrModules(QByteArray()).empty());
}

}  // namespace
}  // namespace kivo
