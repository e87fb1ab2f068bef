#pragma once

#include <memory>
#include <string>

#include "host/os/system_error.h"

namespace kivo::os {

// A loaded library; unloaded when destroyed.
class Library {
 public:
  virtual ~Library() = default;
  // The export's address, or null when the library has none of that name.
  virtual void* FindExport(const char* name) = 0;
};

struct LibraryLoadResult {
  std::unique_ptr<Library> library;  // null on failure
  SystemError error = kErrorSuccess;
};

class Libraries {
 public:
  virtual ~Libraries() = default;
  // Loads by full path only, never through a search path.
  virtual LibraryLoadResult Load(const std::wstring& full_path) = 0;
};

Libraries& CurrentLibraries();
Libraries& PlatformLibraries();

}  // namespace kivo::os
