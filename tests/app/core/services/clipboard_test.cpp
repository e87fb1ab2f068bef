/*
 * Drives the clipboard service through the application's real clipboard. Secret copies are checked
 * for their extra marks, cleared once their lifetime passes on a virtual clock, and cleared again
 * when the event loop quits. Anything copied after a secret stays in place. Each test installs the
 * virtual time source and unsets it at the end, because the clipboard's timers read whichever
 * source is current.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include "app/core/services/clipboard.h"
#include "app/core/state/time_source.h"
#include "tests/support/screen/screen_harness.h"

namespace kivo {
namespace {

TEST(ClipboardTest, SecretsCarryTheHistoryAndSyncMarksAndPlainTextDoesNot) {
  test::ensureWidgetApplication();
  QClipboard* clipboard = QGuiApplication::clipboard();

  copySensitiveText("proxy-password-1");
  EXPECT_EQ(clipboard->text(), "proxy-password-1");
  EXPECT_TRUE(clipboardMarkedSensitive());
  const QMimeData* data = clipboard->mimeData();
  ASSERT_NE(data, nullptr);
  // A secret copy carries the desktop password-manager hint beside three Windows formats. The two
  // Windows formats that carry a value must hold four zero bytes, and the third need only be
  // present.
  EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret");
  EXPECT_EQ(data->data("application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\""),
            QByteArray(4, '\0'));
  EXPECT_EQ(data->data("application/x-qt-windows-mime;value=\"CanUploadToCloudClipboard\""),
            QByteArray(4, '\0'));
  EXPECT_TRUE(data->hasFormat(
      "application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\""));

  copyText("https://kivo.example/invite/abc");
  EXPECT_EQ(clipboard->text(), "https://kivo.example/invite/abc");
  EXPECT_FALSE(clipboardMarkedSensitive());
}

TEST(ClipboardTest, ASecretIsClearedAfterItsLifetimeUnlessSomethingElseWasCopied) {
  test::ensureWidgetApplication();
  QClipboard* clipboard = QGuiApplication::clipboard();
  // The clock lives on this test's stack, so it is unset before the test ends and no later test
  // reaches a destroyed object.
  VirtualTimeSource time(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  TimeSource::setCurrent(&time);

  copySensitiveText("password-1");
  // One millisecond short of the lifetime the secret is still there. The last millisecond clears
  // it, so it goes exactly when the lifetime has passed.
  time.advance(kSensitiveClipboardLifetime - std::chrono::milliseconds(1));
  EXPECT_EQ(clipboard->text(), "password-1");
  time.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(clipboard->text(), "");

  // The user's own copy afterwards stays, and a newer secret has a lifetime of its own.
  copySensitiveText("password-2");
  copyText("password-2 pasted somewhere");
  copySensitiveText("password-3");
  time.advance(kSensitiveClipboardLifetime / 2);
  // With L for the lifetime, password-2 and the first password-3 are copied at 0 and the second
  // password-3 at L/2. At L both earlier timers come due and leave the text alone, and at 3L/2 the
  // newest one clears it.
  copySensitiveText("password-3");
  time.advance(kSensitiveClipboardLifetime / 2);
  EXPECT_EQ(clipboard->text(), "password-3") << "the earlier copy's timer leaves the newer one";
  time.advance(kSensitiveClipboardLifetime / 2);
  EXPECT_EQ(clipboard->text(), "");

  copySensitiveText("password-4");
  copyText("plain");
  time.advance(kSensitiveClipboardLifetime);
  EXPECT_EQ(clipboard->text(), "plain");
  TimeSource::setCurrent(nullptr);
}

// The system keeps what an ending application left on the clipboard: a secret still there goes
// at quit, and whatever the user copied since stays.
TEST(ClipboardTest, ASecretStillOnTheClipboardIsClearedAtQuit) {
  test::ensureWidgetApplication();
  QClipboard* clipboard = QGuiApplication::clipboard();
  VirtualTimeSource time(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  TimeSource::setCurrent(&time);
  // Posts a zero-delay quit and then enters the event loop, so exec returns after one pass through
  // the application's quit path.
  const auto quitLoop = [] {
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
  };

  copySensitiveText("password-5");
  time.advance(kSensitiveClipboardLifetime / 2);
  quitLoop();
  // Only half the lifetime has passed, so only the quit can have cleared the secret.
  EXPECT_EQ(clipboard->text(), "");

  copySensitiveText("password-6");
  copyText("copied by the user");
  quitLoop();
  // The user's copy replaced the secret on the clipboard, so the quit leaves it as it is.
  EXPECT_EQ(clipboard->text(), "copied by the user");
  TimeSource::setCurrent(nullptr);
}

}  // namespace
}  // namespace kivo
