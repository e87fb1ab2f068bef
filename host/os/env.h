#pragma once

#include <optional>
#include <string>

namespace kivo::os {

// The process's environment: its variables and its own executable.
class Env {
 public:
  virtual ~Env() = default;
  // nullopt when the variable is not set.
  virtual std::optional<std::wstring> Get(const std::wstring& name) = 0;
  // Full path of the running executable, at most 260 characters; empty when unknown.
  virtual std::wstring ExecutablePath() = 0;
  // The machine's program-data folder as the system records it (Windows: the known folder),
  // never taken from the environment; nullopt where there is none (the POSIX stand-in).
  virtual std::optional<std::wstring> KnownProgramData() { return std::nullopt; }
  // The system's own program folder (System32) as the system reports it, never from the
  // environment; nullopt where there is none (the POSIX stand-in).
  virtual std::optional<std::wstring> KnownSystemFolder() { return std::nullopt; }
};

Env& CurrentEnv();
Env& PlatformEnv();

// Where the host keeps machine-wide data when `ProgramData` is not set: `C:\ProgramData` on
// Windows; on POSIX `$XDG_DATA_HOME`, else `$HOME/.local/share`, else `/var/tmp`.
std::wstring DefaultProgramData(Env& env);

// Windows: the known folder (KnownProgramData), else `DefaultProgramData`; the elevated host
// never takes it from its environment, which the process that started it chose. Development
// builds honour `ProgramData` first, so the checks can give each child process its own folder.
// POSIX stand-in: `ProgramData` when set and not empty (an empty value would mean the root of
// the current drive), else `DefaultProgramData`.
std::wstring ProgramDataFolder(Env& env);

// KnownSystemFolder, else `C:\Windows\System32`, the folder the POSIX stand-in names in the
// command lines it records.
std::wstring SystemFolder(Env& env);

// The path separator of the platform's file names.
inline constexpr wchar_t kPathSeparator =
#ifdef _WIN32
    L'\\';
#else
    L'/';
#endif

}  // namespace kivo::os
