#pragma once

#include <cstdint>
#include <string>

namespace kivo {

// Code word, ":" and the system error in unsigned decimal.
std::string FormatHostError(const std::string& code, std::uint32_t error);

}  // namespace kivo
