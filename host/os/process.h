#pragma once

#include <cstdint>
#include <string>

#include "host/os/system_error.h"

namespace kivo::os {

enum class HiddenRunStatus {
  kOutputNotCreated,  // the output file could not be created; nothing was started
  kNotStarted,        // the output file exists (empty) but the command did not start
  kFinished,
  kTimedOut,  // still running after the time-out; left to run
};

struct HiddenRunResult {
  HiddenRunStatus status = HiddenRunStatus::kNotStarted;
  SystemError error = kErrorSuccess;  // for kOutputNotCreated and kNotStarted
};

class Processes {
 public:
  virtual ~Processes() = default;
  // Creates or replaces `output_path` and runs `command_line` without a console window, its
  // standard output and standard error going to that file and no standard input; waits up to
  // `timeout_ms` for it to end.
  virtual HiddenRunResult RunHiddenToFile(const std::wstring& command_line,
                                          const std::wstring& output_path,
                                          std::uint32_t timeout_ms) = 0;
};

Processes& CurrentProcesses();
Processes& PlatformProcesses();

}  // namespace kivo::os
