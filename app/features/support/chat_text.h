#pragma once

// The texts of the support chat that are worked out rather than written: blank checks and time
// labels (day labels are `dayLabel` in app/core/format.h).

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kivo {

namespace support_chat {

// True when the text holds anything but blanks.
bool hasText(const std::string& text);
// Hour and minute with two digits each.
QString timeLabel(const QDateTime& time);

}  // namespace support_chat

}  // namespace kivo
