/*
 * Shows one picture of a chat bubble in one of three states. setUrl serves a cached picture at
 * once, or else shows the spinner and starts loadPicture. That load's callback reaches show only
 * if the widget still exists and no later setUrl has raised the generation. sizeHint follows the
 * state and the picture's proportions. paintEvent centres the spinner or the broken icon, or crops
 * the picture to fill the box.
 */
#include "app/features/support/chat_image.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <functional>

#include "app/core/services/image_loader.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/labels.h"
#include "app/core/widgets/spinner.h"
#include "app/features/support/support_palette.h"
#include "app/core/tasks/logged_task.h"

namespace kivo::support_chat {

namespace {

constexpr int kImageWidth = 220;
constexpr int kImageMaxHeight = 240;

}  // namespace

// Awaits the loader and passes its optional result to done; an empty result ends in the failed
// state.
QCoro::Task<void> loadPicture(QString url, std::function<void(std::optional<QImage>)> done) {
  std::optional<QImage> image = co_await ImageLoader::i().load(url);
  done(std::move(image));
}

// ---- ChatImage

ChatImage::ChatImage(QWidget* parent) : QWidget(parent) {
  setObjectName("bubbleImage");
  setCursor(Qt::PointingHandCursor);
  _spinner = new Spinner(22, Qt::white, this);
  _broken = iconLabel(QStringLiteral("broken_image"), 32, theme::hint(), this);
  _broken->hide();
}

void ChatImage::setUrl(const QString& url) {
  // An unchanged address keeps the current picture and any load under way.
  if (url == _url) return;
  _url = url;
  // The generation goes up even on a cache hit, so a load still pending for an older address is
  // dropped when it ends.
  const int generation = ++_generation;
  if (auto cached = ImageLoader::i().cached(url)) {
    show(std::move(cached));
    return;
  }
  _state = State::loading;
  _image = {};
  _spinner->show();
  _broken->hide();
  updateGeometry();
  QPointer<ChatImage> self(this);
  runLogged(loadPicture(url,
                                [self, generation](std::optional<QImage> image) {
                                  if (self && self->_generation == generation) {
                                    self->show(std::move(image));
                                  }
                                }), "support picture", "support");
}

// An empty image means the load failed, and the broken icon shows instead.
void ChatImage::show(std::optional<QImage> image) {
  _state = image ? State::shown : State::failed;
  _image = image ? std::move(*image) : QImage();
  _spinner->hide();
  _broken->setVisible(_state == State::failed);
  updateGeometry();
  update();
}

QSize ChatImage::sizeHint() const {
  if (_state == State::loading) return {200, 160};
  if (_state == State::failed) return {200, 120};
  // The height follows the picture's proportions at 220 px wide and is kept within 80 to 240: 800
  // x 600 gives 165; 1000 x 200 gives 44, raised to 80; a zero width gives 160.
  const int height = _image.width() > 0 ? kImageWidth * _image.height() / _image.width() : 160;
  return {kImageWidth, std::clamp(height, 80, kImageMaxHeight)};
}

void ChatImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 10, 10);
  p.setClipPath(clip);
  if (_state != State::shown) {
    p.fillRect(rect(), support_palette::imageBox());
    const QPoint centre = rect().center();
    // The spinner and the icon are centred again on every paint of these states.
    _spinner->move(centre - QPoint(_spinner->width() / 2, _spinner->height() / 2));
    _broken->adjustSize();
    _broken->move(centre - QPoint(_broken->width() / 2, _broken->height() / 2));
    return;
  }
  // Cropped to fill the box.
  const QSizeF filled =
      QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
  const QPointF topLeft((width() - filled.width()) / 2, (height() - filled.height()) / 2);
  p.drawImage(QRectF(topLeft, filled), _image);
}

void ChatImage::mouseReleaseEvent(QMouseEvent* event) {
  // Opens only when the press is released inside the box.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit opened(_url);
  }
  // On to the bubble, whose hold began with this press and ends with it.
  QWidget::mouseReleaseEvent(event);
}

}  // namespace kivo::support_chat
