// The file helpers on the real host, in a scratch directory: the places where
// the host differs from the fake (opening a directory succeeds, creating an
// existing directory fails) must not change their results.
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/faulty_platform.h"
#include "platform/dos_path.h"
#include "platform/host_platform.h"
#include "util/files.h"

namespace kv {
namespace {

class HostFileHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = host_->GetEnv("TMPDIR").value_or("/tmp");
    ASSERT_EQ(host_->CreateUnique(base, dir_), kErrOk);
    ASSERT_EQ(host_->Remove(dir_), kErrOk);
    ASSERT_EQ(host_->MakeDir(dir_), kErrOk);
  }
  void TearDown() override { RemoveTree(dir_); }

  void RemoveTree(const std::string& dir) {
    for (const tDirEntry& e : host_->FindFiles(JoinPath(dir, "*"), saFiles | saDirs | saHidden)) {
      std::string path = JoinPath(dir, e.Name);
      if (e.IsDir) {
        RemoveTree(path);
      } else {
        (void)host_->Remove(path);
      }
    }
    (void)host_->RemoveDir(dir);
  }

  std::string Path(std::string_view name) { return JoinPath(dir_, name); }

  void Write(std::string_view name, std::string_view content) {
    ASSERT_EQ(ReplaceFileContent(*host_, Path(name), content), kErrOk) << name;
  }

  std::string Content(std::string_view name) {
    std::string content;
    return ReadWholeFile(*host_, Path(name), content) == kErrOk ? content : "<missing>";
  }

  std::unique_ptr<tPlatform> host_ = MakeHostPlatform();
  std::string dir_;
};

TEST_F(HostFileHelpers, DirectoriesAreNoFiles) {
  ASSERT_TRUE(MakeDirs(*host_, Path("a/b/c")));
  EXPECT_TRUE(MakeDirs(*host_, Path("a/b/c")));  // already there
  EXPECT_TRUE(DirExists(*host_, Path("a/b")));
  EXPECT_FALSE(FileExists(*host_, Path("a/b")));
  Write("a/f.txt", "x");
  EXPECT_TRUE(FileExists(*host_, Path("a/f.txt")));
  EXPECT_FALSE(MakeDirs(*host_, Path("a/f.txt/d")));
}

TEST_F(HostFileHelpers, MovesAndCopies) {
  Write("new.zip", "new");
  Write("old.zip", "old");
  EXPECT_FALSE(MoveFile(*host_, Path("new.zip"), Path("old.zip")));
  EXPECT_EQ(Content("new.zip"), "new");
  EXPECT_EQ(Content("old.zip"), "old");
  EXPECT_TRUE(RenameOrCopy(*host_, Path("new.zip"), Path("old.zip")));
  EXPECT_EQ(Content("old.zip"), "new");
  EXPECT_FALSE(FileExists(*host_, Path("new.zip")));

  ASSERT_EQ(host_->SetFileTime(Path("old.zip"), 1000000000), kErrOk);
  EXPECT_TRUE(CopyFile(*host_, Path("old.zip"), Path("copy.zip")));
  EXPECT_EQ(Content("copy.zip"), "new");
  EXPECT_EQ(host_->Stat(Path("copy.zip"))->MTime, 1000000000);
}

TEST_F(HostFileHelpers, ReplaceFileContentLeavesNoTemporaryFile) {
  Write("kv.cfg", "old content");
  Write("kv.cfg", "new");
  EXPECT_EQ(Content("kv.cfg"), "new");
  std::vector<tDirEntry> entries = host_->FindFiles(Path("*"), saFiles | saDirs | saHidden);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Name, "kv.cfg");
}

TEST_F(HostFileHelpers, TheNewVersionIsNeverMoreOpenThanTheFileItReplaces) {
  namespace fs = std::filesystem;
  const std::string cfg = Path("kv.cfg");
  const std::string temp = ReplacementName(cfg);
  auto bits = [&](const std::string& path) {
    return static_cast<unsigned>(fs::status(host_->HostPath(path)).permissions()) & 0777;
  };
  for (unsigned mode : {0600u, 0640u, 0400u}) {
    Write("kv.cfg", "LOCALPWD=SECRET\r\n");
    fs::permissions(host_->HostPath(cfg), static_cast<fs::perms>(mode));
    // A run killed at the first moment after the creation leaves the file as
    // it was created, before its mode was copied ...
    tFaultyPlatform killed(*host_);
    killed.FailAlways(foRemove, kErrAccessDenied);
    killed.FailAlways(foCopyAccess, kErrAccessDenied);
    EXPECT_NE(ReplaceFileContent(killed, cfg, "LOCALPWD=NEW\r\n"), kErrOk);
    ASSERT_TRUE(fs::exists(host_->HostPath(temp))) << std::oct << mode;
    EXPECT_EQ(bits(temp) & ~mode, 0u) << std::oct << mode << " gave " << bits(temp);

    // ... and one killed before the rename leaves it with the content and
    // exactly the mode of the configuration. The next write takes its place.
    killed.ClearFaults();
    killed.FailAlways(foRemove, kErrAccessDenied);
    killed.FailAlways(foReplace, kErrAccessDenied);
    EXPECT_NE(ReplaceFileContent(killed, cfg, "LOCALPWD=NEW\r\n"), kErrOk);
    EXPECT_EQ(bits(temp), mode) << std::oct << mode;
    EXPECT_EQ(ReplaceFileContent(*host_, cfg, "LOCALPWD=NEW\r\n"), kErrOk);
    EXPECT_FALSE(fs::exists(host_->HostPath(temp))) << std::oct << mode;
    EXPECT_EQ(bits(cfg), mode) << std::oct << mode;
    EXPECT_EQ(Content("kv.cfg"), "LOCALPWD=NEW\r\n");
  }
}

}  // namespace
}  // namespace kv
