// The stand-in's service side on Windows: a service dispatcher, the state reports, and the
// configuration pipe served until the stop control.
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <sddl.h>

#include <string>

#include "host/os/text.h"
#include "host/tunnel/uapi_counters.h"
#include "host/tunnel_standin/standin_tunnel.h"

namespace {

// ServiceMain receives neither argument from the export, so the export copies them here before
// dispatching.
std::wstring g_configuration;
std::wstring g_name;
// Set by ServiceMain when serving has ended, and read by the export after the dispatcher returns.
bool g_ok = false;
SERVICE_STATUS_HANDLE g_status_handle = nullptr;
SERVICE_STATUS g_status{};
HANDLE g_stop_event = nullptr;

void Report(DWORD state, DWORD wait_hint) {
  g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  g_status.dwCurrentState = state;
  // Stop and shutdown are accepted only while running. The checkpoint rises with each pending
  // report and is 0 for running and stopped: START_PENDING 1, RUNNING 0, STOP_PENDING from the
  // control 1, STOP_PENDING from ServiceMain 2, STOPPED 0.
  g_status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  g_status.dwWin32ExitCode = NO_ERROR;
  g_status.dwWaitHint = wait_hint;
  g_status.dwCheckPoint =
      (state == SERVICE_RUNNING || state == SERVICE_STOPPED) ? 0 : g_status.dwCheckPoint + 1;
  SetServiceStatus(g_status_handle, &g_status);
}

DWORD WINAPI OnControl(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      Report(SERVICE_STOP_PENDING, 3000);
      SetEvent(g_stop_event);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void Log(const std::string& text) {
  kivo::standin::AppendRingLog(kivo::standin::StandinRingLogPath(),
                               "[TUN] [" + kivo::os::WideToUtf8(g_name) + "] " + text);
}

// Waits for an overlapped step or the stop event; false when stopping.
bool Complete(HANDLE pipe, OVERLAPPED& overlapped, BOOL started, DWORD* bytes) {
  if (!started && GetLastError() != ERROR_IO_PENDING) return false;
  HANDLE events[2] = {overlapped.hEvent, g_stop_event};
  // Anything but the I/O event coming first means stop; when both are set, the lower index, the
  // I/O event, is reported.
  if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
    // Cancel, then wait for the cancelled operation, so the OVERLAPPED and the buffer are no
    // longer in use on return.
    CancelIo(pipe);
    GetOverlappedResult(pipe, &overlapped, bytes, TRUE);
    return false;
  }
  return GetOverlappedResult(pipe, &overlapped, bytes, FALSE) != FALSE;
}

void ServeClient(HANDLE pipe, OVERLAPPED& overlapped, int peers, std::int64_t& requests) {
  std::string request;
  char buffer[512];
  // Same rule as the POSIX side: 512-byte reads until a blank line or 64 KiB; a failed, stopped or
  // empty read drops the client unanswered.
  while (!kivo::standin::IsCompleteRequest(request) && request.size() < 65536) {
    DWORD read = 0;
    BOOL ok = ReadFile(pipe, buffer, sizeof buffer, &read, &overlapped);
    if (!Complete(pipe, overlapped, ok, &read) || read == 0) return;
    request.append(buffer, read);
  }
  if (request.rfind("get=1\n", 0) != 0) return;
  std::string answer = kivo::standin::CountersAnswer(peers, ++requests);
  DWORD written = 0;
  BOOL ok =
      WriteFile(pipe, answer.data(), static_cast<DWORD>(answer.size()), &written, &overlapped);
  // The flush waits until the client has read the answer, since disconnecting discards unread
  // data.
  if (Complete(pipe, overlapped, ok, &written)) FlushFileBuffers(pipe);
}

// One instance at a time; the pipe is open to the system and administrators only.
bool ServePipe(const std::wstring& pipe_name, int peers) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;;GA;;;SY)(A;;GA;;;BA)", SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::int64_t requests = 0;
  bool reported_running = false;
  bool ok = true;
  // One client per pipe instance: each pass creates the instance, serves one client and closes it,
  // until the stop event is set.
  while (WaitForSingleObject(g_stop_event, 0) == WAIT_TIMEOUT) {
    // The first-instance flag makes creation fail when another process already holds the name,
    // which ends serving with false.
    HANDLE pipe = CreateNamedPipeW(
        pipe_name.c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096,
        0, &attributes);
    if (pipe == INVALID_HANDLE_VALUE) {
      ok = false;
      break;
    }
    // Running is reported only after the first instance exists, so the pipe is there by the time
    // the service shows as running.
    if (!reported_running) {
      Log("Running with " + std::to_string(peers) + " peer(s)");
      Report(SERVICE_RUNNING, 0);
      reported_running = true;
    }
    ResetEvent(overlapped.hEvent);
    DWORD unused = 0;
    BOOL connected = ConnectNamedPipe(pipe, &overlapped);
    // ERROR_PIPE_CONNECTED means a client came between creation and connect; it counts as
    // connected.
    if (connected || GetLastError() == ERROR_PIPE_CONNECTED ||
        Complete(pipe, overlapped, connected, &unused)) {
      ServeClient(pipe, overlapped, peers, requests);
    }
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
  }
  CloseHandle(overlapped.hEvent);
  LocalFree(descriptor);
  return ok;
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  g_status_handle = RegisterServiceCtrlHandlerExW(L"KivoTunnel", OnControl, nullptr);
  if (g_status_handle == nullptr) return;
  Report(SERVICE_START_PENDING, 3000);
  Log("Starting stand-in tunnel");
  int peers = kivo::standin::CountPeers(kivo::os::WideToUtf8(g_configuration));
  bool served = ServePipe(kivo::TunnelPipeName(g_name), peers);
  Log("Shutting down");
  g_ok = served;
  Report(SERVICE_STOP_PENDING, 1000);
  Report(SERVICE_STOPPED, 0);
}

}  // namespace

extern "C" __declspec(dllexport) bool WireGuardTunnelService(const wchar_t* configuration,
                                                             const wchar_t* tunnel_name) {
  g_configuration = configuration != nullptr ? configuration : L"";
  g_name = tunnel_name != nullptr ? tunnel_name : L"";
  g_ok = false;
  // Manual reset, so once set the stop stays visible to the loop check and to every later wait.
  g_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(L"KivoTunnel"), ServiceMain},
                                  {nullptr, nullptr}};
  // Fails at once in a process that the service manager did not start.
  BOOL dispatched = StartServiceCtrlDispatcherW(table);
  CloseHandle(g_stop_event);
  // True only when the dispatcher ran and serving ended without a pipe creation failure.
  return dispatched && g_ok;
}
