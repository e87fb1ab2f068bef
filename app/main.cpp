// The module library's entry: the engine calls it once from its event loop.

#include <QLayout>
#include <cstdio>

#include "app/app.h"
#include "engine/engine.h"
#include "engine/module_entry.h"
#include "engine/qt/view_widget.h"

KIVO_MODULE_EXPORT void kivo_module_main(engine::Engine* engine) {
  QWidget* view = engine ? engine::qt::ViewWidget(*engine) : nullptr;
  if (view == nullptr) {
    std::fprintf(stderr, "kivo module: the engine has no view\n");
    return;
  }
  auto* root = new kivo::KivoApp(view);
  if (QLayout* layout = view->layout()) {
    layout->addWidget(root);
  } else {
    root->setGeometry(view->rect());
  }
  root->show();
}
