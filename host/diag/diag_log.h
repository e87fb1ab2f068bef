#pragma once

// The host's `diag.log`, shared by the GUI process, the service and the diagnostics modes. Each
// line is one write on an append-only handle; on Windows the write also holds a byte-range lock far
// past the end, because Wine's appends are not one step and lines of several threads interleaved
// there without it. Readers are never blocked.

#include <string_view>

namespace kivo {

// Appends "HH:MM:SS.mmm " + message + CR LF to diag.log in the data directory; a line that
// cannot be written is dropped.
void WriteDiagLog(std::string_view message);

}  // namespace kivo
