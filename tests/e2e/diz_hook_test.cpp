// FILE_ID.DIZ descriptions (GENERAL FILEIDDIZ) with real zip and unzip, and
// the command of a file area (FILEAREAS EXEC) run by a real shell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// These tests build a scratch node on disk, run kelvane commands on it and judge them by what is
// left behind: files.bbs, the TICs, the log, the configuration and the output of hooks. The
// description tests share a fixture that packs an archive once and keeps its bytes in zip_, from
// which a TIC and its file are dropped into the inbound before the toss. A test that packs another
// archive has to reload zip_ before it drops the TIC. Tests that loop over cases delete the fido
// tree after each one, so that no list, log or forwarded TIC carries over. The hook tests bring
// their own node and need no zip. Throughout, an unpacker or hook that fails or is stopped must
// not make the toss itself fail.
constexpr const char* kUnpacker = "[UNPACKER]\nUNPACKER=1,ZIP,unzip -o -j -qq %A -d %D\n";
// Two lines of text, then a blank line and a closing 0x1A byte. The exact files.bbs comparisons
// below show that neither of these last two may reach the description.
constexpr const char* kDiz = "\x1B[1mFoo Tool 1.0\x1B[0m\r\nDoes things\r\n\r\n\x1A";

// A node whose FILES area receives foo.zip, holding a FILE_ID.DIZ, from
// the hub with a TIC without Desc. Unpacking happens in tmp/.
class DizE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies can rely on both
    // programs.
    if (!HaveProgram("zip") || !HaveProgram("unzip")) GTEST_SKIP() << "zip/unzip are not installed";
    node_.Write("tmp/.keep", "");
    // Unpacking directories are made below TMPDIR. Pointing it into the node lets TmpHoldsOnlyKeep
    // count them without seeing other programs' files.
    node_.SetEnv("TMPDIR", node_.At("tmp").string());
    node_.Write("stage/FILE_ID.DIZ", kDiz);
    node_.Write("stage/foo.exe", "MZ a program");
    std::string cmd =
        "cd " + node_.At("stage").string() + " && zip -q -j foo.zip FILE_ID.DIZ foo.exe";
    // A fatal failure here skips the test body, which would otherwise work with an empty zip_.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    zip_ = node_.Read("stage/foo.zip");
  }

  // The unpacker is configured either way, so FILEIDDIZ alone makes the difference between the two
  // variants.
  std::string Config(bool diz) {
    std::string cfg = TossConfig() + kUnpacker;
    return diz ? ReplaceLine(cfg, "LOCALPWD=", "LOCALPWD=LOCAL\nFILEIDDIZ=Yes") : cfg;
  }
  void DropWithoutDesc() {
    tTicDrop drop{.File = "foo.zip", .Content = zip_};
    node_.Write("fido/inbound/" + drop.Name, ReplaceLine(TicText(drop), "Desc ", ""));
    node_.Write("fido/inbound/foo.zip", zip_);
  }
  // The TIC written for the point, the area's other receiving link with TICs.
  std::string ForwardedTic() {
    std::vector<std::string> tics = FilesIn(node_, "fido/TICOUT");
    // Anything but exactly one TIC gives an empty string, which fails the callers' HasSubstr, so a
    // missing and a surplus TIC are both noticed.
    return tics.size() == 1 ? node_.Read("fido/TICOUT/" + tics[0]) : "";
  }
  // Only the .keep file: every unpacking directory was removed.
  bool TmpHoldsOnlyKeep() {
    // The iterator does not descend, so a leftover directory counts as one entry whatever it
    // holds: .keep plus one leftover gives 2.
    return std::distance(std::filesystem::directory_iterator(node_.At("tmp")),
                         std::filesystem::directory_iterator()) == 1;
  }

  tScratchNode node_;
  std::string zip_;
};

TEST_F(DizE2e, ATicWithoutDescTakesTheDizOnlyWhenSwitchedOn) {
  const struct {
    bool diz;
    // ticDesc runs from the File line through to the CRC line, so it also proves what is not
    // between them: no Desc at all in the second case, and no further LDesc in the first.
    std::string filesBbs, ticDesc;
  } cases[] = {
      {true, "FOO.ZIP [1mFoo Tool 1.0[0m\r\n Does things\r\n",
       "\r\nFile foo.zip\r\nDesc [1mFoo Tool 1.0[0m\r\nLDesc Does things\r\nCRC "},
      {false, "FOO.ZIP <no description available>\r\n", "\r\nFile foo.zip\r\nCRC "},
  };
  for (const auto& c : cases) {
    node_.Write("fido/kelvane.cfg", Config(c.diz));
    DropWithoutDesc();
    tRunResult run = node_.Run({"TOSS"});
    ASSERT_EQ(run.ExitCode, 0) << run.Console;
    const std::string log = node_.Read("fido/KELVANE.LOG");
    EXPECT_EQ(node_.Read("fido/FILES/FILES/foo.zip"), zip_) << log;
    EXPECT_EQ(node_.Read("fido/FILES/FILES/files.bbs"), c.filesBbs) << log;
    EXPECT_THAT(ForwardedTic(), HasSubstr(c.ticDesc));
    EXPECT_TRUE(TmpHoldsOnlyKeep()) << "the unpacking directory is removed";
    if (c.diz) {
      EXPECT_THAT(node_.Read("fido/kelvane.cfg"), HasSubstr("\r\nFILEIDDIZ=Yes\r\n"));
    }
    // ForwardedTic accepts a single TIC, so one left from the previous case would break the next.
    std::filesystem::remove_all(node_.At("fido"));
  }
}

// The hatched TIC repeats the first line as an LDesc, and the toss that follows must still list
// that line only once in files.bbs.
TEST_F(DizE2e, AHatchWithoutDescTakesTheDiz) {
  node_.Write("fido/kelvane.cfg", Config(true));
  node_.Write("fido/inbound/.keep", "");
  node_.Write("upload/foo.zip", zip_);
  tRunResult hatch = node_.Run(
      {"HATCH", "File=C:\\UPLOAD\\foo.zip", "Area=FILES", "From=2:240/500", "To=2:240/500"});
  ASSERT_EQ(hatch.ExitCode, 0) << hatch.Console;
  std::vector<std::string> inbound = FilesIn(node_, "fido/inbound");
  std::string tic;
  for (const std::string& name : inbound) {
    // The TIC is found by its extension, since its name is not known beforehand.
    if (name.ends_with(".tic")) tic = node_.Read("fido/inbound/" + name);
  }
  EXPECT_THAT(tic, HasSubstr("\r\nDesc [1mFoo Tool 1.0[0m\r\nLDesc [1mFoo Tool 1.0[0m\r\n"
                             "LDesc Does things\r\n"));
  EXPECT_TRUE(TmpHoldsOnlyKeep());
  ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0);
  EXPECT_EQ(node_.Read("fido/FILES/FILES/files.bbs"),
            "FOO.ZIP [1mFoo Tool 1.0[0m\r\n Does things\r\n");
}

TEST_F(DizE2e, AFailingUnpackerLeavesTheFileWithoutDescription) {
  node_.Write("fido/kelvane.cfg", ReplaceLine(Config(true), "UNPACKER=1,ZIP,",
                                              "UNPACKER=1,ZIP,unzip -o -j -qq %A -d %D none"));
  DropWithoutDesc();
  ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0);
  EXPECT_EQ(node_.Read("fido/FILES/FILES/files.bbs"), "FOO.ZIP <no description available>\r\n");
  // Level 2: the unpacker found no member "none" (11).
  const std::string log = node_.Read("fido/KELVANE.LOG");
  // The logged command contains the unpacking directory, whose name the test cannot know, so only
  // the start and the end of the line are compared.
  bool logged = false;
  for (const tLogLine& line : LogLines(log)) {
    logged = logged ||
             (line.Mark == '+' &&
              line.Text.starts_with("No FILE_ID.DIZ from \"C:\\FIDO\\FILES\\FILES\\foo.zip\"") &&
              line.Text.ends_with("none\" returned error (errorlevel 11)"));
  }
  EXPECT_TRUE(logged) << log;
  EXPECT_TRUE(TmpHoldsOnlyKeep());
}

// The sample's unpacker names the member: only the FILE_ID.DIZ at the
// archive's root is unpacked, at most 1 MB of it. Without a member in the
// template the whole archive is unpacked within UNPACKMAXMB. Directories
// that killed runs left are removed.
TEST_F(DizE2e, OnlyTheRootDizIsUnpackedAndWithinItsBound) {
  std::string sample = SampleConfig();
  const size_t at = sample.find("\nUNPACKER=");
  ASSERT_NE(at, std::string::npos);
  // The piece cut out begins with the newline found at `at` and stops before the next one, giving
  // "[UNPACKER]", a line break and the UNPACKER line. Searching from at + 1 matters: from `at` the
  // same newline would be found and the length would be 0.
  const std::string sampleUnpacker =
      "[UNPACKER]" + sample.substr(at, sample.find('\n', at + 1) - at) + "\n";
  // Without %M the cases using this unpacker would test unpacking the whole archive instead of the
  // single member.
  ASSERT_THAT(sampleUnpacker, HasSubstr("%M"));
  const std::string foo = "\"C:\\FIDO\\FILES\\FILES\\foo.zip\"";
  const struct {
    // members goes into the zip command as it stands, so it may hold options: -j in the 2 MB case
    // puts big/FILE_ID.DIZ at the archive's root.
    std::string what, unpacker, settings, members, filesBbs;
    // Text is only the beginning of the expected line. The second case ends at "-d '" because the
    // directory after it varies.
    tLogLine logged;
  } cases[] = {
      {"root and subdirectory DIZ",
       sampleUnpacker,
       "",
       "FILE_ID.DIZ sub/FILE_ID.DIZ foo.exe",
       "FOO.ZIP [1mFoo Tool 1.0[0m\r\n Does things\r\n",
       {':', "Description of " + foo + " from its FILE_ID.DIZ, 2 lines"}},
      {"a DIZ only in a subdirectory",
       sampleUnpacker,
       "",
       "sub/FILE_ID.DIZ foo.exe",
       "FOO.ZIP <no description available>\r\n",
       {':', "No FILE_ID.DIZ in " + foo + " (\"unzip -n -j -qq -C '" +
                 node_.At("fido/FILES/FILES/foo.zip").string() + "' 'FILE_ID.DIZ' -d '"}},
      {"a DIZ of 2 MB",
       sampleUnpacker,
       "",
       "-j big/FILE_ID.DIZ foo.exe",
       "FOO.ZIP <no description available>\r\n",
       {'!', "Stopped unpacking FILE_ID.DIZ of " + foo + ": it wrote more than 1 MB"}},
      {"a zip bomb, unpacked whole",
       kUnpacker,
       "UNPACKMAXMB=1",
       "FILE_ID.DIZ zeros.bin",
       "FOO.ZIP <no description available>\r\n",
       {'!', "Stopped unpacking " + foo + ": it wrote more than 1 MB (UNPACKMAXMB)"}},
  };
  node_.Write("stage/sub/FILE_ID.DIZ", "in a subdirectory\r\n");
  node_.Write("stage/big/FILE_ID.DIZ", std::string(2 << 20, 'x'));
  // 8 MB of zeros pack into a small archive but unpack to eight times UNPACKMAXMB=1. The valid
  // FILE_ID.DIZ beside them must then go unused.
  node_.Write("stage/zeros.bin", std::string(8 << 20, '\0'));
  for (const auto& c : cases) {
    std::string cfg = ReplaceLine(TossConfig() + c.unpacker,
                                  "LOCALPWD=", "LOCALPWD=LOCAL\nFILEIDDIZ=Yes\n" + c.settings);
    node_.Write("fido/kelvane.cfg", cfg);
    // zip adds to an archive that exists, so the root FILE_ID.DIZ of the first case would
    // otherwise still be there in the second.
    std::filesystem::remove(node_.At("stage/foo.zip"));
    // Members in subdirectories keep their path (no -j).
    std::string cmd = "cd " + node_.At("stage").string() + " && zip -q foo.zip " + c.members;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    zip_ = node_.Read("stage/foo.zip");
    DropWithoutDesc();
    // Planted again for each case, as the toss before should have removed it. If it stays,
    // TmpHoldsOnlyKeep counts 2.
    node_.Write("tmp/kvdiz4194305.0badf00d/FILE_ID.DIZ", "left by a killed run");
    tRunResult run = node_.Run({"TOSS"});
    ASSERT_EQ(run.ExitCode, 0) << run.Console;
    const std::string log = node_.Read("fido/KELVANE.LOG");
    EXPECT_EQ(node_.Read("fido/FILES/FILES/files.bbs"), c.filesBbs) << c.what << log;
    bool logged = false;
    for (const tLogLine& line : LogLines(log)) {
      logged = logged || (line.Mark == c.logged.Mark && line.Text.starts_with(c.logged.Text));
    }
    EXPECT_TRUE(logged) << c.what << "\n" << log;
    EXPECT_TRUE(TmpHoldsOnlyKeep()) << c.what;
    std::filesystem::remove_all(node_.At("fido"));
  }
}

// A hook that records its arguments, one per line, and returns 3.
TEST(AreaHookE2e, TheAreaCommandGetsQuotedValuesAndNeverCostsTheFile) {
  tScratchNode node;
  const std::string record = node.At("hook.out").string();
  // printf repeats its format for each argument, so a value split by the shell would show as extra
  // bracketed lines. Appending makes a second call visible too.
  node.Write("hook.sh", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" >> '" + record + "'\nexit 3\n");
  std::filesystem::permissions(node.At("hook.sh"), std::filesystem::perms::owner_all);
  std::string cfg =
      ReplaceLine(TossConfig(), "BBSAREA=bbs_files",
                  "BBSAREA=bbs_files\nEXEC=" + node.At("hook.sh").string() + " %F %A %D %O");
  cfg = ReplaceLine(cfg, "PATH=C:\\FIDO\\FILES\\PLAIN",
                    "PATH=C:\\FIDO\\FILES\\PLAIN\nEXEC=/nonexistent/hook %F");
  // The passthrough area gets the same recording hook, so a call for it would add a line to
  // hook.out and fail the exact comparison.
  cfg = ReplaceLine(cfg, "PATH=C:\\FIDO\\FILES\\PT",
                    "PATH=C:\\FIDO\\FILES\\PT\nEXEC=" + node.At("hook.sh").string() + " %F");
  // An area created from the template inherits its EXEC, also in the file.
  const std::string created = node.At("created.out").string();
  // %s is no placeholder of the area command and has to reach printf unchanged, while %A becomes
  // the name of the new area.
  cfg = ReplaceLine(cfg, "PATH=C:\\FIDO\\FILES\\AUTO",
                    "PATH=C:\\FIDO\\FILES\\AUTO\nEXEC=printf '%s\\n' %A >> '" + created + "'");
  node.Write("fido/kelvane.cfg", cfg);
  // A name that would run a command if it reached the shell unquoted.
  const std::string hostile = "$(id);'.zip";
  DropTic(node, {.Name = "a.tic", .File = hostile});
  DropTic(node, {.Name = "b.tic", .Area = "PLAIN", .File = "plain.zip"});
  DropTic(node, {.Name = "c.tic", .Area = "PTAREA", .File = "pt.zip"});
  DropTic(node, {.Name = "d.tic", .Area = "NEW.AREA", .File = "new.zip"});
  tRunResult run = node.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  const std::string log = node.Read("fido/KELVANE.LOG");
  const std::string dir = node.At("fido/FILES/FILES").string();
  EXPECT_EQ(node.Read("hook.out"),
            "[" + dir + "/" + hostile + "]\n[FILES]\n[" + dir + "]\n[2:240/1]\n")
      << "once, for the area file only; not for the passthrough area\n"
      << log;
  EXPECT_THAT(log, HasSubstr("EXEC of area FILES for \"C:\\FIDO\\FILES\\FILES\\" + hostile +
                             "\" returned 3"));
  // 127 is the shell's status for a command it cannot find. It is logged like the 3 above, and the
  // file stays in its area.
  EXPECT_THAT(log, HasSubstr("EXEC of area PLAIN for \"C:\\FIDO\\FILES\\PLAIN\\plain.zip\" "
                             "returned 127"));
  EXPECT_TRUE(node.Exists("fido/FILES/FILES/" + hostile));
  EXPECT_TRUE(node.Exists("fido/FILES/PLAIN/plain.zip"));
  EXPECT_THAT(node.Read("fido/FILES/PLAIN/files.bbs"), HasSubstr("PLAIN.ZIP A test file"));
  EXPECT_THAT(FilesIn(node, "fido/inbound"), IsEmpty()) << "every TIC was tossed";
  EXPECT_THAT(node.Read("fido/kelvane.cfg"), HasSubstr("\r\nEXEC=/nonexistent/hook %F\r\n"));
  EXPECT_EQ(node.Read("created.out"), "NEW.AREA\n");
  EXPECT_THAT(node.Read("fido/kelvane.cfg"), HasSubstr("\r\nArea=NEW.AREA\r\n"));
  EXPECT_THAT(node.Read("fido/kelvane.cfg"),
              HasSubstr("\r\nExec=printf '%s\\n' %A >> '" + created + "'\r\n"));
}

// An EXEC past COMMANDTIMEOUT is stopped (level 1, with the bound) and the
// toss goes on with the file placed, as for any exit code.
TEST(AreaHookE2e, AHookPastTheCommandTimeoutIsStoppedAndTheTossGoesOn) {
  tScratchNode node;
  std::string cfg =
      ReplaceLine(TossConfig(), "BBSAREA=bbs_files", "BBSAREA=bbs_files\nEXEC=sleep 30");
  node.Write("fido/kelvane.cfg", ReplaceLine(cfg, "LOCALPWD=", "LOCALPWD=LOCAL\nCOMMANDTIMEOUT=1"));
  DropTic(node, {.Name = "a.tic", .File = "a.zip"});
  DropTic(node, {.Name = "b.tic", .File = "b.zip"});
  const auto start = std::chrono::steady_clock::now();
  tRunResult run = node.Run({"TOSS"});
  // Left alone, the two hooks would sleep 60 s. Stopped after 1 s each they take about 2 s, which
  // leaves a slow machine ample room below 10 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  const std::string log = node.Read("fido/KELVANE.LOG");
  EXPECT_TRUE(node.Exists("fido/FILES/FILES/a.zip") && node.Exists("fido/FILES/FILES/b.zip"));
  int stopped = 0;
  for (const tLogLine& line : LogLines(log)) {
    if (line == tLogLine{'!', "Stopped \"sleep 30\" after 1 s (COMMANDTIMEOUT)"}) ++stopped;
  }
  // One stop for each file shows that the bound applies to every command anew and not to the toss
  // as a whole.
  EXPECT_EQ(stopped, 2) << log;
  EXPECT_THAT(FilesIn(node, "fido/inbound"), IsEmpty()) << log;
}

}  // namespace
}  // namespace kv::test
