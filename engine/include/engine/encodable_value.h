#pragma once

// The value model of the standard message encoding shared by the module and the host.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace engine {

class EncodableValue;

// Strict weak order of values (type first, then content), the key order of EncodableMap.
bool EncodableLess(const EncodableValue& a, const EncodableValue& b);

}  // namespace engine

// The variant's own ordering cannot be used for a type that contains itself: C++20 rejects the
// recursive comparison constraint. Maps therefore order their keys through EncodableLess.
template <>
struct std::less<engine::EncodableValue> {
  bool operator()(const engine::EncodableValue& a, const engine::EncodableValue& b) const {
    return engine::EncodableLess(a, b);
  }
};

namespace engine {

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

inline bool EncodableLess(const EncodableValue& a, const EncodableValue& b) {
  if (a.index() != b.index()) return a.index() < b.index();
  return std::visit(
      [&b](const auto& left) -> bool {
        using T = std::decay_t<decltype(left)>;
        const T& right = std::get<T>(b.variant());
        if constexpr (std::is_same_v<T, std::monostate>) {
          return false;
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                              EncodableLess);
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                              [](const auto& x, const auto& y) {
                                                if (EncodableLess(x.first, y.first)) return true;
                                                if (EncodableLess(y.first, x.first)) return false;
                                                return EncodableLess(x.second, y.second);
                                              });
        } else {
          return left < right;
        }
      },
      a.variant());
}

}  // namespace engine
