// Without libFuzzer: feeds every file of the folders (or files) named on the command line to
// the target once, so the seed corpus is a regression test of the ordinary builds.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Run(const std::filesystem::path& file) {
  const auto size = static_cast<size_t>(std::filesystem::file_size(file));
  // A heap buffer of exactly the input's size (never a null pointer, as libFuzzer gives none), so
  // a sanitizer sees any read past it.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size == 0 ? 1 : size]);
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.get()), static_cast<std::streamsize>(size));
  LLVMFuzzerTestOneInput(bytes.get(), size);
}

}  // namespace

int main(int argc, char** argv) {
  int inputs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file()) {
          Run(entry.path());
          ++inputs;
        }
      }
    } else {
      Run(path);
      ++inputs;
    }
  }
  std::printf("%d inputs\n", inputs);
  return inputs > 0 ? 0 : 1;
}
