/*
 * Turns a picked image file into bytes ready to attach to a support chat message, throwing
 * PictureRefused with a message for the user at the first step that fails. The size is checked
 * against the file's metadata before it is opened and again on the bytes actually read. The image
 * is decoded, converted to sRGB, narrowed to kMaxPictureWidth, and then rebuilt from its raw
 * pixels and encoded again. Whether any pixel is transparent decides both the format and the file
 * extension: PNG if so, otherwise JPEG.
 */
#include "app/features/support/support_picture.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>

#include <optional>

#include "app/core/services/image_loader.h"

namespace kivo {

namespace {

// An alpha channel alone is not enough: the scan stops at the first pixel that is not fully
// opaque, and returns false only when every pixel is opaque.
bool hasTransparentPixels(const QImage& image) {
  if (!image.hasAlphaChannel()) return false;
  // Converting to ARGB32 lets every row be read as QRgb values, whatever format the image was
  // decoded in.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      if (qAlpha(line[x]) != 255) return true;
    }
  }
  return false;
}

// A copy made from the pixels alone, so no text chunk or comment of the original survives.
QImage pixelsOnly(const QImage& image, QImage::Format format) {
  const QImage converted = image.convertToFormat(format);
  // Wraps the converted pixels without copying them. copy() then detaches a standalone image
  // before `converted` goes out of scope.
  QImage bare(converted.constBits(), converted.width(), converted.height(),
              converted.bytesPerLine(), format);
  return bare.copy();
}

}  // namespace

QString pictureFileName(const QString& path) {
  // Takes whichever separator comes last. For "C:\pics/cat.png" that is the slash, giving
  // "cat.png"; a path with neither separator is returned whole.
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf('/'));
  return cut < 0 ? path : path.mid(cut + 1);
}

PreparedPicture prepareSupportPicture(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) throw PictureRefused("Не удалось открыть файл");
  if (info.size() > ImageLoader::kMaxBytes) {
    throw PictureRefused("Файл слишком большой: можно прикрепить картинку до 10 МБ");
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw PictureRefused("Не удалось открыть файл");
  // Read at most one byte past the limit, in case the file grew since it was measured.
  const QByteArray bytes = file.read(ImageLoader::kMaxBytes + 1);
  if (bytes.size() > ImageLoader::kMaxBytes) {
    throw PictureRefused("Файл слишком большой: можно прикрепить картинку до 10 МБ");
  }
  // An empty result means the bytes could not be decoded within the decoder's bounds.
  std::optional<QImage> decoded = decodeBoundedImage(bytes);
  if (!decoded) throw PictureRefused("Не удалось прочитать картинку");
  QImage image = std::move(*decoded);
  // An image without a valid colour space is left as it is. Converting before scaling and
  // re-encoding keeps the colours right once the embedded profile is gone.
  if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace::SRgb) {
    image.convertToColorSpace(QColorSpace::SRgb);
  }
  // Only wider images shrink, and the aspect ratio is kept: 3200×2400 becomes 1600×1200, while
  // 1200×5000 stays as it is.
  if (image.width() > kMaxPictureWidth) {
    image = image.scaledToWidth(kMaxPictureWidth, Qt::SmoothTransformation);
  }
  const bool png = hasTransparentPixels(image);
  // The format follows the transparency test: ARGB32 keeps the alpha for PNG, and RGB32 drops it
  // for JPEG.
  image = pixelsOnly(image, png ? QImage::Format_ARGB32 : QImage::Format_RGB32);

  PreparedPicture out;
  QBuffer buffer(&out.bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, png ? "png" : "jpeg");
  if (!png) writer.setQuality(kPictureJpegQuality);
  // The bytes go straight into out.bytes through the buffer, so a failed write leaves nothing to
  // return.
  if (!writer.write(image)) throw PictureRefused("Не удалось подготовить картинку");
  QString name = pictureFileName(path);
  const qsizetype dot = name.lastIndexOf('.');
  // A dot at index 0 is not treated as an extension, so ".hidden" keeps its whole name and becomes
  // ".hidden.jpg".
  if (dot > 0) name.truncate(dot);
  // An empty name happens when the path ends in a separator.
  if (name.isEmpty()) name = QStringLiteral("image");
  out.fileName = (name + (png ? QStringLiteral(".png") : QStringLiteral(".jpg"))).toStdString();
  out.mimeType = png ? "image/png" : "image/jpeg";
  out.width = image.width();
  out.height = image.height();
  return out;
}

}  // namespace kivo
