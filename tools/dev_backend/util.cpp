// Small helpers shared by the route families, and the named switches.

#include <sodium.h>

#include <ctime>
#include <regex>
#include <stdexcept>

#include "tools/dev_backend/internal.h"

namespace kivo::devbackend {

std::string formatUtc(Clock::time_point time, const char* format) {
  const std::time_t t = Clock::to_time_t(time);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[64];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

std::string isoUtc(Clock::time_point time) { return formatUtc(time, "%Y-%m-%dT%H:%M:%SZ"); }

std::string base64(const unsigned char* bytes, size_t size) {
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

std::string randomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                 raw.size());
  hex.resize(bytes * 2);
  return hex;
}

std::string randomDigits(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += static_cast<char>('0' + randombytes_uniform(10));
  return out;
}

std::string randomBase64Key() {
  unsigned char key[32];
  randombytes_buf(key, sizeof key);
  return base64(key, sizeof key);
}

std::string htmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

namespace {

// Whether the UTF-8 text holds a blank beyond ASCII's, which std::regex's \s does not know.
bool hasUnicodeBlank(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length && i + k < text.size(); ++k) {
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (point == 0x85 || point == 0xA0 || point == 0x1680 || (point >= 0x2000 && point <= 0x200A) ||
        point == 0x2028 || point == 0x2029 || point == 0x202F || point == 0x205F ||
        point == 0x3000) {
      return true;
    }
    i += length;
  }
  return false;
}

}  // namespace

bool looksLikeEmail(const std::string& text) {
  static const std::regex pattern(R"([^@\s]+@[^@\s]+\.[^@\s]+)");
  return std::regex_match(text, pattern) && !hasUnicodeBlank(text);
}

std::string htmlPage(const std::string& title, const std::string& content) {
  return "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>" +
         htmlEscape(title) +
         "</title><style>body{font-family:sans-serif;max-width:40em;margin:3em auto;padding:0 1em}"
         "button{font-size:1.05em;margin:.3em .3em .3em 0;padding:.5em 1em}"
         "code{background:#eee;padding:0 .2em}table{border-collapse:collapse}"
         "td,th{border:1px solid #ccc;padding:.3em .6em;text-align:left}</style></head><body><h1>" +
         htmlEscape(title) + "</h1>" + content +
         "<p><small>Локальный сервер разработки Kivo. Только для разработки.</small></p>"
         "</body></html>";
}

json defaultSwitches() {
  return {
      // The update manifest offers a newer signed build.
      {"update_available", false},
      // The installer address the manifest names ("" for this server's own copy).
      {"update_url", ""},
      // This server's copy of the installer differs from the manifest's checksum by one byte.
      {"update_tampered", false},
      // The payment status route answers this word instead of the invoice's own ("" for off).
      {"payment_status_word", ""},
      // The payment status route answers after this many milliseconds.
      {"payment_status_delay_ms", 0},
      // The next payment activation fails once.
      {"activation_fail_once", false},
      // The scripted support operator answers each message.
      {"support_operator", true},
      // The server list holds this many servers, the samples first and generated ones after
      // them (0 or fewer than the samples: the samples alone); for trying long lists.
      {"server_count", 0},
  };
}

std::vector<std::string> DevBackend::switchNames() {
  std::vector<std::string> out;
  const json defaults = defaultSwitches();
  for (auto it = defaults.begin(); it != defaults.end(); ++it) out.push_back(it.key());
  return out;
}

void checkSwitch(const std::string& name, const json& value) {
  const json defaults = defaultSwitches();
  auto it = defaults.find(name);
  if (it == defaults.end()) throw std::invalid_argument("unknown switch " + name);
  const bool sameType = (it->is_boolean() && value.is_boolean()) ||
                        (it->is_string() && value.is_string()) ||
                        (it->is_number_integer() && value.is_number_integer());
  if (!sameType) {
    throw std::invalid_argument("switch " + name + " takes " + std::string(it->type_name()));
  }
}

void DevBackend::setSwitch(const std::string& name, json value) {
  checkSwitch(name, value);
  std::lock_guard lock(_impl->mutex);
  _impl->switches[name] = std::move(value);
}

void DevBackend::setUpdateAvailable(bool available) { setSwitch("update_available", available); }
void DevBackend::setUpdateUrl(const std::string& url) { setSwitch("update_url", url); }
void DevBackend::setPaymentStatusWord(const std::string& word) {
  setSwitch("payment_status_word", word);
}
void DevBackend::setPaymentStatusDelay(std::chrono::milliseconds delay) {
  setSwitch("payment_status_delay_ms", delay.count());
}
void DevBackend::failNextActivation() { setSwitch("activation_fail_once", true); }
void DevBackend::setServerCount(int64_t count) { setSwitch("server_count", count); }

json DevBackend::switches() const {
  std::lock_guard lock(_impl->mutex);
  return _impl->switches;
}

}  // namespace kivo::devbackend
