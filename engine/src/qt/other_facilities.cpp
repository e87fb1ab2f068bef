#include <QAbstractFileIconProvider>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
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

namespace {

constexpr char kNetworkFileRefused[] =
    "Файлы из сетевых папок прикрепить нельзя: сохраните картинку на компьютер.";

QString KnownFolder(QStandardPaths::StandardLocation location) {
  const QString folder = QStandardPaths::writableLocation(location);
  if (!folder.isEmpty() && QDir(folder).exists()) return folder;
  // Never the program's folder or the current one.
  return QDir::homePath();
}

}  // namespace

QtFilePicker::QtFilePicker(QWidget* view, qt::FilePickerSeams seams)
    : _view(view), _seams(std::move(seams)) {
  if (!_seams.driveIsRemote) _seams.driveIsRemote = SystemDriveIsRemote;
  if (!_seams.run) {
    _seams.run = [](QFileDialog& dialog) {
      return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };
  }
}

std::vector<std::string> QtFilePicker::Pick(const QString& title,
                                            const std::vector<FileTypeFilter>& filters,
                                            bool allowMultiple, const QString& startFolder) {
  QStringList filterTexts;
  for (const auto& filter : filters) {
    QStringList patterns;
    for (const auto& ext : filter.extensions) patterns << "*." + QString::fromStdString(ext);
    filterTexts << QString::fromStdString(filter.label) + " (" + patterns.join(' ') + ")";
  }
  // Plain icons: the shell's icons would load the icon handlers of the files shown.
  QAbstractFileIconProvider icons;
  QFileDialog dialog(_view, title, startFolder);
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly |
                    QFileDialog::DontResolveSymlinks | QFileDialog::DontUseCustomDirectoryIcons);
  dialog.setIconProvider(&icons);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setNameFilters(filterTexts);
  dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
  dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
  dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файлов:"));
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Открыть"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
  const qt::FilePickerSeams& seams = _seams;
  QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                   [&dialog, &seams, startFolder](const QString& folder) {
                     if (IsNetworkPath(folder.toStdString(), seams.driveIsRemote)) {
                       dialog.setDirectory(startFolder);
                     }
                   });
  const QStringList chosen = _seams.run(dialog);
  std::vector<std::string> paths;
  for (const auto& path : chosen) {
    std::string name = QDir::toNativeSeparators(path).toStdString();
    if (IsNetworkPath(name, _seams.driveIsRemote)) throw FileRefused(kNetworkFileRefused);
    paths.push_back(std::move(name));
  }
  return paths;
}

std::vector<std::string> QtFilePicker::PickFiles(const std::string& title,
                                                 const std::vector<FileTypeFilter>& filters,
                                                 bool allowMultiple) {
  const QString caption =
      title.empty() ? QStringLiteral("Выберите файл") : QString::fromStdString(title);
  return Pick(caption, filters, allowMultiple, KnownFolder(QStandardPaths::DocumentsLocation));
}

std::optional<std::string> QtFilePicker::PickImage() {
  // The types the chat sends: what decodeBoundedImage decodes.
  auto paths = Pick(QStringLiteral("Выберите изображение"),
                    {{"Изображения", {"png", "jpg", "jpeg", "gif", "webp"}}}, false,
                    KnownFolder(QStandardPaths::PicturesLocation));
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

double QtDisplayQuery::MonitorDpi(int x, int y) {
  QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? 96.0 * screen->devicePixelRatio() : 96.0;
}

}  // namespace engine::qtimpl

namespace engine::qt {

std::unique_ptr<FilePicker> MakeFilePicker(QWidget* parent, FilePickerSeams seams) {
  return std::make_unique<qtimpl::QtFilePicker>(parent, std::move(seams));
}

}  // namespace engine::qt
