// Scenes of the news page (the list, its pictures, empty, failed, and the update check), against
// the scenes' own dev backend.

#include <QScrollArea>

#include <vector>

#include "app/core/api/api_exception.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/providers/providers.h"
#include "app/features/news/news_screen.h"
#include "tools/gallery/own_backend.h"

namespace {

using kivo::gallery::ownBackend;
using kivo::gallery::Scene;
using kivo::gallery::signedInOwn;

// Signs in as "active" against the scenes' backend with any extra provider overrides, pushes a
// news screen and flushes once. Each caller then waits for whatever its case needs.
kivo::NewsScreen* news(Scene& scene, std::vector<kivo::Override> extra = {}) {
  auto& frame = signedInOwn(scene, "active", std::move(extra));
  kivo::AppContext ctx = frame.context();
  auto* page = new kivo::NewsScreen(ctx);
  frame.navigator().push(page);
  frame.flush();
  return page;
}

void newsList(Scene& scene) {
  news(scene);
  // Waits until the widget named newsImage_3 exists, then settles 600 ms before the capture.
  scene.waitUntil([&] { return scene.frame().find("newsImage_3") != nullptr; });
  scene.settle(std::chrono::milliseconds(600));
}

void newsPictures(Scene& scene) {
  newsList(scene);
  // Further down: the broken picture's fallback and the item without a date.
  if (auto* card = scene.frame().find("newsCard_2")) {
    if (auto* scroll = scene.frame().find<QScrollArea>("newsScroll")) {
      scroll->ensureWidgetVisible(card, 0, 0);
    }
  }
  scene.settle(std::chrono::milliseconds(200));
}

void newsEmpty(Scene& scene) {
  std::vector<kivo::Override> extra;
  // The news provider is replaced with one that returns an empty list, which gives the page's
  // empty state.
  extra.push_back(kivo::newsProvider.overrideWith(
      [](kivo::Ref) -> QCoro::Task<std::vector<kivo::NewsItem>> { co_return {}; }));
  news(scene, std::move(extra));
  scene.settle();
}

void newsError(Scene& scene) {
  std::vector<kivo::Override> extra;
  extra.push_back(
      kivo::newsProvider.overrideWith([](kivo::Ref) -> QCoro::Task<std::vector<kivo::NewsItem>> {
        // The throw happens before anything is returned. The unreachable co_return makes the
        // lambda a coroutine, so it matches the provider's Task type.
        throw kivo::ApiException("Нет соединения с сервером");
        co_return {};
      }));
  news(scene, std::move(extra));
  // Moves the scene clock 80 seconds in one-second steps, so anything timed on that clock can run
  // before the final settle.
  for (int i = 0; i < 80; ++i) scene.advance(std::chrono::seconds(1));
  scene.settle();
}

void newsLatest(Scene& scene) {
  news(scene);
  scene.waitUntil([&] { return scene.frame().find("checkUpdate") != nullptr; });
  scene.frame().pressButton("checkUpdate");
  scene.settle(std::chrono::milliseconds(800));
}

void newsOffer(Scene& scene) {
  news(scene);
  // The backend is told an update exists before the check is pressed, so the scene waits for an
  // overlay instead of a message.
  ownBackend().setUpdateAvailable(true);
  scene.waitUntil([&] { return scene.frame().find("checkUpdate") != nullptr; });
  scene.frame().pressButton("checkUpdate");
  scene.waitUntil([&] { return scene.frame().overlays().count() > 0; });
  scene.settle(std::chrono::milliseconds(200));
}

}  // namespace

KIVO_GALLERY_SCENE("commerce_news", newsList);
KIVO_GALLERY_SCENE("commerce_news_pictures", newsPictures);
KIVO_GALLERY_SCENE("commerce_news_latest", newsLatest);
KIVO_GALLERY_SCENE("commerce_news_update_offer", newsOffer);
KIVO_GALLERY_SCENE("commerce_news_empty", newsEmpty);
KIVO_GALLERY_SCENE("commerce_news_error", newsError);
