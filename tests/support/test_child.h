#pragma once

// Helpers that a test starts as a second process of its own executable. They are not tests: the
// executable runs one when its arguments begin with `--child NAME`, and exits with what it
// returns, so an ordinary run lists, runs and counts only real tests.
//
//   KIVO_TEST_CHILD(status_probe) {  // argv[0] is the first argument after the name
//     return argc == 1 && Status() == argv[0] ? 0 : 1;
//   }

namespace kivo::testing {

using ChildMain = int (*)(int argc, char** argv);

// Registers `main` under `name`; a name registered twice is a mistake the run reports.
bool RegisterChild(const char* name, ChildMain main);

}  // namespace kivo::testing

#define KIVO_TEST_CHILD(name)                                       \
  int KivoTestChild_##name(int argc, char** argv);                  \
  [[maybe_unused]] const bool kKivoTestChildRegistered_##name =     \
      ::kivo::testing::RegisterChild(#name, &KivoTestChild_##name); \
  int KivoTestChild_##name([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
