#include "host/os/commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "host/os/command_line.h"
#include "host/os/env.h"
#include "host/os/text.h"

// The stand-in never changes this machine's network settings: it records each command line in
// `<ProgramData>/Kivo/commands.log` and answers for the Windows tools as if they succeeded;
// any other program answers as one that does not exist.

namespace kivo::os {
namespace {

std::string RecordPath() {
  return WideToUtf8(ProgramDataFolder(CurrentEnv()) + L"/Kivo/commands.log");
}

class PosixCommands final : public Commands {
 public:
  std::int32_t RunHidden(const std::wstring& commandLine, std::uint32_t) override {
    std::string line = WideToUtf8(commandLine) + "\n";
    int fd = open(RecordPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ssize_t written = write(fd, line.data(), line.size());
      (void)written;
      close(fd);
    }
    std::vector<std::wstring> argv = SplitByWindowsRules(commandLine, L"");
    if (argv.empty()) return kCommandNotStarted;
    // A tool named by its full Windows path counts as that tool.
    std::wstring program = argv[0].substr(argv[0].find_last_of(L"\\/") + 1);
    if (program.size() > 4 && EqualsIgnoringCase(program.substr(program.size() - 4), L".exe")) {
      program.resize(program.size() - 4);
    }
    for (const wchar_t* tool : {L"netsh", L"powershell", L"ipconfig"}) {
      if (EqualsIgnoringCase(program, tool)) return 0;
    }
    return kCommandNotStarted;
  }

  std::int32_t RunHiddenWithEnvironment(const std::wstring& commandLine,
                                        const std::vector<std::wstring>&,
                                        std::uint32_t timeoutMs) override {
    return RunHidden(commandLine, timeoutMs);
  }
};

}  // namespace

Commands& PlatformCommands() {
  static PosixCommands commands;
  return commands;
}

}  // namespace kivo::os
