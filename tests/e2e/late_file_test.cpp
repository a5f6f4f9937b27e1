// Files that are not where their TIC says when the toss runs: a file still
// to come (TICWAIT holds its TIC), and a file that the mailer stored under a
// numbered name because the inbound held one of the name already.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr const char* kTicPath = "fido/inbound/test0001.tic";

class LateFileTest : public ::testing::Test {
 protected:
  void Configure(int ticWait) {
    std::string cfg = TossConfig();
    if (ticWait >= 0) {
      cfg = ReplaceLine(cfg, "MAXDUPEAGE=", "MAXDUPEAGE=30\nTICWAIT=" + std::to_string(ticWait));
    }
    node_.Write("fido/kelvane.cfg", cfg);
    node_.Write("fido/inbound/.keep", "");
  }
  // The TIC of `content` with its Size line, written `minutes` ago; the file
  // as `present` (empty: none).
  void DropLate(const std::string& content, const std::string& present, int minutes) {
    node_.Write(kTicPath,
                TicText({.Content = content, .Extra = {"Size " + std::to_string(content.size())}}));
    if (!present.empty()) node_.Write("fido/inbound/file.zip", present);
    std::filesystem::last_write_time(
        node_.At(kTicPath),
        std::filesystem::file_time_type::clock::now() - std::chrono::minutes(minutes));
  }
  std::string Log() { return node_.Read("fido/KELVANE.LOG"); }
  tScratchNode node_;
};

constexpr const char* kWhole = "the whole file content\r\n";
constexpr const char* kHeldLine =
    "Waiting for \"file.zip\" of C:\\FIDO\\INBOUND\\test0001.tic (since ";

struct tWaitCase {
  const char* Name;
  int TicWait;  // -1: no TICWAIT line
  const char* Present;
  int Minutes;  // age of the TIC
  bool Held;
  int Reason;  // of the reject when not held
};

class LateFileWait : public LateFileTest, public ::testing::WithParamInterface<tWaitCase> {};

TEST_P(LateFileWait, HeldWithinTheLimitRejectedAfterIt) {
  const tWaitCase& c = GetParam();
  Configure(c.TicWait);
  DropLate(kWhole, c.Present, c.Minutes);
  // Another TIC of the run, whose file is there, is tossed all the same.
  DropTic(node_, {.Name = "test0002.tic", .File = "other.zip"});
  const std::string tic = node_.Read(kTicPath);
  ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0);
  EXPECT_EQ(node_.Read("fido/FILES/FILES/other.zip"), "file content\r\n") << Log();
  EXPECT_THAT(node_.Read("fido/FILES/FILES/files.bbs"), Not(HasSubstr("FILE.ZIP")));
  // Only the other file is recorded as received.
  EXPECT_EQ(node_.Read("fido/kelvane.dup").size(), 80u);
  if (c.Held) {
    EXPECT_THAT(Log(), HasSubstr(std::string(kHeldLine) + std::to_string(c.Minutes) +
                                 " min, TICWAIT " + std::to_string(c.TicWait) + " h)"));
    EXPECT_EQ(node_.Read(kTicPath), tic);
    EXPECT_EQ(node_.Exists("fido/inbound/file.zip"), *c.Present != '\0');
    if (*c.Present != '\0') {
      EXPECT_EQ(node_.Read("fido/inbound/file.zip"), c.Present);
    }
    EXPECT_THAT(FilesIn(node_, "fido/BAD"), IsEmpty());
  } else {
    EXPECT_THAT(Log(), Not(HasSubstr(kHeldLine)));
    EXPECT_FALSE(node_.Exists(kTicPath));
    EXPECT_THAT(node_.Read("fido/BAD/test0001.tic"),
                HasSubstr("ERROR #" + std::to_string(c.Reason) + ": "));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateFileWait,
    ::testing::Values(tWaitCase{"MissingWithinLimit", 2, "", 12, true, 0},
                      tWaitCase{"ShortWithinLimit", 2, "the whole", 90, true, 0},
                      tWaitCase{"MissingPastLimit", 2, "", 121, false, 1},
                      tWaitCase{"ShortPastLimit", 1, "the whole", 61, false, 1},
                      tWaitCase{"MissingWithoutTicWait", -1, "", 0, false, 1},
                      tWaitCase{"MissingTicWaitZero", 0, "", 0, false, 1},
                      // Whole but wrong: nothing to wait for.
                      tWaitCase{"WrongCrcNotWaited", 2, "the whole file CONTENT\r\n", 0, false, 2}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST_F(LateFileTest, ShortFileWaitsThenArrivesWholeAndIsTossed) {
  Configure(2);
  DropLate(kWhole, "the whole", 5);
  ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0);
  ASSERT_TRUE(node_.Exists(kTicPath)) << Log();
  EXPECT_FALSE(node_.Exists("fido/kelvane.jnl"));
  node_.Write("fido/inbound/file.zip", kWhole);
  ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0);
  EXPECT_EQ(node_.Read("fido/FILES/FILES/file.zip"), kWhole) << Log();
  EXPECT_FALSE(node_.Exists(kTicPath));
  EXPECT_EQ(node_.Read("fido/FILES/FILES/files.bbs"), "FILE.ZIP A test file\r\n");
  EXPECT_EQ(node_.Read("fido/kelvane.dup").size(), 80u);
}

struct tRenamedCase {
  const char* Name;
  const char* File;     // in the inbound as file.zip; empty: none
  const char* Renamed;  // the name the mailer gave the TIC's file
  const char* Content;  // of that file
  bool Taken;
};

class LateFileRenamed : public LateFileTest, public ::testing::WithParamInterface<tRenamedCase> {};

TEST_P(LateFileRenamed, NumberedCopyWithTheTicsCrcIsTossedUnderFile) {
  const tRenamedCase& c = GetParam();
  Configure(-1);
  node_.Write(kTicPath, TicText({.Content = kWhole}));
  if (*c.File != '\0') node_.Write("fido/inbound/file.zip", c.File);
  node_.Write(std::string("fido/inbound/") + c.Renamed, c.Content);
  ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0);
  const std::string renamed = std::string("fido/inbound/") + c.Renamed;
  if (c.Taken) {
    EXPECT_EQ(node_.Read("fido/FILES/FILES/file.zip"), kWhole) << Log();
    EXPECT_FALSE(node_.Exists(renamed));
    EXPECT_FALSE(node_.Exists(kTicPath));
    EXPECT_THAT(Log(), HasSubstr(std::string("Taking \"") + c.Renamed +
                                 "\" for \"file.zip\" of C:\\FIDO\\INBOUND\\test0001.tic"));
    // The inbound's own file.zip stays for its own TIC.
    EXPECT_EQ(node_.Exists("fido/inbound/file.zip"), *c.File != '\0');
    if (*c.File != '\0') {
      EXPECT_EQ(node_.Read("fido/inbound/file.zip"), c.File);
    }
  } else {
    EXPECT_FALSE(node_.Exists("fido/FILES/FILES/file.zip"));
    EXPECT_TRUE(node_.Exists(renamed));
    EXPECT_THAT(Log(), Not(HasSubstr("Taking ")));
    EXPECT_TRUE(node_.Exists("fido/BAD/test0001.tic"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateFileRenamed,
    ::testing::Values(tRenamedCase{"FileMissing", "", "FILE.ZIP.1", kWhole, true},
                      tRenamedCase{"FileWithWrongCrc", "another file\r\n", "file.zip.2", kWhole,
                                   true},
                      tRenamedCase{"RenamedWithWrongCrc", "", "file.zip.1", "not it\r\n", false},
                      tRenamedCase{"SuffixOfUnknownForm", "", "file.zip.01", kWhole, false},
                      tRenamedCase{"OtherBaseName", "", "file.zi.1", kWhole, false}),
    [](const auto& test) { return std::string(test.param.Name); });

}  // namespace
}  // namespace kv::test
