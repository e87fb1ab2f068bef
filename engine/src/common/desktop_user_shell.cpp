/*
 * Asks the desktop's shell process, through COM automation, to open a target, so that the program
 * handling it starts in that process and not in this one. DesktopShell walks from the ShellWindows
 * server to the desktop window. From there it goes through the top-level browser, the active shell
 * view and the view background's folder-view object, then on to that object's Application, an
 * IShellDispatch2. OpenAsDesktopUser initialises COM on the calling thread, calls ShellExecute on
 * that object and then balances the initialisation. On other platforms it only returns false.
 */
#include "desktop_user_shell.h"

#ifdef _WIN32
#include <windows.h>

#include <exdisp.h>
#include <oleauto.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shobjidl.h>
#endif

namespace engine {

#ifdef _WIN32
namespace {

// Releases the interface it holds.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (p_ != nullptr) p_->Release();
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  // out() and put() overwrite the pointer without releasing it, so each ComRef here is filled only
  // once, while still empty.
  void** out() { return reinterpret_cast<void**>(&p_); }
  T** put() { return &p_; }

 private:
  T* p_ = nullptr;
};

// The desktop's shell view, as the Shell automation object of the shell's own process.
bool DesktopShell(ComRef<IShellDispatch2>& shell) {
  ComRef<IShellWindows> windows;
  // CLSCTX_LOCAL_SERVER: the ShellWindows object is served from another process.
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                              windows.out()))) {
    return false;
  }
  // VT_EMPTY location and root, since SWC_DESKTOP picks the desktop window rather than a folder.
  VARIANT empty;
  VariantInit(&empty);
  LONG window = 0;
  ComRef<IDispatch> desktop;
  // FindWindowSW reports no match with a success code other than S_OK, so only S_OK with a
  // non-null dispatch counts.
  if (windows->FindWindowSW(&empty, &empty, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                            desktop.put()) != S_OK ||
      desktop.get() == nullptr) {
    return false;
  }
  ComRef<IServiceProvider> provider;
  ComRef<IShellBrowser> browser;
  ComRef<IShellView> view;
  ComRef<IDispatch> background;
  ComRef<IShellFolderViewDual> folderView;
  ComRef<IDispatch> application;
  // The && chain stops at the first failure. Every interface gathered on the way is released on
  // return, and only `shell` carries a result out, possibly still empty when false is returned.
  return SUCCEEDED(desktop->QueryInterface(IID_IServiceProvider, provider.out())) &&
         SUCCEEDED(provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                          browser.out())) &&
         SUCCEEDED(browser->QueryActiveShellView(view.put())) &&
         SUCCEEDED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.out())) &&
         SUCCEEDED(background->QueryInterface(IID_IShellFolderViewDual, folderView.out())) &&
         SUCCEEDED(folderView->get_Application(application.put())) &&
         SUCCEEDED(application->QueryInterface(IID_IShellDispatch2, shell.out()));
}

}  // namespace

bool OpenAsDesktopUser(const std::wstring& target) {
  if (target.empty()) return false;
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool opened = false;
  {
    ComRef<IShellDispatch2> shell;
    if (DesktopShell(shell)) {
      // The string's own length is used; if allocation fails, file is null and ShellExecute is
      // skipped.
      BSTR file = SysAllocStringLen(target.data(), static_cast<UINT>(target.size()));
      VARIANT none;
      VariantInit(&none);
      VARIANT show;
      VariantInit(&show);
      // vShow as VT_I4; the `none` VARIANTs leave arguments, directory and operation empty.
      show.vt = VT_I4;
      show.lVal = SW_SHOWNORMAL;
      opened = file != nullptr && SUCCEEDED(shell->ShellExecute(file, none, none, none, show));
      SysFreeString(file);
    }
  }
  // S_FALSE (already initialised) is balanced too; another apartment's thread is left alone.
  if (SUCCEEDED(init)) CoUninitialize();
  return opened;
}
#else
bool OpenAsDesktopUser(const std::wstring&) { return false; }
#endif

}  // namespace engine
