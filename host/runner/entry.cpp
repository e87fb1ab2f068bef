/*
 * Joins argument lists into Windows command-line text and runs the host's start-up in order: modes
 * first, then the single-instance guard, the console, COM, the main window and the message loop.
 */
#include "host/runner/entry.h"

#include <cstdio>

namespace kivo {

WindowPlacement MainWindowPlacement() { return WindowPlacement{L"kivo", 10, 10, 400, 720}; }

std::wstring JoinArguments(const std::vector<std::wstring>& arguments) {
  std::wstring text;
  for (const auto& argument : arguments) {
    if (!text.empty()) text += L' ';
    // A plain argument passes through as it is. An empty one is written as a pair of quotes so
    // that it is not lost.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
      text += argument;
      continue;
    }
    // Backslashes double only where a quote follows them, by the Windows splitting rules.
    text += L'"';
    size_t backslashes = 0;
    for (wchar_t c : argument) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      if (c == L'"') {
        text.append(backslashes * 2 + 1, L'\\');
      } else {
        text.append(backslashes, L'\\');
      }
      backslashes = 0;
      text += c;
    }
    text.append(backslashes * 2, L'\\');
    text += L'"';
  }
  return text;
}

int RunHostEntry(const std::wstring& arguments, const std::vector<ModeFunction>& modes,
                 EntryPlatform& platform) {
  for (ModeFunction mode : modes) {
    ModeOutcome outcome = mode(arguments);
    // The first mode that takes the arguments ends the process with its exit code, and later modes
    // are not asked.
    if (outcome.taken) return outcome.exitCode;
  }

  // kUnguarded carries on just like kFirst.
  if (platform.AcquireSingleInstance() == InstanceGuard::kSecondInstance) {
    platform.ActivateFirstInstance();
    return 0;
  }

  platform.AttachConsole();
  platform.InitializeCom();

  // Without the executable's own folder there is no safe place to load the module from.
  const std::string dataFolder = platform.DataFolder();
  if (dataFolder.empty()) {
    std::fprintf(stderr, "kivo: the executable's folder is unknown; the module is not loaded\n");
    return kExitWindowFailed;
  }
  engine::EngineProject project(dataFolder);
  project.setEntryArguments(platform.EntryArguments());

  if (!platform.OpenMainWindow(project, MainWindowPlacement())) {
    platform.DestroyMainWindow();
    return kExitWindowFailed;
  }
  platform.RunMessageLoop();
  platform.UninitializeCom();
  platform.DestroyMainWindow();
  return 0;
}

}  // namespace kivo
