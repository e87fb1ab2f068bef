#include "host/runner/posix/main_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "engine/application.h"
#include "engine/qt/view_widget.h"
#include "host/os/text.h"
#include "host/tunnel/awg_vpn_handler.h"
#include "host/runner/host_plugins.h"

namespace kivo {

MainWindow::MainWindow() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

MainWindow::~MainWindow() {
  // The view lives in this window's layout; the controller must release it while it exists.
  _controller.reset();
}

bool MainWindow::Open(const engine::EngineProject& project, const WindowPlacement& placement) {
  _controller.reset();
  setWindowTitle(QString::fromStdString(os::WideToUtf8(placement.title)));
  // Qt places top-level widgets in logical pixels and scales them for the screen itself.
  setGeometry(placement.x, placement.y, placement.width, placement.height);

  qreal ratio = devicePixelRatioF();
  _controller =
      std::make_unique<engine::ViewController>(static_cast<int>(placement.width * ratio),
                                               static_cast<int>(placement.height * ratio), project);
  engine::Engine* engine = _controller->engine();
  QWidget* view = engine::qt::ViewWidget(*_controller);
  if (engine == nullptr || view == nullptr) return false;

  RegisterHostPlugins(*engine);
  RegisterAwgVpnChannel(*engine);
  layout()->addWidget(view);
  view->setFocus();
  engine->SetNextFrameCallback([this] { showNormal(); });
  _controller->ForceRedraw();
  return true;
}

void MainWindow::Activate() {
  showNormal();
  raise();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The engine answers first, as the Win32 window's procedure lets it: under close prevention
  // the window stays and the module decides (it hides to the tray).
  if (_controller && _controller->HandleTopLevelClose()) {
    event->ignore();
    return;
  }
  event->accept();
  if (_quitOnClose) engine::Application::Quit(0);
}

}  // namespace kivo
