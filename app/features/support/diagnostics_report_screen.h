#pragma once

// The diagnostics report (version, platform, subscription, the recent log lines and the host's
// tunnel lines) with copy, clear and send to support; the report goes to the support chat as an
// ordinary message of the user.
//
// The subscription line is read only when the container already holds the record, so the report
// never starts a fetch; a build overtaken by a newer one (after clearing) is dropped.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/api/records.h"
#include "app/core/frame/app_context.h"
#include "app/core/widgets/gradient_scaffold.h"

class QPlainTextEdit;

namespace kivo {

class DiagnosticsReportScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit DiagnosticsReportScreen(AppContext& ctx, QWidget* parent = nullptr);
  ~DiagnosticsReportScreen() override;

  static const QString kPlaceholder;  // shown until the report is built

  const QString& report() const { return _report; }
  bool isReportReady() const { return _reportReady; }
  bool isSending() const { return _sendingReport; }

  // The report's "Подписка" value for a known subscription; active without a day count says
  // only "активна".
  static std::string subscriptionLine(const Subscription& subscription);

 private:
  class SendButton;
  QCoro::Task<void> _build();
  void _copy();
  QCoro::Task<void> _clear();
  QCoro::Task<void> _send();
  void _toast(const QString& text, bool error = false);
  void render();

  AppContext _ctx;
  QString _report;
  // Sending needs the built report: the placeholder is never sent.
  bool _reportReady = false;
  bool _sendingReport = false;
  uint64_t _buildGeneration = 0;
  QPlainTextEdit* _view = nullptr;
  SendButton* _sendButton = nullptr;
};

}  // namespace kivo
