#pragma once

// The two diagnostics modes of the command line: `/dumplog` writes the tunnel library's ring log as
// text to `tunnel-log.txt`, `/diagnet` logs the traffic totals and dumps routes and adapters into
// `net.txt`: no shell, `route.exe` and `ipconfig.exe` from the system folder by their full paths,
// with the system's environment and only the output file's handle inherited, so nothing of the
// user's PATH, cmd's AutoRun or this process's other handles reaches them.

#include <string>

#include "host/diag/mode_outcome.h"

namespace kivo {

// `arguments` is the command line without the program name.
ModeOutcome RunDumpLogMode(const std::wstring& arguments);
ModeOutcome RunDiagNetMode(const std::wstring& arguments);

}  // namespace kivo
