#include "app/core/services/clipboard.h"

#include "app/core/state/time_source.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <array>
#include <optional>
#include <utility>

namespace kivo {

namespace {

// Qt hands "application/x-qt-windows-mime;value=..." to Windows as the registered clipboard
// format of that name, with these bytes as its data.
QString windowsFormat(const char* name) {
  return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(QLatin1String(name));
}

QByteArray dword(quint32 value) {
  QByteArray bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::array<std::pair<QString, QByteArray>, 4> secretMarks() {
  return {{
      {windowsFormat("ExcludeClipboardContentFromMonitorProcessing"), dword(1)},
      {windowsFormat("CanIncludeInClipboardHistory"), dword(0)},
      {windowsFormat("CanUploadToCloudClipboard"), dword(0)},
      {QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret")},
  }};
}

// The latest secret copy's timer (one at a time; a newer copy replaces it) and its number.
PeriodicTimer* secretTimer = nullptr;
quint64 secretCopies = 0;
// The latest secret copy while its lifetime runs: at quit it leaves the clipboard too, since
// the system keeps what an ending application had put there.
std::optional<QString> pendingSecret;
QPointer<QCoreApplication> quitHooked;

void forgetSecretTimer(quint64 copy) {
  if (copy != secretCopies) return;
  delete secretTimer;
  secretTimer = nullptr;
}

// Clears the clipboard only while it still holds this secret, never what the user copied since.
void clearIfStillThere(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboardMarkedSensitive() && clipboard->text() == text) clipboard->clear();
}

void clearAtQuit(const QString& text) {
  pendingSecret = text;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || quitHooked == app) return;
  quitHooked = app;
  QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
    if (pendingSecret) clearIfStillThere(*pendingSecret);
    pendingSecret.reset();
  });
}

}  // namespace

void copyText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

void copySensitiveText(const QString& text) {
  auto* data = new QMimeData;
  data->setText(text);
  for (const auto& [format, value] : secretMarks()) data->setData(format, value);
  QGuiApplication::clipboard()->setMimeData(data);
  const quint64 copy = ++secretCopies;
  clearAtQuit(text);
  delete secretTimer;
  secretTimer = TimeSource::current()
                    .every(kSensitiveClipboardLifetime,
                           [copy, text] {
                             if (copy != secretCopies) return;
                             clearIfStillThere(text);
                             pendingSecret.reset();
                             // Once only; the timer goes after its own tick has returned.
                             ++secretCopies;
                             QMetaObject::invokeMethod(
                                 QCoreApplication::instance(),
                                 [next = secretCopies] { forgetSecretTimer(next); },
                                 Qt::QueuedConnection);
                           })
                    .release();
}

bool clipboardMarkedSensitive() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr) return false;
  for (const auto& [format, value] : secretMarks()) {
    if (!data->hasFormat(format) || data->data(format) != value) return false;
  }
  return true;
}

}  // namespace kivo
