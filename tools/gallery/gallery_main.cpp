// kivo-gallery --out DIR [--only PATTERN] [--list]
// Renders every registered scene offscreen into DIR/<name>.png. PATTERN is a wildcard ("auth_*")
// or, without wildcard characters, a part of the name. A scene fails when a widget on it sticks
// out of its place sideways (page_width.h): each scene is drawn at the window's width, and a page
// wider than that is cut at the right.

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "tests/support/screen/page_width.h"
#include "tools/gallery/gallery.h"

namespace {

void usage() { std::fprintf(stderr, "usage: kivo-gallery --out DIR [--only PATTERN] [--list]\n"); }

bool matches(const QString& name, const QString& pattern) {
  if (pattern.isEmpty()) return true;
  if (!pattern.contains('*') && !pattern.contains('?')) return name.contains(pattern);
  return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
      .match(name)
      .hasMatch();
}

}  // namespace

int main(int argc, char** argv) {
  QString out;
  QString only;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      out = QString::fromLocal8Bit(argv[++i]);
    } else if (arg == "--only" && i + 1 < argc) {
      only = QString::fromLocal8Bit(argv[++i]);
    } else if (arg == "--list") {
      list = true;
    } else {
      usage();
      return 2;
    }
  }
  std::vector<kivo::gallery::SceneEntry> chosen;
  for (const auto& entry : kivo::gallery::scenes()) {
    if (matches(entry.name, only)) chosen.push_back(entry);
  }
  std::sort(chosen.begin(), chosen.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  if (list) {
    for (const auto& entry : chosen) std::printf("%s\n", qPrintable(entry.name));
    return 0;
  }
  if (out.isEmpty()) {
    usage();
    return 2;
  }
  if (!QDir().mkpath(out)) {
    std::fprintf(stderr, "kivo-gallery: cannot create %s\n", qPrintable(out));
    return 1;
  }

  kivo::test::ensureWidgetApplication();
  QString backendUrl = qEnvironmentVariable("KIVO_BACKEND_CANDIDATES").section(',', 0, 0);
  if (backendUrl.isEmpty() && kivo::gallery::backendStarter()) {
    try {
      backendUrl = kivo::gallery::backendStarter()();
      // The module's settings read the backend from here on first use.
      qputenv("KIVO_BACKEND_CANDIDATES", backendUrl.toUtf8());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kivo-gallery: the backend did not start: %s\n", e.what());
    }
  }

  int failed = 0;
  for (const auto& entry : chosen) {
    const QString path = QDir(out).filePath(entry.name + ".png");
    try {
      kivo::gallery::Scene scene(entry.name, backendUrl);
      entry.function(scene);
      scene.settle();
      if (!scene.frame().grabPng(path)) throw std::runtime_error("cannot write the picture");
      std::printf("%s -> %s\n", qPrintable(entry.name), qPrintable(path));
      const QStringList wide = kivo::test::widerThanTheirPlace(scene.frame().window());
      if (!wide.isEmpty()) {
        throw std::runtime_error(
            QStringLiteral("wider than its place:\n  %1").arg(wide.join("\n  ")).toStdString());
      }
      const QStringList tall = kivo::test::tallerThanTheirContent(scene.frame().window());
      if (!tall.isEmpty()) {
        throw std::runtime_error(
            QStringLiteral("ends in empty space:\n  %1").arg(tall.join("\n  ")).toStdString());
      }
    } catch (const std::exception& e) {
      ++failed;
      std::fprintf(stderr, "%s: failed: %s\n", qPrintable(entry.name), e.what());
    }
  }
  if (chosen.empty()) std::fprintf(stderr, "kivo-gallery: no scene matches\n");
  return failed == 0 && !chosen.empty() ? 0 : 1;
}
