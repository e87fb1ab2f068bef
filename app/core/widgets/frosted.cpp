#include "app/core/widgets/frosted.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/widget_util.h"

#include <QGraphicsDropShadowEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kivo {

namespace {

// Radii of three box blurs whose variances add up to sigma².
std::array<int, 3> boxRadii(qreal sigma) {
  constexpr int n = 3;
  const double variance = sigma * sigma;
  int lower = static_cast<int>(std::floor(std::sqrt(12.0 * variance / n + 1)));
  if (lower % 2 == 0) --lower;
  lower = std::max(lower, 1);
  const double narrow =
      (12.0 * variance - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4);
  const int narrowCount = static_cast<int>(std::lround(narrow));
  std::array<int, 3> radii{};
  for (int i = 0; i < n; ++i) {
    radii[static_cast<size_t>(i)] = ((i < narrowCount ? lower : lower + 2) - 1) / 2;
  }
  return radii;
}

// One box blur of radius `r` along every line of `pixels` (4 bytes a pixel): `count` lines of
// `length` pixels, `step` bytes from one pixel of a line to the next, `stride` from one line's
// start to the next's.
void boxPass(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int count, int length,
             int step, int stride, int r) {
  if (r <= 0) {
    out = in;
    return;
  }
  const int window = 2 * r + 1;
  auto at = [&](const uint8_t* line, int i, int channel) {
    return static_cast<int>(line[std::clamp(i, 0, length - 1) * step + channel]);
  };
  for (int l = 0; l < count; ++l) {
    const uint8_t* src = in.data() + static_cast<ptrdiff_t>(l) * stride;
    uint8_t* dst = out.data() + static_cast<ptrdiff_t>(l) * stride;
    for (int channel = 0; channel < 4; ++channel) {
      int sum = 0;
      for (int i = -r; i <= r; ++i) sum += at(src, i, channel);
      for (int i = 0; i < length; ++i) {
        dst[i * step + channel] = static_cast<uint8_t>((sum + window / 2) / window);
        sum += at(src, i + r + 1, channel) - at(src, i - r, channel);
      }
    }
  }
}

}  // namespace

QImage blurredImage(const QImage& image, qreal sigma) {
  QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = result.width();
  const int h = result.height();
  if (sigma <= 0 || w == 0 || h == 0) return result;
  std::vector<uint8_t> a(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    std::copy_n(result.constScanLine(y), static_cast<size_t>(w) * 4,
                a.data() + static_cast<size_t>(y) * w * 4);
  }
  std::vector<uint8_t> b(a.size());
  for (int r : boxRadii(sigma)) {
    boxPass(a, b, h, w, 4, w * 4, r);  // along the rows
    boxPass(b, a, w, h, w * 4, 4, r);  // along the columns
  }
  for (int y = 0; y < h; ++y) {
    std::copy_n(a.data() + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4,
                result.scanLine(y));
  }
  return result;
}

Frosted::Frosted(QWidget* parent, int radius, QColor tint, qreal blur)
    : QWidget(parent), _radius(radius), _tint(tint), _blur(blur), _border(theme::hairline()) {}

void Frosted::setBlur(qreal sigma) {
  _blur = sigma;
  update();
}

void Frosted::setBorderColor(std::optional<QColor> color) {
  _border = color;
  update();
}

void Frosted::setShadow(const QColor& color, double blur, QPointF offset) {
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(color);
  shadow->setBlurRadius(blur);
  shadow->setOffset(offset);
  setGraphicsEffect(shadow);
}

void Frosted::setChild(QWidget* child) { widget_util::fillWithChild(this, child); }

QImage Frosted::backdrop(const QRect& area) const {
  QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const QWidget* parent = parentWidget();
  if (parent == nullptr) return image;
  if (parent->autoFillBackground()) image.fill(parent->palette().color(parent->backgroundRole()));
  for (QObject* child : parent->children()) {
    if (child == this) break;  // only what stands below the panel
    auto* sibling = qobject_cast<QWidget*>(child);
    if (sibling == nullptr || sibling->isWindow() || sibling->isHidden()) continue;
    const QRegion source = QRegion(area.translated(-sibling->pos())) & sibling->rect();
    if (source.isEmpty()) continue;
    // The region's corner lands at the offset given.
    const QPoint corner = source.boundingRect().topLeft() + sibling->pos() - area.topLeft();
    sibling->render(&image, corner, source, QWidget::DrawChildren);
  }
  return image;
}

void Frosted::paintEvent(QPaintEvent* event) {
  // The blur of one spot depends on what lies around it: a partial repaint (something beneath
  // changed) is followed by a whole one.
  if (_blur > 0 && !QRegion(rect()).subtracted(event->region()).isEmpty()) update();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(widget_util::hairlineRect(this), _radius, _radius);
  if (_blur > 0 && parentWidget() != nullptr) {
    // Two sigmas around the panel reach into the blur at its rim. The backdrop is blurred at a
    // fraction of its size: a wide blur loses nothing there, and costs a fraction as much.
    const int reach = static_cast<int>(std::ceil(2 * _blur));
    const QRect area = geometry().adjusted(-reach, -reach, reach, reach) & parentWidget()->rect();
    const int scale = std::clamp(static_cast<int>(_blur / 4), 1, 8);
    const QImage sharp = backdrop(area);
    const QSize small((sharp.width() + scale - 1) / scale, (sharp.height() + scale - 1) / scale);
    const QImage blurred = blurredImage(
        sharp.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), _blur / scale);
    painter.save();
    painter.setClipPath(shape);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(area.topLeft() - pos(), area.size()), blurred);
    painter.restore();
  }
  painter.fillPath(shape, _tint);
  if (_border) {
    painter.setPen(QPen(*_border, 1));
    painter.drawPath(shape);
  }
}

}  // namespace kivo
