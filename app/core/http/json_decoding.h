#pragma once

// JSON from outside (an answer's body, a file on disk) decoded without trusting it.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace kivo::http {

// Decodes a body as JSON when it is well-formed, valid UTF-8 and not nested absurdly deep.
std::optional<nlohmann::json> decodeJson(const std::string& body);

}  // namespace kivo::http
