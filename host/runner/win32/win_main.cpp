#include <windows.h>

#include "host/os/env.h"
#include "host/runner/entry.h"
#include "host/runner/win32/entry_helpers.h"
#include "host/runner/win32/win32_platform.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  // Before anything else: the module, the plugins and the service check take their folder from
  // this handle's path, never from the start name looked up again later.
  kivo::os::HoldRunningImage();
  kivo::RestrictLibrarySearch();
  kivo::Win32EntryPlatform platform;
  return kivo::RunHostEntry(commandLine ? commandLine : L"", kivo::HostModes(), platform);
}
