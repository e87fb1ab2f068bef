#pragma once

#include <string>
#include <vector>

namespace kivo::os::win32 {

// A block of "NAME=value\0" entries closed by one more null, as CreateProcessW takes it with
// CREATE_UNICODE_ENVIRONMENT; an empty one still needs both nulls.
inline std::vector<wchar_t> EnvironmentBlock(const std::vector<std::wstring>& environment) {
  std::vector<wchar_t> block;
  for (const std::wstring& entry : environment) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  }
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace kivo::os::win32
