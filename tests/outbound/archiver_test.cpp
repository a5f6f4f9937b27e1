/*
 * Follows an archiver call from its template to its logged result. BuildCommandLine turns a
 * template and paths into a shell command, RunArchiver runs it under a time bound or a callback,
 * and Unpack and Pack choose a configured entry, run it and judge the exit code. Quoting and
 * stopping are tried with real processes on the host, the choice of entry and the logging with an
 * in-memory host whose exit codes the tests set. Those later tests share one growing log, so they
 * compare only the lines a call added.
 */
#include "outbound/archiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "fakes/mem_platform.h"
#include "fakes/scratch_dir.h"
#include "platform/dos_path.h"
#include "platform/host_platform.h"
#include "util/files.h"

namespace kv {
namespace {

constexpr std::string_view kLogPath = "C:\\LOG\\KV.LOG";

TEST(BuildCommandLine, SubstitutesQuotedHostPathsAndPackerVariables) {
  tMemPlatform platform;
  platform.SetEnv("TEMP", "/tmp/kv");
  // The field second fills %D when isPacker is false and %F when it is true; the other operation's
  // placeholder is not replaced. An unpacker keeps an unknown % as it stands, while a packer drops
  // it, so "x %a y" becomes "x a y".
  const struct {
    std::string_view tmpl, archive, second;
    bool isPacker;
    std::string_view cmdLine;
  } cases[] = {
      {"unzip -o %A -d %D", "C:\\IN\\X.ZIP", "C:\\IN", false, "unzip -o '/IN/X.ZIP' -d '/IN'"},
      {"zip -j -q %A -@ < %F", "C:\\OUT\\00f00005.c00", "C:\\FIDO\\files.lst", true,
       "zip -j -q '/OUT/00f00005.c00' -@ < '/FIDO/files.lst'"},
      {"arj a -e %A !%F", "/out/a.c00", "/fido/files.lst", true,
       "arj a -e '/out/a.c00' !'/fido/files.lst'"},
      // No file name can end the quoted word or reach the shell.
      {"unzip %A", "/in/it's a $HOME`x`.zip", "", false, "unzip '/in/it'\\''s a $HOME`x`.zip'"},
      // Variables: packers only, name in any case, unset or "%%" empty, a lone "%" dropped.
      {"%TEMP%\\x %temp% %A", "/a", "", true, "/tmp/kv\\x /tmp/kv '/a'"},
      {"%TEMP%\\x %A", "/a", "", false, "%TEMP%\\x '/a'"},
      {"p %NOTSET%-%%-100%", "/a", "", true, "p --100"},
      // Only upper-case letters are placeholders, and only the operation's own.
      {"%a %d %F %A", "/a", "/d", false, "%a %d %F '/a'"},
      {"x %a y", "/a", "/f", true, "x a y"},
      // What a path inserts is not scanned for variables.
      {"p %A %TEMP%", "/in/100%TEMP%.zip", "", true, "p '/in/100%TEMP%.zip' /tmp/kv"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildCommandLine(platform, c.tmpl, c.archive, c.second, c.isPacker), c.cmdLine)
        << c.tmpl << " | " << c.archive;
  }
}

TEST(BuildCommandLine, CutsTheCommandLineTo255Characters) {
  tMemPlatform platform;
  // The result keeps "x ", the opening quote, the slash and 251 letters: 2 + 1 + 1 + 251 = 255.
  // The limit therefore counts the quoting as well as the path.
  const std::string archive = "/" + std::string(300, 'a');
  const std::string cmdLine = BuildCommandLine(platform, "x %A", archive, "", false);
  EXPECT_EQ(cmdLine, "x '/" + std::string(251, 'a'));
}

// The shell itself must see each path as one word, whatever it holds.
TEST(BuildCommandLine, TheHostShellGetsTheQuotedPathBackUnchanged) {
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  // The quoting is that of a POSIX shell, so the result says nothing about another interpreter.
  if (host->GetEnv("COMSPEC")) GTEST_SKIP() << "COMSPEC names another interpreter";
  tScratchDir dir(*host);
  ASSERT_FALSE(dir.Path().empty());
  // The name holds what a shell would act on outside quotes: a quote, a variable, a command
  // substitution, a semicolon and spaces.
  const std::string archive = JoinPath(dir.Path(), "it's a $HOME `id` ;x %TEMP%.zip");
  const std::string out = JoinPath(dir.Path(), "out.txt");
  // %s reaches printf because this is no packer template, where the lone % would be dropped. %D
  // serves as the target of the redirection.
  const std::string cmdLine = BuildCommandLine(*host, "printf %s %A > %D", archive, out, false);
  tLog log(*host);
  ASSERT_EQ(RunArchiver(*host, log, tConfig{}, cmdLine), 0) << cmdLine;
  std::string printed;
  ASSERT_EQ(ReadWholeFile(*host, out, printed), kErrOk);
  EXPECT_EQ(printed, host->HostPath(archive));
}

// A command past COMMANDTIMEOUT is stopped with all it started in its
// group, and the log names it and the bound (level 1); KeepGoing stops one
// the same way.
TEST(RunArchiver, ACommandPastItsBoundIsStoppedWithItsWholeGroup) {
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  if (host->GetEnv("COMSPEC")) GTEST_SKIP() << "COMSPEC names another interpreter";
  tScratchDir dir(*host);
  ASSERT_FALSE(dir.Path().empty());
  const std::string logPath = JoinPath(dir.Path(), "kv.log");
  tLog log(*host);
  ASSERT_TRUE(log.OpenLog(logPath, "KELVANE", "test"));
  tConfig config;
  config.CommandTimeout = 1;
  const std::string pidFile = JoinPath(dir.Path(), "pid");
  // The first sleep runs in the background and leaves its process id in a file; the second keeps
  // the shell busy past the bound. Stopping the shell alone would leave the first one running.
  const std::string sleeper = "sleep 30 & echo $! > " + pidFile + "; sleep 30";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunArchiver(*host, log, config, sleeper), kCommandTimedOut);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::seconds(1));
  EXPECT_LT(took, std::chrono::seconds(3)) << "SIGTERM ends a sleep at once";
  std::string pid;
  ASSERT_EQ(ReadWholeFile(*host, pidFile, pid), kErrOk);
  // The id comes from the file the shell wrote, so this looks at the background sleep and not at
  // the shell.
  EXPECT_EQ(host->ProcessState(static_cast<uint32_t>(std::stoul(pid))), psGone)
      << "the command's background child is stopped too";

  int looks = 0;
  config.CommandTimeout = 0;
  // The callback answers true twice and false at the third look, which ends the command long
  // before its 30 seconds.
  EXPECT_EQ(RunArchiver(*host, log, config, "sleep 30", [&looks] { return ++looks < 3; }),
            kCommandStopped);
  EXPECT_EQ(looks, 3);
  // The log is read back from disk while still open, so buffered lines have to be written out
  // first.
  log.Flush();
  std::string text;
  ASSERT_EQ(ReadWholeFile(*host, logPath, text), kErrOk);
  const size_t at =
      text.find(" KELVANE Stopped \"" + sleeper + "\" after 1 s (COMMANDTIMEOUT)\r\n");
  ASSERT_NE(at, std::string::npos) << text;
  // The match starts inside the line. The line break before it, plus 2, gives the line's first
  // character, which carries the level.
  EXPECT_EQ(text[text.rfind("\r\n", at) + 2], '!') << "level 1";
  // First and last match are the same, so only the timed-out command left such a line.
  EXPECT_EQ(text.find("sleep 30\" after"), text.rfind("sleep 30\" after"))
      << "a stop by KeepGoing is the caller's to log";
}

// Archivers are run by the in-memory host; each template's first word picks
// the exit code.
class ArchiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform_.MakeDirs("C:\\LOG"));
    ASSERT_TRUE(log_.OpenLog(kLogPath, "KELVANE", "test"));
    // The handler looks up codes_ at each call, so a test can change an exit code between runs. A
    // program without an entry there exits with 0.
    platform_.SetCommandHandler([this](std::string_view cmd, tMemPlatform&) {
      auto it = codes_.find(std::string(cmd.substr(0, cmd.find(' '))));
      return it == codes_.end() ? 0 : it->second;
    });
    config_.Unpackers = {
        {1, "ZIP", "unzip %A -d %D"}, {2, "ARJ", "arj e %A %D"}, {3, "7Z", "7z e -o%D %A"}};
    // Two packers share number 1 on purpose: their different program names show which entry Pack
    // took.
    config_.Packers = {{1, "ZIP", "zipold %A"}, {1, "ZIP", "zip %A %F"}, {2, "ARJ", "arj a %A"}};
  }

  // "{level} {text}" of the lines after the begin line.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::string text = platform_.ReadFile(kLogPath).value_or("");
    // Skips the begin line. In an empty log find returns npos, the sum wraps to 1 and the loop
    // finds no line.
    size_t pos = text.find("\r\n") + 2;
    for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
      std::string line = text.substr(pos, end - pos);
      // The place of the first character in "!+:# " plus 1 is the level: '!' gives 1, '+' gives 2,
      // ':' gives 3. The text starts at column 26, after a prefix of fixed width; a shorter line
      // would make substr throw.
      lines.push_back(std::to_string(std::string_view("!+:# ").find(line[0]) + 1) + " " +
                      line.substr(26));
    }
    return lines;
  }

  // Folds the result to true for ueUnpacked alone; any other outcome counts as false.
  bool UnpackX(uint8_t number) {
    return Unpack(platform_, log_, config_, number, "C:\\IN\\X.ZIP", "C:\\IN", {}) == ueUnpacked;
  }

  // Must stay declared before log_, which is built from it and has to be destroyed first.
  tMemPlatform platform_;
  tLog log_{platform_};
  tConfig config_;
  std::map<std::string, int> codes_;
};

TEST_F(ArchiverTest, UnpackWithANumberJudgesAndLogsTheExitCode) {
  const std::string called = "Called \"arj e '/IN/X.ZIP' '/IN'\"";
  const struct {
    int code;
    bool result;
    std::string_view console;
    std::vector<std::string> log;
  } cases[] = {
      {0, true, "Exitcode 0\n", {}},
      {1, false, "Exitcode 1\n", {"3 " + called, "3 UnPacker returned warning (errorlevel 1)"}},
      {7, false, "Exitcode 7\n", {"2 " + called, "2 UnPacker returned error (errorlevel 7)"}},
      {-1, false, "", {}},  // the interpreter could not be started
  };
  for (const auto& c : cases) {
    codes_["arj"] = c.code;
    platform_.ClearConsole();
    // The log grows from case to case, so the count taken here separates the lines of this call
    // from earlier ones.
    const size_t before = LogLines().size();
    EXPECT_EQ(UnpackX(2), c.result) << c.code;
    EXPECT_EQ(platform_.Commands().back(), "arj e '/IN/X.ZIP' '/IN'");
    EXPECT_EQ(platform_.ConsoleText(), c.console) << c.code;
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + before, lines.end()), c.log) << c.code;
  }
}

TEST_F(ArchiverTest, UnpackNumberZeroRunsEveryUnpackerWithoutLogging) {
  // One exit code of 0 is enough for success, and the unpackers after it still run: 9, 0, 1 gives
  // true. With arj at 2 below, none returns 0 and the result is false.
  codes_ = {{"unzip", 9}, {"arj", 0}, {"7z", 1}};
  EXPECT_TRUE(UnpackX(0));
  EXPECT_EQ(platform_.Commands(),
            (std::vector<std::string>{"unzip '/IN/X.ZIP' -d '/IN'", "arj e '/IN/X.ZIP' '/IN'",
                                      "7z e -o'/IN' '/IN/X.ZIP'"}));
  EXPECT_EQ(platform_.ConsoleText(), "Exitcode 9\nExitcode 0\nExitcode 1\n");
  EXPECT_EQ(LogLines(), std::vector<std::string>{});

  codes_["arj"] = 2;
  EXPECT_FALSE(UnpackX(0));
}

TEST_F(ArchiverTest, UnpackNumberZeroStopsAfterAnEntryNumberedZero) {
  // The entry numbered 0 is itself run and ends the walk: unzip and arj are called, 7z is not.
  config_.Unpackers[1].Number = 0;
  EXPECT_TRUE(UnpackX(0));
  EXPECT_EQ(platform_.Commands().size(), 2u);
}

TEST_F(ArchiverTest, UnknownNumbersRunNothing) {
  EXPECT_FALSE(UnpackX(9));
  EXPECT_FALSE(Pack(platform_, log_, config_, 4, "C:\\OUT\\A.C00", "C:\\FIDO\\files.lst"));
  // With no unpackers at all, number 0 fails too, but without a log line: the two lines below come
  // from 9 and 4.
  config_.Unpackers.clear();
  EXPECT_FALSE(UnpackX(0));
  EXPECT_TRUE(platform_.Commands().empty());
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{"1 Unknown UnPacker: #9", "1 Unknown Packer: #4"}));
}

TEST_F(ArchiverTest, PackUsesTheLastEntryAndOnlyExitCodeZeroSucceeds) {
  const std::string called = "Called \"zip '/OUT/A.C00' '/FIDO/files.lst'\"";
  const struct {
    int code;
    bool result;
    std::vector<std::string> log;
  } cases[] = {
      {0, true, {}},
      {1, false, {"3 " + called, "3 Packer returned warning (errorlevel 1)"}},
      {3, false, {"2 " + called, "2 Packer returned error (errorlevel 3)"}},
      {-1, false, {}},
  };
  for (const auto& c : cases) {
    codes_["zip"] = c.code;
    const size_t before = LogLines().size();
    EXPECT_EQ(Pack(platform_, log_, config_, 1, "C:\\OUT\\A.C00", "C:\\FIDO\\files.lst"), c.result)
        << c.code;
    // The command starts with zip and not zipold, so the later of the two entries numbered 1 was
    // taken.
    EXPECT_EQ(platform_.Commands().back(), "zip '/OUT/A.C00' '/FIDO/files.lst'");
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + before, lines.end()), c.log) << c.code;
  }
  // Unlike Unpack, Pack prints no exit code on the console, whatever the outcome.
  EXPECT_EQ(platform_.ConsoleText(), "");
}

}  // namespace
}  // namespace kv
