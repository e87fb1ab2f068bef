#pragma once

// The Qt engine's file dialog. The window runs with the administrator token, and the system's
// dialog would run in it: "Open" on any program there starts it elevated, and it renames,
// deletes and reaches shares. So the dialog is Qt's own, read-only (no rename, delete or new
// folder), draws no shell icons, follows no shortcut and offers the chat's picture types only,
// opening in the user's Pictures folder; a chosen file on a network share (network_path.h) is
// refused before anything opens it, and a network folder entered is left for the start folder.
// Tests replace how the dialog is shown and the drive query.

#include <QFileDialog>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "engine/desktop.h"
#include "engine/network_path.h"

namespace engine::qt {

struct FilePickerSeams {
  // Shows the dialog, as configured, and answers the chosen files; empty: exec() and the
  // selection.
  std::function<QStringList(QFileDialog& dialog)> run;
  // Empty: SystemDriveIsRemote.
  RemoteDriveQuery driveIsRemote;
};

std::unique_ptr<FilePicker> MakeFilePicker(QWidget* parent, FilePickerSeams seams = {});

}  // namespace engine::qt
