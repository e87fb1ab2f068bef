#include "host/os/pipe.h"

#include <windows.h>

namespace kivo::os {
namespace {

class NamedPipe final : public PipeConnection {
 public:
  explicit NamedPipe(HANDLE handle) : handle_(handle) {}
  ~NamedPipe() override { CloseHandle(handle_); }

  bool Write(std::string_view bytes) override {
    DWORD written = 0;
    return WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }

  std::ptrdiff_t Read(char* buffer, std::size_t capacity) override {
    DWORD read = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(capacity), &read, nullptr)) return -1;
    return read;
  }

 private:
  HANDLE handle_;
};

class NamedPipes final : public Pipes {
 public:
  PipeOpenResult Open(const std::wstring& name) override {
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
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
