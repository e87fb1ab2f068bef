#pragma once

// What can be done with one chat message, as a sheet rising from the bottom: a row per action,
// an icon and a text. A row closes the sheet with its action's key (a QString); the chat performs
// the action once the sheet is gone.

#include <vector>

#include "app/core/frame/dialogs.h"
#include "app/features/support/support_chat_screen.h"

namespace kivo::support_chat {

class MessageActionsSheet final : public BottomSheet {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 52;

  explicit MessageActionsSheet(const std::vector<SupportMessageAction>& actions,
                               QWidget* parent = nullptr);

 protected:
  // The arrow keys move between the rows, as in a menu.
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kivo::support_chat
