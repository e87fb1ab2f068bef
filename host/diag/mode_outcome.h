#pragma once

namespace kivo {

// What a command-line mode answers the entry point: whether it recognised its switch, and the
// process exit code when it did.
struct ModeOutcome {
  bool taken = false;
  int exitCode = 0;
};

}  // namespace kivo
