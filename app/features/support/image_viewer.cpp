/*
 * Full-screen picture page: ImageViewer fills its background, hosts one ZoomView as its body and
 * gives it the picture. The picture comes straight from the ImageLoader cache when present,
 * otherwise from an asynchronous load. ZoomView keeps a zoom factor and a pan offset and draws the
 * picture fitted to the widget, scaled by the zoom and shifted by the offset. Until a picture
 * arrives, or after a failed load, it shows an icon instead.
 */
#include "app/features/support/image_viewer.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "app/core/services/image_loader.h"
#include "app/core/theme/app_theme.h"
#include "app/features/support/chat_image.h"
#include "app/features/support/support_palette.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/tasks/logged_task.h"

namespace kivo::support_chat {

namespace {

// Pans and zooms one picture.
class ZoomView final : public QWidget {
 public:
  explicit ZoomView(QWidget* parent) : QWidget(parent) {
    setObjectName("imageViewerCanvas");
    setCursor(Qt::OpenHandCursor);
  }
  void setImage(std::optional<QImage> image) {
    // An empty optional marks the load as failed and keeps the previous image, which is null if
    // none came before.
    _failed = !image;
    if (image) _image = std::move(*image);
    update();
  }
  double zoom() const { return _zoom; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (_image.isNull()) {
      p.setPen(theme::hint());
      p.setFont(theme::iconFont(48));
      p.drawText(rect(), Qt::AlignCenter,
                 theme::iconGlyph(_failed ? QStringLiteral("broken_image") : "image"));
      return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fits the whole picture into the widget keeping its aspect ratio; a zoom of 1 draws this
    // fitted size, centred.
    const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QSizeF shown = fitted * _zoom;
    const QPointF topLeft(QPointF(width() - shown.width(), height() - shown.height()) / 2 +
                          _offset);
    p.drawImage(QRectF(topLeft, shown), _image);
  }
  void wheelEvent(QWheelEvent* event) override {
    const double steps = event->angleDelta().y() / 120.0;
    // One notch (120 units) multiplies the zoom by 1.25, so two notches up from 1 give 1.5625; the
    // result stays between 1 and 5.
    _zoom = std::clamp(_zoom * std::pow(1.25, steps), 1.0, 5.0);
    // Back at the fitted size the picture is centred again.
    if (_zoom == 1.0) _offset = {};
    update();
  }
  void mousePressEvent(QMouseEvent* event) override { _drag = event->position(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    // At the fitted size dragging does nothing.
    if (_zoom <= 1.0) return;
    _offset += event->position() - _drag;
    _drag = event->position();
    update();
  }
  void mouseDoubleClickEvent(QMouseEvent*) override {
    _zoom = 1.0;
    _offset = {};
    update();
  }

 private:
  QImage _image;
  bool _failed = false;
  double _zoom = 1.0;
  QPointF _offset;
  QPointF _drag;
};

}  // namespace

// ---- ImageViewer

ImageViewer::ImageViewer(const QString& url, QWidget* parent) : GradientScaffold({}, parent) {
  setObjectName("ImageViewer");
  auto* view = new ZoomView(this);
  setBody(view);
  QPointer<ZoomView> target(view);
  if (auto cached = ImageLoader::i().cached(url)) {
    view->setImage(std::move(cached));
  } else {
    runLogged(loadPicture(url,
                                  [target](std::optional<QImage> image) {
                                    // The viewer may close before the load finishes; the QPointer
                                    // turns the late result into a no-op.
                                    if (target) target->setImage(std::move(image));
                                  }), "support picture", "support");
  }
}

void ImageViewer::keyPressEvent(QKeyEvent* event) {
  // Only a plain Escape goes back; with modifiers the key reaches the base class.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    goBack();
    return;
  }
  GradientScaffold::keyPressEvent(event);
}

void ImageViewer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), support_palette::viewerBackground());
}

}  // namespace kivo::support_chat
