#pragma once

// The overlays of the referral page: the e-mail dialog, the sheet with a created access and the
// dialog with a friend's new password.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

#include "app/core/api/records.h"

namespace kivo {

class OverlayHost;

// The accepted address (trimmed), or none when cancelled. "Создать" keeps the dialog open with
// "Введите корректный email" until the text is an address.
QCoro::Task<std::optional<QString>> showNewInviteDialog(OverlayHost& host);

// Completes when the sheet is closed.
QCoro::Task<void> showInviteCredentialsSheet(OverlayHost& host, QString email,
                                             InviteCredentials credentials);

// The password as selectable text; "Копировать" copies it (as a secret) and closes.
QCoro::Task<void> showNewPasswordDialog(OverlayHost& host, QString password);

}  // namespace kivo
