/*
 * Supplies this platform's push kit. platformDefault returns a kit without an app: its two
 * listeners drop their handlers, and its messaging lookup throws. So the inherited
 * prepareMessaging, which is only that lookup, fails the same way. currentPlatform throws on every
 * platform and names the running one in the message.
 */
#include "app/core/push/push_kit.h"

#include <QSysInfo>

namespace kivo {
namespace {

std::string runningPlatform() {
#if defined(Q_OS_WIN)
  return "windows";
#elif defined(Q_OS_MACOS)
  return "macos";
#elif defined(Q_OS_LINUX)
  return "linux";
#else
  return QSysInfo::productType().toStdString();
#endif
}

class AppLessPushKit : public PushKit {
 public:
  void listenForeground(MessageHandler) override {}
  void listenOpenedApp(MessageHandler) override {}
  void messaging() override {
    throw std::runtime_error("No push app has been created: the kit was never initialised");
  }
};

}  // namespace

FirebaseOptions DefaultFirebaseOptions::currentPlatform() {
  throw UnsupportedOperationError("Firebase is not configured for " + runningPlatform() + ".");
}

QCoro::Task<void> PushKit::prepareMessaging() {
  messaging();
  co_return;
}

std::shared_ptr<PushKit> PushKit::platformDefault() { return std::make_shared<AppLessPushKit>(); }

}  // namespace kivo
