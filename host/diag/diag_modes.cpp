/*
 * Runs the two diagnostics modes. Each checks for its switch first and answers taken=false when
 * the switch is absent. Otherwise it returns taken with exit code 0, even when a step fails.
 * /diagnet reads the tunnel's traffic counters over its pipe, then writes route and adapter
 * listings to net.txt. /dumplog turns the ring log into text. Output paths come from
 * WritableDataFilePath, so nothing is written when the folder or the file is not private.
 */
#include "host/diag/diag_modes.h"

#include <string>

#include "host/diag/data_directory.h"
#include "host/diag/diag_log.h"
#include "host/diag/ring_log.h"
#include "host/os/command_line.h"
#include "host/os/commands.h"
#include "host/os/env.h"
#include "host/os/file_io.h"
#include "host/os/local_time.h"
#include "host/os/pipe.h"
#include "host/os/process.h"
#include "host/tunnel/uapi_counters.h"

namespace kivo {
namespace {

// Matches a whole argument, ignoring case; a command line that cannot be split counts as having no
// switch.
bool HasSwitch(const std::wstring& arguments, std::wstring_view name) {
  auto args = os::SplitCommandLine(arguments);
  if (!args) return false;
  for (const auto& arg : *args) {
    if (os::EqualsIgnoringCase(arg, name)) return true;
  }
  return false;
}

void LogTunnelCounters() {
  os::Pipes& pipes = os::CurrentPipes();
  const std::wstring name = TunnelPipeName();
  os::PipeOpenResult opened = pipes.Open(name);
  os::SystemError error = opened.error;
  // A busy pipe gets one wait of up to 1000 ms and one more open; any other error is logged as it
  // is.
  if (!opened.pipe && error == os::kErrorPipeBusy) {
    error = pipes.Wait(name, 1000);
    if (error == os::kErrorSuccess) {
      opened = pipes.Open(name);
      error = opened.error;
    }
  }
  if (!opened.pipe) {
    WriteDiagLog("[net] stats pipe unavailable (tunnel not running?) err=" + std::to_string(error));
    return;
  }
  TunnelCounters counters = ExchangeUapiCounters(*opened.pipe);
  // The pipe is closed before the counters are logged.
  opened.pipe.reset();
  WriteDiagLog("[net] uapi rx_bytes=" + std::to_string(counters.received) +
               " tx_bytes=" + std::to_string(counters.sent));
}

}  // namespace

ModeOutcome RunDiagNetMode(const std::wstring& arguments) {
  if (!HasSwitch(arguments, L"/diagnet")) return {false, 0};
  LogTunnelCounters();
  const std::optional<std::wstring> output = WritableDataFilePath(L"net.txt");
  if (!output) return {true, 0};
  // The tools by their full paths with the system's own environment: no shell, so nothing the
  // user's PATH, PATHEXT or AutoRun names runs elevated.
  const std::wstring system = os::SystemFolder(os::CurrentEnv());
  os::HiddenRunResult run = os::CurrentProcesses().RunHiddenToFile(
      {L"\"" + system + L"\\route.exe\" print -4", L"\"" + system + L"\\ipconfig.exe\" /all"},
      *output, os::SystemToolEnvironment(system), 5000);
  // When net.txt was not created there is nothing to report; any other status still logs the line.
  if (run.status == os::HiddenRunStatus::kOutputNotCreated) return {true, 0};
  WriteDiagLog("[net] wrote route table to net.txt");
  return {true, 0};
}

ModeOutcome RunDumpLogMode(const std::wstring& arguments) {
  if (!HasSwitch(arguments, L"/dumplog")) return {false, 0};
  os::Files& files = os::CurrentFiles();
  const std::wstring ring_log = RingLogPath();
  std::string text = FormatRingLogDump(files.ReadAll(ring_log), ring_log, os::CurrentClock());
  // A failed write is ignored, and the mode still exits with 0.
  if (auto output = WritableDataFilePath(L"tunnel-log.txt")) (void)files.WriteAll(*output, text);
  return {true, 0};
}

}  // namespace kivo
