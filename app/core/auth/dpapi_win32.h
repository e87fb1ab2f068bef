#pragma once

// The data-protection API of Windows for the signed-in user, with the session token's fixed
// purpose label. Qt-free, so the host's cross build compiles and checks it too.

#ifdef _WIN32

#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// The sealed form of `secret`, readable only by the same user on this machine; nullopt when
// the system refuses.
std::optional<std::string> sealForUser(std::string_view secret);

// The secret back from its sealed form; nullopt for a blob of another user, purpose or shape.
std::optional<std::string> unsealForUser(std::string_view sealed);

}  // namespace kivo

#endif
