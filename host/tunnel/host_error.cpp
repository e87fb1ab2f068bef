/*
 * Joins a code word and error number, e.g. "scm_open_failed:5".
 */
#include "host/tunnel/host_error.h"

namespace kivo {

std::string FormatHostError(const std::string& code, std::uint32_t error) {
  return code + ":" + std::to_string(error);
}

}  // namespace kivo
