/*
 * Checks tLog byte by byte against an in-memory host whose clock stands still until a test moves
 * it. The usual path is to open the log, set the thresholds, write, and compare the file with the
 * console. Thresholds have to be set after opening, because opening resets the display level. One
 * test puts a faulty host around the in-memory one to make writing and closing fail, and the last
 * ones cover held-back lines and two logs on one file.
 */
#include "context/log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"

namespace kv {
namespace {

constexpr std::string_view kLogPath = "C:\\FIDO\\KELVANE.LOG";
constexpr std::string_view kTitle = "Kelvane/16 0.8beta13";
constexpr int64_t kJan5At090703 = 1704445623;  // 2024-01-05 09:07:03

// platform_ must be declared before log_: members are built in that order, and log_ is constructed
// with the platform.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opening a log does not create its directory, so it has to exist first.
    ASSERT_TRUE(platform_.MakeDirs("C:\\FIDO"));
    platform_.SetNow(kJan5At090703);
  }
  // A failed ASSERT leaves only this function, not the test that called it.
  void Open() { ASSERT_TRUE(log_.OpenLog(kLogPath, "KELVANE", kTitle)); }
  // The substitute text tells a missing file from an empty one.
  std::string FileText() { return platform_.ReadFile(kLogPath).value_or("<no file>"); }

  tMemPlatform platform_;
  tLog log_{platform_};
};

TEST_F(LogTest, OpenWritesTheBeginLineToTheFileOnly) {
  log_.SetDispLevel(5);  // reset by opening
  Open();
  EXPECT_EQ(FileText(), "+ 05 Jan 09:07:03 KELVANE begin, Kelvane/16 0.8beta13\r\n");
  EXPECT_EQ(platform_.ConsoleText(), "");
}

TEST_F(LogTest, EachLevelHasItsMarkAndBothOutputsGetTheSameLine) {
  Open();
  log_.SetDispLevel(5);
  const struct {
    uint8_t level;
    const char* line;
  } cases[] = {
      {1, "! 05 Jan 09:07:03 KELVANE text"}, {2, "+ 05 Jan 09:07:03 KELVANE text"},
      {3, ": 05 Jan 09:07:03 KELVANE text"}, {4, "# 05 Jan 09:07:03 KELVANE text"},
      {5, "  05 Jan 09:07:03 KELVANE text"},
  };
  for (const auto& c : cases) {
    platform_.ClearConsole();
    // Only what is added after this size is compared. The file ends a line with CR LF, the console
    // with LF alone.
    const size_t before = FileText().size();
    log_.Write(c.level, "text");
    EXPECT_EQ(platform_.ConsoleText(), std::string(c.line) + "\n") << int(c.level);
    EXPECT_EQ(FileText().substr(before), std::string(c.line) + "\r\n") << int(c.level);
  }
}

// Three seconds after 23:59:58 is 00:00:01 of the next year, so a time kept from opening would
// show at once. The "+" of the second line shows that WriteLog uses level 2 unless told otherwise.
TEST_F(LogTest, ReadsTheClockForEveryLine) {
  platform_.SetNow(1704067198);  // 2023-12-31 23:59:58
  Open();
  platform_.Tick(3);
  log_.WriteLog("next year");
  EXPECT_EQ(FileText(),
            "+ 31 Dec 23:59:58 KELVANE begin, Kelvane/16 0.8beta13\r\n"
            "+ 01 Jan 00:00:01 KELVANE next year\r\n");
}

// A line goes to an output if its level is not above that output's threshold; the two thresholds
// are independent. The begin line is in the file even with LogLevel 0, since it is written before
// the threshold is set.
TEST_F(LogTest, ThresholdsDecideWhereALineGoes) {
  const struct {
    uint8_t logLevel, dispLevel;
    const char* inFile;     // levels of the lines that reach the file
    const char* onConsole;  // and the console
  } cases[] = {
      {5, 0, "12345", ""},
      {0, 5, "", "12345"},
      {1, 3, "1", "123"},
      {2, 2, "12", "12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "LogLevel " << int(c.logLevel) << " DispLevel " << int(c.dispLevel));
    platform_.ClearConsole();
    Open();
    log_.SetLogLevel(c.logLevel);
    log_.SetDispLevel(c.dispLevel);
    std::string fileWant = "+ 05 Jan 09:07:03 KELVANE begin, Kelvane/16 0.8beta13\r\n";
    std::string consoleWant;
    for (char level = '1'; level <= '5'; ++level) {
      log_.Write(level - '0', std::string("L") + level);
      const std::string tail = std::string(" 05 Jan 09:07:03 KELVANE L") + level;
      // The level picks the mark by position: '3' - '1' is 2, which gives ':'.
      const char mark = "!+:# "[level - '1'];
      if (std::string_view(c.inFile).find(level) != std::string_view::npos)
        fileWant += mark + tail + "\r\n";
      if (std::string_view(c.onConsole).find(level) != std::string_view::npos)
        consoleWant += mark + tail + "\n";
    }
    EXPECT_EQ(FileText(), fileWant);
    EXPECT_EQ(platform_.ConsoleText(), consoleWant);
    log_.CloseLog();
    // The next case expects a file with only its own begin line. Closing has added an end line, so
    // the file is removed.
    ASSERT_EQ(platform_.Remove(kLogPath), 0);
  }
}

// SetLevel(5) must not affect the end line, which would then miss both thresholds of 2. Its two
// line feeds belong to the text and are followed by the normal line end; they are not escaped as
// line feeds passed to Write are.
TEST_F(LogTest, CloseWritesTheEndLineAtLevel2WithTwoLineFeeds) {
  Open();
  log_.SetLogLevel(2);
  log_.SetDispLevel(2);
  log_.SetLevel(5);
  log_.CloseLog();
  const std::string end = "+ 05 Jan 09:07:03 KELVANE end, Kelvane/16 0.8beta13\n\n";
  EXPECT_EQ(FileText(), "+ 05 Jan 09:07:03 KELVANE begin, Kelvane/16 0.8beta13\r\n" + end + "\r\n");
  EXPECT_EQ(platform_.ConsoleText(), end + "\n");
  EXPECT_FALSE(log_.IsOpen());
  log_.Write(1, "after the end");
  log_.CloseLog();
  EXPECT_EQ(FileText().find("after"), std::string::npos);
}

// Texts from links' TICs reach the log: control characters (ESC, BEL, line
// ends, DEL) are written as \xNN in the file and on the console, so they can
// neither command the terminal nor split a line. The tab and the bytes of
// code-page letters stay as they are.
TEST_F(LogTest, ControlCharactersAreWrittenEscaped) {
  // The text with the zero byte needs its length of 8, or the string would end at that byte.
  // Backslashes are not escaped, so DOS paths stay readable.
  Open();
  log_.SetDispLevel(5);
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"Desc \x1b[2J\x1b]0;owned\x07 file", "Desc \\x1b[2J\\x1b]0;owned\\x07 file"},
      {"two\r\nlines\n", "two\\x0d\\x0alines\\x0a"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      {"tab\tand \x80\x9b\xe4 stay", "tab\tand \x80\x9b\xe4 stay"},
      {"C:\\FIDO\\INBOUND\\x.tic", "C:\\FIDO\\INBOUND\\x.tic"},
  };
  for (const auto& c : cases) {
    platform_.ClearConsole();
    const size_t before = FileText().size();
    log_.Write(1, c.text);
    const std::string line = "! 05 Jan 09:07:03 KELVANE " + c.shown;
    EXPECT_EQ(platform_.ConsoleText(), line + "\n") << c.shown;
    EXPECT_EQ(FileText().substr(before), line + "\r\n") << c.shown;
  }
}

TEST_F(LogTest, AnExistingLogIsAppendedToAcrossRuns) {
  ASSERT_TRUE(platform_.WriteFile(kLogPath, "old line\r\n"));
  Open();
  log_.CloseLog();
  platform_.Tick(60);
  Open();
  log_.Write(1, "second run");
  log_.CloseLog();
  EXPECT_EQ(FileText(),
            "old line\r\n"
            "+ 05 Jan 09:07:03 KELVANE begin, Kelvane/16 0.8beta13\r\n"
            "+ 05 Jan 09:07:03 KELVANE end, Kelvane/16 0.8beta13\n\n\r\n"
            "+ 05 Jan 09:08:03 KELVANE begin, Kelvane/16 0.8beta13\r\n"
            "! 05 Jan 09:08:03 KELVANE second run\r\n"
            "+ 05 Jan 09:08:03 KELVANE end, Kelvane/16 0.8beta13\n\n\r\n");
}

// The limits are 80 characters for the file name, 8 for the program id and 80 for the title. The
// name has 8 + 90 = 98 characters, so the file that is really created ends after 72 of the L's.
TEST_F(LogTest, NameProgramIdAndTitleAreCut) {
  const std::string longName = "C:\\FIDO\\" + std::string(90, 'L');
  const std::string longTitle = std::string(85, 'T');
  ASSERT_TRUE(log_.OpenLog(longName, "KELVANE-LONG", longTitle));
  log_.CloseLog();
  EXPECT_FALSE(platform_.Exists(longName));
  EXPECT_EQ(platform_.ReadFile(longName.substr(0, 80)).value_or(""),
            "+ 05 Jan 09:07:03 KELVANE- begin, " + longTitle.substr(0, 80) + "\r\n" +
                "+ 05 Jan 09:07:03 KELVANE- end, " + longTitle.substr(0, 80) + "\n\n\r\n");
}

// A log that is not open drops lines for the console too, even at display level 5.
TEST_F(LogTest, ALogThatCannotBeCreatedStaysClosed) {
  EXPECT_FALSE(log_.OpenLog("C:\\NODIR\\KELVANE.LOG", "KELVANE", kTitle));
  EXPECT_FALSE(log_.IsOpen());
  log_.SetDispLevel(5);
  log_.Write(1, "lost");
  log_.CloseLog();
  EXPECT_EQ(platform_.ConsoleText(), "");
  EXPECT_FALSE(platform_.Exists("C:\\NODIR"));
}

// Opening succeeds although the begin line cannot be written, and the echo does not depend on the
// file. The end line has level 2 and is not shown at display level 1, so the console holds only
// the echoed line and the close error.
TEST(LogOnAFailingDisk, WriteErrorsAreIgnoredAndACloseErrorIsReported) {
  tMemPlatform mem;
  ASSERT_TRUE(mem.MakeDirs("C:\\FIDO"));
  mem.SetNow(kJan5At090703);
  tFaultyPlatform platform(mem);
  platform.FailAlways(foWrite, kErrDiskWrite);
  platform.FailAlways(foClose, kErrDiskWrite);
  tLog log(platform);
  ASSERT_TRUE(log.OpenLog(kLogPath, "KELVANE", kTitle));
  log.SetDispLevel(1);
  log.Write(1, "still echoed");
  log.Write(2, "not echoed");
  log.CloseLog();
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(mem.ConsoleText(),
            "! 05 Jan 09:07:03 KELVANE still echoed\n"
            "Kann LogFile C:\\FIDO\\KELVANE.LOG nicht schliessen!\n");
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Lines of levels 3 to 5 wait in memory here; the level 2 line writes them out first, in their
// order, and then itself. Switching collecting off also writes what is still waiting, so no detail
// is lost.
TEST_F(LogTest, CollectingKeepsDetailLinesUntilAResultOrAFlush) {
  Open();
  const std::string begin = FileText();
  log_.SetCollecting(true);
  log_.Write(3, "detail");
  log_.Write(5, "more detail");
  EXPECT_EQ(FileText(), begin) << "detail lines wait";
  log_.Write(2, "result");
  EXPECT_EQ(FileText(), begin +
                            ": 05 Jan 09:07:03 KELVANE detail\r\n"
                            "  05 Jan 09:07:03 KELVANE more detail\r\n"
                            "+ 05 Jan 09:07:03 KELVANE result\r\n");
  log_.Write(4, "last");
  log_.SetCollecting(false);
  EXPECT_NE(FileText().find("# 05 Jan 09:07:03 KELVANE last\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// log_ stays open while a second log adds three lines to the same file. It must then write at the
// current end of the file, not where its own begin line ended, or it would overwrite them.
TEST_F(LogTest, LinesOfAnotherRunInBetweenAreKept) {
  Open();
  tLog other(platform_);
  ASSERT_TRUE(other.OpenLog(kLogPath, "KELVANE", kTitle));
  other.Write(1, "kelvane.bsy found - aborting");
  other.CloseLog();
  log_.Write(2, "still tossing");
  const std::string text = FileText();
  EXPECT_NE(text.find("! 05 Jan 09:07:03 KELVANE kelvane.bsy found - aborting\r\n"),
            std::string::npos);
  EXPECT_NE(text.rfind("+ 05 Jan 09:07:03 KELVANE still tossing\r\n"), std::string::npos);
  EXPECT_LT(text.find("aborting"), text.find("still tossing"));
}

}  // namespace
}  // namespace kv
