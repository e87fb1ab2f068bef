#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QUrl>

#include "../common/desktop_user_shell.h"
#include "desktop_qt.h"

namespace engine::qtimpl {

bool QtUrlLauncher::Launch(const std::string& url, UrlLaunchMode) {
  QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  // Addresses come from the backend; a local file would be run by its associated program.
  if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.isLocalFile()) return false;
  // The desktop has no in-app browser view: both modes open the system's handler.
#ifdef _WIN32
  // The host runs elevated: the desktop's shell starts the handler as the signed-in user, and
  // when it cannot, nothing is started (never with this process's token).
  return OpenAsDesktopUser(parsed.toString(QUrl::FullyEncoded).toStdWString());
#else
  return QDesktopServices::openUrl(parsed);
#endif
}

void QtShare::ShareText(const std::string& text, const std::string&) {
  // No share sheet on the desktop: the text goes to the clipboard.
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->setText(QString::fromStdString(text));
  }
}

std::vector<std::string> QtFilePicker::PickFiles(const std::string& title,
                                                 const std::vector<FileTypeFilter>& filters,
                                                 bool allowMultiple) {
  QStringList filterTexts;
  for (const auto& filter : filters) {
    QStringList patterns;
    for (const auto& ext : filter.extensions) patterns << "*." + QString::fromStdString(ext);
    filterTexts << QString::fromStdString(filter.label) + " (" + patterns.join(' ') + ")";
  }
  QString caption = QString::fromStdString(title);
  QStringList chosen;
  if (allowMultiple) {
    chosen = QFileDialog::getOpenFileNames(_view, caption, QString(), filterTexts.join(";;"));
  } else {
    QString one = QFileDialog::getOpenFileName(_view, caption, QString(), filterTexts.join(";;"));
    if (!one.isEmpty()) chosen << one;
  }
  std::vector<std::string> paths;
  for (const auto& path : chosen) paths.push_back(path.toStdString());
  return paths;
}

std::optional<std::string> QtFilePicker::PickImage() {
  auto paths = PickFiles("", {{"Images", {"png", "jpg", "jpeg", "gif", "webp", "bmp"}}}, false);
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

double QtDisplayQuery::MonitorDpi(int x, int y) {
  QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? 96.0 * screen->devicePixelRatio() : 96.0;
}

}  // namespace engine::qtimpl
