#pragma once

// The value model of the standard message encoding shared by the module and the host.
//
// Values come from outside (the module's calls, the host's answers), so their order is a three-way
// comparison visited once per pair of children: a key nested to the depth limit compares in
// microseconds. Floating values order by value, every NaN equal to every other and after all
// numbers, so NaN keys keep a map ordered.

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace engine {

class EncodableValue;

// Three-way order of values (type first, then content): negative, zero or positive.
int EncodableCompare(const EncodableValue& a, const EncodableValue& b);
// Strict weak order of values, the key order of EncodableMap.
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

namespace detail {

// Floating values order by value, with every NaN equal to every other and after all numbers, so
// a NaN key keeps the order strict and weak.
template <typename T>
int CompareScalar(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    const bool aNan = std::isnan(a);
    const bool bNan = std::isnan(b);
    if (aNan || bNan) return static_cast<int>(aNan) - static_cast<int>(bNan);
  }
  return a < b ? -1 : (b < a ? 1 : 0);
}

template <typename Range, typename Compare>
int CompareRanges(const Range& a, const Range& b, Compare compare) {
  auto x = a.begin();
  auto y = b.begin();
  for (; x != a.end() && y != b.end(); ++x, ++y) {
    if (int c = compare(*x, *y); c != 0) return c;
  }
  if (x != a.end()) return 1;
  return y != b.end() ? -1 : 0;
}

}  // namespace detail

// Visits each pair of children once, so comparing deeply nested keys costs their size, not a
// power of their depth.
inline int EncodableCompare(const EncodableValue& a, const EncodableValue& b) {
  if (a.index() != b.index()) return a.index() < b.index() ? -1 : 1;
  return std::visit(
      [&b](const auto& left) -> int {
        using T = std::decay_t<decltype(left)>;
        const T& right = std::get<T>(b.variant());
        if constexpr (std::is_same_v<T, std::monostate>) {
          return 0;
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          return detail::CompareRanges(left, right, EncodableCompare);
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          return detail::CompareRanges(left, right, [](const auto& x, const auto& y) {
            if (int c = EncodableCompare(x.first, y.first); c != 0) return c;
            return EncodableCompare(x.second, y.second);
          });
        } else if constexpr (std::is_same_v<T, std::string>) {
          const int c = left.compare(right);
          return c < 0 ? -1 : (c > 0 ? 1 : 0);
        } else if constexpr (std::is_arithmetic_v<T>) {
          return detail::CompareScalar(left, right);
        } else {
          return detail::CompareRanges(left, right, [](const auto& x, const auto& y) {
            return detail::CompareScalar(x, y);
          });
        }
      },
      a.variant());
}

inline bool EncodableLess(const EncodableValue& a, const EncodableValue& b) {
  return EncodableCompare(a, b) < 0;
}

}  // namespace engine
