#pragma once

// The texts of the support chat that are worked out rather than written: blank checks, time
// labels and the quote's two lines (day labels are `dayLabel` in app/core/format.h).

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QString>

namespace kivo {

namespace support_chat {

// True when the text holds anything but blanks.
bool hasText(const std::string& text);
// Hour and minute with two digits each.
QString timeLabel(const QDateTime& time);
// The text wrapped at `width` into at most `maxLines` whole lines joined by '\n'; when some of
// it does not fit, the last line ends with an ellipsis.
QString elideToLines(const QString& text, const QFont& font, int width, int maxLines);

}  // namespace support_chat

}  // namespace kivo
