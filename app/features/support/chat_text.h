#pragma once

// The texts of the support chat that are worked out rather than written: blank checks, time
// labels and the quote's two lines (day labels are `dayLabel` in app/core/format/format.h).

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
// The text with a line break allowed between any two characters of each word wider than
// `width` (a long link, a run without blanks), which word wrapping alone would let run out of
// its box; shorter words still wrap whole.
QString breakLongWords(const QString& text, const QFont& font, int width);

}  // namespace support_chat

}  // namespace kivo
