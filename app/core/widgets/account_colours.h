#pragma once

// The colours of the subscription, invite, instructions and web-proxy pages that the theme does
// not name.

#include <QColor>

namespace kivo::account {

QColor telegramBlue();  // 0xFF2AABEE
QColor lavender();      // 0xFFB39DFF

}  // namespace kivo::account
