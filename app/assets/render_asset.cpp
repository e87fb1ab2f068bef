// Renders one SVG source of the module's assets into the file the module loads:
//   render_asset <source.svg> <target.png> [size]      one PNG, the source's own size by default
//   render_asset <source.svg> <target.ico> size...     an icon with one 32-bit image per size
// Icon images are stored as uncompressed bitmaps (not PNG), which every reader of the format
// takes, Qt's and the Windows shell's alike.

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>
#include <vector>

namespace {

QImage Render(QSvgRenderer& svg, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  painter.end();
  return image.convertToFormat(QImage::Format_ARGB32);
}

template <typename T>
void Put(QByteArray& out, T value) {
  T little = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&little), sizeof(little));
}

// A BITMAPINFOHEADER, the colour rows bottom-up (BGRA, straight alpha) and an empty AND mask.
QByteArray IconImage(const QImage& image) {
  const int n = image.width();
  const int maskRow = ((n + 31) / 32) * 4;
  QByteArray out;
  Put<quint32>(out, 40);
  Put<qint32>(out, n);
  Put<qint32>(out, n * 2);  // colour and mask together
  Put<quint16>(out, 1);
  Put<quint16>(out, 32);
  Put<quint32>(out, 0);
  Put<quint32>(out, static_cast<quint32>(n * n * 4 + maskRow * n));
  for (int i = 0; i < 4; ++i) Put<quint32>(out, 0);
  for (int y = n - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < n; ++x) Put<quint32>(out, row[x]);
  }
  out.append(QByteArray(maskRow * n, '\0'));
  return out;
}

QByteArray IconFile(QSvgRenderer& svg, const std::vector<int>& sizes) {
  std::vector<QByteArray> images;
  for (int n : sizes) images.push_back(IconImage(Render(svg, QSize(n, n))));
  QByteArray out;
  Put<quint16>(out, 0);
  Put<quint16>(out, 1);  // icon
  Put<quint16>(out, static_cast<quint16>(sizes.size()));
  quint32 offset = static_cast<quint32>(6 + 16 * sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const auto side = static_cast<quint8>(sizes[i] >= 256 ? 0 : sizes[i]);
    out.append(static_cast<char>(side));
    out.append(static_cast<char>(side));
    out.append('\0');  // no palette
    out.append('\0');
    Put<quint16>(out, 1);
    Put<quint16>(out, 32);
    Put<quint32>(out, static_cast<quint32>(images[i].size()));
    Put<quint32>(out, offset);
    offset += static_cast<quint32>(images[i].size());
  }
  for (const auto& image : images) out.append(image);
  return out;
}

int Fail(const char* what, const QString& path) {
  std::fprintf(stderr, "render_asset: %s %s\n", what, qPrintable(path));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: render_asset <source.svg> <target.png|target.ico> [size...]\n");
    return 2;
  }
  QSvgRenderer svg(args[1]);
  if (!svg.isValid()) return Fail("cannot read", args[1]);
  std::vector<int> sizes;
  for (qsizetype i = 3; i < args.size(); ++i) {
    bool ok = false;
    int n = args[i].toInt(&ok);
    if (!ok || n <= 0 || n > 256) return Fail("bad size", args[i]);
    sizes.push_back(n);
  }

  QByteArray data;
  if (args[2].endsWith(".ico")) {
    if (sizes.empty()) return Fail("no icon sizes for", args[2]);
    data = IconFile(svg, sizes);
  } else {
    QSize size = sizes.empty() ? svg.defaultSize() : QSize(sizes[0], sizes[0]);
    QImage image = Render(svg, size);
    QBuffer buffer(&data);
    if (!image.save(&buffer, "PNG")) return Fail("cannot encode", args[2]);
  }
  QSaveFile out(args[2]);
  if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
    return Fail("cannot write", args[2]);
  }
  return 0;
}
