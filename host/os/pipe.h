#pragma once

// The tunnel's named pipe, client side. On POSIX the pipe is a Unix socket (mode 0600) at the path
// PipeSocketPath derives from the pipe name, the one function both ends use. The Win32 client lets
// the server identify it, never impersonate it, and every exchange has a deadline, so a tunnel that
// accepts and never answers reads as an unreadable pipe instead of freezing the window's poll.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/os/system_error.h"

namespace kivo::os {

// How long the platform backends let one connection's writes and reads take in all, counted
// from the open: a server that accepts and never answers cannot hold its client longer.
inline constexpr std::uint32_t kPipeExchangeTimeoutMs = 1000;

// One open client end of a named pipe; closed when destroyed.
class PipeConnection {
 public:
  virtual ~PipeConnection() = default;
  // False on failure, including the exchange time running out.
  virtual bool Write(std::string_view bytes) = 0;
  // Bytes read (0 at the end of the stream), or -1 on failure, including the exchange time
  // running out.
  virtual std::ptrdiff_t Read(char* buffer, std::size_t capacity) = 0;
};

struct PipeOpenResult {
  std::unique_ptr<PipeConnection> pipe;  // null on failure
  SystemError error = kErrorSuccess;
};

class Pipes {
 public:
  virtual ~Pipes() = default;
  // Opens an existing pipe for reading and writing without sharing. A pipe whose instances are
  // all busy fails with kErrorPipeBusy; no pipe at all with kErrorFileNotFound. Win32: the
  // server may identify the client but never act as it (identification-level quality of
  // service).
  virtual PipeOpenResult Open(const std::wstring& name) = 0;
  // Waits up to `timeout_ms` for an instance of the pipe to become free; kErrorSuccess when one
  // did.
  virtual SystemError Wait(const std::wstring& name, std::uint32_t timeout_ms) = 0;
};

Pipes& CurrentPipes();
Pipes& PlatformPipes();

// POSIX: the Unix socket that stands for the pipe `name` (for instance `\\.\pipe\a\b`). Both the
// client backend and the tunnel library stand-in use it. The folder is `$KIVO_PIPE_DIR` when set,
// else `<ProgramData>/Kivo/pipes`.
std::string PipeSocketPath(const std::wstring& name);

}  // namespace kivo::os
