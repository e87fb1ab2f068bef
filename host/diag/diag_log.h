#pragma once

#include <string_view>

namespace kivo {

// Appends "HH:MM:SS.mmm " + message + CR LF to diag.log in the data directory; a line that
// cannot be written is dropped.
void WriteDiagLog(std::string_view message);

}  // namespace kivo
