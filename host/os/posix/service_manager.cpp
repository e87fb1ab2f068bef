/*
 * Manages services as folders of plain files under the program data folder, with handles kept only
 * in this process's memory. OpenManager creates the services folder and returns a manager handle;
 * OpenNamedService and CreateNamedService take that handle and return service handles, which every
 * other call needs. A service's state comes from its pid file, checked against the process's start
 * time in /proc, and from a state word the service writes. Starting spawns a detached grandchild
 * process, and a folder marked deleted is removed once no live process remains.
 */
#include "host/os/service_manager.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "host/os/command_line.h"
#include "host/os/env.h"
#include "host/os/text.h"

// The stand-in service manager. A service is a folder `<ProgramData>/Kivo/services/<name>/`:
// `config` (key=value lines), `pid` (process id and its start time, so a reused id is not taken
// for the service), `state` (the word the service process writes) and `deleted` (marked for
// deletion; the folder goes once the process is gone). Starting runs the command line as a
// detached process with KIVO_SERVICE_STATE_FILE naming the state file; the stop control is
// SIGTERM.

extern char** environ;

namespace kivo::os {
namespace {

namespace fs = std::filesystem;

fs::path ServicesRoot() {
  return fs::path(WideToUtf8(ProgramDataFolder(CurrentEnv()))) / "Kivo" / "services";
}

// The records live in the host's data folder, which the host takes only when it is private; a
// missing one is made owner-only here, never with the default mode, so it stays the host's.
bool MakeServicesRoot() {
  const fs::path services = ServicesRoot();
  std::error_code ec;
  // Only the folders above Kivo get the default mode; Kivo and services themselves are made below.
  fs::create_directories(services.parent_path().parent_path(), ec);
  for (const fs::path& folder : {services.parent_path(), services}) {
    // mkdir is used here rather than create_directories so that mode 0700, narrowed by the umask,
    // applies; a folder that already exists keeps whatever mode it has.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return fs::is_directory(services, ec);
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  // A missing or unreadable file gives an empty string.
  text << in.rdbuf();
  return text.str();
}

bool WriteText(const fs::path& path, const std::string& text) {
  // Writing to path.tmp and then renaming means a reader sees either the old contents or all of
  // the new ones; the rename replaces any existing file.
  fs::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  return !ec;
}

// Field 22 of /proc/<pid>/stat; empty for a process that is gone or a zombie.
std::string StartTimeOf(pid_t pid) {
  std::string stat = ReadText(fs::path("/proc") / std::to_string(pid) / "stat");
  // The command name in parentheses may contain spaces or ')', so the last ')' marks its end, and
  // the fields resume two characters after it.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  std::vector<std::string> rest;
  while (fields >> field) rest.push_back(field);
  // rest[0] is field 3 (the state).
  if (rest.size() < 20 || rest[0] == "Z" || rest[0] == "X") return {};
  // With field 3 at rest[0], rest[19] is field 22.
  return rest[19];
}

// Names a service's folder; each member reads its files afresh, so nothing is cached between
// calls.
struct Record {
  fs::path dir;
  // The error-code forms: a refused look at the folder reads as absent, never as a throw.
  bool exists() const {
    std::error_code ec;
    return fs::exists(dir / "config", ec);
  }
  bool deleted() const {
    std::error_code ec;
    return fs::exists(dir / "deleted", ec);
  }

  pid_t LivePid() const {
    std::istringstream in(ReadText(dir / "pid"));
    long pid = 0;
    std::string started;
    // The pid file holds "pid starttime"; a missing or malformed file reads as no process.
    if (!(in >> pid >> started) || pid <= 0) return 0;
    // "4321 987654" counts only while /proc/4321/stat still shows start time 987654.
    return StartTimeOf(static_cast<pid_t>(pid)) == started ? static_cast<pid_t>(pid) : 0;
  }

  ServiceState State() const {
    // With no live process the service is stopped, whatever the state file says.
    if (LivePid() == 0) return ServiceState::kStopped;
    std::string word = ReadText(dir / "state");
    while (!word.empty() && (word.back() == '\n' || word.back() == '\r')) word.pop_back();
    if (word == "start_pending") return ServiceState::kStartPending;
    if (word == "running") return ServiceState::kRunning;
    if (word == "stop_pending") return ServiceState::kStopPending;
    if (word == "paused") return ServiceState::kPaused;
    // Any other word, including an empty file, reads as start pending.
    return word == "stopped" ? ServiceState::kStopped : ServiceState::kStartPending;
  }

  // A service marked for deletion disappears once its process has gone.
  void RemoveIfDone() const {
    if (deleted() && LivePid() == 0) {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  }
};

std::string ConfigText(const ServiceConfig& config, const std::string& sidType) {
  // Every service gets the same fixed type, start type, error control and account; only the
  // display name, command line and sid type vary.
  return "type=own_process\nstart_type=demand\nerror_control=normal\naccount=LocalSystem\n"
         "display_name=" +
         WideToUtf8(config.displayName) + "\ncommand_line=" + WideToUtf8(config.commandLine) +
         "\nsid_type=" + sidType + "\n";
}

std::map<std::string, std::string> ParseConfig(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    size_t eq = line.find('=');
    // Lines without '=' are ignored, a repeated key keeps its last value, and a value runs to the
    // end of the line, later '=' signs included.
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// Runs argv detached (its own session, parent gone) and answers its pid, or 0.
pid_t SpawnDetached(const std::vector<std::string>& args, const std::string& stateFile,
                    SystemError* error) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Any inherited KIVO_SERVICE_STATE_FILE is dropped and replaced, so the child sees exactly one.
  std::string stateVar = "KIVO_SERVICE_STATE_FILE=" + stateFile;
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).starts_with("KIVO_SERVICE_STATE_FILE=")) continue;
    envp.push_back(*e);
  }
  envp.push_back(stateVar.data());
  envp.push_back(nullptr);

  int channel[2];
  // The pipe carries the grandchild's pid back from the intermediate child; O_CLOEXEC keeps its
  // ends out of the executed service.
  if (pipe2(channel, O_CLOEXEC) != 0) {
    *error = FromErrno(errno);
    return 0;
  }
  pid_t child = fork();
  if (child < 0) {
    *error = FromErrno(errno);
    close(channel[0]);
    close(channel[1]);
    return 0;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    setsid();
    pid_t grandchild = fork();
    if (grandchild == 0) {
      int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
      }
      // execve takes argv[0] as a path with no search, which is why Start checks it with access
      // first; _exit(127) ends the child if the exec fails.
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    // A failed grandchild fork writes -1, which the parent reads as a failure.
    ssize_t written = write(channel[1], &grandchild, sizeof grandchild);
    (void)written;
    _exit(0);
  }
  close(channel[1]);
  pid_t grandchild = -1;
  ssize_t got = read(channel[0], &grandchild, sizeof grandchild);
  close(channel[0]);
  int status = 0;
  // Reaping the intermediate child, which exits right after writing, leaves no zombie behind.
  waitpid(child, &status, 0);
  // A short read or a non-positive pid, such as -1 from a failed fork, is reported as
  // kErrorNotEnoughMemory.
  if (got != sizeof grandchild || grandchild <= 0) {
    *error = kErrorNotEnoughMemory;
    return 0;
  }
  return grandchild;
}

class PosixServiceManager final : public ServiceManager {
 public:
  ScHandle OpenManager(ManagerAccess, SystemError* error) override {
    if (!MakeServicesRoot()) {
      *error = kErrorAccessDenied;
      return 0;
    }
    // A manager handle carries no service name.
    return NewHandle(Entry{true, {}});
  }

  ScHandle OpenNamedService(ScHandle manager, const std::wstring& name, ServiceAccess,
                            SystemError* error) override {
    if (!IsManager(manager)) return Fail(error, kErrorInvalidHandle);
    Record record = RecordOf(WideToUtf8(name));
    // A deleted service whose process has ended is removed first, so it reads as absent.
    record.RemoveIfDone();
    if (!record.exists()) return Fail(error, kErrorServiceDoesNotExist);
    if (record.deleted()) return Fail(error, kErrorServiceMarkedForDelete);
    return NewHandle(Entry{false, WideToUtf8(name)});
  }

  ScHandle CreateNamedService(ScHandle manager, const std::wstring& name,
                              const ServiceConfig& config, SystemError* error) override {
    if (!IsManager(manager)) return Fail(error, kErrorInvalidHandle);
    Record record = RecordOf(WideToUtf8(name));
    record.RemoveIfDone();
    if (record.exists()) {
      return Fail(error, record.deleted() ? kErrorServiceMarkedForDelete : kErrorServiceExists);
    }
    std::error_code ec;
    // The service folder gets the default mode, inside the 0700 services folder.
    fs::create_directories(record.dir, ec);
    if (ec || !WriteText(record.dir / "config", ConfigText(config, "none"))) {
      return Fail(error, kErrorAccessDenied);
    }
    return NewHandle(Entry{false, WideToUtf8(name)});
  }

  bool Reconfigure(ScHandle service, const ServiceConfig& config, SystemError* error) override {
    Record record;
    if (!ServiceRecord(service, &record, error)) return false;
    auto values = ParseConfig(ReadText(record.dir / "config"));
    // The sid type carries over from the old config, and a missing one becomes empty.
    return Written(WriteText(record.dir / "config", ConfigText(config, values["sid_type"])), error);
  }

  bool SetSidTypeUnrestricted(ScHandle service, SystemError* error) override {
    Record record;
    if (!ServiceRecord(service, &record, error)) return false;
    auto values = ParseConfig(ReadText(record.dir / "config"));
    // The display name and command line are kept, and the sid type becomes unrestricted.
    ServiceConfig config{Utf8ToWide(values["display_name"]), Utf8ToWide(values["command_line"])};
    return Written(WriteText(record.dir / "config", ConfigText(config, "unrestricted")), error);
  }

  bool Start(ScHandle service, SystemError* error) override {
    Record record;
    if (!ServiceRecord(service, &record, error)) return false;
    if (record.deleted()) return Failed(error, kErrorServiceMarkedForDelete);
    if (record.LivePid() != 0) return Failed(error, kErrorServiceAlreadyRunning);
    auto values = ParseConfig(ReadText(record.dir / "config"));
    std::vector<std::string> args;
    for (const std::wstring& arg : SplitByWindowsRules(Utf8ToWide(values["command_line"]), L"")) {
      args.push_back(WideToUtf8(arg));
    }
    // The program is checked here because an exec failure in the detached child goes unseen; a
    // relative name is resolved against the current folder, not a search path.
    if (args.empty() || args[0].empty() || access(args[0].c_str(), X_OK) != 0) {
      return Failed(error, kErrorFileNotFound);
    }
    const fs::path stateFile = record.dir / "state";
    // start_pending is written before spawning, so a query that finds the new process sees that
    // word and not one left from an earlier run.
    WriteText(stateFile, "start_pending\n");
    pid_t pid = SpawnDetached(args, stateFile.string(), error);
    if (pid == 0) return false;
    std::string started;
    // The process may still be the forked copy for a moment; its start time is the same.
    for (int i = 0; i < 1000 && started.empty(); ++i) started = StartTimeOf(pid);
    if (started.empty()) started = "0";
    WriteText(record.dir / "pid", std::to_string(pid) + " " + started + "\n");
    return true;
  }

  bool SendStop(ScHandle service, SystemError* error) override {
    Record record;
    if (!ServiceRecord(service, &record, error)) return false;
    pid_t pid = record.LivePid();
    if (pid == 0) return Failed(error, kErrorServiceNotActive);
    // SIGTERM only asks the service to stop; the state stays as the service writes it until its
    // process ends.
    if (kill(pid, SIGTERM) != 0) return Failed(error, FromErrno(errno));
    return true;
  }

  bool QueryState(ScHandle service, ServiceState* state, SystemError* error) override {
    Record record;
    if (!ServiceRecord(service, &record, error)) return false;
    *state = record.State();
    return true;
  }

  bool MarkForDeletion(ScHandle service, SystemError* error) override {
    Record record;
    if (!ServiceRecord(service, &record, error)) return false;
    if (record.deleted()) return Failed(error, kErrorServiceMarkedForDelete);
    if (!WriteText(record.dir / "deleted", "1\n")) return Failed(error, kErrorAccessDenied);
    // With no live process the folder goes at once; otherwise it goes on a later open, create or
    // close.
    record.RemoveIfDone();
    return true;
  }

  void Close(ScHandle handle) override {
    std::string name;
    {
      std::lock_guard lock(mutex_);
      auto it = handles_.find(handle);
      if (it == handles_.end()) return;
      name = it->second.service;
      handles_.erase(it);
    }
    // Closing a service handle also removes a deleted service whose process is gone.
    if (!name.empty()) RecordOf(name).RemoveIfDone();
  }

 private:
  struct Entry {
    bool manager = false;
    std::string service;
  };

  static ScHandle Fail(SystemError* error, SystemError value) {
    *error = value;
    return 0;
  }
  static bool Failed(SystemError* error, SystemError value) {
    *error = value;
    return false;
  }
  static bool Written(bool ok, SystemError* error) {
    return ok ? true : Failed(error, kErrorAccessDenied);
  }

  static Record RecordOf(const std::string& name) { return Record{ServicesRoot() / name}; }

  ScHandle NewHandle(Entry entry) {
    std::lock_guard lock(mutex_);
    // Handles count up from 0x100; 0 is the value Fail returns.
    ScHandle handle = next_++;
    handles_[handle] = std::move(entry);
    return handle;
  }

  bool IsManager(ScHandle handle) {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(handle);
    return it != handles_.end() && it->second.manager;
  }

  bool ServiceRecord(ScHandle handle, Record* record, SystemError* error) {
    std::string name;
    {
      std::lock_guard lock(mutex_);
      auto it = handles_.find(handle);
      // A manager handle or an unknown handle is refused as invalid.
      if (it == handles_.end() || it->second.manager) return Failed(error, kErrorInvalidHandle);
      name = it->second.service;
    }
    *record = RecordOf(name);
    // A service handle whose folder has gone, as after a completed deletion, reports
    // marked-for-delete.
    if (!record->exists()) return Failed(error, kErrorServiceMarkedForDelete);
    return true;
  }

  std::mutex mutex_;
  // Maps each open handle to whether it is the manager and, for a service, its name; guarded by
  // mutex_.
  std::map<ScHandle, Entry> handles_;
  ScHandle next_ = 0x100;
};

}  // namespace

ServiceManager& PlatformServiceManager() {
  static PosixServiceManager manager;
  return manager;
}

}  // namespace kivo::os
