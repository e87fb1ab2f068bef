/*
 * Runs a list of command lines one after another as hidden child processes. Each child's standard
 * output and error go to one shared file, and its standard input comes from /dev/null. Each child
 * is started with posix_spawnp using only the given environment, then polled every 10 ms until it
 * exits or its own timeout passes. The outcome of each run is folded into one status for the whole
 * list.
 */
#include "host/os/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "host/os/command_line.h"
#include "host/os/posix/own_files.h"
#include "host/os/text.h"

namespace kivo::os {
namespace {

class SpawnedProcesses final : public Processes {
 public:
  HiddenRunResult RunHiddenToFile(const std::vector<std::wstring>& command_lines,
                                  const std::wstring& output_path,
                                  const std::vector<std::wstring>& environment,
                                  std::uint32_t timeout_ms) override {
    // A link planted at the output's place is replaced, never written through.
    int out = posix::OpenOwnFile(WideToUtf8(output_path), O_WRONLY, 0644, true);
    // errno still holds the failure from OpenOwnFile at this point.
    if (out < 0) return {HiddenRunStatus::kOutputNotCreated, FromErrno(errno)};

    std::vector<std::string> variables;
    for (const auto& entry : environment) variables.push_back(WideToUtf8(entry));
    std::vector<char*> envp;
    // These pointers point into variables, which must outlive every spawn below.
    for (auto& entry : variables) envp.push_back(entry.data());
    envp.push_back(nullptr);

    HiddenRunResult result{HiddenRunStatus::kFinished, 0};
    for (std::size_t i = 0; i < command_lines.size(); ++i) {
      if (i > 0) {
        // A newline separates the output of one command from the next; the result of this write is
        // not checked.
        ssize_t written = write(out, "\n", 1);
        (void)written;
      }
      HiddenRunStatus status = HiddenRunStatus::kFinished;
      SystemError error = Run(command_lines[i], out, envp.data(), timeout_ms, &status);
      // Only the first command that fails to start is reported, and later commands still run; a
      // timeout overrides any earlier result and skips the remaining commands.
      if (status == HiddenRunStatus::kNotStarted && result.status == HiddenRunStatus::kFinished) {
        result = {status, error};
      }
      if (status == HiddenRunStatus::kTimedOut) {
        result = {status, 0};
        break;
      }
    }
    close(out);
    return result;
  }

 private:
  static SystemError Run(const std::wstring& command_line, int out, char** envp,
                         std::uint32_t timeout_ms, HiddenRunStatus* status) {
    // The command line is split the way a Windows program would split its own.
    std::vector<std::string> args;
    for (const auto& arg : SplitByWindowsRules(command_line, L"")) args.push_back(WideToUtf8(arg));
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
    pid_t pid = 0;
    // An empty command line or an empty program name counts as ENOENT without spawning;
    // posix_spawnp searches the path for a bare program name.
    int spawn_error = args.empty() || args[0].empty()
                          ? ENOENT
                          : posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (spawn_error != 0) {
      *status = HiddenRunStatus::kNotStarted;
      return FromErrno(spawn_error);
    }

    // Each command gets its own full timeout, so three commands may take up to three times
    // timeout_ms.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int exit_status = 0;
      pid_t done = waitpid(pid, &exit_status, WNOHANG);
      // A wait error other than EINTR also ends the wait as finished; the child's exit code is not
      // kept.
      if (done == pid || (done < 0 && errno != EINTR)) {
        *status = HiddenRunStatus::kFinished;
        return 0;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        *status = HiddenRunStatus::kTimedOut;
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

}  // namespace

Processes& PlatformProcesses() {
  static SpawnedProcesses processes;
  return processes;
}

}  // namespace kivo::os
