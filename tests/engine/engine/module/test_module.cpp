// A module that reports, over the engine's messenger, that its entry ran and that its widget
// was painted.

#include <QLayout>
#include <QPaintEvent>
#include <QWidget>
#include <string>

#include "engine/engine.h"
#include "engine/module_entry.h"
#include "engine/qt/view_widget.h"

namespace {

void Report(engine::Engine& engine, const std::string& what) {
  engine.messenger().Send("test/module", reinterpret_cast<const uint8_t*>(what.data()), what.size(),
                          nullptr);
}

class Probe : public QWidget {
 public:
  Probe(engine::Engine& engine, QWidget* parent) : QWidget(parent), _engine(engine) {}

 protected:
  void paintEvent(QPaintEvent*) override { Report(_engine, "painted"); }

 private:
  engine::Engine& _engine;
};

}  // namespace

KIVO_MODULE_EXPORT void kivo_module_main(engine::Engine* engine) {
  Report(*engine, "entry:" + std::to_string(engine->RegisteredPluginNames().size()));
  QWidget* view = engine::qt::ViewWidget(*engine);
  view->layout()->addWidget(new Probe(*engine, view));
}
