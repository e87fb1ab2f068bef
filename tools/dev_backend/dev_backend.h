#pragma once

// A local stand-in for the backend: an HTTP server on 127.0.0.1 that speaks the client's contract
// with sample accounts, servers, plans, family, referral and a support chat. It runs on its own
// threads; every operation below is safe to call from any thread while it runs.
//
// Development only: the sample passwords and the update signing key are public.
//
// - The `/dev/...` control routes answer only loopback Host names, so a web page whose name is
//   rebound to 127.0.0.1 cannot drive them, and change something only for a request carrying
//   kControlHeader or the backend's own Origin (its pages' forms), so another site's form changes
//   nothing. They are neither logged nor faulted; each has a C++ equivalent below.
// - Answers go out uncompressed with a known length: the library would otherwise compress every
//   JSON answer with brotli at its slowest setting whenever the client accepts it.
// - A delay (fault or switch) waits outside the handler, so stop() ends it at once; the scripted
//   support operator is a thread of its own.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kivo::devbackend {

// A fault on one route: the answer is replaced by `status` (with a "detail" text), held back by
// `delay`, or cut off after the headers (`drop`). Each applies to `times` requests (-1: every
// one) whose method is `method` (empty: any).
struct Fault {
  std::optional<int> status;
  std::string detail;
  std::chrono::milliseconds delay{0};
  bool drop = false;
  int times = -1;
  std::string method;

  // The answer replaced by `status`, with `detail` as its text when given.
  static Fault error(int status, std::string detail = {});
  // The real answer, held back by `by`.
  static Fault delayed(std::chrono::milliseconds by);
  // The answer cut off after its headers: the client sees a transport failure.
  static Fault dropped();
  // The same fault, also held back by `by`; for requests with `method` only; for the next
  // request only.
  Fault delayedBy(std::chrono::milliseconds by) const;
  Fault on(std::string method) const;
  Fault once() const;

  nlohmann::json toJson() const;
  // Throws std::invalid_argument for a value of the wrong shape.
  static Fault fromJson(const nlohmann::json& json);
};

struct LoggedRequest {
  int64_t sequence = 0;
  std::string time;  // ISO 8601, UTC
  std::string method;
  std::string path;
  std::string query;    // as sent, still encoded
  std::string account;  // login of the bearer's account, empty when none
  std::string body;     // JSON bodies with password members masked
  int status = 0;       // the answer sent (0 when it was dropped)

  nlohmann::json toJson() const;
};

struct SampleAccount {
  std::string login;
  std::string email;
  std::string password;
  std::string description;  // Russian, for people reading the start-up banner
};

// A build the update manifest offers in place of the built-in stand-in: the installer's bytes,
// its version name and its version code (the build number the client compares).
struct UpdateOffer {
  std::string installer;
  std::string version;
  int64_t versionCode = 0;
};

struct Options {
  int port = 0;  // 0: an ephemeral port
  // HTTPS with these PEM files (the certificate chain and its key); both empty: plain HTTP.
  std::string certificateFile;
  std::string keyFile;
  // The host name in the base address (the name the certificate is for).
  std::string hostName = "127.0.0.1";
  std::optional<UpdateOffer> update;
  // How long the scripted support operator "types" before answering.
  std::chrono::milliseconds operatorDelay{3000};
  // Print sign-in codes and similar events to standard output.
  bool verbose = false;
};

// The header every request that changes something on the /dev routes carries (any value), unless
// it comes from one of the dev backend's own pages (its `Origin` names the backend). A web page
// elsewhere cannot add the header without the browser asking the backend first, which it never
// allows, so it cannot steer the backend blind.
inline constexpr const char* kControlHeader = "X-Kivo-Dev";

struct Impl;

class DevBackend {
 public:
  // Starts serving at once; throws std::runtime_error when the port cannot be bound.
  explicit DevBackend(Options options = {});
  ~DevBackend();
  DevBackend(const DevBackend&) = delete;
  DevBackend& operator=(const DevBackend&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>" ("https://<hostName>:<port>" with TLS), no trailing slash; the
  // client's candidate address.
  std::string baseUrl() const;
  // Stops serving and waits for the server threads; later calls do nothing.
  void stop();

  static std::vector<SampleAccount> sampleAccounts();
  // The development update signing key's public half (Base64) and the installer the signed
  // manifest names (tests serve the same bytes over HTTPS and set the switch "update_url").
  static std::string updatePublicKey();
  static std::string updateInstaller();

  // Faults, keyed by the route's path as the client sends it ("/api/awg/me") or by the route's
  // pattern ("/api/payment/{id}").
  void setFault(const std::string& path, Fault fault);
  void clearFault(const std::string& path);
  void clearFaults();

  // Named switches (see switchNames()); std::invalid_argument for an unknown name or a value of
  // the wrong type.
  void setSwitch(const std::string& name, nlohmann::json value);
  nlohmann::json switches() const;
  static std::vector<std::string> switchNames();
  // The switches tests use, by their meaning: the manifest offers the newer build; the installer
  // address it names ("" for this server's own copy); the word the payment status answers
  // instead of the invoice's ("" for off) and how late; the next activation fails; the server
  // list's length.
  void setUpdateAvailable(bool available);
  void setUpdateUrl(const std::string& url);
  void setPaymentStatusWord(const std::string& word);
  void setPaymentStatusDelay(std::chrono::milliseconds delay);
  void failNextActivation();
  void setServerCount(int64_t count);

  // /generate_204 answers with `fault` while the latest configuration handed out is for
  // `serverId`.
  void failConnectivityFor(int64_t serverId, Fault fault);
  void clearConnectivityFailures();

  // Back to the sample data of a fresh start (sessions, codes, devices, chat), faults and
  // switches included; the request log stays.
  void reset();

  // A valid bearer token for a sample account, as if it had signed in with its password.
  std::string signIn(const std::string& login);
  // The last code sent for a password reset or e-mail change to `identifier`.
  std::optional<std::string> lastCode(const std::string& identifier) const;
  // Plays the user's confirmation of a browser, Telegram or TV sign-in as `login`.
  bool confirmSignIn(const std::string& nonce, const std::string& login);
  // Plays the scripted support operator's pending answers at once (a test that gives the
  // operator a long delay decides this way when the answers arrive); how many were given.
  size_t answerSupportNow();
  // Plays the payment page's buttons.
  bool finishPayment(const std::string& invoiceId, bool succeeded);

  std::vector<LoggedRequest> requests() const;
  std::vector<LoggedRequest> requestsTo(const std::string& path) const;
  void clearRequests();

 private:
  std::unique_ptr<Impl> _impl;
};

}  // namespace kivo::devbackend
