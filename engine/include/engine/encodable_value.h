#pragma once

// The value model of the standard message encoding shared by the module and the host.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

using EncodableVariant = std::variant<std::monostate,        // null
                                      bool,                  // true / false
                                      int32_t,               // int32
                                      int64_t,               // int64
                                      double,                // float64
                                      std::string,           // UTF-8 string
                                      std::vector<uint8_t>,  // byte list
                                      std::vector<int32_t>,  // int32 list
                                      std::vector<int64_t>,  // int64 list
                                      std::vector<double>,   // float64 list
                                      EncodableList,         // list
                                      EncodableMap,          // map
                                      std::vector<float>>;   // float32 list

class EncodableValue : public EncodableVariant {
 public:
  using EncodableVariant::EncodableVariant;
  using EncodableVariant::operator=;

  EncodableValue() = default;
  // Without these a string literal would pick the bool alternative.
  EncodableValue(const char* text) : EncodableVariant(std::string(text)) {}
  EncodableValue& operator=(const char* text) {
    EncodableVariant::operator=(std::string(text));
    return *this;
  }

  bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }

  // Any integer alternative as 64 bits; throws std::bad_variant_access for other types.
  int64_t LongValue() const {
    if (const auto* v = std::get_if<int32_t>(this)) return *v;
    return std::get<int64_t>(*this);
  }

  const EncodableVariant& variant() const { return *this; }
};

}  // namespace engine
