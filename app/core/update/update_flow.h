#pragma once

// The update offer for a newer build that UpdateService::check found: the question, the download
// with its progress and the installer start. `view` is the calling view; nothing is shown once
// it has gone. For now the offer is not shown and the call completes at once.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/core/update/update_service.h"
#include "app/core/widgets/app_context.h"

namespace kivo {

class UpdateFlow {
 public:
  UpdateFlow() = delete;
  static QCoro::Task<void> prompt(AppContext& ctx, QPointer<QWidget> view, UpdateCheck check);
};

}  // namespace kivo
