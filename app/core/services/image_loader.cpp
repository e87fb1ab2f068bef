/*
 * Loads backend pictures through one process-wide loader. load answers from the cache, refuses
 * addresses that are not fetchable, and lets a second caller for an address already in flight wait
 * on that fetch. Otherwise it starts fetch, keeps the result and hands it to every waiter. fetch
 * caps the body, keeps header-bearing requests on the picture's origin and decodes through
 * decodeBoundedImage. NetworkImage asks the cache first and loads only on a miss. It drops results
 * whose address has since changed.
 */
#include "app/core/services/image_loader.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPointer>

#include <vector>

#include "app/core/diagnostics/log_store.h"
#include "app/core/http/http_client.h"
#include "app/core/frame/completion.h"
#include "app/core/services/link_opener.h"
#include "app/core/theme/app_theme.h"

namespace kivo {

struct ImageLoader::Pending {
  std::vector<Completion<std::optional<QImage>>> waiters;
};

ImageLoader& ImageLoader::i() {
  // A function-local static, so every caller shares one cache and one pending map.
  static ImageLoader loader;
  return loader;
}

std::optional<QImage> decodeBoundedImage(const QByteArray& bytes) {
  // Empty or oversized input is refused before any decoder runs.
  if (bytes.isEmpty() || bytes.size() > ImageLoader::kMaxBytes) return std::nullopt;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The reader refuses pictures whose decoded size would exceed this many megabytes.
  reader.setAllocationLimit(ImageLoader::kAllocationLimitMb);
  reader.setAutoTransform(true);
  QImage image;
  // A failed read and a null result both give none.
  if (!reader.read(&image) || image.isNull()) return std::nullopt;
  return image;
}

std::optional<QImage> ImageLoader::cached(const QString& url) const {
  auto it = _cache.find(url);
  if (it == _cache.end()) return std::nullopt;
  return it->second;
}

void ImageLoader::clear() { _cache.clear(); }

QCoro::Task<std::optional<QImage>> ImageLoader::load(QString url,
                                                     std::map<QString, QString> headers) {
  // A hit starts no fetch, so fetchCount stays the same.
  if (auto hit = cached(url)) co_return hit;
  // Parsed strictly, so an address that does not parse cleanly is refused here without a fetch.
  if (!isFetchableAddress(QUrl(url, QUrl::StrictMode))) co_return std::nullopt;
  if (auto it = _pending.find(url); it != _pending.end()) {
    // The same picture is already on its way: wait for that load.
    Completion<std::optional<QImage>> mine;
    it->second->waiters.push_back(mine);
    std::optional<QImage> shared = co_await mine.wait();
    co_return shared;
  }
  // Registered before the first suspension, so a load of the same address starting meanwhile joins
  // this one instead of fetching again.
  auto pending = std::make_shared<Pending>();
  _pending[url] = pending;
  std::optional<QImage> image = co_await fetch(url, std::move(headers));
  // Removed before the waiters are woken, so a later load finds either the cache or nothing
  // pending and starts afresh.
  _pending.erase(url);
  if (image) {
    // At kMaxCached entries the whole cache is emptied first: with 128 kept, the 129th picture
    // leaves only itself.
    if (_cache.size() >= kMaxCached) _cache.clear();
    _cache[url] = *image;
  }
  // Waiters get the same result, none included.
  for (auto& waiter : pending->waiters) waiter.complete(image);
  co_return image;
}

QCoro::Task<std::optional<QImage>> ImageLoader::fetch(QString url,
                                                      std::map<QString, QString> headers) {
  // Counted before any check, so refused and failed fetches count too.
  ++_fetches;
  const QUrl address(url, QUrl::StrictMode);
  http::ClientOptions options;
  options.maxBodyBytes = kMaxBytes;
  for (const auto& [name, value] : headers) {
    options.defaultHeaders.emplace_back(name.toStdString(), value.toStdString());
  }
  const bool withHeaders = !headers.empty();
  // Each address the client hands the hook is checked again, so a redirect must also be fetchable.
  options.requestHook = [address, withHeaders](const QUrl& hop) {
    if (!isFetchableAddress(hop)) {
      throw http::TransportError(http::TransportError::Kind::invalidAddress,
                                 "picture address refused");
    }
    // The headers (a bearer token) never leave the picture's own origin.
    if (withHeaders &&
        !hop.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
             .matches(address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment),
                      QUrl::None)) {
      throw http::TransportError(http::TransportError::Kind::invalidAddress,
                                 "picture redirected to another origin");
    }
  };
  try {
    http::HttpClient client(std::move(options));
    http::Response response = co_await client.get(url);
    // Any status outside 200–299 is logged and gives none.
    if (response.status < 200 || response.status >= 300) {
      LogStore::i().add("picture answered " + std::to_string(response.status), "image");
      co_return std::nullopt;
    }
    std::optional<QImage> image = decodeBoundedImage(QByteArray::fromStdString(response.body));
    if (!image) LogStore::i().add("picture could not be decoded", "image");
    co_return image;
  } catch (const std::exception& e) {
    LogStore::i().add(std::string("picture not loaded: ") + e.what(), "image");
  }
  co_return std::nullopt;
}

// ---- NetworkImage ----

namespace {

QCoro::Task<void> loadInto(QPointer<NetworkImage> view, QString url,
                           std::map<QString, QString> headers,
                           std::function<void(NetworkImage&, const QImage&)> show) {
  std::optional<QImage> image = co_await ImageLoader::i().load(url, std::move(headers));
  // The QPointer is null once the widget is gone, so a slow load cannot touch a destroyed view.
  if (view && image) show(*view, *image);
}

}  // namespace

NetworkImage::NetworkImage(QWidget* parent) : QWidget(parent) {
  setObjectName("networkImage");
  setMinimumSize(24, 24);
}

void NetworkImage::setUrl(const QString& url, std::map<QString, QString> headers) {
  // Setting the same address again neither clears the picture nor reloads it.
  if (url == _url) return;
  _url = url;
  _image = ImageLoader::i().cached(url).value_or(QImage());
  update();
  // A cached picture or an empty address needs no load; an empty one keeps the placeholder.
  if (!_image.isNull() || url.isEmpty()) return;
  loadInto(this, url, std::move(headers), [url](NetworkImage& view, const QImage& image) {
    if (view._url != url) return;  // a newer address was set meanwhile
    view._image = image;
    view.update();
  });
}

void NetworkImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (_image.isNull()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::placeholderFill());
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    return;
  }
  // Fitted and centred: a 200×100 picture in a 100×100 widget becomes 100×50 at (0, 25).
  const QSize scaled = _image.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2),
                     scaled);
  painter.drawImage(target, _image);
}

}  // namespace kivo
