#pragma once

// The checklist the troubleshooter asks before it composes a support message.

#include "app/core/frame/dialogs.h"
#include "app/features/support/support_message.h"

class QPlainTextEdit;

namespace kivo {

// The device, whether the app was restarted and a free comment; finishes with the
// ChecklistAnswers when "Отправить в поддержку" is pressed.
class ChecklistSheet final : public BottomSheet {
  Q_OBJECT

 public:
  ChecklistSheet();

 private:
  ChecklistAnswers _answers;
  QPlainTextEdit* _comment;
};

}  // namespace kivo
