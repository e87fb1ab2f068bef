// The whole road of an update: the dev backend publishes a newer signed build, the main shell
// offers it after its first frame, the installer comes over HTTPS with its progress shown, is
// verified and started; the "installer" here is a small program (a child of this test) that
// records how it was started and what it was given.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressBar>

#include <sodium.h>

#include "app/core/flows/update_flow.h"
#include "app/features/shell/main_shell.h"
#include "app/kivo_app.h"
#include "tests/support/harness/settings_fixture.h"
#include "tests/support/harness/tunnel_stand_in.h"
#include "tests/support/test_child.h"

// argv: the record file, then the installer's path and its arguments as the update started it.
KIVO_TEST_CHILD(installer_stand_in) {
  if (argc < 2) return 2;
  QFile record(QString::fromLocal8Bit(argv[0]));
  if (!record.open(QIODevice::WriteOnly)) return 3;
  QStringList lines;
  for (int i = 1; i < argc; ++i) lines << QString::fromLocal8Bit(argv[i]);
  lines << QString::fromStdString(kivo::UpdateService::_sha256(QString::fromLocal8Bit(argv[1])));
  record.write(lines.join('\n').toUtf8());
  return 0;
}

namespace kivo::settingstest {
namespace {

QString sha256Of(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return QString::fromLatin1(hex);
}

class UpdateEndToEnd : public SettingsFixture {};

TEST_F(UpdateEndToEnd, TheShellOffersTheNewerBuildDownloadsItOverHttpsAndStartsTheInstaller) {
  const QString record = dir.filePath("installer-ran.txt");
  UpdateSetup setup;
  setup.start = [record](const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(
        QCoreApplication::applicationFilePath(),
        QStringList{"--child", "installer_stand_in", record, program} + arguments);
  };
  open("active", setup);
  publishUpdate();
  test::runTask(h().prefs()->setBool("onboarding_done_v1", true));
  TunnelStandIn tunnel;
  tunnel.install(h().engine().localMessenger);

  KivoApp app(h().container(), h().desktop());
  app.resize(400, 720);
  app.show();
  auto overlayName = [&] {
    Overlay* o = app.overlays().top();
    return o ? o->objectName() : QString();
  };
  ASSERT_TRUE(waitUntil([&] { return app.shownScreen() == RootScreen::mainShell; }));
  ASSERT_TRUE(waitUntil([&] { return overlayName() == "updateOffer"; }, 15000));
  auto* title = app.overlays().top()->findChild<QLabel*>("dialogTitle");
  EXPECT_EQ(title->text(), "Доступна версия 1.2.9");
  app.overlays().top()->findChild<QAbstractButton*>("update")->click();

  ASSERT_TRUE(waitUntil([&] { return overlayName() == "progressDialog"; }));
  auto* bar = app.overlays().top()->findChild<QProgressBar*>("progressBar");
  std::vector<int> shown;  // per mille of the bar
  QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) { shown.push_back(value); });
  ASSERT_TRUE(waitUntil([&] { return !installs->started.empty(); }));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), 1000);
  EXPECT_EQ(overlayName(), "");

  // The installer that ran is the verified file, started silently.
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(record); }));
  ASSERT_TRUE(waitUntil([&] {
    QFile f(record);
    return f.open(QIODevice::ReadOnly) && f.readAll().count('\n') >= 3;
  }));
  QFile ran(record);
  ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(ran.readAll()).split('\n');
  const QStringList folders = QDir(dir.path()).entryList({"kivo-update-*"}, QDir::Dirs);
  ASSERT_EQ(folders.size(), 1);
  const QString installer = dir.filePath(folders[0] + "/kivo-70.exe");
  EXPECT_EQ(lines, (QStringList{installer, "/SILENT", "/NOCANCEL",
                                sha256Of(DevBackend::updateInstaller())}));
  EXPECT_EQ(https->requestsTo("/kivo-setup.exe").size(), 1u);
  // Then the application ends with 0, after 400 ms.
  EXPECT_TRUE(installs->exits.empty());
  h().advance(400ms);
  EXPECT_EQ(installs->exits, std::vector<int>{0});
}

}  // namespace
}  // namespace kivo::settingstest
