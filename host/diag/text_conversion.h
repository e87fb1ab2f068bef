#pragma once

#include <string>
#include <string_view>

namespace kivo {

// UTF-8 to the system's wide text; invalid sequences become U+FFFD, empty gives empty.
std::wstring Utf8ToWide(std::string_view utf8);

}  // namespace kivo
