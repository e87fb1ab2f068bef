// The support chat and its scripted operator.

#include "tools/dev_backend/internal.h"

namespace kivo::devbackend {

void addSupportRoutes(Impl& impl) {
  impl.add("GET", "/api/support/unread", Access::account, [](Impl&, Call&) {
    return jsonReply(200, {{"unread", 0}});
  });
}

void Impl::runOperator() {
  std::unique_lock lock(mutex);
  while (!stopping) wake.wait(lock);
}

}  // namespace kivo::devbackend
