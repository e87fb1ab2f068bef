/*
 * Loads shared objects by absolute path with dlopen and wraps each handle so that dlsym finds
 * exports and dlclose runs when the wrapper is destroyed. Load maps each failure onto a host error
 * code: a relative path or a missing file gives module-not-found, a refused stat gives
 * access-denied, and a dlopen failure gives a bad-format error.
 */
#include "host/os/library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>

#include "host/os/text.h"

namespace kivo::os {
namespace {

class SharedObject final : public Library {
 public:
  explicit SharedObject(void* handle) : handle_(handle) {}
  ~SharedObject() override { dlclose(handle_); }
  void* FindExport(const char* name) override { return dlsym(handle_, name); }

 private:
  void* handle_;
};

class SharedObjects final : public Libraries {
 public:
  LibraryLoadResult Load(const std::wstring& full_path) override {
    std::string path = WideToUtf8(full_path);
    // dlopen searches the library path for a name without a slash; only full paths are loaded.
    if (path.empty() || path[0] != '/') return {nullptr, kErrorModNotFound};
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      return {nullptr, errno == EACCES ? kErrorAccessDenied : kErrorModNotFound};
    }
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here and not at first
    // use; RTLD_LOCAL keeps the object's symbols away from later loads.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return {nullptr, kErrorBadExeFormat};
    return {std::make_unique<SharedObject>(handle), kErrorSuccess};
  }
};

}  // namespace

Libraries& PlatformLibraries() {
  static SharedObjects libraries;
  return libraries;
}

}  // namespace kivo::os
