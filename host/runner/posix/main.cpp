/*
 * Turns each argument after the program name from UTF-8 into wide text, joins them by the Windows
 * quoting rules, and runs the shared start-up.
 */
#include <vector>

#include "host/os/text.h"
#include "host/runner/entry.h"
#include "host/runner/posix/posix_platform.h"

int main(int argc, char** argv) {
  std::vector<std::wstring> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(kivo::os::Utf8ToWide(argv[i]));
  kivo::PosixEntryPlatform platform(argc, argv);
  return kivo::RunHostEntry(kivo::JoinArguments(arguments), kivo::HostModes(), platform);
}
