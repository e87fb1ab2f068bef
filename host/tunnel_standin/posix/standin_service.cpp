// The stand-in's service side over the POSIX service contract: the state word goes to
// $KIVO_SERVICE_STATE_FILE, SIGTERM is the stop control, the tunnel pipe is a Unix socket.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/os/pipe.h"
#include "host/os/text.h"
#include "host/tunnel/uapi_counters.h"
#include "host/tunnel_standin/standin_tunnel.h"

namespace {

// Self-pipe for SIGTERM: the handler writes a byte to the write end, and the serving poll wakes on
// the read end.
int g_stop_pipe[2] = {-1, -1};

void OnStopSignal(int) {
  // The handler calls only write; errno is kept so the interrupted code sees its own value.
  int saved = errno;
  char byte = 1;
  (void)!write(g_stop_pipe[1], &byte, 1);
  errno = saved;
}

std::wstring FromUtf16(const char16_t* text) {
  std::wstring out;
  for (; text != nullptr && *text != 0; ++text) {
    char32_t c = *text;
    // A high surrogate followed by a low one becomes one code point, e.g. D83D DE00 gives 1F600;
    // an unpaired surrogate passes through as it is, and a null text gives an empty string.
    if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
      ++text;
    }
    out += static_cast<wchar_t>(c);
  }
  return out;
}

// Atomic replace, so the service manager never reads half a word.
void WriteState(const std::string& state_file, const char* word) {
  std::string temporary = state_file + ".tmp";
  // If the temporary file cannot be opened, the previous word stays in place.
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!write(fd, word, std::strlen(word));
  close(fd);
  rename(temporary.c_str(), state_file.c_str());
}

int Listen(const std::string& path) {
  // The folder is created private; its failure, for example because it exists already, is ignored
  // here.
  std::string folder = path.substr(0, path.rfind('/'));
  mkdir(folder.c_str(), 0700);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zeroed, so a path shorter than sun_path keeps its terminating NUL.
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.data(), path.size());
  // A socket file left by an earlier run would make bind fail.
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Created private: no moment in which another user could connect.
  mode_t old_mask = umask(0177);
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  umask(old_mask);
  if (bound != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Serve(int client, int peers, std::int64_t& requests) {
  std::string request;
  char buffer[512];
  // Reads until a blank line or 64 KiB has arrived, each wait at most 2 seconds; a timeout, error
  // or closed peer drops the client unanswered.
  while (!kivo::standin::IsCompleteRequest(request) && request.size() < 65536) {
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return;
    ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  if (request.rfind("get=1\n", 0) != 0) return;
  // Only answered requests are counted, so the first answer uses request number 1.
  std::string answer = kivo::standin::CountersAnswer(peers, ++requests);
  (void)!send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool WireGuardTunnelService(
    const char16_t* configuration, const char16_t* tunnel_name) {
  const char* state_env = std::getenv("KIVO_SERVICE_STATE_FILE");
  // Without the state file there is no way to report, so nothing is started.
  if (state_env == nullptr || *state_env == '\0') return false;
  const std::string state_file = state_env;
  const std::wstring ring_log = kivo::standin::StandinRingLogPath();

  // The pipe exists before the handler is installed, so a signal always finds a valid write end;
  // the previous action is restored at the end.
  if (pipe2(g_stop_pipe, O_CLOEXEC) != 0) return false;
  struct sigaction action {
  }, previous{};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, &previous);

  WriteState(state_file, "start_pending");
  const std::wstring name = FromUtf16(tunnel_name);
  const int peers = kivo::standin::CountPeers(kivo::os::WideToUtf8(FromUtf16(configuration)));
  kivo::standin::AppendRingLog(
      ring_log, "[TUN] [" + kivo::os::WideToUtf8(name) + "] Starting stand-in tunnel");
  const std::string socket_path = kivo::os::PipeSocketPath(kivo::TunnelPipeName(name));
  int listener = Listen(socket_path);
  // If listening fails, the state goes from start_pending straight to stopped and false is
  // returned.
  bool ok = listener >= 0;
  if (ok) {
    kivo::standin::AppendRingLog(ring_log, "[TUN] [" + kivo::os::WideToUtf8(name) +
                                               "] Running with " + std::to_string(peers) +
                                               " peer(s)");
    WriteState(state_file, "running");
    std::int64_t requests = 0;
    for (;;) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {g_stop_pipe[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        // SIGTERM interrupts poll; the next pass then finds the stop pipe readable.
        if (errno == EINTR) continue;
        break;
      }
      // Stop is checked first, so a client arriving at the same moment is not served.
      if (fds[1].revents != 0) break;
      if (fds[0].revents != 0) {
        int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
          Serve(client, peers, requests);
          close(client);
        }
      }
    }
    WriteState(state_file, "stop_pending");
    close(listener);
    unlink(socket_path.c_str());
    kivo::standin::AppendRingLog(ring_log,
                                 "[TUN] [" + kivo::os::WideToUtf8(name) + "] Shutting down");
  }
  WriteState(state_file, "stopped");
  sigaction(SIGTERM, &previous, nullptr);
  close(g_stop_pipe[0]);
  close(g_stop_pipe[1]);
  return ok;
}
