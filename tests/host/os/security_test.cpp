/*
 * Tests the judgements made on object security. ForeignWriter names a trustee outside the private
 * look who may write an object, ForeignRedirector names one who may replace what lies beyond a
 * folder, and each returns an empty string when there is none. IsPrivate accepts only objects that
 * are owned and reached by the private look's trustees. The parameterised tables use WindowsLook
 * as the private look, with objects built from the fakes.h descriptors plus one entry added by
 * With. Real files written by WritePrivateFile are then queried through PlatformSecurity, and on
 * Windows win32::PrivateLookOf is checked to consult its read-back only when its first argument is
 * true.
 */
#include "host/os/security.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "host/os/private_file.h"
#include "tests/host/os/fakes.h"

#ifdef _WIN32
#include "host/os/win32/private_look.h"
#else
#include <sys/stat.h>
#endif

namespace kivo::os {
namespace {

using testing::DriveRootObject;
using testing::kAuthenticatedUsersSid;
using testing::kFullAccess;
using testing::kGenericAll;
using testing::kModify;
using testing::kReadExecute;
using testing::kStandardUserSid;
using testing::ProgramFilesObject;
using testing::SquattersObject;

// How Windows shows what the host made private.
ObjectSecurity WindowsLook() {
  // Entries given with only two fields take AccessEntry's defaults for the two flags.
  return {
      kAdministratorsSid, false, {{kSystemSid, kFullAccess}, {kAdministratorsSid, kFullAccess}}};
}

// A folder an installer made under Program Files: owned by the Administrators, the entries
// inherited from Program Files.
ObjectSecurity InstalledFolder() {
  // No writer is expected for this base, so each case built on it isolates the single entry that
  // With adds.
  return {kAdministratorsSid,
          false,
          {{kTrustedInstallerSid, kFullAccess, true, true},
           {kSystemSid, kFullAccess, true, true},
           {kAdministratorsSid, kFullAccess, true, true},
           {kUsersSid, kReadExecute, true, true},
           {kCreatorOwnerSid, kGenericAll, false, true}}};
}

// object is taken by value, so the base built by InstalledFolder or ProgramFilesObject is never
// changed for other cases.
ObjectSecurity With(ObjectSecurity object, AccessEntry entry) {
  object.allowed.push_back(std::move(entry));
  return object;
}

struct WriterCase {
  const char* name;
  ObjectSecurity object;
  // The trustee ForeignWriter must return; an empty string means nobody outside the private look
  // may write.
  std::wstring writer;
};

// Lets gtest print the case name for a failing parameter instead of dumping the struct's raw
// bytes.
void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class ForeignWriterTest : public ::testing::TestWithParam<WriterCase> {};

TEST_P(ForeignWriterTest, NamesWhoElseMayWrite) {
  EXPECT_EQ(ForeignWriter(GetParam().object, WindowsLook()), GetParam().writer);
}

// The final lambda names each instance after its case, so every name must be unique and use only
// letters, digits or underscores.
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

struct RedirectorCase {
  const char* name;
  ObjectSecurity folder;
  // Rights the caller tells ForeignRedirector to ignore. DriveRootObject passed over with
  // kRightAddFolder gives no redirector, but judged with 0 it gives Authenticated Users.
  std::uint32_t passed_over;
  std::wstring redirector;
};

void PrintTo(const RedirectorCase& c, std::ostream* os) { *os << c.name; }

class ForeignRedirectorTest : public ::testing::TestWithParam<RedirectorCase> {};

TEST_P(ForeignRedirectorTest, NamesWhoElseMayReplaceWhatFollows) {
  EXPECT_EQ(ForeignRedirector(GetParam().folder, WindowsLook(), GetParam().passed_over),
            GetParam().redirector);
}

// Passing over one right ignores only that right: an extra entry for Users on the drive root is
// still reported even when kRightAddFolder is passed over.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignRedirectorTest,
    ::testing::Values(
        RedirectorCase{"ProgramFilesAsShipped", ProgramFilesObject(), 0, L""},
        // Authenticated Users may add folders at the root (and change what they add there).
        RedirectorCase{"DriveRootAsShipped", DriveRootObject(), kRightAddFolder, L""},
        RedirectorCase{"DriveRootAsShippedJudgedLikeAnyFolder", DriveRootObject(), 0,
                       kAuthenticatedUsersSid},
        RedirectorCase{"UsersMayRenameWhatItHolds",
                       With(ProgramFilesObject(), {kUsersSid, 0x40, true, false}), 0, kUsersSid},
        RedirectorCase{"UsersMayAddFilesEvenWhereFoldersPassOver",
                       With(DriveRootObject(), {kUsersSid, 0x2, true, false}), kRightAddFolder,
                       kUsersSid},
        RedirectorCase{"UsersMayChangeItsAttributes",
                       With(ProgramFilesObject(), {kUsersSid, 0x100, true, false}), 0, kUsersSid},
        RedirectorCase{"UsersMayDeleteIt",
                       With(ProgramFilesObject(), {kUsersSid, 0x10000, true, false}), 0, kUsersSid},
        // What only the children inherit is judged on the next folder on the way.
        RedirectorCase{"OnlyItsChildrenInheritAWrite",
                       With(ProgramFilesObject(), {kUsersSid, kModify, false, true}), 0, L""},
        RedirectorCase{"UsersMayReadAndWriteExtendedAttributes",
                       With(ProgramFilesObject(), {kUsersSid, kReadExecute | 0x10, true, false}), 0,
                       L""},
        RedirectorCase{"OwnedByAStandardUser",
                       ObjectSecurity{kStandardUserSid, false, {{kSystemSid, kFullAccess}}}, 0,
                       kStandardUserSid},
        RedirectorCase{"NoListAtAll", ObjectSecurity{kAdministratorsSid, true, {}}, 0,
                       kEveryoneSid}),
    [](const auto& info) { return std::string(info.param.name); });

// An object qualifies when every entry names a trustee of the look and the owner is one of them;
// each failing case below breaks exactly one of these conditions.
TEST(IsPrivate, OnlyTheSystemAndTheAdministratorsOwnAndReach) {
  EXPECT_TRUE(IsPrivate(WindowsLook(), WindowsLook()));
  EXPECT_TRUE(IsPrivate(ObjectSecurity{kSystemSid, false, {{kSystemSid, kFullAccess, true, true}}},
                        WindowsLook()));
  EXPECT_FALSE(IsPrivate(SquattersObject(), WindowsLook()));
  // The private list under a foreign owner, who could give itself access again.
  ObjectSecurity listOnly = WindowsLook();
  // Only the owner differs from the look, yet that alone makes the object not private.
  listOnly.owner = kStandardUserSid;
  EXPECT_FALSE(IsPrivate(listOnly, WindowsLook()));
  EXPECT_FALSE(IsPrivate(With(WindowsLook(), {kUsersSid, 0x1}), WindowsLook()));
  // Unlike ForeignRedirector, IsPrivate also refuses an entry that only children inherit.
  EXPECT_FALSE(IsPrivate(With(WindowsLook(), {kUsersSid, 0x1, false, true}), WindowsLook()));
  // No list at all lets anyone in, so the object cannot be private.
  EXPECT_FALSE(IsPrivate(ObjectSecurity{kAdministratorsSid, true, {}}, WindowsLook()));
  // Where the system shows its own user for what the host made private, that user counts too.
  const ObjectSecurity wineLook{L"S-1-5-21-0-0-0-1000",
                                false,
                                {{kSystemSid, kFullAccess}, {L"S-1-5-21-0-0-0-1000", kFullAccess}}};
  // The look is taken from the argument rather than fixed, so a user the system shows in its own
  // look counts as private there.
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
  // A missing path returns nothing and reports kErrorFileNotFound through error.
  EXPECT_FALSE(security.Query((dir.path() / "missing").wstring(), &error));
  EXPECT_EQ(error, kErrorFileNotFound);
  EXPECT_FALSE(found->reparse_point);
  const auto folder = security.Query(dir.wpath(), &error);
  ASSERT_TRUE(folder) << error;
  EXPECT_FALSE(folder->reparse_point);
#ifndef _WIN32
  // A link in a folder's place is told from the link itself.
  std::filesystem::create_directory_symlink(dir.path(), dir.path() / "link");
  const auto link = security.Query((dir.path() / "link").wstring(), &error);
  ASSERT_TRUE(link) << error;
  EXPECT_TRUE(link->reparse_point);
#endif
#ifndef _WIN32
  // 0644 gives others read access only: not private, but still no foreign writer, whereas 0664
  // lets the group write and does name one.
  chmod(secret.c_str(), 0644);
  found = security.Query(secret.wstring(), &error);
  ASSERT_TRUE(found);
  EXPECT_FALSE(IsPrivate(*found, security.PrivateLook()));
  EXPECT_EQ(ForeignWriter(*found, security.PrivateLook()), L"");
  chmod(secret.c_str(), 0664);
  EXPECT_NE(ForeignWriter(*security.Query(secret.wstring(), &error), security.PrivateLook()), L"");
#endif
}

#ifdef _WIN32
// What a read-back could be made to answer: a share in the user's TEMP that shows its own owner
// and everyone allowed. Windows never asks it and keeps its fixed look; Wine takes it.
TEST(PlatformSecurity, OnlyWineReadsWhatPrivateLooksLikeBack) {
  const ObjectSecurity answered{kEveryoneSid, false, {{kEveryoneSid, kFullAccess, true, false}}};
  int asked = 0;
  const auto read_back = [&]() -> std::optional<ObjectSecurity> {
    ++asked;
    return answered;
  };
  // With false, the fixed Windows look is returned and read_back is never called; asked stays 0.
  const ObjectSecurity windows = win32::PrivateLookOf(false, read_back);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(windows.owner, kAdministratorsSid);
  ASSERT_EQ(windows.allowed.size(), 2u);
  EXPECT_EQ(windows.allowed[0].trustee, kSystemSid);
  EXPECT_EQ(windows.allowed[1].trustee, kAdministratorsSid);
  EXPECT_FALSE(IsPrivate(answered, windows));
  // With true, the read-back's answer becomes the look, even one that allows everyone.
  EXPECT_EQ(win32::PrivateLookOf(true, read_back).owner, kEveryoneSid);
  EXPECT_EQ(asked, 1);
  // A read-back that finds nothing falls back to the fixed look, owned by the Administrators.
  EXPECT_EQ(win32::PrivateLookOf(true, [] { return std::optional<ObjectSecurity>(); }).owner,
            kAdministratorsSid);
}
#endif

}  // namespace
}  // namespace kivo::os
