/*
 * Serves named pipes as Unix domain stream sockets at a path derived from the pipe name.
 * PipeSocketPath picks the folder: KIVO_PIPE_DIR when it is set and non-empty, otherwise one under
 * the program data folder. It builds the file name from a cleaned last component plus a hash of
 * the whole name. Open connects to that path without blocking, and each SocketPipe keeps one
 * deadline, set at construction, for all of its reads and writes. Wait only checks that a socket
 * file exists at the path.
 */
#include "host/os/pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "host/os/env.h"
#include "host/os/text.h"

namespace kivo::os {
namespace {

// The socket stays non-blocking; every send and receive first waits for readiness until the
// connection's deadline.
class SocketPipe final : public PipeConnection {
 public:
  // The deadline counts from the connection, so kPipeExchangeTimeoutMs bounds the whole exchange
  // rather than each call.
  explicit SocketPipe(int fd)
      : fd_(fd),
        deadline_(std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(kPipeExchangeTimeoutMs)) {}
  ~SocketPipe() override { close(fd_); }

  bool Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      if (!Ready(POLLOUT)) return false;
      // MSG_NOSIGNAL makes a closed peer show up as an EPIPE error here, not as a SIGPIPE that
      // would end the process.
      ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      // EAGAIN after readiness goes back to Ready, which fails once the deadline has passed.
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  std::ptrdiff_t Read(char* buffer, std::size_t capacity) override {
    for (;;) {
      if (!Ready(POLLIN)) return -1;
      ssize_t n = recv(fd_, buffer, capacity, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // A return of 0 means the peer closed its end and is passed through as 0, apart from the -1
      // for an error or a timeout.
      return n < 0 ? -1 : n;
    }
  }

 private:
  bool Ready(short events) {
    for (;;) {
      // The time left is recomputed after each interruption, so retries never stretch the
      // deadline; less than 1 ms truncates to 0 and counts as expired.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd entry{fd_, events, 0};
      int n = poll(&entry, 1, static_cast<int>(left.count()));
      if (n < 0 && errno == EINTR) continue;
      // poll returning 0 is the timeout; a hang-up or error also counts as ready, and the
      // following send or recv reports it.
      return n > 0;
    }
  }

  int fd_;
  std::chrono::steady_clock::time_point deadline_;
};

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // sun_path must keep a terminating zero, so a path exactly as long as the field is also refused;
  // the memset supplies the zero.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

class SocketPipes final : public Pipes {
 public:
  PipeOpenResult Open(const std::wstring& name) override {
    sockaddr_un address;
    if (!FillAddress(PipeSocketPath(name), address)) return {nullptr, kErrorInvalidParameter};
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return {nullptr, FromErrno(errno)};
    // Non-blocking connect: a full backlog answers EAGAIN at once, the "all instances busy" case.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      int error = errno;
      close(fd);
      return {nullptr, FromErrno(error)};
    }
    return {std::make_unique<SocketPipe>(fd), kErrorSuccess};
  }

  // A socket has no free-instance signal to wait for: a pipe that exists counts as available and
  // the next open tells. A missing pipe fails at once, as on Windows.
  SystemError Wait(const std::wstring& name, std::uint32_t) override {
    struct stat st {};
    if (stat(PipeSocketPath(name).c_str(), &st) != 0) return FromErrno(errno);
    return S_ISSOCK(st.st_mode) ? kErrorSuccess : kErrorFileNotFound;
  }
};

std::string SafeComponent(std::wstring_view name) {
  // Both slash and backslash count as separators, so only the text after the last one is kept, and
  // only the first 32 characters of that.
  std::size_t slash = name.find_last_of(L"\\/");
  std::wstring_view last = slash == std::wstring_view::npos ? name : name.substr(slash + 1);
  std::string out;
  for (wchar_t c : last.substr(0, 32)) {
    bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                 c == L'-' || c == L'_' || c == L'.';
    // Each character outside ASCII letters, digits, '-', '_' and '.' becomes '_', so "my pipe"
    // gives "my_pipe".
    out += plain ? static_cast<char>(c) : '_';
  }
  return out;
}

}  // namespace

std::string PipeSocketPath(const std::wstring& name) {
  Env& env = CurrentEnv();
  std::wstring folder;
  if (auto dir = env.Get(L"KIVO_PIPE_DIR"); dir && !dir->empty()) {
    folder = *dir;
  } else {
    folder = ProgramDataFolder(env) + L"/Kivo/pipes";
  }
  // The hash keeps names apart that differ only in earlier components or unsafe characters.
  std::uint32_t hash = 2166136261u;
  for (wchar_t c : name) {
    hash = (hash ^ static_cast<std::uint32_t>(c)) * 16777619u;
  }
  char suffix[16];
  // The hash follows a dash as eight lowercase hex digits, so a name ending in svc gives "svc-"
  // plus eight hex digits plus ".sock".
  std::snprintf(suffix, sizeof suffix, "-%08x", hash);
  return WideToUtf8(folder) + "/" + SafeComponent(name) + suffix + ".sock";
}

Pipes& PlatformPipes() {
  static SocketPipes pipes;
  return pipes;
}

}  // namespace kivo::os
