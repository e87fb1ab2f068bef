// The tunnel configuration text helpers and the counter reader on arbitrary text.
#include <cstdlib>
#include <string_view>

#include "host/tunnel/conf_text.h"
#include "host/tunnel/uapi_counters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bool dropped = false;
  const std::string stripped = kivo::StripIpv6FromConf(text, &dropped);
  // Output never grows past its input plus the inserted line.
  const std::string withMtu = kivo::InsertMtuIfMissing(stripped);
  if (stripped.size() > text.size() + 1 || withMtu.size() > stripped.size() + 64) std::abort();
  (void)kivo::EndpointHostFromConf(text);
  (void)kivo::DnsValueFromConf(text);
  (void)kivo::ParseUapiCounters(text);
  (void)kivo::ParseSignedDecimal(text);
  return 0;
}
