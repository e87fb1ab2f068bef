#include <windows.h>

#include "host/runner/entry.h"
#include "host/runner/win32/entry_helpers.h"
#include "host/runner/win32/win32_platform.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  kivo::RestrictLibrarySearch();
  kivo::Win32EntryPlatform platform;
  return kivo::RunHostEntry(commandLine ? commandLine : L"", kivo::HostModes(), platform);
}
