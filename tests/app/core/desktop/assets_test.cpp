/*
 * Checks the assets the build places in its data folder, each found through
 * engine::EngineProject::AssetPath. Both tray icons must decode in exactly seven square sizes,
 * each with a transparent corner and an opaque pixel inside the disc. The idle and active icons
 * must differ at one sampled pixel. The sign-in pictures must load: a 104×104 PNG and three SVG
 * files that parse.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QSvgRenderer>

#include <set>

#include "app/core/desktop/desktop_shell.h"
#include "engine/engine_project.h"
#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

QString builtAsset(const std::string& key) {
  // The engine's own resolution of an asset key, against the build's data folder.
  engine::EngineProject project(std::string(KIVO_BUILT_ASSETS_DIR) + "/..");
  // The project is rooted at the parent of KIVO_BUILT_ASSETS_DIR, so keys are resolved against
  // that root.
  return QString::fromStdString(project.AssetPath(key));
}

TEST(BuiltAssets, TrayIconsReadInEverySizeWithTransparentCorners) {
  test::ensureCoreApplication();
  for (const char* key : {DesktopShell::kIdleIcon, DesktopShell::kActiveIcon}) {
    SCOPED_TRACE(key);
    QImageReader reader(builtAsset(key));
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    std::set<int> sides;
    // An .ico file holds several images, and each is visited with jumpToImage. Widths go into a
    // set, so two images of the same size would count once and fail the size check.
    for (int i = 0; i < reader.imageCount(); ++i) {
      ASSERT_TRUE(reader.jumpToImage(i));
      QImage image = reader.read();
      ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
      EXPECT_EQ(image.width(), image.height());
      EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
      const int c = image.width() / 2;
      // Worked: for a 32-pixel image c = 16, so the sample is pixel (5, 16), left of centre at mid
      // height.
      EXPECT_EQ(qAlpha(image.pixel(c / 3, c)), 255);  // inside the disc
      sides.insert(image.width());
    }
    EXPECT_EQ(sides, (std::set<int>{16, 20, 24, 32, 40, 48, 64}));
  }
  // The two states differ at a glance.
  QImage idle(builtAsset(DesktopShell::kIdleIcon)), active(builtAsset(DesktopShell::kActiveIcon));
  // The sample sits 4 pixels in from the left edge at mid height; QImage loads the first image of
  // each .ico.
  EXPECT_NE(idle.pixel(4, idle.height() / 2), active.pixel(4, active.height() / 2));
}

TEST(BuiltAssets, SignInPicturesAreThere) {
  test::ensureCoreApplication();
  QImage g(builtAsset("assets/icon/google_g.png"));
  ASSERT_FALSE(g.isNull());
  // The PNG must have this exact size, while each SVG only has to parse.
  EXPECT_EQ(g.size(), QSize(104, 104));
  for (const char* key : {"icon/google_g.svg", "icon/telegram_plane.svg", "icon/apple.svg"}) {
    EXPECT_TRUE(QSvgRenderer(builtAsset(key)).isValid()) << key;
  }
}

}  // namespace
}  // namespace kivo
