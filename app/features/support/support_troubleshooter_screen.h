#pragma once

// The guided troubleshooter that comes before a support request: four problem categories, the steps
// that fix the common cases, the payment card that follows the subscription, and, when nothing
// helped, a short checklist from which a support message is composed, put on the clipboard and
// prefilled in the messenger. It sends nothing itself.
//
// It watches the subscription for its whole life, so the payment card follows it and the composed
// message finds the record even when no other screen holds it.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

#include "app/core/frame/app_context.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/features/support/support_message.h"

class QVBoxLayout;

namespace kivo {

class ViewWatcher;

class SupportTroubleshooterScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit SupportTroubleshooterScreen(AppContext& ctx, QWidget* parent = nullptr);

  std::optional<SupportProblem> problem() const { return _problem; }
  void setProblem(std::optional<SupportProblem> problem);

 private:
  void render();
  void _categories();
  void _steps(SupportProblem problem);
  void _paymentStatus(QVBoxLayout* box);
  QCoro::Task<void> _escalate(QString tried);
  QCoro::Task<void> _openTelegramWithText(QString message);

  AppContext _ctx;  // a copy: the references it holds outlive the screen
  ViewWatcher* _watcher;
  std::optional<SupportProblem> _problem;
  QWidget* _content = nullptr;
  QVBoxLayout* _column = nullptr;
  QWidget* _paymentBox = nullptr;
};

}  // namespace kivo
