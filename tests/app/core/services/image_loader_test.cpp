/*
 * Exercises the image loader end to end against a local fixture server. It covers fetching and
 * caching by URL, sharing one request between concurrent loads, refusing bodies, formats and
 * addresses it must not decode or fetch, keeping the decoded-image cache within its byte budget,
 * and withholding headers on cross-origin redirects. The loader is one shared instance, so the
 * fixture clears its cache before each test, and fetch counts are compared with the value read at
 * the start. Small images are encoded in memory, and one helper patches a PNG header so that its
 * stated size differs from its real pixels.
 */
#include "app/core/services/image_loader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTest>

#include "tests/support/fixture_server.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/screen/screen_harness.h"

namespace kivo {
namespace {

using test::FixtureServer;
using test::Route;

// Encodes a red image of width by height as PNG bytes in memory, for routes and for direct decoder
// calls.
QByteArray png(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Bitwise CRC-32 as a PNG chunk carries it. The mask 0u - (crc & 1u) is all ones when the low bit
// is set and zero otherwise, so the reversed polynomial is XORed in only on a set bit, without a
// branch.
quint32 crc32(const QByteArray& data) {
  quint32 crc = 0xFFFFFFFFu;
  for (char byte : data) {
    crc ^= static_cast<quint8>(byte);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A small PNG whose header claims `width` x `height`: decoding it would need that much memory.
QByteArray pngClaiming(quint32 width, quint32 height) {
  QByteArray bytes = png(4, 4);
  auto put = [&bytes](int at, quint32 value) {
    // Writes the value big-endian, the byte order of PNG header fields: for i = 0 the top byte
    // goes to `at`, and for i = 3 the lowest byte goes to at + 3.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
  };
  put(16, width);  // IHDR data starts after signature (8), length (4) and type (4)
  put(20, height);
  // The chunk CRC is recomputed over the type and the patched data, so the file stays well formed
  // and only the claimed size is unusual.
  put(29, crc32(bytes.mid(12, 17)));  // type + 13 data bytes
  return bytes;
}

// Serves the bytes with status 200 and a PNG content type, whatever the bytes really are.
Route picture(const QByteArray& bytes) {
  return Route::text(200, bytes.toStdString(), "image/png");
}

class ImageLoaderTest : public ::testing::Test {
 protected:
  ImageLoaderTest() {
    test::ensureWidgetApplication();
    // The loader is a process-wide instance, so each test starts from an empty cache.
    ImageLoader::i().clear();
  }
  std::optional<QImage> load(const std::string& path, std::map<QString, QString> headers = {}) {
    return test::runTask(
        ImageLoader::i().load(QString::fromStdString(server.baseUrl() + path), headers));
  }
  FixtureServer server;
};

TEST_F(ImageLoaderTest, LoadsAPictureOnceAndAnswersLaterCallsFromTheCache) {
  server.on("GET", "/avatar.png", picture(png(6, 3)));
  // The count is read before the call because other tests fetch through the same instance.
  const int fetches = ImageLoader::i().fetchCount();
  auto first = load("/avatar.png");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size(), QSize(6, 3));
  auto second = load("/avatar.png");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(server.requestsTo("/avatar.png").size(), 1u);
  EXPECT_EQ(ImageLoader::i().fetchCount(), fetches + 1);
  EXPECT_TRUE(ImageLoader::i().cached(QString::fromStdString(server.baseUrl() + "/avatar.png")));
}

TEST_F(ImageLoaderTest, TwoViewsOfOnePictureShareOneFetch) {
  Route slow = picture(png(2, 2));
  // The delay keeps the first request open while the second load starts, so the two loads can
  // share it only if the loader joins a fetch already in flight.
  slow.delay = std::chrono::milliseconds(100);
  server.on("GET", "/news.png", slow);
  auto both = [](QString url) -> QCoro::Task<int> {
    // Both tasks are created before either is awaited. The sum is 2 only when each one yields an
    // image.
    auto a = ImageLoader::i().load(url);
    auto b = ImageLoader::i().load(url);
    std::optional<QImage> first = co_await std::move(a);
    std::optional<QImage> second = co_await std::move(b);
    co_return int(first.has_value()) + int(second.has_value());
  };
  EXPECT_EQ(test::runTask(both(QString::fromStdString(server.baseUrl() + "/news.png"))), 2);
  EXPECT_EQ(server.requestsTo("/news.png").size(), 1u);
}

TEST_F(ImageLoaderTest, RefusesOversizedBodiesUndecodableDataAndFailedAnswers) {
  server.on("GET", "/huge.png", picture(QByteArray(ImageLoader::kMaxBytes + 1, 'x')));
  // The header claims 30000 x 30000, which is 900 million pixels, carried by a few bytes of data.
  server.on("GET", "/bomb.png", picture(pngClaiming(30000, 30000)));
  server.on("GET", "/text.png", Route::text(200, "not a picture"));
  server.on("GET", "/gone.png", Route::text(404, ""));
  for (const char* path : {"/huge.png", "/bomb.png", "/text.png", "/gone.png"}) {
    EXPECT_FALSE(load(path).has_value()) << path;
  }
  EXPECT_FALSE(decodeBoundedImage(pngClaiming(30000, 30000)).has_value());
  // The same patched file with its true size decodes. So the refusal above comes from the claimed
  // size, not from the header patch.
  EXPECT_TRUE(decodeBoundedImage(pngClaiming(4, 4)).has_value()) << "the patched header is valid";
}

QByteArray encoded(const char* format) {
  QImage image(5, 4, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// An SVG may pull local files or a network share into the picture: refused by content, also
// under a picture's name and type, while the four picture formats pass.
TEST_F(ImageLoaderTest, AcceptsOnlyPngJpegGifAndWebpByContent) {
  const QByteArray svg =
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
      "width='4' height='4'><rect width='4' height='4' fill='red'/>"
      "<image xlink:href='file:///etc/hostname' width='4' height='4'/></svg>";
  // Refused with and without an XML declaration in front, so a prolog does not let the SVG
  // through.
  EXPECT_FALSE(decodeBoundedImage(svg).has_value());
  EXPECT_FALSE(decodeBoundedImage("<?xml version='1.0'?>" + svg).has_value());
  // Served once under a PNG name and type and once under its own SVG type. Neither load yields an
  // image.
  server.on("GET", "/renamed.png", picture(svg));
  server.on("GET", "/plain.svg", Route::text(200, svg.toStdString(), "image/svg+xml"));
  EXPECT_FALSE(load("/renamed.png").has_value());
  EXPECT_FALSE(load("/plain.svg").has_value());
  // Other formats Qt reads are refused too; a bitmap only from a file the user picked.
  EXPECT_FALSE(decodeBoundedImage(encoded("BMP")).has_value());
  EXPECT_TRUE(decodeBoundedImage(encoded("BMP"), ImageOrigin::pickedFile).has_value());
  EXPECT_FALSE(decodeBoundedImage(encoded("PPM"), ImageOrigin::pickedFile).has_value());
  EXPECT_FALSE(decodeBoundedImage(svg, ImageOrigin::pickedFile).has_value());

  for (const char* format : {"PNG", "JPEG", "GIF", "WEBP"}) {
    const QByteArray bytes = encoded(format);
    if (bytes.isEmpty()) continue;  // no writer for it here; nothing to read back
    auto image = decodeBoundedImage(bytes);
    ASSERT_TRUE(image.has_value()) << format;
    EXPECT_EQ(image->size(), QSize(5, 4)) << format;
  }
  // A picture under the wrong name still decodes by what it is.
  server.on("GET", "/photo.gif", picture(encoded("PNG")));
  EXPECT_TRUE(load("/photo.gif").has_value());
}

TEST_F(ImageLoaderTest, TheCacheStaysInsideItsByteBudgetDroppingTheOldestFirst) {
  ImageLoader& loader = ImageLoader::i();
  // Each picture a quarter of the budget: the fifth pushes the first out.
  const int side = 2048;
  // The image is 2048 x 3072 ARGB32. The two assertions place its size between a fifth and a
  // quarter of the budget, so exactly four such images fit at once.
  QImage picture(side, side * 3 / 2, QImage::Format_ARGB32);
  ASSERT_LE(picture.sizeInBytes() * 4, ImageLoader::kCacheBudgetBytes);
  ASSERT_GT(picture.sizeInBytes() * 5, ImageLoader::kCacheBudgetBytes);
  // After twelve insertions only the last four, 8 through 11, remain. The byte total stays inside
  // the budget after every single insertion.
  for (int i = 0; i < 12; ++i) {
    QImage copy = picture.copy();  // its own pixels, as a separate fetch decodes them
    loader.remember(QString("https://kivo.example/%1.png").arg(i), copy);
    EXPECT_LE(loader.cachedBytes(), ImageLoader::kCacheBudgetBytes) << i;
  }
  EXPECT_FALSE(loader.cached("https://kivo.example/7.png"));
  EXPECT_TRUE(loader.cached("https://kivo.example/8.png"));
  EXPECT_TRUE(loader.cached("https://kivo.example/11.png"));

  // One larger than the whole budget is not kept and pushes nothing out.
  QImage huge(8192, 4096, QImage::Format_ARGB32);
  ASSERT_GT(huge.sizeInBytes(), ImageLoader::kCacheBudgetBytes);
  // An image larger than the whole budget is not stored, and nothing is evicted to make room for
  // it.
  loader.remember("https://kivo.example/huge.png", huge);
  EXPECT_FALSE(loader.cached("https://kivo.example/huge.png"));
  EXPECT_TRUE(loader.cached("https://kivo.example/8.png"));
  loader.clear();
  EXPECT_EQ(loader.cachedBytes(), 0);
}

TEST_F(ImageLoaderTest, FetchesOnlyHttpsOrLoopbackHttp) {
  const int fetches = ImageLoader::i().fetchCount();
  // Plain HTTP to a private address that is not loopback is refused. So are other schemes, a
  // relative path and an empty string.
  for (const char* url : {"http://kivo.example/a.png", "http://10.0.0.1/a.png", "file:///tmp/a.png",
                          "ftp://kivo.example/a.png", "/relative.png", ""}) {
    EXPECT_FALSE(test::runTask(ImageLoader::i().load(url)).has_value()) << url;
  }
  EXPECT_EQ(ImageLoader::i().fetchCount(), fetches) << "refused before any request";
}

TEST_F(ImageLoaderTest, HeadersNeverFollowARedirectToAnotherOrigin) {
  // A second fixture server is a different origin, so the redirect below leaves the first server's
  // origin.
  FixtureServer other;
  other.on("GET", "/elsewhere.png", picture(png(2, 2)));
  server.on("GET", "/support/pic.png", Route::redirect(302, other.baseUrl() + "/elsewhere.png"));
  server.on("GET", "/support/own.png", picture(png(3, 3)));

  // With an Authorization header the cross-origin redirect is not followed, and the load fails
  // instead.
  EXPECT_FALSE(load("/support/pic.png", {{"Authorization", "Bearer secret-token"}}).has_value());
  EXPECT_TRUE(other.requests().empty()) << "the token must not reach another origin";

  auto own = load("/support/own.png", {{"Authorization", "Bearer secret-token"}});
  ASSERT_TRUE(own.has_value());
  // On the same origin the header does go out with the request.
  EXPECT_EQ(server.requestsTo("/support/own.png").at(0).header("authorization"),
            "Bearer secret-token");

  EXPECT_TRUE(load("/support/pic.png").has_value()) << "without headers the redirect is taken";
}

TEST(NetworkImageTest, ShowsThePictureOnceLoaded) {
  test::ScreenHarness h;
  FixtureServer server;
  server.on("GET", "/logo.png", picture(png(10, 10)));
  ImageLoader::i().clear();
  auto* view = new NetworkImage;
  h.navigator().setRoot(view);
  view->setUrl(QString::fromStdString(server.baseUrl() + "/logo.png"));
  // The load is asynchronous, so no image is shown right after setUrl. qWaitFor then runs the
  // event loop for up to five seconds until one arrives.
  EXPECT_FALSE(view->hasImage());
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->hasImage(); }, 5000));
}

}  // namespace
}  // namespace kivo
