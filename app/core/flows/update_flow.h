#pragma once

// The one update flow of the module: the question about a newer build that UpdateService::check
// found, the undismissable download dialog with its progress, and the installer start. Every
// entry point (the start-up offer, a push message, the news card, the settings screen) goes
// through it, and only one flow runs at a time: an offer made while one runs shows nothing,
// because two downloads would write the same partial file.
//
// `view` is the calling view: once it has gone nothing more is shown and nothing is installed,
// and the download dialog closes at once (it is closed on every path, also when the download
// fails or its caller is destroyed).

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/core/update/update_service.h"
#include "app/core/frame/app_context.h"

namespace kivo {

class OverlayHost;
class ProgressDialog;

class UpdateFlow {
 public:
  UpdateFlow() = delete;

  // Who asks; the settings screen words two things its own way.
  enum class Caller {
    offer,     // start-up, push, news card: notes under "Что нового"; messages app-wide
    settings,  // notes without a caption; the installer's error named; the page's messages
  };

  // Asks, downloads, installs. The caller has already checked that the build is newer.
  static QCoro::Task<void> prompt(AppContext& ctx, QPointer<QWidget> view, UpdateCheck check);
  static QCoro::Task<void> run(AppContext& ctx, QPointer<QWidget> view, UpdateCheck check,
                               Caller caller);

  // True from the question until the flow ends, including a download whose view has gone.
  static bool isRunning();

  // The question: true for "Обновить", false for "Позже", none when dismissed.
  static QCoro::Task<std::optional<bool>> _confirm(AppContext& ctx, const UpdateCheck& check,
                                                   Caller caller = Caller::offer);
  // The verified installer, or none after a failure (already shown) or an abandoned dialog.
  static QCoro::Task<std::optional<QString>> _download(AppContext& ctx, QPointer<QWidget> view,
                                                       LatestApp latest,
                                                       Caller caller = Caller::offer);
  static void _snack(AppContext& ctx, const QWidget* view, const QString& text,
                     Caller caller = Caller::offer);

  // The download dialog as the flow shows it, and its progress: exactly 0 runs the bar without a
  // value while the text says "0%".
  static std::unique_ptr<ProgressDialog> _openProgress(OverlayHost& overlays);
  static void _showProgress(ProgressDialog& dialog, double fraction);

  static QString confirmTitle(const UpdateCheck& check);
  static QString confirmText(const UpdateCheck& check);
  // The bar's fraction for `received` of `total` bytes, 0..1; none while the size is unknown.
  static std::optional<double> progressFraction(int64_t received, int64_t total);
};

}  // namespace kivo
