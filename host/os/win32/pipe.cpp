#include "host/os/pipe.h"

#include <windows.h>

namespace kivo::os {
namespace {

class NamedPipe final : public PipeConnection {
 public:
  explicit NamedPipe(HANDLE handle)
      : handle_(handle),
        event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        deadline_(GetTickCount64() + kPipeExchangeTimeoutMs) {}
  ~NamedPipe() override {
    CloseHandle(handle_);
    if (event_ != nullptr) CloseHandle(event_);
  }

  bool Write(std::string_view bytes) override {
    DWORD written = 0;
    return Transfer(false, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                    &written) &&
           written == bytes.size();
  }

  std::ptrdiff_t Read(char* buffer, std::size_t capacity) override {
    DWORD read = 0;
    if (!Transfer(true, buffer, static_cast<DWORD>(capacity), &read)) return -1;
    return read;
  }

 private:
  // One overlapped read or write, waited for until the connection's deadline; a late one is
  // cancelled and counts as failed.
  bool Transfer(bool reading, char* buffer, DWORD size, DWORD* done) {
    if (event_ == nullptr) return false;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline_) return false;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_;
    ResetEvent(event_);
    BOOL ok = reading ? ReadFile(handle_, buffer, size, nullptr, &overlapped)
                      : WriteFile(handle_, buffer, size, nullptr, &overlapped);
    if (!ok && GetLastError() != ERROR_IO_PENDING) return false;
    if (WaitForSingleObject(event_, static_cast<DWORD>(deadline_ - now)) != WAIT_OBJECT_0) {
      CancelIoEx(handle_, &overlapped);
    }
    // Waits for the cancelled operation too, so `overlapped` outlives it.
    return GetOverlappedResult(handle_, &overlapped, done, TRUE) != FALSE;
  }

  HANDLE handle_;
  HANDLE event_;
  ULONGLONG deadline_;
};

class NamedPipes final : public Pipes {
 public:
  PipeOpenResult Open(const std::wstring& name) override {
    // Identification level: the pipe's server learns who the client is but cannot act as the
    // (elevated) client.
    HANDLE handle = CreateFileW(
        name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {nullptr, GetLastError()};
    return {std::make_unique<NamedPipe>(handle), kErrorSuccess};
  }

  SystemError Wait(const std::wstring& name, std::uint32_t timeout_ms) override {
    return WaitNamedPipeW(name.c_str(), timeout_ms) ? kErrorSuccess : GetLastError();
  }
};

}  // namespace

Pipes& PlatformPipes() {
  static NamedPipes pipes;
  return pipes;
}

}  // namespace kivo::os
