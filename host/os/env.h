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
  // Full path of the running executable as it was started (any length); empty when unknown.
  virtual std::wstring ExecutablePath() = 0;
  // The running executable's path as the system resolved it when the process began, no link or
  // junction on the way, whatever path it was started by (Windows: GetFinalPathNameByHandleW,
  // without `\\?\`, of the handle HoldRunningImage opened, taken once); empty when unknown. The
  // module, Qt's plugins and the install-folder check all take this one path, so a junction
  // re-pointed after the start changes none of them. Where ExecutablePath is resolved already
  // (the POSIX stand-in), the same.
  virtual std::wstring ExecutableFinalPath() { return ExecutablePath(); }
  // Where the installer put kivo.exe: in the folder it recorded in the administrators' own
  // `HKLM\Software\Kivo` (`InstallFolder`), else in `<Program Files (64-bit)>\Kivo`, as the system
  // reports the known folder; nullopt where nothing is installed that way (the POSIX stand-in).
  virtual std::optional<std::wstring> InstalledExecutable() { return std::nullopt; }
  // The machine's program-data folder as the system records it (Windows: the known folder),
  // never taken from the environment; nullopt where there is none (the POSIX stand-in).
  virtual std::optional<std::wstring> KnownProgramData() { return std::nullopt; }
  // The system's own program folder (System32) as the system reports it, never from the
  // environment; nullopt where there is none (the POSIX stand-in).
  virtual std::optional<std::wstring> KnownSystemFolder() { return std::nullopt; }
};

Env& CurrentEnv();
Env& PlatformEnv();

// Windows: opens the running image by the name it was started by and keeps the handle for the
// process's life; PlatformEnv().ExecutableFinalPath() answers from it. The first step of
// `wWinMain`, so the name is looked up as close to the start as the process can; a later first
// call of ExecutableFinalPath does the same. Elsewhere nothing.
void HoldRunningImage();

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

// Development builds only: the tunnel service may run the executable from the folder it was
// started from, wherever that is (the checks run it from build and staging folders). A release
// registers the installed executable alone.
bool LaunchFolderMayServe();

// The path separator of the platform's file names.
inline constexpr wchar_t kPathSeparator =
#ifdef _WIN32
    L'\\';
#else
    L'/';
#endif

}  // namespace kivo::os
