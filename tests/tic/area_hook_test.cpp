/*
 * Follows the EXEC command of a file area from its template to the log. AreaHookCommand turns
 * file, tag, directory and origin into quoted words, which one test compares as text on the
 * in-memory host and another has the host's shell print back. The last test hands whole areas to
 * RunAreaHook and reads what was run from a command handler and what was reported from the log
 * file.
 */
#include "tic/area_hook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/mem_platform.h"
#include "fakes/scratch_dir.h"
#include "outbound/archiver.h"
#include "outbound/command_line.h"
#include "platform/dos_path.h"
#include "platform/host_platform.h"
#include "tic/log_lines.h"
#include "util/files.h"

namespace kv {
namespace {

using ::testing::Contains;

tFileArea Area(std::string tag, std::string path, std::string exec) {
  tFileArea area;
  area.Area = std::move(tag);
  area.Path = std::move(path);
  area.Exec = std::move(exec);
  return area;
}

tAddress Origin(std::string_view text) { return ParseAddress(text); }

// Paths go in as the host names them, so C:\FILES becomes /FILES on the in-memory host. A quote
// inside a value closes the word, adds an escaped quote and opens the word again: A'; comes out as
// 'A'\'';' and is still one word.
TEST(AreaHookCommand, EveryValueIsOneQuotedWord) {
  tMemPlatform platform;
  const struct {
    tFileArea area;
    std::string_view file, origin, cmdLine;
  } cases[] = {
      {Area("FILES", "C:\\FILES", "scan %F %A %D %O"), "C:\\FILES\\foo.zip", "2:240/1",
       "scan '/FILES/foo.zip' 'FILES' '/FILES' '2:240/1'"},
      // What a TIC brings can never end the word it stands in.
      {Area("A';rm -rf ~;'", "C:\\F", "x %A"), "", "", "x 'A'\\'';rm -rf ~;'\\'''"},
      {Area("T", "C:\\F", "x %F"), "C:\\F\\$(id) `id`;a b.zip", "", "x '/F/$(id) `id`;a b.zip'"},
      // (Addresses are read in upper case.)
      {Area("T", "C:\\F", "x %O"), "", "2:240/1@$(ID)'X", "x '2:240/1@$(ID)'\\''X'"},
      // No origin: an empty word. Other "%" and lower-case letters stay.
      {Area("T", "C:\\F", "x %O %f %% %Z 100%"), "", "", "x '' %f %% %Z 100%"},
      // An inserted value is not scanned again.
      {Area("%D", "C:\\F", "x %A"), "", "", "x '%D'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AreaHookCommand(platform, c.area, c.file, Origin(c.origin)), c.cmdLine)
        << c.area.Exec;
  }
}

// The shell gets back every hostile value unchanged, as one argument.
TEST(AreaHookCommand, TheHostShellSeesEachValueAsOneArgument) {
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  // The template below relies on printf and on single quotes, so it only holds for a POSIX shell.
  if (host->GetEnv("COMSPEC")) GTEST_SKIP() << "COMSPEC names another interpreter";
  tScratchDir dir(*host);
  ASSERT_FALSE(dir.Path().empty());
  const std::string out = JoinPath(dir.Path(), "out.txt");
  const std::string file = JoinPath(dir.Path(), "it's $(touch pwned) `id`; a b.zip");
  // printf repeats its format for every argument left, so four values give four bracketed lines
  // and a value split in two would give a fifth. The %s stays, since just the capitals F, A, D and
  // O are replaced.
  tFileArea area =
      Area("TAG'\"$HOME;|&", dir.Path(), "printf '[%s]\\n' %F %A %D %O > " + ShellQuote(out));
  const std::string cmdLine = AreaHookCommand(*host, area, file, Origin("2:240/1@X'Y"));
  tLog log(*host);
  ASSERT_EQ(RunArchiver(*host, log, tConfig{}, cmdLine), 0) << cmdLine;
  std::string printed;
  ASSERT_EQ(ReadWholeFile(*host, out, printed), kErrOk);
  EXPECT_EQ(printed, "[" + host->HostPath(file) + "]\n[TAG'\"$HOME;|&]\n[" +
                         host->HostPath(dir.Path()) + "]\n[2:240/1@X'Y]\n");
  EXPECT_FALSE(FileExists(*host, JoinPath(dir.Path(), "pwned")));
}

TEST(RunAreaHook, LogsTheExitCodeAndNeverMore) {
  constexpr std::string_view kLog = "C:\\LOG\\KV.LOG";
  tMemPlatform platform;
  ASSERT_TRUE(platform.MakeDirs("C:\\LOG"));
  tLog log(platform);
  ASSERT_TRUE(log.OpenLog(kLog, "KV", "test"));
  std::vector<std::string> ran;
  // The handler captures this by reference, so changing it between two calls changes the exit code
  // of the next command.
  int code = 3;
  platform.SetCommandHandler([&](std::string_view cmd, tMemPlatform&) {
    ran.emplace_back(cmd);
    return code;
  });
  RunAreaHook(platform, log, tConfig{}, Area("FILES", "C:\\F", ""), "C:\\F\\a.zip", {});
  EXPECT_TRUE(ran.empty()) << "an area without EXEC runs nothing";
  RunAreaHook(platform, log, tConfig{}, Area("FILES", "C:\\F", "scan %F"), "C:\\F\\a.zip", {});
  // A result of -1 means that the command did not start. It gets its own log line, which quotes
  // the command line instead of the file.
  code = -1;
  RunAreaHook(platform, log, tConfig{}, Area("FILES", "C:\\F", "gone %F"), "C:\\F\\a.zip", {});
  EXPECT_EQ(ran, (std::vector<std::string>{"scan '/F/a.zip'", "gone '/F/a.zip'"}));
  log.Flush();
  const std::vector<std::string> lines = test::LogLines(platform, kLog);
  EXPECT_THAT(lines, Contains("2 EXEC of area FILES for \"C:\\F\\a.zip\" returned 3"));
  EXPECT_THAT(lines, Contains("2 EXEC of area FILES could not be run: \"gone '/F/a.zip'\""));
}

}  // namespace
}  // namespace kv
