#pragma once

// The two diagnostics modes of the command line: `/dumplog` writes the tunnel library's ring log as
// text to `tunnel-log.txt`, `/diagnet` logs the traffic totals and dumps routes and adapters into
// `net.txt` (through `cmd.exe /d`, so the user's AutoRun command never runs elevated).

#include <string>

#include "host/diag/mode_outcome.h"

namespace kivo {

// `arguments` is the command line without the program name.
ModeOutcome RunDumpLogMode(const std::wstring& arguments);
ModeOutcome RunDiagNetMode(const std::wstring& arguments);

}  // namespace kivo
