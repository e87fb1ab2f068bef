/*
 * Reads environment variables through getenv, converting names and values between wide text and
 * UTF-8, and finds the running executable's path from the /proc/self/exe link.
 */
#include "host/os/env.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "host/os/text.h"

namespace kivo::os {
namespace {

class PosixEnv final : public Env {
 public:
  std::optional<std::wstring> Get(const std::wstring& name) override {
    const char* value = std::getenv(WideToUtf8(name).c_str());
    if (value == nullptr) return std::nullopt;
    return Utf8ToWide(value);
  }

  std::wstring ExecutablePath() override {
    std::vector<char> buffer(4096);
    // readlink adds no terminating zero, so the returned length bounds the view; a failure or an
    // empty result gives an empty path.
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    return Utf8ToWide(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
};

}  // namespace

Env& PlatformEnv() {
  static PosixEnv env;
  return env;
}

void HoldRunningImage() {}

}  // namespace kivo::os
