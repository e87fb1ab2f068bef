#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/os/system_error.h"

namespace kivo::os {

class Files {
 public:
  virtual ~Files() = default;
  // The whole file as bytes; nullopt when it cannot be opened or read.
  virtual std::optional<std::string> ReadAll(const std::wstring& path) = 0;
  // Creates or truncates the file and writes `bytes`.
  virtual bool WriteAll(const std::wstring& path, std::string_view bytes) = 0;
  // Appends `line` with one write on an append-only handle that others may share, so
  // concurrent appenders (threads or processes) never interleave inside it.
  virtual bool AppendLine(const std::wstring& path, std::string_view line) = 0;
  // Creates the folder (its parent must exist) owned by the administrators and readable and
  // writable only by the system and administrators (POSIX: the owner, mode 0700). An existing
  // folder is used only when it is private already (`Security::Query`, `IsPrivate`), and left as
  // it is; any other is refused (kErrorAccessDenied), never taken over: whoever made it may keep
  // handles open. Once a folder is accepted, later calls of the process only compare its
  // identity. A link or reparse point in its place is removed (never followed) and the folder
  // made; one that cannot be removed is refused. AppendLine and WriteAll never follow a link at
  // the file's place either: it is replaced by a fresh file.
  virtual SystemError EnsurePrivateDirectory(const std::wstring& path) = 0;
  // Renames the file or folder at `from` (a link itself, never its target) to `to`, which must
  // not exist yet.
  virtual SystemError Rename(const std::wstring& from, const std::wstring& to) = 0;
};

Files& CurrentFiles();
Files& PlatformFiles();

}  // namespace kivo::os
