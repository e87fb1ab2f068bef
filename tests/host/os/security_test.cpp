#include "host/os/security.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "host/os/private_file.h"
#include "tests/host/os/fakes.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kivo::os {
namespace {

using testing::kFullAccess;
using testing::kGenericAll;
using testing::kModify;
using testing::kReadExecute;
using testing::kStandardUserSid;
using testing::ProgramFilesObject;
using testing::SquattersObject;

// How Windows shows what the host made private.
ObjectSecurity WindowsLook() {
  return {
      kAdministratorsSid, false, {{kSystemSid, kFullAccess}, {kAdministratorsSid, kFullAccess}}};
}

// A folder an installer made under Program Files: owned by the Administrators, the entries
// inherited from Program Files.
ObjectSecurity InstalledFolder() {
  return {kAdministratorsSid,
          false,
          {{kTrustedInstallerSid, kFullAccess, true, true},
           {kSystemSid, kFullAccess, true, true},
           {kAdministratorsSid, kFullAccess, true, true},
           {kUsersSid, kReadExecute, true, true},
           {kCreatorOwnerSid, kGenericAll, false, true}}};
}

ObjectSecurity With(ObjectSecurity object, AccessEntry entry) {
  object.allowed.push_back(std::move(entry));
  return object;
}

struct WriterCase {
  const char* name;
  ObjectSecurity object;
  std::wstring writer;
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class ForeignWriterTest : public ::testing::TestWithParam<WriterCase> {};

TEST_P(ForeignWriterTest, NamesWhoElseMayWrite) {
  EXPECT_EQ(ForeignWriter(GetParam().object, WindowsLook()), GetParam().writer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignWriterTest,
    ::testing::Values(
        WriterCase{"ProgramFilesAsShipped", ProgramFilesObject(), L""},
        WriterCase{"InstalledFolder", InstalledFolder(), L""},
        WriterCase{"UsersMayModify", With(InstalledFolder(), {kUsersSid, kModify, true, true}),
                   kUsersSid},
        WriterCase{"UsersMayAddFiles", With(InstalledFolder(), {kUsersSid, 0x2, true, false}),
                   kUsersSid},
        // Files put in later, or copied in by the installer, inherit it.
        WriterCase{"UsersMayWriteWhatIsInside",
                   With(InstalledFolder(), {kUsersSid, kGenericAll, false, true}), kUsersSid},
        WriterCase{"AuthenticatedUsersMayChangeTheList",
                   With(InstalledFolder(), {L"S-1-5-11", 0x40000, true, false}), L"S-1-5-11"},
        WriterCase{"OwnedByAStandardUser",
                   ObjectSecurity{kStandardUserSid, false, {{kSystemSid, kFullAccess}}},
                   kStandardUserSid},
        WriterCase{"NoListAtAll", ObjectSecurity{kAdministratorsSid, true, {}}, kEveryoneSid},
        WriterCase{"UnknownKindOfEntry", With(InstalledFolder(), {L"?", ~0u, true, false}), L"?"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsPrivate, OnlyTheSystemAndTheAdministratorsOwnAndReach) {
  EXPECT_TRUE(IsPrivate(WindowsLook(), WindowsLook()));
  EXPECT_TRUE(IsPrivate(ObjectSecurity{kSystemSid, false, {{kSystemSid, kFullAccess, true, true}}},
                        WindowsLook()));
  EXPECT_FALSE(IsPrivate(SquattersObject(), WindowsLook()));
  // The private list under a foreign owner, who could give itself access again.
  ObjectSecurity listOnly = WindowsLook();
  listOnly.owner = kStandardUserSid;
  EXPECT_FALSE(IsPrivate(listOnly, WindowsLook()));
  EXPECT_FALSE(IsPrivate(With(WindowsLook(), {kUsersSid, 0x1}), WindowsLook()));
  EXPECT_FALSE(IsPrivate(With(WindowsLook(), {kUsersSid, 0x1, false, true}), WindowsLook()));
  EXPECT_FALSE(IsPrivate(ObjectSecurity{kAdministratorsSid, true, {}}, WindowsLook()));
  // Where the system shows its own user for what the host made private, that user counts too.
  const ObjectSecurity wineLook{L"S-1-5-21-0-0-0-1000",
                                false,
                                {{kSystemSid, kFullAccess}, {L"S-1-5-21-0-0-0-1000", kFullAccess}}};
  EXPECT_TRUE(IsPrivate(wineLook, wineLook));
  EXPECT_FALSE(IsPrivate(With(wineLook, {kEveryoneSid, kReadExecute}), wineLook));
}

TEST(PlatformSecurity, WhatTheHostMakesPrivateIsPrivate) {
  testing::TempDir dir;
  const auto secret = dir.path() / "kivo.conf";
  ASSERT_EQ(WritePrivateFile(secret.wstring(), "key"), kErrorSuccess);
  Security& security = PlatformSecurity();
  SystemError error = 0;
  auto found = security.Query(secret.wstring(), &error);
  ASSERT_TRUE(found) << error;
  EXPECT_TRUE(IsPrivate(*found, security.PrivateLook()));
  auto read = security.ReadWithSecurity(secret.wstring(), &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->bytes, "key");
  EXPECT_TRUE(IsPrivate(read->security, security.PrivateLook()));
  EXPECT_FALSE(security.Query((dir.path() / "missing").wstring(), &error));
  EXPECT_EQ(error, kErrorFileNotFound);
#ifndef _WIN32
  chmod(secret.c_str(), 0644);
  found = security.Query(secret.wstring(), &error);
  ASSERT_TRUE(found);
  EXPECT_FALSE(IsPrivate(*found, security.PrivateLook()));
  EXPECT_EQ(ForeignWriter(*found, security.PrivateLook()), L"");
  chmod(secret.c_str(), 0664);
  EXPECT_NE(ForeignWriter(*security.Query(secret.wstring(), &error), security.PrivateLook()), L"");
#endif
}

}  // namespace
}  // namespace kivo::os
