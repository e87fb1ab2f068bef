/*
 * Provides test doubles for the os seam: each Fake class implements one os interface from public
 * fields a test fills in beforehand. FakePipes, FakeLibraries, FakeProcesses and FakeSecurity also
 * record what they were asked, in vectors the test inspects afterwards. FakePipes consumes its
 * scripted queues front first and falls back to a fixed error once they run dry. FakeProcesses
 * writes its output through os::CurrentFiles(), so it goes through whatever Files implementation
 * is installed at that moment. The header also supplies Windows-like security descriptors, a
 * self-removing temporary folder, and byte-level file and environment helpers.
 */
#pragma once

// Fakes of the OS seam for host tests; install them with os::ScopedOsOverride.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/os/env.h"
#include "host/os/file_io.h"
#include "host/os/library.h"
#include "host/os/local_time.h"
#include "host/os/pipe.h"
#include "host/os/process.h"
#include "host/os/security.h"

namespace kivo::testing {

class FakeEnv : public os::Env {
 public:
  // Lookup is exact and case-sensitive, since it uses a plain std::map; a name missing here makes
  // Get return nothing.
  std::map<std::wstring, std::wstring> vars;
  // The path the process was started by, and the one the system resolves it to (the same when
  // not set).
  std::wstring executable_path;
  std::optional<std::wstring> final_path;
  std::optional<std::wstring> installed_executable;
  std::optional<std::wstring> system_folder;

  std::optional<std::wstring> Get(const std::wstring& name) override {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
  std::wstring ExecutablePath() override { return executable_path; }
  std::wstring ExecutableFinalPath() override { return final_path.value_or(executable_path); }
  std::optional<std::wstring> InstalledExecutable() override { return installed_executable; }
  std::optional<std::wstring> KnownSystemFolder() override { return system_folder; }
};

class FakeClock : public os::Clock {
 public:
  // Fields follow the order ToLocal fills them: hours, minutes, seconds, then a fourth field that
  // ToLocal always sets to 0.
  os::LocalTime now{9, 5, 7, 42};
  // Local time = UTC shifted by this many seconds; conversions outside [min, max] fail.
  std::int64_t offset_seconds = 0;
  std::int64_t min_seconds = 0;
  // 2^40 seconds, so any non-negative time a test is likely to use converts unless the test
  // narrows the range.
  std::int64_t max_seconds = std::int64_t{1} << 40;

  os::LocalTime Now() override { return now; }
  std::optional<os::LocalTime> ToLocal(std::int64_t s) override {
    if (s < min_seconds || s > max_seconds) return std::nullopt;
    // The double modulo keeps the second of the day in [0, 86400) even when the shifted time is
    // negative; for example s = 10 and offset -3600 give (-3590 % 86400 + 86400) % 86400 = 82810,
    // which is 23:00:10.
    std::int64_t day = ((s + offset_seconds) % 86400 + 86400) % 86400;
    return os::LocalTime{static_cast<int>(day / 3600), static_cast<int>(day / 60 % 60),
                         static_cast<int>(day % 60), 0};
  }
};

// A pipe that answers from a script: each Read hands out the next chunk, then end of stream.
class ScriptedPipe : public os::PipeConnection {
 public:
  // written may be null, in which case writes are accepted and dropped; chunks is taken by value,
  // so each pipe owns its own script.
  ScriptedPipe(std::deque<std::string> chunks, std::string* written, bool fail_at_end)
      : chunks_(std::move(chunks)), written_(written), fail_at_end_(fail_at_end) {}
  bool Write(std::string_view bytes) override {
    if (written_) written_->append(bytes);
    return true;
  }
  // Hands out at most capacity bytes of the front chunk, so a chunk larger than the buffer spans
  // several reads: "abcde" with capacity 2 reads as "ab", "cd", "e". After the last chunk it
  // returns 0 for end of stream, or -1 when fail_at_end is set.
  std::ptrdiff_t Read(char* buffer, std::size_t capacity) override {
    if (chunks_.empty()) return fail_at_end_ ? -1 : 0;
    std::string& chunk = chunks_.front();
    std::size_t n = std::min(capacity, chunk.size());
    chunk.copy(buffer, n);
    chunk.erase(0, n);
    // A chunk is dropped only once fully consumed, so an empty chunk in the script reads as 0
    // bytes, which a caller sees as an early end of stream.
    if (chunk.empty()) chunks_.pop_front();
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  std::deque<std::string> chunks_;
  std::string* written_;
  bool fail_at_end_;
};

// Each Open takes the next scripted error; kErrorSuccess hands out a ScriptedPipe.
class FakePipes : public os::Pipes {
 public:
  // One error is taken per Open call; once the queue is empty, every Open fails with
  // kErrorFileNotFound.
  std::deque<os::SystemError> open_results;
  // One result is taken per Wait call; once the queue is empty, Wait reports kErrorSemTimeout.
  std::deque<os::SystemError> wait_results;
  // Each opened pipe receives its own copy of these chunks, so every connection replays the whole
  // script from the start.
  std::deque<std::string> answer_chunks;
  bool fail_at_end = false;
  // Every pipe appends to this one string in call order, so writes from several connections end up
  // concatenated here.
  std::string written;
  std::vector<std::wstring> opened_names;
  std::vector<std::uint32_t> wait_timeouts;

  os::PipeOpenResult Open(const std::wstring& name) override {
    opened_names.push_back(name);
    os::SystemError e = Next(open_results, os::kErrorFileNotFound);
    // The name is recorded before the outcome is decided, so opened_names also lists failed
    // attempts.
    if (e != os::kErrorSuccess) return {nullptr, e};
    return {std::make_unique<ScriptedPipe>(answer_chunks, &written, fail_at_end), e};
  }
  os::SystemError Wait(const std::wstring&, std::uint32_t timeout_ms) override {
    wait_timeouts.push_back(timeout_ms);
    return Next(wait_results, os::kErrorSemTimeout);
  }

 private:
  static os::SystemError Next(std::deque<os::SystemError>& q, os::SystemError fallback) {
    if (q.empty()) return fallback;
    os::SystemError e = q.front();
    q.pop_front();
    return e;
  }
};

// Libraries by path: each entry maps export names to addresses.
class FakeLibraries : public os::Libraries {
 public:
  std::map<std::wstring, std::map<std::string, void*>> libraries;
  // Returned for any path that is not a key of libraries.
  os::SystemError missing_error = os::kErrorModNotFound;
  std::vector<std::wstring> loaded_paths;

  os::LibraryLoadResult Load(const std::wstring& path) override {
    loaded_paths.push_back(path);
    auto it = libraries.find(path);
    if (it == libraries.end()) return {nullptr, missing_error};
    // The export map is copied into the loaded library, so later edits to libraries do not change
    // a library that is already loaded.
    return {std::make_unique<Loaded>(it->second), os::kErrorSuccess};
  }

 private:
  struct Loaded : os::Library {
    explicit Loaded(std::map<std::string, void*> e) : exports(std::move(e)) {}
    void* FindExport(const char* name) override {
      auto it = exports.find(name);
      return it == exports.end() ? nullptr : it->second;
    }
    std::map<std::string, void*> exports;
  };
};

// Records the commands and writes `output` to the file, as if they had printed it.
class FakeProcesses : public os::Processes {
 public:
  // Only kFinished writes output to the file; any other status leaves it empty.
  os::HiddenRunStatus status = os::HiddenRunStatus::kFinished;
  std::string output = "route table\r\n";
  // One entry per call.
  std::vector<std::vector<std::wstring>> command_lines;
  std::vector<std::vector<std::wstring>> environments;
  std::vector<std::uint32_t> timeouts;

  os::HiddenRunResult RunHiddenToFile(const std::vector<std::wstring>& command_lines,
                                      const std::wstring& output_path,
                                      const std::vector<std::wstring>& environment,
                                      std::uint32_t timeout_ms) override;
};

// The platform's files; a test overrides the one call it scripts.
class PlatformFilesExcept : public os::Files {
 public:
  // Every method forwards to os::PlatformFiles(), so a subclass that overrides one call keeps the
  // real behaviour for all the others.
  std::optional<std::string> ReadAll(const std::wstring& path) override {
    return os::PlatformFiles().ReadAll(path);
  }
  bool WriteAll(const std::wstring& path, std::string_view bytes) override {
    return os::PlatformFiles().WriteAll(path, bytes);
  }
  bool AppendLine(const std::wstring& path, std::string_view line) override {
    return os::PlatformFiles().AppendLine(path, line);
  }
  os::SystemError EnsurePrivateDirectory(const std::wstring& path) override {
    return os::PlatformFiles().EnsurePrivateDirectory(path);
  }
  os::SystemError Rename(const std::wstring& from, const std::wstring& to) override {
    return os::PlatformFiles().Rename(from, to);
  }
};

// The platform's owners and lists, except where `descriptor` answers for a path.
class FakeSecurity : public os::Security {
 public:
  // Consulted only after the unreadable check; an empty function, or a nullopt answer, falls
  // through to the platform's real Query.
  std::function<std::optional<os::ObjectSecurity>(const std::wstring& path)> descriptor;
  // Paths whose owner and list may not be read.
  std::vector<std::wstring> unreadable;
  // Every path passed to Query, in call order, including refused ones; ReadWithSecurity does not
  // add to it.
  std::vector<std::wstring> queried;

  std::optional<os::ObjectSecurity> Query(const std::wstring& path,
                                          os::SystemError* error) override {
    queried.push_back(path);
    // An unreadable path wins over descriptor, reports access denied through error, and returns
    // nothing.
    if (std::find(unreadable.begin(), unreadable.end(), path) != unreadable.end()) {
      *error = os::kErrorAccessDenied;
      return std::nullopt;
    }
    if (auto answer = Answer(path)) return answer;
    return os::PlatformSecurity().Query(path, error);
  }
  // Never faked, so IsPrivate checks against fake answers still compare with the platform's real
  // private look.
  os::ObjectSecurity PrivateLook() override { return os::PlatformSecurity().PrivateLook(); }
  std::optional<os::SecuredBytes> ReadWithSecurity(const std::wstring& path,
                                                   os::SystemError* error) override {
    // The bytes always come from the real file and only the security part is replaced, so a path
    // that cannot really be read returns nothing even when descriptor would answer for it.
    auto read = os::PlatformSecurity().ReadWithSecurity(path, error);
    if (read) {
      if (auto answer = Answer(path)) read->security = *answer;
    }
    return read;
  }

 private:
  std::optional<os::ObjectSecurity> Answer(const std::wstring& path) {
    return descriptor ? descriptor(path) : std::nullopt;
  }
};

// A standard user of the machine.
inline constexpr wchar_t kStandardUserSid[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";
// File rights: all, modify, read and execute.
inline constexpr std::uint32_t kFullAccess = 0x1F01FF;
inline constexpr std::uint32_t kModify = 0x1301BF;
inline constexpr std::uint32_t kReadExecute = 0x1200A9;
inline constexpr std::uint32_t kGenericAll = 0x10000000;
inline constexpr std::uint32_t kGenericReadExecute = 0xA0000000;

// What a standard user's own folder looks like: theirs, and full access for them.
inline os::ObjectSecurity SquattersObject() {
  // The false second field means the object has a list; the NoListAtAll cases in the security
  // tests set it true with no entries. In these lists the security tests treat an entry whose
  // flags are false, true as one that only children inherit.
  return {kStandardUserSid,
          false,
          {{kStandardUserSid, kFullAccess, true, true},
           {os::kSystemSid, kFullAccess, true, true},
           {os::kAdministratorsSid, kFullAccess, true, true}}};
}

// "C:\Program Files" as Windows ships it.
inline os::ObjectSecurity ProgramFilesObject() {
  // Pairs each trustee's entry for the folder itself with an entry of generic rights for children;
  // the security tests expect neither a foreign writer nor a foreign redirector for this object.
  return {os::kTrustedInstallerSid,
          false,
          {{os::kTrustedInstallerSid, kFullAccess, true, false},
           {os::kTrustedInstallerSid, kGenericAll, false, true},
           {os::kSystemSid, kModify, true, false},
           {os::kSystemSid, kGenericAll, false, true},
           {os::kAdministratorsSid, kModify, true, false},
           {os::kAdministratorsSid, kGenericAll, false, true},
           {os::kUsersSid, kReadExecute, true, false},
           {os::kUsersSid, kGenericReadExecute, false, true},
           {os::kCreatorOwnerSid, kGenericAll, false, true},
           {L"S-1-15-2-1", kReadExecute, true, false},
           {L"S-1-15-2-1", kGenericReadExecute, false, true}}};
}

// Authenticated Users.
inline constexpr wchar_t kAuthenticatedUsersSid[] = L"S-1-5-11";

// "C:\" as Windows ships it: Authenticated Users may add folders there (and modify what they
// put in them).
inline os::ObjectSecurity DriveRootObject() {
  // The two Authenticated Users entries are passed over by ForeignRedirector only when the caller
  // passes kRightAddFolder; judged with 0, they make Authenticated Users the redirector.
  return {os::kTrustedInstallerSid,
          false,
          {{os::kAdministratorsSid, kFullAccess, true, true},
           {os::kSystemSid, kFullAccess, true, true},
           {os::kUsersSid, kReadExecute, true, true},
           {kAuthenticatedUsersSid, kModify, false, true},
           {kAuthenticatedUsersSid, 0x4, true, false}}};
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::wstring wpath() const { return path_.wstring(); }

 private:
  std::filesystem::path path_;
};

inline os::HiddenRunResult FakeProcesses::RunHiddenToFile(
    const std::vector<std::wstring>& lines, const std::wstring& output_path,
    const std::vector<std::wstring>& environment, std::uint32_t timeout_ms) {
  command_lines.push_back(lines);
  environments.push_back(environment);
  timeouts.push_back(timeout_ms);
  // A status other than kFinished writes an empty file, so readers see that nothing was printed. A
  // failed write returns kOutputNotCreated whatever status is set.
  if (!os::CurrentFiles().WriteAll(output_path,
                                   status == os::HiddenRunStatus::kFinished ? output : "")) {
    return {os::HiddenRunStatus::kOutputNotCreated, os::kErrorPathNotFound};
  }
  // Only kNotStarted carries an error code; every other status reports 0.
  return {status, status == os::HiddenRunStatus::kNotStarted ? os::kErrorFileNotFound : 0};
}

// The name joins a steady-clock stamp with a counter shared by the whole process, so two TempDirs
// made in the same tick, even on different threads, still differ. create_directories throws if the
// folder cannot be made.
inline TempDir::TempDir() {
  static std::atomic<int> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = std::filesystem::temp_directory_path() /
          ("kivo-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

// Removal errors are swallowed, so the destructor never throws, and a folder that cannot be
// removed is simply left behind.
inline TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// trunc discards any earlier content; a failed open or write is not reported.
inline void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sets or (with nullptr) removes a real environment variable.
inline void SetRealEnv(const char* name, const char* value) {
#ifdef _WIN32
  // On Windows an empty value passed to _putenv_s removes the variable, which is how nullptr is
  // handled there.
  _putenv_s(name, value ? value : "");
#else
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

}  // namespace kivo::testing
