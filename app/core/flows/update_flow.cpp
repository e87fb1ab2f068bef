#include "app/core/flows/update_flow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/core/api/api_exception.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/dialogs.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/providers/providers.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/labels.h"

namespace kivo {

namespace {

constexpr const char* kLogTag = "UPDATE";

// One flow in the whole module: both downloads would write the same ".part" file.
bool gRunning = false;

class RunningFlag {
 public:
  RunningFlag() { gRunning = true; }
  ~RunningFlag() { gRunning = false; }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;
};

// Shared by the flow, the progress callback and the watch on the calling view, so whichever
// runs last still finds the handle or its absence.
struct DownloadDialog {
  std::unique_ptr<ProgressDialog> handle;
};

QString notesOf(const LatestApp& latest) {
  if (!latest.notes) return {};
  const QString notes = QString::fromStdString(*latest.notes);
  return notes.trimmed().isEmpty() ? QString() : notes;
}

}  // namespace

bool UpdateFlow::isRunning() { return gRunning; }

std::unique_ptr<ProgressDialog> UpdateFlow::_openProgress(OverlayHost& overlays) {
  std::unique_ptr<ProgressDialog> dialog =
      ProgressDialog::open(overlays, QStringLiteral("Скачиваю обновление"), {});
  _showProgress(*dialog, 0);
  return dialog;
}

void UpdateFlow::_showProgress(ProgressDialog& dialog, double fraction) {
  dialog.setFraction(fraction);
  // Nothing received yet (or no size announced): the bar runs without a value, the text says 0%.
  if (fraction == 0 && dialog.bar() != nullptr) dialog.bar()->setRange(0, 0);
}

QString UpdateFlow::confirmTitle(const UpdateCheck& check) {
  return QStringLiteral("Доступна версия ") + QString::fromStdString(check.latest.version);
}

QString UpdateFlow::confirmText(const UpdateCheck& check) {
  return QStringLiteral("У вас сейчас ") + QString::fromStdString(check.currentVersion) +
         QStringLiteral(" (") + QString::number(check.currentBuild) + QStringLiteral(").");
}

std::optional<double> UpdateFlow::progressFraction(int64_t received, int64_t total) {
  if (total <= 0) return std::nullopt;
  const double fraction = static_cast<double>(received) / static_cast<double>(total);
  if (!std::isfinite(fraction)) return std::nullopt;
  // A server that sends more (or reports less) than it announced never shows past 100 %.
  return std::clamp(fraction, 0.0, 1.0);
}

QCoro::Task<void> UpdateFlow::prompt(AppContext& ctx, QPointer<QWidget> view, UpdateCheck check) {
  co_await run(ctx, std::move(view), std::move(check), Caller::offer);
}

QCoro::Task<void> UpdateFlow::run(AppContext& ctxRef, QPointer<QWidget> view, UpdateCheck check,
                                  Caller caller) {
  // A copy: it is a handful of references to the window's frame, which outlives the view.
  AppContext ctx = ctxRef;
  if (gRunning || !view) co_return;
  RunningFlag running;

  std::optional<bool> answer = co_await _confirm(ctx, check, caller);
  if (!answer.value_or(false) || !view) co_return;
  std::optional<QString> file = co_await _download(ctx, view, check.latest, caller);
  if (!file || !view) co_return;
  try {
    std::shared_ptr<UpdateService> updates = ctx.container.read(updateServiceProvider);
    co_await updates->install(*file);
  } catch (const std::exception& e) {
    LogStore::i().add(std::string("installer start failed: ") + e.what(), kLogTag);
    if (!view) co_return;
    _snack(ctx, view,
           caller == Caller::settings
               ? QStringLiteral("Не удалось запустить установку: ") + QString::fromUtf8(e.what())
               : QStringLiteral("Не удалось запустить установку"),
           caller);
  }
}

QCoro::Task<std::optional<bool>> UpdateFlow::_confirm(AppContext& ctx, const UpdateCheck& check,
                                                      Caller caller) {
  DialogSpec spec;
  spec.title = confirmTitle(check);
  spec.text = confirmText(check);
  spec.buttons = {
      {QStringLiteral("later"), QStringLiteral("Позже"), DialogButtonRole::dismiss},
      {QStringLiteral("update"), QStringLiteral("Обновить"), DialogButtonRole::confirm}};
  spec.objectName = QStringLiteral("updateOffer");
  auto* dialog = new DecisionDialog(std::move(spec));
  const QString notes = notesOf(check.latest);
  if (!notes.isEmpty()) {
    if (caller == Caller::offer) {
      QLabel* caption =
          plainLabel(QStringLiteral("Что нового"), theme::kSectionCaption, dialog, false);
      caption->setObjectName("updateNotesCaption");
      setTextColor(caption, theme::hint());
      dialog->bodyLayout()->addWidget(caption);
    } else {
      dialog->bodyLayout()->addSpacing(4);  // 12 px with the body's own spacing
    }
    QLabel* text = plainLabel(notes, theme::kBody, dialog);
    text->setObjectName("updateNotes");
    setTextColor(text, theme::subtitle());
    dialog->bodyLayout()->addWidget(text);
  }
  const std::optional<QString> key = co_await ctx.overlays.showFor<QString>(dialog);
  if (!key) co_return std::nullopt;
  co_return *key == QStringLiteral("update");
}

QCoro::Task<std::optional<QString>> UpdateFlow::_download(AppContext& ctxRef,
                                                          QPointer<QWidget> view, LatestApp latest,
                                                          Caller caller) {
  AppContext ctx = ctxRef;
  auto dialog = std::make_shared<DownloadDialog>();
  dialog->handle = _openProgress(ctx.overlays);
  // A caller that goes away takes its dialog with it at once; the download itself runs on, so
  // the flow stays the only one until it ends.
  QMetaObject::Connection callerGone;
  if (view) {
    // Closed from the event loop, never from inside the destruction of a widget.
    callerGone = QObject::connect(view.data(), &QObject::destroyed, [dialog] {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [dialog] {
            if (dialog->handle) dialog->handle->close();
          },
          Qt::QueuedConnection);
    });
  }
  auto onProgress = [dialog](int64_t received, int64_t total) {
    const std::optional<double> fraction = progressFraction(received, total);
    if (fraction && dialog->handle) _showProgress(*dialog->handle, *fraction);
  };

  std::optional<QString> file;
  std::optional<QString> failure;
  try {
    std::shared_ptr<UpdateService> updates = ctx.container.read(updateServiceProvider);
    QString path = co_await updates->download(latest, onProgress);
    file = path;
  } catch (const UpdateIntegrityException& e) {
    LogStore::i().add(std::string("update refused: ") + e.what(), kLogTag);
    failure = QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    LogStore::i().add(std::string("update download failed: ") + e.what(), kLogTag);
    failure = QStringLiteral("Не удалось скачать обновление");
  } catch (...) {
    LogStore::i().add("update download failed", kLogTag);
    failure = QStringLiteral("Не удалось скачать обновление");
  }
  QObject::disconnect(callerGone);
  // Closed by someone else: the caller went, or the frame was cleared by a sign-in change.
  const bool abandoned = !dialog->handle->isOpen();
  dialog->handle.reset();
  if (!view || abandoned) co_return std::nullopt;
  if (failure) {
    _snack(ctx, view, *failure, caller);
    co_return std::nullopt;
  }
  co_return file;
}

void UpdateFlow::_snack(AppContext& ctx, const QWidget* view, const QString& text, Caller caller) {
  // Every message of the flow reports a failure.
  if (caller == Caller::settings) {
    showMessage(view, text, true);
  } else {
    // The application's bar: whichever page is on top shows it.
    ctx.navigator.messages().showText(text, true);
  }
}

}  // namespace kivo
