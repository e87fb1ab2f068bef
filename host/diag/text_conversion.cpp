/*
 * Forwards UTF-8 to wide conversion to the os layer's converter.
 */
#include "host/diag/text_conversion.h"

#include "host/os/text.h"

namespace kivo {

std::wstring Utf8ToWide(std::string_view utf8) { return os::Utf8ToWide(utf8); }

}  // namespace kivo
