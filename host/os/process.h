#pragma once

// Running a hidden program with its output in a file (`/diagnet`'s dumps). On Windows a bare
// program name is taken from the system folder only and the child starts there, so a program of
// that name in the caller's current folder never runs elevated, and the output file's handle is
// the only one the program inherits.

#include <cstdint>
#include <string>
#include <vector>

#include "host/os/system_error.h"

namespace kivo::os {

enum class HiddenRunStatus {
  kOutputNotCreated,  // the output file could not be created; nothing was started
  kNotStarted,        // the output file exists but a command did not start
  kFinished,
  kTimedOut,  // a command still running after the time-out; left to run
};

struct HiddenRunResult {
  HiddenRunStatus status = HiddenRunStatus::kNotStarted;
  SystemError error = kErrorSuccess;  // for kOutputNotCreated and kNotStarted
};

class Processes {
 public:
  virtual ~Processes() = default;
  // Creates or replaces `output_path` and runs each of `command_lines` in turn without a
  // console window, from the system folder (Windows), with `environment` ("NAME=value" entries) as
  // its whole environment: their standard output and standard error go to that file, one after the
  // other with an empty line between, and they get no standard input. Waits up to `timeout_ms`
  // for each to end; one that outlives it is left to run and no later one is started. A command
  // that does not start (kNotStarted, its error) does not stop the next.
  virtual HiddenRunResult RunHiddenToFile(const std::vector<std::wstring>& command_lines,
                                          const std::wstring& output_path,
                                          const std::vector<std::wstring>& environment,
                                          std::uint32_t timeout_ms) = 0;
};

Processes& CurrentProcesses();
Processes& PlatformProcesses();

}  // namespace kivo::os
