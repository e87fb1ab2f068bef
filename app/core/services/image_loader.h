#pragma once

// Pictures from the backend through one bounded loader: HTTPS (or loopback HTTP) only, a size
// cap on the download, QImageReader with an allocation limit, and a cache by address, so a
// picture shown twice is fetched once.

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

namespace kivo {

class ImageLoader final {
 public:
  static ImageLoader& i();

  static constexpr qint64 kMaxBytes = 10 * 1024 * 1024;
  static constexpr int kAllocationLimitMb = 64;
  static constexpr size_t kMaxCached = 128;  // pictures; the cache starts over past this

  // The decoded picture, or none when it cannot be fetched or decoded. Extra headers (a bearer
  // token for support pictures) are sent only to the address's own origin.
  QCoro::Task<std::optional<QImage>> load(QString url, std::map<QString, QString> headers = {});
  std::optional<QImage> cached(const QString& url) const;
  void clear();
  // Network fetches started so far (for tests: a cached or shared load starts none).
  int fetchCount() const { return _fetches; }

 private:
  struct Pending;
  QCoro::Task<std::optional<QImage>> fetch(QString url, std::map<QString, QString> headers);
  std::map<QString, QImage> _cache;
  std::map<QString, std::shared_ptr<Pending>> _pending;  // loads under way, shared by address
  int _fetches = 0;
};

// Decodes `bytes` with the loader's limits (also for local files the user picks).
std::optional<QImage> decodeBoundedImage(const QByteArray& bytes);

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
