/*
 * Returns two fixed, fully opaque colours, each built from a 32-bit ARGB value.
 */
#include "app/core/widgets/account_colours.h"

namespace kivo::account {

QColor telegramBlue() { return QColor::fromRgba(0xFF2AABEE); }
QColor lavender() { return QColor::fromRgba(0xFFB39DFF); }

}  // namespace kivo::account
