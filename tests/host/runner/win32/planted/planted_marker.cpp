// A library planted where a process of a standard user can put one. Loading it writes
// "<its own path>.loaded". With KIVO_PLANTED_PLUGIN it carries the metadata of the toolkit's
// platform plugin "windows", so a toolkit that searched the folder it lies in would pick and
// load it.

#include <windows.h>

#if KIVO_PLANTED_PLUGIN
#include <QObject>
#include <QtPlugin>

class PlantedPlatform : public QObject {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                        "planted_marker.json")
};
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH + 8];
  const DWORD n = GetModuleFileNameW(instance, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  lstrcpyW(path + n, L".loaded");
  HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
  return TRUE;
}

// For rundll32, which the check uses to see that loading the library does write its marker.
extern "C" __declspec(dllexport) void CALLBACK KivoPlantedMarker(HWND, HINSTANCE, LPSTR, int) {}

#if KIVO_PLANTED_PLUGIN
#include "planted_marker.moc"
#endif
