#pragma once

// The module's only client of the backend. Every operation resolves the base address through a full
// endpoint discovery, builds a fresh HTTP client, sends one request and turns the answer into a
// record or an ApiException. Transport failures leave as http::TransportError, malformed records as
// RecordTypeError. Operations are virtual so tests of callers can replace them.
//
// The operations are defined one family per file (api_service_vpn, _auth, _commerce, _support).
// Each call holds the service while it runs, so a container dropped meanwhile (sign-out, a restart
// of the root view) never leaves a resumed call reading a freed service. The heartbeat takes its
// three-hour mark before its first await, so two heartbeats sent at start never both pass.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api/api_exception.h"
#include "app/core/api/endpoint_discovery.h"
#include "app/core/api/records.h"
#include "app/core/auth/token_store.h"
#include "app/core/http/http_client.h"

namespace kivo {

struct AwgDeviceList {
  std::vector<AwgDevice> devices;
  int64_t limit = 3;
};

struct OAuthStart {
  std::string authUrl;
  std::string nonce;
};

struct TgLoginStart {
  std::string botUrl;
  std::string nonce;
};

class ApiService : public std::enable_shared_from_this<ApiService> {
 public:
  ApiService(std::shared_ptr<EndpointDiscovery> discovery, std::shared_ptr<TokenStore> tokenStore);
  virtual ~ApiService() = default;

  // VPN, account and content.
  virtual QCoro::Task<AwgConfig> awgConfig(std::optional<int64_t> serverId = std::nullopt);
  virtual QCoro::Task<void> awgHeartbeat();
  virtual QCoro::Task<std::vector<AwgServer>> awgServers();
  virtual QCoro::Task<AwgDeviceList> awgDevices();
  virtual QCoro::Task<void> awgRemoveDevice(std::string deviceId);
  virtual QCoro::Task<std::string> currentDeviceId();
  virtual QCoro::Task<Subscription> subscription();
  virtual QCoro::Task<void> activateTrial();
  virtual QCoro::Task<Account> me();
  virtual QCoro::Task<std::vector<NewsItem>> news();
  virtual QCoro::Task<std::vector<RoutingService>> routingServices();
  virtual QCoro::Task<std::optional<std::string>> ensureProxy();
  virtual QCoro::Task<ProxyAccess> proxyMe();
  virtual QCoro::Task<std::optional<LatestApp>> appLatestWindows();

  // Sign-in and account security.
  virtual QCoro::Task<std::string> login(std::string login, std::string password);
  virtual QCoro::Task<std::string> tvLoginStart();
  virtual QCoro::Task<std::optional<std::string>> tvLoginPoll(std::string nonce);
  virtual QCoro::Task<OAuthStart> oauthStart(std::string provider);
  virtual QCoro::Task<std::optional<std::string>> oauthPoll(std::string nonce);
  virtual QCoro::Task<TgLoginStart> tgLoginStart();
  virtual QCoro::Task<std::optional<std::string>> tgLoginPoll(std::string nonce);
  virtual QCoro::Task<std::optional<std::string>> passwordResetRequest(std::string identifier);
  virtual QCoro::Task<std::string> passwordResetConfirm(std::string identifier, std::string code,
                                                        std::string newPassword);
  virtual QCoro::Task<void> emailChangeRequest(std::string email);
  virtual QCoro::Task<Account> emailChangeConfirm(std::string email, std::string code);
  virtual QCoro::Task<void> unregisterPush(std::string pushToken);

  // Plans, payment, family and referral.
  virtual QCoro::Task<std::vector<Tariff>> tariffs();
  virtual QCoro::Task<PromoValidation> validatePromo(std::string code);
  virtual QCoro::Task<PaymentCreate> createPayment(std::string tariffId,
                                                   std::optional<std::string> promoCode);
  virtual QCoro::Task<std::string> paymentStatus(std::string invoiceId);
  virtual QCoro::Task<void> activatePayment(std::string invoiceId);
  virtual QCoro::Task<void> cancelPendingPayment();
  virtual QCoro::Task<std::optional<FamilyInfo>> familyInfo();
  virtual QCoro::Task<void> joinFamily(std::string inviteCode);
  virtual QCoro::Task<void> leaveFamily();
  virtual QCoro::Task<void> deleteFamily();
  virtual QCoro::Task<FamilySlotCredentials> addFamilyMember(std::string label);
  virtual QCoro::Task<FamilySlotCredentials> memberCredentials(int64_t memberId);
  virtual QCoro::Task<FamilySlotCredentials> resetMemberPassword(int64_t memberId);
  virtual QCoro::Task<void> kickMember(int64_t userId);
  virtual QCoro::Task<void> removeFamilyMember(int64_t memberId);
  virtual QCoro::Task<ReferralOverview> referralOverview();
  virtual QCoro::Task<InviteCredentials> createInvite(std::string email);
  virtual QCoro::Task<std::string> resetInvitePassword(int64_t userId);

  // Support chat.
  virtual QCoro::Task<int64_t> supportUnread();
  virtual QCoro::Task<std::vector<SupportMessage>> supportMessages();
  virtual QCoro::Task<SupportMessage> sendSupportMessage(
      std::string body = "", std::optional<int64_t> replyToId = std::nullopt,
      std::optional<int64_t> attachmentId = std::nullopt);
  virtual QCoro::Task<SupportMessage> editSupportMessage(int64_t messageId, std::string body);
  virtual QCoro::Task<bool> supportTyping();
  virtual QCoro::Task<void> sendSupportTyping();
  virtual QCoro::Task<int64_t> uploadSupportImage(QByteArray bytes, std::string fileName,
                                                  std::string mimeType);

  // The chosen endpoint followed by "/api"; ApiException when no endpoint is healthy.
  QCoro::Task<std::string> _baseUrl();
  // A client for exactly one request; carries the bearer header when `auth` and a token exist.
  std::unique_ptr<http::HttpClient> _client(const std::string& baseUrl, bool auth = false) const;
  // The text "detail" of an object body, else `fallback`.
  static std::string _detail(const http::Response& response, const std::string& fallback);

  const std::shared_ptr<EndpointDiscovery>& discovery() const { return _discovery; }
  const std::shared_ptr<TokenStore>& tokenStore() const { return _tokenStore; }

  // A call resumes after its awaits into this object's members; holding the service for the
  // call keeps it valid when its owner (the container) lets go meanwhile. None when the service
  // is not owned by a shared pointer.
  std::shared_ptr<const ApiService> _keepAlive() const { return weak_from_this().lock(); }

  // The process-wide time of the last attempted heartbeat; tests start from none.
  static void _resetHeartbeat();

 private:
  struct Call {
    std::string base;
    std::unique_ptr<http::HttpClient> client;
  };
  // Discovery first, then a fresh client for this one request.
  QCoro::Task<Call> _open(bool auth);

  std::shared_ptr<EndpointDiscovery> _discovery;
  std::shared_ptr<TokenStore> _tokenStore;
  static std::optional<QDateTime> _lastHeartbeatAt;
};

}  // namespace kivo
