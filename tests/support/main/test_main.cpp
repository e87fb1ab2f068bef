// The entry of every test executable: GoogleTest's, unless the arguments begin with
// `--child NAME`, which runs the helper registered under NAME instead (tests/support/test_child.h).
// Either way the threads left behind end before it returns.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "tests/support/test_child.h"

// Programs built with Qt end the threads Qt keeps for them (see endLeftoverThreads).
#if __has_include(<QThreadPool>)
#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>
#define KIVO_TEST_MAIN_WITH_QT 1
#ifdef __linux__
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>
#define KIVO_TEST_MAIN_SEES_THREADS 1
#endif
#endif

namespace kivo::testing {
namespace {

struct Registry {
  std::map<std::string, ChildMain> children;
  std::string twice;  // a name registered more than once
};

Registry& Children() {
  static Registry registry;
  return registry;
}

}  // namespace

bool RegisterChild(const char* name, ChildMain main) {
  if (!Children().children.emplace(name, main).second) Children().twice = name;
  return true;
}

}  // namespace kivo::testing

namespace {

#ifdef KIVO_TEST_MAIN_SEES_THREADS
// The ids of the process's threads with this name.
std::vector<std::string> threadsNamed(const std::string& name) {
  std::vector<std::string> ids;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name) ids.push_back(task.path().filename().string());
  }
  return ids;
}

// Waits, a second at most, until none of these threads is listed any more.
void waitUntilGone(const std::vector<std::string>& ids) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  auto listed = [&] {
    for (const auto& id : ids) {
      if (std::filesystem::exists("/proc/self/task/" + id)) return true;
    }
    return false;
  };
  while (listed() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
#endif

// A program's leftover threads end before main returns: LeakSanitizer stops every thread still
// alive for its check at exit, and its tracer can crash on one that is starting or ending.
void endLeftoverThreads() {
#ifdef KIVO_TEST_MAIN_WITH_QT
#ifdef KIVO_TEST_MAIN_SEES_THREADS
  const std::vector<std::string> pooled = threadsNamed("Thread (pooled)");
#endif
  // A network manager released with deleteLater ends its thread when it is deleted.
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Qt's shared pool (images and painting use it) joins its idle threads; none once the
  // application is gone.
  if (QThreadPool* pool = QThreadPool::globalInstance()) pool->waitForDone();
#ifdef KIVO_TEST_MAIN_SEES_THREADS
  // Qt's threads are detached: a pool thread told to end is still unwinding (freeing its stack)
  // when the wait for it returns, the moment the tracer must not meet.
  waitUntilGone(pooled);
#endif
#endif
}

}  // namespace

int main(int argc, char** argv) {
  using kivo::testing::Children;
  if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) {
    auto found = argc >= 3 ? Children().children.find(argv[2]) : Children().children.end();
    if (found == Children().children.end()) {
      std::fprintf(stderr, "no child helper '%s'\n", argc >= 3 ? argv[2] : "");
      return 127;
    }
    const int status = found->second(argc - 3, argv + 3);
    endLeftoverThreads();
    return status;
  }
  ::testing::InitGoogleMock(&argc, argv);
  if (!Children().twice.empty()) {
    std::fprintf(stderr, "child helper '%s' is registered twice\n", Children().twice.c_str());
    return 1;
  }
  const int status = RUN_ALL_TESTS();
  endLeftoverThreads();
  return status;
}
