// The tunnel configuration text helpers and the counter reader on arbitrary text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/tunnel/conf_policy.h"
#include "host/tunnel/conf_text.h"
#include "host/tunnel/uapi_counters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool accepted = kivo::ConfRefusal(text).empty();
  bool dropped = false;
  const std::string stripped = kivo::StripIpv6FromConf(text, &dropped);
  // A rewritten text is a configuration again: it goes through the same readers.
  const std::string withMtu = kivo::InsertMtuIfMissing(stripped);
  // The rewrite reads lines as the policy does, so it never turns an accepted text into one the
  // policy refuses (short of growing past the size limit).
  if (accepted && withMtu.size() <= kivo::kMaxConfBytes && !kivo::ConfRefusal(withMtu).empty()) {
    std::abort();
  }
  (void)kivo::EndpointHostFromConf(withMtu);
  (void)kivo::DnsValueFromConf(withMtu);
  (void)kivo::EndpointHostFromConf(text);
  (void)kivo::DnsValueFromConf(text);
  (void)kivo::ParseUapiCounters(text);
  (void)kivo::ParseSignedDecimal(text);
  return 0;
}
