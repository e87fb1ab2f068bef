#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/os/os.h"
#include "tests/host/os/fakes.h"

namespace kivo::testing {

// ProgramData points into a fresh folder; clock, pipes, libraries and processes are fakes, files
// are real.
class HostFixture : public ::testing::Test {
 public:
  TempDir root;
  FakeEnv env;
  FakeClock clock;
  FakePipes pipes;
  FakeLibraries libraries;
  FakeProcesses processes;
  std::unique_ptr<os::ScopedOsOverride> scope;

  void SetUp() override {
    env.vars[L"ProgramData"] = root.wpath();
    env.executable_path = (root.path() / "app" / "kivo.exe").wstring();
    os::Os os;
    os.env = &env;
    os.clock = &clock;
    os.pipes = &pipes;
    os.libraries = &libraries;
    os.processes = &processes;
    scope = std::make_unique<os::ScopedOsOverride>(os);
  }

  std::filesystem::path DataDir() const { return root.path() / "Kivo"; }
  std::string DataFile(const char* name) const { return ReadFileBytes(DataDir() / name); }

  // diag.log's lines without the time prefix and CR LF.
  std::vector<std::string> LogMessages() const {
    std::vector<std::string> messages;
    std::string log = DataFile("diag.log");
    std::size_t at = 0;
    while (at < log.size()) {
      std::size_t end = log.find("\r\n", at);
      if (end == std::string::npos) end = log.size();
      messages.push_back(log.substr(at + 13, end - at - 13));
      at = end + 2;
    }
    return messages;
  }
};

}  // namespace kivo::testing
