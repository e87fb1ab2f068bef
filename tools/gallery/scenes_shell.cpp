// The main shell with its top bar, the home tab and the unread badge, against the gallery's dev
// backend with a scripted host on the tunnel channel.

#include <QAbstractButton>
#include <QScrollBar>

#include "app/core/frame/navigator.h"
#include "app/core/widgets/app_tab_view.h"
#include "app/features/shell/main_shell.h"
#include "tools/gallery/signed_in_scenes.h"

namespace {

using kivo::gallery::Scene;
using kivo::gallery::ScriptedHost;
using namespace std::chrono_literals;

kivo::MainShell* shell(Scene& scene, int64_t unread, int tab = 0) {
  auto* host = scene.keep(std::make_unique<ScriptedHost>());
  const std::vector<kivo::Override> extra = {kivo::supportUnreadProvider.overrideWith(
      [unread](kivo::Ref) -> QCoro::Task<int64_t> { co_return unread; })};
  if (!kivo::gallery::signedInFrame(scene, "active", host, extra)) return nullptr;
  auto& frame = scene.frame();
  auto* context = scene.outlive(std::make_unique<kivo::AppContext>(frame.context()));
  auto* main = new kivo::MainShell(*context);
  frame.navigator().setRoot(main);
  main->_goTo(tab);
  scene.waitUntil([&] { return frame.find<QWidget>("serverName") != nullptr; });
  scene.settle(600ms);
  return main;
}

KIVO_GALLERY_SCENE("shell_home_badge", [](Scene& scene) { shell(scene, 3); });
KIVO_GALLERY_SCENE("shell_badge_many", [](Scene& scene) { shell(scene, 12, 3); });
KIVO_GALLERY_SCENE("shell_subscription_tab", [](Scene& scene) { shell(scene, 0, 2); });
// A message raised on the shell stands above the navigation.
KIVO_GALLERY_SCENE("shell_toast", [](Scene& scene) {
  kivo::MainShell* main = shell(scene, 1);
  if (main == nullptr) return;
  kivo::showMessage(main->tab(0), QStringLiteral("Не удалось подключиться. Попробуйте ещё раз."),
                    true);
  scene.settle();
});
// A tab scrolled to its end: the last item clears the navigation.
void scrolledToEnd(Scene& scene, int tab) {
  kivo::MainShell* main = shell(scene, 0, tab);
  if (main == nullptr) return;
  scene.settle(400ms);
  if (auto* view = qobject_cast<kivo::AppTabView*>(main->tab(tab))) {
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  }
  scene.settle();
}
KIVO_GALLERY_SCENE("shell_support_end", [](Scene& scene) { scrolledToEnd(scene, 3); });
// The support tab with its answers open: their lines run under the navigation, blurred and
// tinted by its frosted panel.
KIVO_GALLERY_SCENE("shell_nav_frosted", [](Scene& scene) {
  kivo::MainShell* main = shell(scene, 0, 3);
  if (main == nullptr) return;
  scene.settle(400ms);
  for (int i = 0; i < 4; ++i) scene.frame().pressButton(QStringLiteral("faqHeader_%1").arg(i));
  scene.settle(400ms);
  if (auto* view = qobject_cast<kivo::AppTabView*>(main->tab(3))) {
    view->verticalScrollBar()->setValue(340);
  }
  scene.settle();
});
// Tab has moved the focus onto the navigation's second button.
KIVO_GALLERY_SCENE("shell_nav_focus", [](Scene& scene) {
  kivo::MainShell* main = shell(scene, 0);
  if (main == nullptr) return;
  if (auto* button = scene.frame().find<QWidget>("navTab_1")) {
    button->setFocus(Qt::TabFocusReason);
  }
  scene.settle();
});

}  // namespace
