#include "app/features/support/chat_text.h"

namespace kivo::support_chat {

bool hasText(const std::string& text) {
  return text.find_first_not_of(" \t\r\n\v\f") != std::string::npos &&
         !QString::fromStdString(text).trimmed().isEmpty();
}

QString timeLabel(const QDateTime& time) { return time.toString(QStringLiteral("HH:mm")); }

}  // namespace kivo::support_chat
