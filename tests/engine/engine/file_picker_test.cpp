/*
 * Checks the Qt file picker by replacing its seams: instead of showing a dialog, run copies how
 * the dialog was set up into opened and returns a scripted list of chosen paths, and driveIsRemote
 * answers for drive letters while recording each letter asked. The fixture points HOME at a
 * temporary folder with a Pictures subfolder and unsets XDG_CONFIG_HOME so Qt's Pictures location
 * lands in the test's own home; the destructor restores both variables, unsetting any that had
 * been unset. A separate test covers IsNetworkPath directly with a fixed remote-drive rule.
 */
#include "engine/qt/file_picker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

#include "engine/network_path.h"

namespace engine {
namespace {

// What the dialog was opened with, read off the dialog itself.
struct Opened {
  // The defaults are the opposite of what the picture dialog is expected to use, so if run were
  // never called the checks would fail rather than pass by default.
  bool native = true;
  bool readOnly = false;
  bool resolvesShortcuts = true;
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  QString title;
  QStringList filters;
  QString folder;
  QStringList labels;
};

class FilePickerTest : public ::testing::Test {
 protected:
  // The user's Pictures folder lies in a home of the test's own.
  FilePickerTest() {
    // Each variable's prior value is saved first, with nullopt for unset, so the destructor can
    // tell an empty value from an absent one.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                   ? std::optional<QByteArray>(qgetenv(name))
                                   : std::nullopt);
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    // Unset so that a user-dirs configuration outside the temporary home cannot move the Pictures
    // location.
    qunsetenv("XDG_CONFIG_HOME");
    QDir(home.path()).mkdir("Pictures");
  }
  ~FilePickerTest() override {
    for (const auto& [name, value] : saved) {
      if (value) {
        qputenv(name, *value);
      } else {
        qunsetenv(name);
      }
    }
  }

  // Builds a picker whose dialog never shows: answer is what the user is taken to have chosen, and
  // an empty list stands for a cancelled dialog.
  std::unique_ptr<FilePicker> picker(QStringList answer) {
    qt::FilePickerSeams seams;
    seams.run = [this, answer](QFileDialog& dialog) {
      opened.native = !dialog.testOption(QFileDialog::DontUseNativeDialog);
      opened.readOnly = dialog.testOption(QFileDialog::ReadOnly);
      opened.resolvesShortcuts = !dialog.testOption(QFileDialog::DontResolveSymlinks);
      opened.mode = dialog.fileMode();
      opened.title = dialog.windowTitle();
      opened.filters = dialog.nameFilters();
      opened.folder = dialog.directory().absolutePath();
      for (auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType,
                         QFileDialog::Accept, QFileDialog::Reject}) {
        opened.labels << dialog.labelText(label);
      }
      // A network folder entered in the dialog is left for the start folder at once.
      dialog.setDirectory(home.path());
      emit dialog.directoryEntered(QStringLiteral("//server/share"));
      // Records where the dialog was left after the share path was entered; the picture test
      // expects the start folder.
      enteredShare = dialog.directory().absolutePath();
      return answer;
    };
    seams.driveIsRemote = [this](wchar_t letter) {
      asked.push_back(letter);
      // Only Z counts as a remote drive; any other letter is local.
      return letter == L'Z';
    };
    return qt::MakeFilePicker(nullptr, seams);
  }

  QTemporaryDir home;
  std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
  Opened opened;
  QString enteredShare;
  std::vector<wchar_t> asked;
};

TEST_F(FilePickerTest, ThePictureDialogIsQtsOwnReadOnlyPicturesOnlyInThePicturesFolder) {
  const QString picture = home.path() + "/Pictures/cat.png";
  // The chosen path comes back with native separators, so on Windows its slashes become
  // backslashes.
  EXPECT_EQ(picker({picture})->PickImage(), QDir::toNativeSeparators(picture).toStdString());
  EXPECT_FALSE(opened.native);
  EXPECT_TRUE(opened.readOnly);
  EXPECT_FALSE(opened.resolvesShortcuts);
  EXPECT_EQ(opened.mode, QFileDialog::ExistingFile);
  EXPECT_EQ(opened.title, "Выберите изображение");
  EXPECT_EQ(opened.filters, QStringList{"Изображения (*.png *.jpg *.jpeg *.gif *.webp)"});
  EXPECT_EQ(opened.labels,
            (QStringList{"Папка:", "Имя файла:", "Тип файлов:", "Открыть", "Отмена"}));
  // Qt's Pictures location is read again to confirm the fixture's HOME took effect; the dialog
  // must start there and not in the application folder.
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  EXPECT_EQ(pictures, home.path() + "/Pictures");
  EXPECT_EQ(opened.folder, pictures);
  EXPECT_NE(opened.folder, QCoreApplication::applicationDirPath());
  EXPECT_EQ(enteredShare, pictures);

  // A cancelled dialog is no picture.
  EXPECT_EQ(picker({})->PickImage(), std::nullopt);
}

TEST_F(FilePickerTest, AFileOnANetworkShareIsRefusedBeforeItIsHandedOn) {
  // Backslash and slash share paths, the long UNC form, and drive Z in either case, which
  // driveIsRemote reports as remote.
  const char* shares[] = {"\\\\server\\share\\cat.png", "//server/share/cat.png",
                          "\\\\?\\UNC\\server\\share\\cat.png", "Z:\\Shared\\cat.png",
                          "z:/cat.png"};
  for (const char* share : shares) {
    try {
      const std::optional<std::string> handed = picker({share})->PickImage();
      ADD_FAILURE() << share << " was handed on as " << handed.value_or("nothing");
    } catch (const FileRefused& e) {
      EXPECT_NE(std::string(e.what()).find("сетевых папок"), std::string::npos);
    }
  }
  // Only the two drive-letter paths reach driveIsRemote, and the letter is asked upper-cased:
  // z:/cat.png is asked as Z.
  EXPECT_EQ(asked, (std::vector<wchar_t>{L'Z', L'Z'}));
  // The same for every file of a multiple choice.
  EXPECT_THROW(picker({home.path() + "/a.png", "//server/b.png"})->PickFiles("", {}, true),
               FileRefused);
  // A path on drive C passes unchanged, since driveIsRemote calls C local.
  EXPECT_EQ(picker({"C:\\Users\\me\\Pictures\\cat.png"})->PickImage(),
            "C:\\Users\\me\\Pictures\\cat.png");
}

TEST(NetworkPathTest, TellsSharesAndNetworkDrivesFromLocalNames) {
  const RemoteDriveQuery remoteY = [](wchar_t letter) { return letter == L'Y'; };
  struct Case {
    const char* path;
    bool network;
  } cases[] = {
      {"\\\\server\\share", true}, {"//server/share", true},  {"\\/server/share", true},
      {"\\\\.\\pipe\\x", true},    {"y:\\a.png", true},       {"Y:a.png", true},
      {"1:\\a.png", true},         {"C:\\a.png", false},      {"c:/Users/a.png", false},
      {"/home/me/a.png", false},   {"\\Users\\a.png", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsNetworkPath(c.path, remoteY), c.network) << c.path;
}

}  // namespace
}  // namespace engine
