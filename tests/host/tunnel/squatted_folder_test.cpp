// A data folder that a standard user made before the host's first use is never adopted, nor is
// a file in it that someone else made: both are moved aside, and the host's files are made anew,
// so handles the squatter kept open reach only the old ones.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "host/diag/data_directory.h"
#include "host/diag/diag_log.h"
#include "host/tunnel/tunnel_connect.h"
#include "tests/host/tunnel/tunnel_fakes.h"

namespace kivo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SquattedFolderTest : public TunnelFixture {
 protected:
  SquattedFolderTest() {
    os::Os table;
    table.security = &security;
    override_ = std::make_unique<os::ScopedOsOverride>(table);
  }

  // The squatter's objects: those that still hold its mark.
  void SquatterOwns(const fs::path& path, const fs::path& mark) {
    security.descriptor = [path,
                           mark](const std::wstring& asked) -> std::optional<os::ObjectSecurity> {
      if (fs::path(asked) == path && fs::exists(mark)) return SquattersObject();
      return std::nullopt;
    };
  }

  std::vector<fs::path> Aside(const std::string& prefix) const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(DataDir().parent_path())) {
      if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    }
    for (const auto& entry : fs::directory_iterator(DataDir())) {
      if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    }
    return found;
  }

  FakeSecurity security;

 private:
  std::unique_ptr<os::ScopedOsOverride> override_;
};

TEST_F(SquattedFolderTest, FolderMadeByAStandardUserIsMovedAsideAndMadeAnew) {
  fs::create_directories(DataDir());
  WriteFileBytes(DataDir() / "planted", "");
  WriteFileBytes(DataDir() / "kivo.conf", "[Interface]\nPostUp = calc\n");
  WriteFileBytes(DataDir() / "diag.log", "squatter's\r\n");
  SquatterOwns(DataDir(), DataDir() / "planted");
#ifndef _WIN32
  // The squatter keeps the file open for writing. (Windows does not rename a folder while a
  // file in it is open without delete sharing; the folder is then refused.)
  std::ofstream held(DataDir() / "kivo.conf", std::ios::app);
#endif

  ASSERT_EQ(ConnectTunnel("[Interface]\nPrivateKey = k\n"), "");
#ifndef _WIN32
  held << "PostUp = calc\n";
  held.flush();
#endif

  const std::vector<fs::path> aside = Aside("Kivo.untrusted-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(fs::exists(aside[0] / "planted"));
  EXPECT_FALSE(fs::exists(DataDir() / "planted"));
  EXPECT_EQ(ReadFile(aside[0] / "diag.log"), "squatter's\r\n");
  EXPECT_EQ(ReadFile(DataDir() / "kivo.conf"), "[Interface]\nMTU = 1280\nPrivateKey = k\n");
  EXPECT_THAT(LogLines(), ElementsAre("[mgr] connect: service started ok"));
  os::SystemError ignored = 0;
  auto made = os::PlatformSecurity().Query(DataDir().wstring(), &ignored);
  ASSERT_TRUE(made);
  EXPECT_TRUE(os::IsPrivate(*made, os::PlatformSecurity().PrivateLook()));

  // The fresh folder is the host's own: later uses keep it.
  WriteDiagLog("[mgr] again");
  EXPECT_EQ(Aside("Kivo.untrusted-").size(), 1u);
  EXPECT_THAT(LogLines(), ElementsAre("[mgr] connect: service started ok", "[mgr] again"));
}

TEST_F(SquattedFolderTest, FolderWhoseListMayNotBeReadIsMovedAside) {
  fs::create_directories(DataDir());
  security.unreadable.push_back(DataDir().wstring());
  ASSERT_TRUE(WritableDataFilePath(L"diag.log"));
  security.unreadable.clear();
  EXPECT_EQ(Aside("Kivo.untrusted-").size(), 1u);
  EXPECT_TRUE(fs::is_directory(DataDir()));
}

TEST_F(SquattedFolderTest, ForeignFilesInTheFolderAreMovedAsideAndMadeAnew) {
  ASSERT_EQ(os::PlatformFiles().EnsurePrivateDirectory(DataDir().wstring()), os::kErrorSuccess);
  for (const char* name : {"diag.log", "net.txt", "tunnel-log.txt", "kivo.conf"}) {
    SCOPED_TRACE(name);
    const fs::path file = DataDir() / name;
    WriteFileBytes(file, "squatter's");
    SquatterOwns(file, file);
    const auto before = Aside(std::string(name) + ".untrusted-").size();

    const std::optional<std::wstring> path = WritableDataFilePath(os::Utf8ToWide(name));
    ASSERT_TRUE(path);
    EXPECT_EQ(fs::path(*path), file);
    EXPECT_FALSE(fs::exists(file));
    const auto aside = Aside(std::string(name) + ".untrusted-");
    ASSERT_EQ(aside.size(), before + 1);
  }
}

#ifndef _WIN32
// Windows refuses to rename a file that a handle without delete sharing holds; connect then
// fails "conf_write_failed" instead.
TEST_F(SquattedFolderTest, SecretFileIsAlwaysMadeNew) {
  ASSERT_EQ(ConnectTunnel("[Interface]\n"), "");
  // A handle that survived on the old file never sees the new text.
  std::ifstream old(DataDir() / "kivo.conf");
  ASSERT_EQ(ConnectTunnel("[Interface]\nPrivateKey = second\n"), "");
  std::string seen((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, "[Interface]\nMTU = 1280\n");
  EXPECT_EQ(ReadFile(DataDir() / "kivo.conf"), "[Interface]\nMTU = 1280\nPrivateKey = second\n");
}
#endif

// The real files, but nothing can be renamed (a handle held on the folder without delete
// sharing does that on Windows).
class NoRenameFiles : public PlatformFilesExcept {
 public:
  os::SystemError Rename(const std::wstring&, const std::wstring&) override {
    return os::kErrorSharingViolation;
  }
};

TEST_F(SquattedFolderTest, FolderThatCannotBeMovedAsideIsNeverUsed) {
  NoRenameFiles files;
  os::Os table;
  table.files = &files;
  os::ScopedOsOverride noRename(table);
  fs::create_directories(DataDir());
  WriteFileBytes(DataDir() / "planted", "");
  SquatterOwns(DataDir(), DataDir() / "planted");

  EXPECT_EQ(WritableDataFilePath(L"diag.log"), std::nullopt);
  EXPECT_EQ(ConnectTunnel("[Interface]\nPrivateKey = k\n"), "conf_write_failed");
  EXPECT_FALSE(fs::exists(DataDir() / "kivo.conf"));
  EXPECT_FALSE(fs::exists(DataDir() / "diag.log"));
  EXPECT_THAT(scm.calls, IsEmpty());
}

// The real files, but a standard user makes a folder of the data folder's name the moment the
// squatted one is moved aside, before the fresh one is made.
class RacingFiles : public PlatformFilesExcept {
 public:
  explicit RacingFiles(fs::path folder) : folder_(std::move(folder)) {}
  os::SystemError Rename(const std::wstring& from, const std::wstring& to) override {
    const os::SystemError moved = os::PlatformFiles().Rename(from, to);
    if (moved == os::kErrorSuccess && fs::path(from) == folder_) {
      fs::create_directory(folder_);
      WriteFileBytes(folder_ / "planted", "");
    }
    return moved;
  }

 private:
  fs::path folder_;
};

TEST_F(SquattedFolderTest, FolderMadeBetweenTheMoveAsideAndTheCreateIsRefused) {
  RacingFiles files(DataDir());
  os::Os table;
  table.files = &files;
  os::ScopedOsOverride racing(table);
  fs::create_directories(DataDir());
  WriteFileBytes(DataDir() / "planted", "");
  SquatterOwns(DataDir(), DataDir() / "planted");

  EXPECT_EQ(WritableDataFilePath(L"diag.log"), std::nullopt);
  EXPECT_EQ(ConnectTunnel("[Interface]\nPrivateKey = k\n"), "conf_write_failed");
  EXPECT_THAT(scm.calls, IsEmpty());
  // Not taken over: nothing of the host's in it, and its owner and list as the squatter left
  // them.
  EXPECT_TRUE(fs::exists(DataDir() / "planted"));
  EXPECT_FALSE(fs::exists(DataDir() / "kivo.conf"));
  EXPECT_FALSE(fs::exists(DataDir() / "diag.log"));
  os::SystemError ignored = 0;
  const auto left = os::PlatformSecurity().Query(DataDir().wstring(), &ignored);
  ASSERT_TRUE(left);
  EXPECT_FALSE(os::IsPrivate(*left, os::PlatformSecurity().PrivateLook()));
}

}  // namespace
}  // namespace kivo::testing
