#pragma once

#include <string>

#include "host/diag/mode_outcome.h"

namespace kivo {

// `arguments` is the command line without the program name.
ModeOutcome RunTunnelServiceMode(const std::wstring& arguments);

}  // namespace kivo
