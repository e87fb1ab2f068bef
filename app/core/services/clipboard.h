#pragma once

// Copying to the clipboard. Secrets (passwords, keys) are marked so that the system keeps them
// out of clipboard history and cloud sync (Windows' clipboard formats
// "ExcludeClipboardContentFromMonitorProcessing", "CanIncludeInClipboardHistory" = 0,
// "CanUploadToCloudClipboard" = 0; KDE's password-manager hint elsewhere).

#include <QString>

#include <chrono>

namespace kivo {

// How long a secret stays on the clipboard: then, or when the application quits first, it is
// cleared, unless something else was copied meanwhile.
inline constexpr std::chrono::milliseconds kSensitiveClipboardLifetime{45000};

void copyText(const QString& text);
void copySensitiveText(const QString& text);

// Whether the clipboard's current content carries the secret marks (for tests).
bool clipboardMarkedSensitive();

}  // namespace kivo
