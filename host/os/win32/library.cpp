#include "host/os/library.h"

#include <windows.h>

namespace kivo::os {
namespace {

class Dll final : public Library {
 public:
  explicit Dll(HMODULE module) : module_(module) {}
  ~Dll() override { FreeLibrary(module_); }
  void* FindExport(const char* name) override {
    return reinterpret_cast<void*>(GetProcAddress(module_, name));
  }

 private:
  HMODULE module_;
};

class Dlls final : public Libraries {
 public:
  LibraryLoadResult Load(const std::wstring& full_path) override {
    // The library's own dependencies come from its folder and System32 only, never from the
    // current folder or PATH.
    HMODULE module =
        LoadLibraryExW(full_path.c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return {nullptr, GetLastError()};
    return {std::make_unique<Dll>(module), kErrorSuccess};
  }
};

}  // namespace

Libraries& PlatformLibraries() {
  static Dlls libraries;
  return libraries;
}

}  // namespace kivo::os
