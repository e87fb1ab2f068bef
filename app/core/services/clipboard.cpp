#include "app/core/services/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <array>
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

}  // namespace

void copyText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

void copySensitiveText(const QString& text) {
  auto* data = new QMimeData;
  data->setText(text);
  for (const auto& [format, value] : secretMarks()) data->setData(format, value);
  QGuiApplication::clipboard()->setMimeData(data);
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
