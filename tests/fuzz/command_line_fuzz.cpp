// The command-line splitter and the text conversion on arbitrary bytes.
#include <cstdlib>
#include <string_view>

#include "host/os/command_line.h"
#include "host/os/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::wstring wide = kivo::os::Utf8ToWide(bytes);
  // What came from text converts back to text that converts to the same wide text.
  if (kivo::os::Utf8ToWide(kivo::os::WideToUtf8(wide)) != wide) std::abort();
  (void)kivo::os::ToUtf16(wide);
  (void)kivo::os::SplitCommandLine(wide);
  for (const auto& argument : kivo::os::SplitByWindowsRules(wide, L"kivo.exe")) {
    (void)kivo::os::EqualsIgnoringCase(argument, L"/diagnet");
  }
  return 0;
}
