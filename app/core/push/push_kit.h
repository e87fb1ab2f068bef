#pragma once

// The narrow part of the push-messaging kit the module uses. The Windows form carries no options:
// the kit is never initialised there, so its streams never deliver and every lookup of its app
// fails at once.
//
// `prepareMessaging()` may answer late or never on a platform that has a kit, so callers that hold
// the user up (onboarding) cap their wait.

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace kivo {

struct PushMessage {
  std::map<std::string, std::string> data;
};

// Asked for push options on a platform that has none.
class UnsupportedOperationError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

struct FirebaseOptions {
  std::string apiKey;
  std::string appId;
  std::string messagingSenderId;
  std::string projectId;
};

struct DefaultFirebaseOptions {
  // Throws UnsupportedOperationError: no platform of this application has push options.
  static FirebaseOptions currentPlatform();
};

class PushKit {
 public:
  using MessageHandler = std::function<void(const PushMessage&)>;

  virtual ~PushKit() = default;
  // Messages that arrive while the application is in the foreground.
  virtual void listenForeground(MessageHandler handler) = 0;
  // Messages through which the user opened the application.
  virtual void listenOpenedApp(MessageHandler handler) = 0;
  // Looks up the default app and its messaging instance; throws when the kit has no app.
  virtual void messaging() = 0;
  // Readies the messaging instance for delivery. A platform may ask the user or its push server
  // here and answer late or never, so a caller that holds the user up caps its wait. Fails when
  // the kit has no app; the default is the lookup alone.
  virtual QCoro::Task<void> prepareMessaging();

  // The kit of this platform: on Windows (and the stand-in) one without an app.
  static std::shared_ptr<PushKit> platformDefault();
};

}  // namespace kivo
