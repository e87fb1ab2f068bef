#include "host/os/file_io.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "host/os/private_file.h"
#include "tests/host/os/fakes.h"

#ifdef _WIN32
#include <windows.h>

#include <winioctl.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kivo::os {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

// "<writer>:<seq>:<length>:" followed by `length` copies of one letter, then CR LF.
std::string MakeLine(int writer, int seq) {
  int length = 1 + (writer * 7919 + seq * 104729) % 3000;
  char letter = static_cast<char>('a' + (writer + seq) % 26);
  return std::to_string(writer) + ":" + std::to_string(seq) + ":" + std::to_string(length) + ":" +
         std::string(length, letter) + "\r\n";
}

void AppendLines(const std::wstring& path, int writer, int count) {
  for (int seq = 0; seq < count; ++seq)
    ASSERT_TRUE(PlatformFiles().AppendLine(path, MakeLine(writer, seq)));
}

// Every line must be one writer's line, whole; returns the (writer, seq) pairs seen.
std::set<std::pair<int, int>> CheckLines(const std::string& content) {
  std::set<std::pair<int, int>> seen;
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t end = content.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "unterminated tail";
    if (end == std::string::npos) break;
    std::string line = content.substr(at, end - at);
    at = end + 2;
    int writer = -1, seq = -1, length = -1;
    bool parsed = std::sscanf(line.c_str(), "%d:%d:%d:", &writer, &seq, &length) == 3 &&
                  writer >= 0 && seq >= 0;
    EXPECT_TRUE(parsed) << "interleaved line: " << line.substr(0, 40);
    if (!parsed) continue;
    EXPECT_EQ(line + "\r\n", MakeLine(writer, seq)) << "interleaved line";
    seen.insert({writer, seq});
  }
  return seen;
}

TEST(PlatformFiles, ReadAllOfAMissingFileIsNothing) {
  TempDir dir;
  EXPECT_FALSE(PlatformFiles().ReadAll((dir.path() / "missing").wstring()).has_value());
  EXPECT_FALSE(PlatformFiles().ReadAll(L"").has_value());
}

TEST(PlatformFiles, WriteAllReplacesAndReadAllReturnsBytesUnchanged) {
  TempDir dir;
  std::wstring path = (dir.path() / "f.bin").wstring();
  ASSERT_TRUE(PlatformFiles().WriteAll(path, "long old content"));
  const std::string bytes("a\r\nb\n\0c", 7);
  ASSERT_TRUE(PlatformFiles().WriteAll(path, bytes));
  EXPECT_EQ(PlatformFiles().ReadAll(path), bytes);
  EXPECT_FALSE(PlatformFiles().WriteAll((dir.path() / "no" / "f").wstring(), "x"));
}

TEST(PlatformFiles, ConcurrentAppendsFromThreadsNeverInterleave) {
  TempDir dir;
  std::wstring path = (dir.path() / "diag.log").wstring();
  constexpr int kWriters = 8, kLines = 150;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) writers.emplace_back(AppendLines, path, w, kLines);
  for (auto& t : writers) t.join();
  EXPECT_EQ(CheckLines(ReadFileBytes(dir.path() / "diag.log")).size(),
            std::size_t{kWriters * kLines});
}

#ifndef _WIN32
TEST(PlatformFiles, ConcurrentAppendsFromProcessesNeverInterleave) {
  TempDir dir;
  std::wstring path = (dir.path() / "diag.log").wstring();
  constexpr int kChildren = 4, kLines = 200;
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int seq = 0; seq < kLines; ++seq) PlatformFiles().AppendLine(path, MakeLine(c, seq));
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(CheckLines(ReadFileBytes(dir.path() / "diag.log")).size(),
            std::size_t{kChildren * kLines});
}

mode_t ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Only a folder the call makes, or one that is private already, is used; any other is someone
// else's and stays as it is.
TEST(PlatformFiles, PrivateDirectoryIsCreatedAndOnlyAPrivateOneIsUsed) {
  TempDir dir;
  auto folder = dir.path() / "Kivo";
  EXPECT_EQ(PlatformFiles().EnsurePrivateDirectory(folder.wstring()), kErrorSuccess);
  EXPECT_EQ(ModeOf(folder), 0700u);

  auto earlier = dir.path() / "Earlier";
  std::filesystem::create_directory(earlier);
  for (mode_t mode : {0777u, 0750u, 0701u}) {
    chmod(earlier.c_str(), mode);
    EXPECT_EQ(PlatformFiles().EnsurePrivateDirectory(earlier.wstring()), kErrorAccessDenied);
    EXPECT_EQ(ModeOf(earlier), mode);
  }
  chmod(earlier.c_str(), 0700);
  EXPECT_EQ(PlatformFiles().EnsurePrivateDirectory(earlier.wstring()), kErrorSuccess);
}

TEST(PlatformFiles, PrivateDirectoryIsJudgedOncePerFolder) {
  TempDir dir;
  auto folder = dir.path() / "Kivo";
  EXPECT_EQ(PlatformFiles().EnsurePrivateDirectory(folder.wstring()), kErrorSuccess);
  // The same folder again is only recognised, not changed.
  chmod(folder.c_str(), 0750);
  EXPECT_EQ(PlatformFiles().EnsurePrivateDirectory(folder.wstring()), kErrorSuccess);
  EXPECT_EQ(ModeOf(folder), 0750u);
  // Another folder put in its place is a new one: judged again, and not taken over.
  std::filesystem::rename(folder, dir.path() / "aside");
  std::filesystem::create_directory(folder);
  chmod(folder.c_str(), 0777);
  EXPECT_EQ(PlatformFiles().EnsurePrivateDirectory(folder.wstring()), kErrorAccessDenied);
  EXPECT_EQ(ModeOf(folder), 0777u);
}

TEST(PlatformFiles, PrivateDirectoryOfAnotherOwnerIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
  TempDir dir;
  auto folder = dir.path() / "Kivo";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  EXPECT_EQ(PlatformFiles().EnsurePrivateDirectory(folder.wstring()), kErrorAccessDenied);
}

#else
TEST(PlatformFiles, PrivateDirectoryIsCreatedAndReapplied) {
  TempDir dir;
  auto folder = dir.path() / "Kivo";
  EXPECT_EQ(PlatformFiles().EnsurePrivateDirectory(folder.wstring()), kErrorSuccess);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(PlatformFiles().EnsurePrivateDirectory(folder.wstring()), kErrorSuccess);
}
#endif

#ifdef _WIN32
// A junction, the directory link that needs no privilege. Wine 8 cannot make one, so
// scripts/windows-check leaves this case out there and says so.
bool PlantLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  const std::wstring substitute = L"\\??\\" + target.wstring();
  const std::wstring print = target.wstring();
  // Mount point reparse data: tag, sizes, then both names, each ending in a null.
  std::vector<WORD> data(8 + substitute.size() + print.size() + 2, 0);
  DWORD* tag = reinterpret_cast<DWORD*>(data.data());
  *tag = IO_REPARSE_TAG_MOUNT_POINT;
  const WORD names = static_cast<WORD>((substitute.size() + print.size() + 2) * sizeof(wchar_t));
  data[2] = static_cast<WORD>(8 + names);
  data[4] = 0;
  data[5] = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  data[6] = static_cast<WORD>(data[5] + sizeof(wchar_t));
  data[7] = static_cast<WORD>(print.size() * sizeof(wchar_t));
  std::copy(substitute.begin(), substitute.end(), data.begin() + 8);
  std::copy(print.begin(), print.end(), data.begin() + 8 + substitute.size() + 1);
  DWORD returned = 0;
  const BOOL made =
      DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(8 + data[2]),
                      nullptr, 0, &returned, nullptr);
  CloseHandle(folder);
  return made && (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}
#else
bool PlantLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::create_directory_symlink(target, link, error);
  return !error;
}
#endif
#ifdef _WIN32
// The same folder by a path through a link: on Windows a junction planted beside it; under Wine
// its Unix path on drive Z:, which Wine maps to the file system's root (a drive letter is a
// link of the object manager, as one a user defines for the session with subst is on Windows).
std::wstring PathThroughALink(const std::filesystem::path& folder) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  using UnixName = char* (*)(const wchar_t*);
  auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (unixName == nullptr) {
    const auto link = folder.parent_path() / (folder.filename().wstring() + L"-link");
    return PlantLink(folder, link) ? link.wstring() : std::wstring();
  }
  char* name = unixName(folder.c_str());
  if (name == nullptr) return {};
  std::wstring path = L"Z:";
  for (const char* c = name; *c != '\0'; ++c) path += *c == '/' ? L'\\' : wchar_t(*c);
  HeapFree(GetProcessHeap(), 0, name);
  return path;
}

// A link on the way to the data folder leads a name elsewhere: nothing is written there, and a
// file made there by the open goes again.
TEST(PlatformFiles, WritesAreRefusedWhereTheNameLeadsElsewhere) {
  TempDir dir;
  const std::wstring linked = PathThroughALink(dir.path());
  ASSERT_FALSE(linked.empty());
  ASSERT_TRUE(std::filesystem::is_directory(linked));
  EXPECT_FALSE(PlatformFiles().AppendLine(linked + L"\\diag.log", "line\r\n"));
  EXPECT_FALSE(PlatformFiles().WriteAll(linked + L"\\tunnel-log.txt", "text"));
  EXPECT_NE(WritePrivateFile(linked + L"\\kivo.conf", "key"), kErrorSuccess);
  for (const char* name : {"diag.log", "tunnel-log.txt", "kivo.conf"}) {
    EXPECT_FALSE(std::filesystem::exists(dir.path() / name)) << name;
  }
  // An existing file is left as it was.
  testing::WriteFileBytes(dir.path() / "diag.log", "kept\r\n");
  EXPECT_FALSE(PlatformFiles().AppendLine(linked + L"\\diag.log", "line\r\n"));
  EXPECT_EQ(ReadFileBytes(dir.path() / "diag.log"), "kept\r\n");
  // By its own path the folder takes them.
  EXPECT_TRUE(PlatformFiles().AppendLine((dir.path() / "diag.log").wstring(), "line\r\n"));
  EXPECT_EQ(WritePrivateFile((dir.path() / "kivo.conf").wstring(), "key"), kErrorSuccess);
}
#endif

TEST(PlatformFiles, WritesNeverFollowALinkInTheFilesPlace) {
  TempDir dir;
  const auto outside = dir.path() / "outside.txt";
  const auto append = dir.path() / "diag.log";
  const auto write = dir.path() / "tunnel-log.txt";
  const auto secret = dir.path() / "kivo.conf";
  for (bool hard : {true, false}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    testing::WriteFileBytes(outside, "untouched");
    bool planted = true;
    for (const auto& link : {append, write, secret}) {
      std::error_code error;
      std::filesystem::remove(link, error);
      if (hard) {
        std::filesystem::create_hard_link(outside, link, error);
      } else {
        std::filesystem::create_symlink(outside, link, error);
      }
      planted = planted && !error;
    }
    // Wine has hard links but no symbolic links of its own.
    if (!planted && !hard) continue;
    ASSERT_TRUE(planted);
    EXPECT_TRUE(PlatformFiles().AppendLine(append.wstring(), "line\r\n"));
    EXPECT_TRUE(PlatformFiles().WriteAll(write.wstring(), "text"));
    EXPECT_EQ(WritePrivateFile(secret.wstring(), "key"), kErrorSuccess);
    EXPECT_EQ(ReadFileBytes(outside), "untouched");
    EXPECT_EQ(ReadFileBytes(append), "line\r\n");
    EXPECT_EQ(ReadFileBytes(write), "text");
    EXPECT_EQ(ReadFileBytes(secret), "key");
    for (const auto& file : {append, write, secret}) {
      EXPECT_FALSE(std::filesystem::is_symlink(file));
      EXPECT_EQ(std::filesystem::hard_link_count(file), 1u);
    }
  }
}

TEST(PlatformFiles, PrivateDirectoryReplacesALinkInItsPlace) {
  TempDir dir;
  auto target = dir.path() / "elsewhere";
  std::filesystem::create_directory(target);
  ASSERT_TRUE(PlantLink(target, dir.path() / "Kivo"));
#ifndef _WIN32
  chmod(target.c_str(), 0755);
#endif
  EXPECT_EQ(PlatformFiles().EnsurePrivateDirectory((dir.path() / "Kivo").wstring()), kErrorSuccess);
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "Kivo"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Kivo"));
  EXPECT_TRUE(std::filesystem::is_directory(target));
#ifndef _WIN32
  EXPECT_EQ(ModeOf(target), 0755u);
#endif
}

}  // namespace
}  // namespace kivo::os
