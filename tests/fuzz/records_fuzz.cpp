// The backend records from arbitrary JSON: every record either reads or fails with a type
// error of the record layer (or of the JSON library); nothing else escapes.
#include <nlohmann/json.hpp>

#include "app/core/api/records.h"

using namespace kivo;

namespace {

template <typename Record>
void Read(const nlohmann::json& json) {
  try {
    (void)Record::fromJson(json);
  } catch (const RecordTypeError&) {
  } catch (const nlohmann::json::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json json = nlohmann::json::parse(data, data + size, nullptr, false);
  if (json.is_discarded()) return 0;
  Read<Subscription>(json);
  Read<Account>(json);
  Read<AwgConfig>(json);
  Read<AwgServer>(json);
  Read<AwgDevice>(json);
  Read<NewsItem>(json);
  Read<LatestApp>(json);
  Read<RoutingService>(json);
  Read<Tariff>(json);
  Read<PaymentCreate>(json);
  Read<PromoValidation>(json);
  Read<FamilyMember>(json);
  Read<FamilyInfo>(json);
  Read<FamilySlotCredentials>(json);
  Read<InviteCredentials>(json);
  Read<InvitedFriend>(json);
  Read<ReferralOverview>(json);
  Read<ProxyNode>(json);
  Read<ProxyAccess>(json);
  try {
    (void)SupportMessage::fromJson(json, "https://api1.kivo.example");
  } catch (const RecordTypeError&) {
  } catch (const nlohmann::json::exception&) {
  }
  return 0;
}
