#pragma once

// Answer-handling steps shared by the operation families.

#include <string>

#include "app/core/api/api_exception.h"
#include "app/core/api/api_service.h"
#include "app/core/http/http_client.h"

namespace kivo::api_detail {

inline constexpr const char* kSessionExpired = "Сессия истекла";

// 401 becomes "Сессия истекла" when the operation has that rule; every other failure carries the
// answer's text "detail" or the operation's fallback.
[[noreturn]] inline void fail(const http::Response& r, const std::string& fallback,
                              bool sessionRule) {
  if (sessionRule && r.status == 401) throw ApiException(kSessionExpired);
  throw ApiException(ApiService::_detail(r, fallback));
}

inline bool okObject(const http::Response& r) { return r.status == 200 && r.isJsonObject(); }

// A member that must be a JSON text when present; none when missing or null.
std::optional<std::string> optionalText(const nlohmann::json& object, const char* key,
                                        const char* where);

std::string trim(const std::string& s);

}  // namespace kivo::api_detail
