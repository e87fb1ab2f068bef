#include "engine/view_controller.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <memory>

#include "engine/frame_window_control.h"
#include "engine/module_entry.h"
#include "qt_engine.h"

#ifdef _WIN32
#include <QLibrary>
#else
#include <dlfcn.h>
#endif

namespace engine {
namespace {

void LogEngineError(const std::string& text) {
  std::fprintf(stderr, "kivo engine: %s\n", text.c_str());
  std::fflush(stderr);
}

// The module is never unloaded: its widgets, statics and queued work may outlive any point at
// which unloading would be safe, and the process ends soon after the view goes anyway.
KivoModuleEntry LoadModuleEntry(const std::string& path, std::string& error) {
  if (!QFileInfo::exists(QString::fromStdString(path))) {
    error = "the module library " + path + " does not exist";
    return nullptr;
  }
#ifdef _WIN32
  auto* library = new QLibrary(QString::fromStdString(path));
  if (!library->load()) {
    error = "cannot load the module library " + path + ": " + library->errorString().toStdString();
    delete library;
    return nullptr;
  }
  auto entry = reinterpret_cast<KivoModuleEntry>(library->resolve(KIVO_MODULE_ENTRY_NAME));
#else
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = "cannot load the module library " + path + ": " + (reason ? reason : "unknown error");
    return nullptr;
  }
  auto entry = reinterpret_cast<KivoModuleEntry>(dlsym(handle, KIVO_MODULE_ENTRY_NAME));
#endif
  if (entry == nullptr) {
    error = "the module library " + path + " has no entry " + KIVO_MODULE_ENTRY_NAME;
  }
  return entry;
}

}  // namespace

struct ViewController::Impl {
  // The host may reparent the view into its own window, which then deletes it on its own.
  QPointer<QWidget> view;
  std::unique_ptr<qtimpl::QtEngine> engine;
  std::unique_ptr<QObject> context;
  std::string error;
  // The host's window as the view's parent (Windows); it stays the host's to destroy.
  std::unique_ptr<QWindow> host;
};

ViewController::ViewController(int width, int height, const EngineProject& project)
    : _impl(std::make_unique<Impl>()) {
  auto& impl = *_impl;
  KivoModuleEntry entry = LoadModuleEntry(project.moduleLibraryPath(), impl.error);
  if (entry == nullptr) {
    LogEngineError(impl.error);
    return;
  }

  impl.view = new QWidget();
  impl.view->setObjectName("kivo_engine_view");
  auto* layout = new QVBoxLayout(impl.view);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  qreal ratio = 1;
  if (QScreen* screen = QGuiApplication::primaryScreen()) ratio = screen->devicePixelRatio();
  impl.view->resize(static_cast<int>(width / ratio), static_cast<int>(height / ratio));

  impl.engine = std::make_unique<qtimpl::QtEngine>(project, impl.view);
  impl.context = std::make_unique<QObject>();
  Engine* engine = impl.engine.get();
  // The module starts from the event loop, after the host registered its plugins and channels.
  QMetaObject::invokeMethod(
      impl.context.get(),
      [entry, engine] {
        try {
          entry(engine);
        } catch (const std::exception& e) {
          LogEngineError(std::string("the module entry failed: ") + e.what());
        } catch (...) {
          LogEngineError("the module entry failed");
        }
      },
      Qt::QueuedConnection);
}

ViewController::~ViewController() {
  _impl->context.reset();
  // The module's widgets go first: they may still reach the engine while they are destroyed.
  delete _impl->view.data();
  _impl->engine.reset();
  _impl->host.reset();
}

Engine* ViewController::engine() const { return _impl->engine.get(); }

void* ViewController::nativeView() const {
  if (!_impl->view) return nullptr;
  return reinterpret_cast<void*>(_impl->view->winId());
}

void* ViewController::viewObject() const { return _impl->view.data(); }

void ViewController::EmbedInto(void* parentWindow) {
  QWidget* view = _impl->view.data();
  if (!view || !parentWindow) return;
#ifdef _WIN32
  // The toolkit paints only windows it knows are shown, inside a parent it knows of: the host's
  // window becomes a foreign parent window and the view a shown child of it.
  if (!_impl->host) _impl->host.reset(QWindow::fromWinId(reinterpret_cast<WId>(parentWindow)));
  // Made without a frame of its own: the host's window has the caption and borders.
  view->setWindowFlags(view->windowFlags() | Qt::FramelessWindowHint);
  view->winId();
  if (QWindow* window = view->windowHandle()) window->setParent(_impl->host.get());
  view->show();
#endif
}

const std::string& ViewController::error() const { return _impl->error; }

void ViewController::ForceRedraw() {
  if (_impl->view) _impl->view->update();
}

std::optional<intptr_t> ViewController::HandleTopLevelWindowProc(void* window, unsigned message,
                                                                 uintptr_t wparam,
                                                                 intptr_t lparam) {
#ifdef _WIN32
  return HandleWin32TopLevelMessage(FrameWindowControl::Of(engine()), window, message, wparam,
                                    lparam);
#else
  (void)window, (void)message, (void)wparam, (void)lparam;
  return std::nullopt;
#endif
}

bool ViewController::HandleTopLevelClose() {
  FrameWindowControl* control = FrameWindowControl::Of(engine());
  return control && control->OnCloseRequest();
}

unsigned MonitorDpi(void*) {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? static_cast<unsigned>(96 * screen->devicePixelRatio()) : 96;
}

}  // namespace engine
