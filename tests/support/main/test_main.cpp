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

// A program's leftover threads end before main returns: LeakSanitizer stops every thread still
// alive for its check at exit, and its tracer can crash on one that is starting or ending.
void endLeftoverThreads() {
#ifdef KIVO_TEST_MAIN_WITH_QT
  // A network manager released with deleteLater ends its thread when it is deleted.
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Qt's shared pool (images and painting use it) joins its idle threads; none once the
  // application is gone.
  if (QThreadPool* pool = QThreadPool::globalInstance()) pool->waitForDone();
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
