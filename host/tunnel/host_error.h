#pragma once

// The host error string the channel hands back for a failed step: the step's word, ":" and the
// Windows error number.

#include <cstdint>
#include <string>

namespace kivo {

// Code word, ":" and the system error in unsigned decimal.
std::string FormatHostError(const std::string& code, std::uint32_t error);

}  // namespace kivo
