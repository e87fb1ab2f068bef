/*
 * Connects the Current accessors of six facilities to a test replacement or the platform's object,
 * and derives the data and system folders from an Env. On Windows the program-data folder comes
 * from the known folder unless development overrides are compiled in and ProgramData is set; on
 * POSIX a set ProgramData comes first. An empty value counts as absent in every lookup here.
 */
#include "host/os/env.h"
#include "host/os/file_io.h"
#include "host/os/library.h"
#include "host/os/local_time.h"
#include "host/os/os.h"
#include "host/os/pipe.h"
#include "host/os/process.h"

#ifndef KIVO_DEVELOPMENT_OVERRIDES
// A build that does not define the macro gets 0, which leaves development overrides off.
#define KIVO_DEVELOPMENT_OVERRIDES 0
#endif

namespace kivo::os {
namespace {

[[maybe_unused]] constexpr bool kDevelopmentOverrides = KIVO_DEVELOPMENT_OVERRIDES != 0;

}  // namespace

Env& CurrentEnv() { return Pick(Overrides().env, &PlatformEnv); }
Clock& CurrentClock() { return Pick(Overrides().clock, &PlatformClock); }
Files& CurrentFiles() { return Pick(Overrides().files, &PlatformFiles); }
Pipes& CurrentPipes() { return Pick(Overrides().pipes, &PlatformPipes); }
Libraries& CurrentLibraries() { return Pick(Overrides().libraries, &PlatformLibraries); }
Processes& CurrentProcesses() { return Pick(Overrides().processes, &PlatformProcesses); }

std::wstring DefaultProgramData(Env& env) {
#ifdef _WIN32
  (void)env;
  return L"C:\\ProgramData";
#else
  if (auto xdg = env.Get(L"XDG_DATA_HOME"); xdg && !xdg->empty()) return *xdg;
  // For example, HOME=/home/u gives /home/u/.local/share.
  if (auto home = env.Get(L"HOME"); home && !home->empty()) return *home + L"/.local/share";
  return L"/var/tmp";
#endif
}

std::wstring ProgramDataFolder(Env& env) {
#ifdef _WIN32
  if (kDevelopmentOverrides) {
    if (auto set = env.Get(L"ProgramData"); set && !set->empty()) return *set;
  }
  if (auto known = env.KnownProgramData(); known && !known->empty()) return *known;
  return DefaultProgramData(env);
#else
  auto set = env.Get(L"ProgramData");
  return set && !set->empty() ? *set : DefaultProgramData(env);
#endif
}

bool LaunchFolderMayServe() { return kDevelopmentOverrides; }

std::wstring SystemFolder(Env& env) {
  if (auto known = env.KnownSystemFolder(); known && !known->empty()) return *known;
  return L"C:\\Windows\\System32";
}

}  // namespace kivo::os
