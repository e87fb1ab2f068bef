// The entry of every test executable: GoogleTest's, unless the arguments begin with
// `--child NAME`, which runs the helper registered under NAME instead (tests/support/test_child.h).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "tests/support/test_child.h"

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

int main(int argc, char** argv) {
  using kivo::testing::Children;
  if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) {
    auto found = argc >= 3 ? Children().children.find(argv[2]) : Children().children.end();
    if (found == Children().children.end()) {
      std::fprintf(stderr, "no child helper '%s'\n", argc >= 3 ? argv[2] : "");
      return 127;
    }
    return found->second(argc - 3, argv + 3);
  }
  ::testing::InitGoogleMock(&argc, argv);
  if (!Children().twice.empty()) {
    std::fprintf(stderr, "child helper '%s' is registered twice\n", Children().twice.c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
