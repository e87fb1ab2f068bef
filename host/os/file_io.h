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
  // Creates the folder (its parent must exist) readable and writable only by the system and
  // administrators (POSIX: the owner, mode 0700), or re-applies that to an existing one.
  // Refuses a link or reparse point found in its place.
  virtual SystemError EnsurePrivateDirectory(const std::wstring& path) = 0;
};

Files& CurrentFiles();
Files& PlatformFiles();

}  // namespace kivo::os
