#pragma once

// The version block of a Windows executable. Qt-free, so the host's cross build compiles and
// checks it too.

#ifdef _WIN32

#include <optional>
#include <string>

#include "app/core/base/app_version.h"

namespace kivo {

// The product version, company and product names of the executable at `path` (any length);
// nullopt when it has no readable version block.
std::optional<AppVersionInfo> readVersionBlock(const std::wstring& path);

}  // namespace kivo

#endif
