#pragma once

// Copying to the clipboard. Secrets (passwords, keys) are marked so that the system keeps them
// out of clipboard history and cloud sync (Windows' clipboard formats
// "ExcludeClipboardContentFromMonitorProcessing", "CanIncludeInClipboardHistory" = 0,
// "CanUploadToCloudClipboard" = 0; KDE's password-manager hint elsewhere).

#include <QString>

namespace kivo {

void copyText(const QString& text);
void copySensitiveText(const QString& text);

// Whether the clipboard's current content carries the secret marks (for tests).
bool clipboardMarkedSensitive();

}  // namespace kivo
