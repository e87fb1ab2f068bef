#include "app/features/support/support_chat_screen.h"

namespace kivo {

SupportChatScreen::SupportChatScreen(AppContext&, QWidget* parent)
    : GradientScaffold(QStringLiteral("Чат с поддержкой"), parent) {
  setObjectName("SupportChatScreen");
}

}  // namespace kivo
