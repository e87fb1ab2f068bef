#pragma once

// Pictures from the backend through one bounded loader: HTTPS (or loopback HTTP) only, a size cap
// on the download, PNG, JPEG, GIF and WebP only (told by their content, never guessed),
// QImageReader with an allocation limit, and a cache by address within a byte budget, so a picture
// shown twice is fetched once.
//
// Simultaneous loads of one address share one fetch. With headers, a redirect to another origin is
// refused, so a token never leaves the picture's origin. Failures are logged and give none.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QWidget>

#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace kivo {

class ImageLoader final {
 public:
  static ImageLoader& i();

  static constexpr qint64 kMaxBytes = 10 * 1024 * 1024;
  static constexpr int kAllocationLimitMb = 64;
  static constexpr size_t kMaxCached = 128;  // pictures
  // Decoded bytes the cache may hold; the oldest pictures go first, and one larger than this is
  // shown but not kept.
  static constexpr qint64 kCacheBudgetBytes = 96 * 1024 * 1024;

  // The decoded picture, or none when it cannot be fetched or decoded. Extra headers (a bearer
  // token for support pictures) are sent only to the address's own origin.
  QCoro::Task<std::optional<QImage>> load(QString url, std::map<QString, QString> headers = {});
  std::optional<QImage> cached(const QString& url) const;
  void clear();
  // Network fetches started so far (for tests: a cached or shared load starts none).
  int fetchCount() const { return _fetches; }
  qint64 cachedBytes() const { return _cachedBytes; }
  // Keeps `image` under `url` within the budget (the loader's own step after a fetch).
  void remember(const QString& url, const QImage& image);

 private:
  struct Pending;
  QCoro::Task<std::optional<QImage>> fetch(QString url, std::map<QString, QString> headers);
  std::map<QString, QImage> _cache;
  std::deque<QString> _cacheOrder;  // oldest first
  qint64 _cachedBytes = 0;
  std::map<QString, std::shared_ptr<Pending>> _pending;  // loads under way, shared by address
  int _fetches = 0;
};

// Decodes `bytes` with the loader's limits: PNG, JPEG, GIF or WebP by their leading bytes,
// whatever a name or server says, and for a local file the user picked also a bitmap (BMP);
// anything else (SVG among them, which could read local or network files) is refused.
enum class ImageOrigin { network, pickedFile };
std::optional<QImage> decodeBoundedImage(const QByteArray& bytes,
                                         ImageOrigin origin = ImageOrigin::network);

// Shows a picture loaded through ImageLoader, scaled to fit, with a placeholder meanwhile.
class NetworkImage final : public QWidget {
  Q_OBJECT

 public:
  explicit NetworkImage(QWidget* parent = nullptr);
  void setUrl(const QString& url, std::map<QString, QString> headers = {});
  bool hasImage() const { return !_image.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _url;
  QImage _image;
};

}  // namespace kivo
