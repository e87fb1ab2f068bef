/*
 * Stands in for the OS seam behind the tunnel manager with a service manager, routing table and
 * command runner. Each records its calls as strings and answers from public fields that a test
 * sets beforehand. TunnelFixture puts them, together with FakeEnv and FakePipes, into one os::Os
 * table installed through ScopedOsOverride, and points ProgramData at a temporary directory. It
 * also replaces background pauses and detached work, so tests never sleep and decide when queued
 * work runs. Tests arrange fields first, call the code under test, then inspect calls, rows,
 * lines, pauses and the diag.log lines.
 */
#pragma once

// Fakes of the OS seam for the tunnel manager and network settings, and a fixture that installs
// them with a private data directory.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/netconfig/background.h"
#include "host/netconfig/bypass_route.h"
#include "host/os/commands.h"
#include "host/os/env.h"
#include "host/os/os.h"
#include "host/os/pipe.h"
#include "host/os/routing.h"
#include "host/os/service_manager.h"
#include "host/os/text.h"
#include "tests/host/os/fakes.h"

namespace kivo::testing {

namespace fs = std::filesystem;

// A scripted service manager that records every call by name.
class FakeServiceManager : public os::ServiceManager {
 public:
  os::SystemError openManagerError = 0;
  bool exists = false;
  // OpenNamedService returns this error while exists is false; CreateNamedService sets exists and
  // MarkForDeletion clears it again.
  os::SystemError openServiceError = os::kErrorServiceDoesNotExist;
  os::SystemError createError = 0;
  os::SystemError reconfigureError = 0;
  os::SystemError startError = 0;
  int lockedStarts = 0;  // this many starts first answer "database locked"
  os::SystemError queryError = 0;
  bool neverStops = false;
  os::ServiceState state = os::ServiceState::kStopped;
  os::ServiceConfig config;
  bool sidUnrestricted = false;
  // One name per call in order, such as "OpenManager(all)", "Start" or "CloseService"; Count
  // matches these names exactly.
  std::vector<std::string> calls;
  // Goes up on each successful open or create and down on each Close, so a test can check that
  // opens and closes balance out.
  int openHandles = 0;

  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
  }

  // Handle 1 always means the manager and 2 the service; Close tells them apart only by that
  // value.
  os::ScHandle OpenManager(os::ManagerAccess access, os::SystemError* error) override {
    calls.push_back(access == os::ManagerAccess::kAll ? "OpenManager(all)"
                                                      : "OpenManager(connect)");
    if (openManagerError) return Fail(error, openManagerError);
    ++openHandles;
    return 1;
  }
  os::ScHandle OpenNamedService(os::ScHandle, const std::wstring& name, os::ServiceAccess access,
                                os::SystemError* error) override {
    EXPECT_EQ(name, L"KivoTunnel");
    calls.push_back(access == os::ServiceAccess::kAll ? "OpenNamedService(all)"
                                                      : "OpenNamedService(query)");
    if (!exists) return Fail(error, openServiceError);
    ++openHandles;
    return 2;
  }
  os::ScHandle CreateNamedService(os::ScHandle, const std::wstring& name,
                                  const os::ServiceConfig& c, os::SystemError* error) override {
    EXPECT_EQ(name, L"KivoTunnel");
    calls.push_back("CreateService");
    if (createError) return Fail(error, createError);
    exists = true;
    config = c;
    ++openHandles;
    return 2;
  }
  bool Reconfigure(os::ScHandle, const os::ServiceConfig& c, os::SystemError* error) override {
    calls.push_back("Reconfigure");
    if (reconfigureError) return Failed(error, reconfigureError);
    config = c;
    return true;
  }
  bool SetSidTypeUnrestricted(os::ScHandle, os::SystemError*) override {
    calls.push_back("SetSid");
    sidUnrestricted = true;
    return true;
  }
  bool Start(os::ScHandle, os::SystemError* error) override {
    calls.push_back("Start");
    // Count already includes this call. With lockedStarts = 2, the first two Starts fail with
    // database locked and the third goes on to startError.
    if (Count("Start") <= lockedStarts) return Failed(error, os::kErrorServiceDatabaseLocked);
    if (startError) return Failed(error, startError);
    state = os::ServiceState::kStartPending;
    return true;
  }
  bool SendStop(os::ScHandle, os::SystemError* error) override {
    calls.push_back("SendStop");
    // Stopping a stopped service fails as not active. With neverStops the call succeeds but the
    // state is left unchanged, so a waiting caller never sees the stop begin.
    if (state == os::ServiceState::kStopped) return Failed(error, os::kErrorServiceNotActive);
    if (!neverStops) state = os::ServiceState::kStopPending;
    return true;
  }
  bool QueryState(os::ScHandle, os::ServiceState* s, os::SystemError* error) override {
    calls.push_back("Query");
    if (queryError) return Failed(error, queryError);
    *s = state;
    // A stop in progress ends after one more look.
    if (state == os::ServiceState::kStopPending) state = os::ServiceState::kStopped;
    return true;
  }
  bool MarkForDeletion(os::ScHandle, os::SystemError*) override {
    calls.push_back("MarkForDeletion");
    exists = false;
    return true;
  }
  void Close(os::ScHandle handle) override {
    calls.push_back(handle == 1 ? "CloseManager" : "CloseService");
    --openHandles;
  }

 private:
  // The error pointer is written unconditionally, so every caller must pass one.
  static os::ScHandle Fail(os::SystemError* error, os::SystemError value) {
    *error = value;
    return 0;
  }
  static bool Failed(os::SystemError* error, os::SystemError value) {
    *error = value;
    return false;
  }
};

class FakeRouting : public os::Routing {
 public:
  os::SystemError bestError = 0;
  os::BestRoute best{0x1234, os::Ipv4Address{{192, 168, 1, 1}}};
  os::SystemError createError = 0;
  os::SystemError updateError = 0;
  int aliasFailures = 0;  // lookups of "kivo" that fail before one succeeds; -1: never
  std::vector<std::string> calls;
  // Every row given to Create, Update or Delete, in call order; calls tells which operation each
  // row came from.
  std::vector<os::ForwardRow> rows;
  // Only LuidFromAlias takes this lock, guarding aliasLookups while lookups may come from real
  // background threads.
  std::mutex mutex;

  os::SystemError GetBestRoute(const os::Ipv4Address& d, os::BestRoute* route) override {
    calls.push_back("Best " + os::FormatIpv4(d));
    if (bestError) return bestError;
    *route = best;
    return 0;
  }
  os::SystemError CreateRoute(const os::ForwardRow& row) override {
    calls.push_back("Create");
    rows.push_back(row);
    // The row is recorded even when createError makes the call fail.
    return createError;
  }
  os::SystemError UpdateRoute(const os::ForwardRow& row) override {
    calls.push_back("Update");
    rows.push_back(row);
    return updateError;
  }
  os::SystemError DeleteRoute(const os::ForwardRow& row) override {
    calls.push_back("Delete");
    rows.push_back(row);
    return 0;
  }
  os::SystemError LuidFromAlias(const std::wstring& alias, std::uint64_t* luid) override {
    std::lock_guard lock(mutex);
    EXPECT_EQ(alias, L"kivo");
    ++aliasLookups;
    // With aliasFailures = 2, lookups 1 and 2 answer not-found and lookup 3 yields LUID 77; -1
    // makes every lookup fail.
    if (aliasFailures < 0 || aliasLookups <= aliasFailures) return os::kErrorNotFound;
    *luid = 77;
    return 0;
  }
  int aliasLookups = 0;
};

// Records command lines and, for each, the environment it was given ("inherited" when none);
// `answer` decides the exit code (0 without it).
class FakeCommands : public os::Commands {
 public:
  std::function<std::int32_t(const std::string&)> answer;
  std::vector<std::string> lines;
  // One entry per command, parallel to lines and timeouts; {"inherited"} marks a RunHidden call.
  std::vector<std::vector<std::string>> environments;
  std::vector<std::uint32_t> timeouts;
  // Guards lines, environments and timeouts, since commands may run on real threads when
  // realThreads is set.
  std::mutex mutex;

  std::int32_t RunHidden(const std::wstring& commandLine, std::uint32_t timeoutMs) override {
    return Record(commandLine, {"inherited"}, timeoutMs);
  }
  std::int32_t RunHiddenWithEnvironment(const std::wstring& commandLine,
                                        const std::vector<std::wstring>& environment,
                                        std::uint32_t timeoutMs) override {
    std::vector<std::string> entries;
    for (const std::wstring& entry : environment) entries.push_back(os::WideToUtf8(entry));
    return Record(commandLine, std::move(entries), timeoutMs);
  }

 private:
  std::int32_t Record(const std::wstring& commandLine, std::vector<std::string> environment,
                      std::uint32_t timeoutMs) {
    std::string line = os::WideToUtf8(commandLine);
    {
      std::lock_guard lock(mutex);
      lines.push_back(line);
      environments.push_back(std::move(environment));
      timeouts.push_back(timeoutMs);
    }
    // answer runs after the lock is released, so it can run another command through Record without
    // deadlocking.
    return answer ? answer(line) : 0;
  }
};

// Installs the fakes over a fresh data directory; pauses are counted instead of slept and
// detached work is kept for the test to run or join.
class TunnelFixture : public ::testing::Test {
 protected:
  TunnelFixture() {
    // With ProgramData at the temp root, DataDir() is <root>/Kivo and diag.log is written under
    // it.
    env.vars[L"ProgramData"] = root_.wpath();
    env.executable_path = L"C:\\Program Files\\Kivo\\kivo.exe";
    os::Os table;
    table.env = &env;
    table.services = &scm;
    table.routing = &routing;
    table.commands = &commands;
    table.pipes = &pipes;
    override_ = std::make_unique<os::ScopedOsOverride>(table);
    background_ = std::make_unique<ScopedBackgroundOverride>(
        [this](std::uint32_t ms) {
          std::lock_guard lock(pauseMutex_);
          pauses.push_back(ms);
        },
        [this](std::function<void()> work) {
          // Returning false reports that the work was not started. Otherwise realThreads chooses
          // between a real thread, joined in JoinThreads, and the detached queue for RunDetached.
          if (!allowThreads) return false;
          if (realThreads) {
            threads_.emplace_back(std::move(work));
          } else {
            detached.push_back(std::move(work));
          }
          return true;
        });
    // The saved route lives for the process; start each test without one.
    RemoveEndpointBypassRoute();
    routing.calls.clear();
    routing.rows.clear();
    // Removed so LogLines sees only what this test writes.
    fs::remove(DataDir() / "diag.log");
  }

  ~TunnelFixture() override {
    // Threads are joined while the fakes and background hooks are still installed, because their
    // work may still call them.
    JoinThreads();
    background_.reset();
    override_.reset();
  }

  void RunDetached() {
    // The queue is moved out first, so work that detaches more work adds to a fresh list that a
    // later call runs, not this loop.
    auto work = std::move(detached);
    detached.clear();
    for (auto& w : work) w();
  }

  void JoinThreads() {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  fs::path DataDir() const { return root_.path() / "Kivo"; }

  std::string ReadFile(const fs::path& path) const { return ReadFileBytes(path); }

  // diag.log without the time prefixes and line ends.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::string text = ReadFile(DataDir() / "diag.log");
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      // The first 13 characters are dropped as the time prefix; shorter lines are kept whole.
      lines.push_back(line.size() >= 13 ? line.substr(13) : line);
      // Skips the CRLF. A last line without one ends the loop because start then passes
      // text.size(), and an empty or missing file yields no lines.
      start = end + 2;
    }
    return lines;
  }

  FakeEnv env;
  FakeServiceManager scm;
  FakeRouting routing;
  FakeCommands commands;
  FakePipes pipes;
  // Milliseconds of each requested pause, in order, appended under pauseMutex_; nothing actually
  // sleeps.
  std::vector<std::uint32_t> pauses;
  std::vector<std::function<void()>> detached;
  // false makes every detach request fail; realThreads runs work on std::thread instead of queuing
  // it in detached.
  bool allowThreads = true;
  bool realThreads = false;

 private:
  TempDir root_;
  std::mutex pauseMutex_;
  std::vector<std::thread> threads_;
  std::unique_ptr<os::ScopedOsOverride> override_;
  std::unique_ptr<ScopedBackgroundOverride> background_;
};

}  // namespace kivo::testing
