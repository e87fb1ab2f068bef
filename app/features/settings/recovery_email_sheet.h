#pragma once

// The recovery e-mail sheet: the user binds an address to the account (or replaces it), proving
// ownership with a code mailed to it; and the rule of the unasked offer (the nudge) that the main
// shell applies after its first frame. "Позже" snoozes the nudge for three days.
//
// A confirmed change refreshes the account even when the sheet was dismissed meanwhile; the title
// follows the account while the sheet is open.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

#include "app/core/api/records.h"
#include "app/core/frame/app_context.h"
#include "app/core/frame/code_sheet.h"

class QLabel;

namespace kivo {

class AppTextField;
class Container;
class TextLink;
class ViewWatcher;

inline constexpr std::chrono::seconds kRecoveryEmailSnooze{259200};  // 3 days

// The whole text is one address: no blanks (Unicode ones included) or at-signs before and after
// one "@", and a point with text on both sides after it.
bool matchesEmailPattern(const QString& text);

// True when the account has no e-mail (blanks count as none) and the snooze has run out.
bool shouldNudgeRecoveryEmail(Container& container, const Account& account);

// Opens the sheet from the bottom; true when a new address was confirmed, false when it was
// closed with "Позже" or dismissed.
QCoro::Task<bool> showRecoveryEmailSheet(AppContext& ctx, bool nudge = false);

class RecoveryEmailSheet final : public CodeSheet {
  Q_OBJECT

 public:
  RecoveryEmailSheet(Container& container, bool nudge, QWidget* parent = nullptr);

  QString pendingEmail() const { return _pendingEmail; }
  std::optional<QString> error() const { return _errorText; }

  static QString titleFor(const std::optional<Account>& account);
  static QString explanationFor(bool codeSent, bool nudge, const QString& pendingEmail);

 private:
  QCoro::Task<void> _request() override;
  QCoro::Task<void> _confirm() override;
  QString explanation() const override;
  void renderFields() override;
  void onChangeStage() override;
  void _later();

  Container& _container;
  const bool _nudge;
  ViewWatcher* _watcher;
  QLabel* _title = nullptr;
  AppTextField* _email = nullptr;
  AppTextField* _code = nullptr;
  TextLink* _laterLink = nullptr;

  QString _pendingEmail;
};

}  // namespace kivo
