#pragma once

// What the engine needs to start the module: the data folder (module library, assets, ICU data)
// and the module's entry arguments.

#include <string>
#include <utility>
#include <vector>

namespace engine {

class EngineProject {
 public:
  // `dataFolder` is a full path (UTF-8), normally the folder `data` beside the executable.
  explicit EngineProject(std::string dataFolder) : _dataFolder(std::move(dataFolder)) {}

  const std::string& dataFolder() const { return _dataFolder; }
  // The module library: a DLL on Windows, a shared object elsewhere.
  std::string moduleLibraryPath() const {
#ifdef _WIN32
    return Join("app.dll");
#else
    return Join("app.so");
#endif
  }
  std::string assetFolder() const { return Join("assets"); }
  std::string icuDataPath() const { return Join("icudtl.dat"); }

  // An asset key such as "icon/tray_icon.ico" (a leading "assets/" is accepted too) as a path.
  std::string AssetPath(const std::string& key) const {
    const std::string prefix = "assets/";
    std::string relative = key.rfind(prefix, 0) == 0 ? key.substr(prefix.size()) : key;
    return assetFolder() + Separator() + relative;
  }

  const std::vector<std::string>& entryArguments() const { return _entryArguments; }
  void setEntryArguments(std::vector<std::string> arguments) {
    _entryArguments = std::move(arguments);
  }

 private:
  static const char* Separator() {
#ifdef _WIN32
    return "\\";
#else
    return "/";
#endif
  }
  std::string Join(const char* name) const { return _dataFolder + Separator() + name; }

  std::string _dataFolder;
  std::vector<std::string> _entryArguments;
};

}  // namespace engine
