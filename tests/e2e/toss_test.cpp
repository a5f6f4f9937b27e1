// TOSS in a scratch node: accepted files reach their area, its files.bbs,
// the dupe base and every other link; rejected TICs go to BAD with their
// reason; names from a link never reach outside the node's directories.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;

// Fixture for the tests that work on one node. GoogleTest builds a new fixture object per test, so
// node_ and its files last from one Toss() to the next within a test but never between tests.
// Tests that go through a table of cases mostly make their own nodes instead, since they need each
// case to start from nothing.
class TossTest : public ::testing::Test {
 protected:
  // The .keep file makes the inbound exist before anything is dropped, and tests that list the
  // inbound expect to find it still there after a toss. This is also called by hand after fido has
  // been removed, so it must not depend on anything a previous call left.
  void SetUp() override {
    node_.Write("fido/kelvane.cfg", TossConfig());
    node_.Write("fido/inbound/.keep", "");
  }
  // Every call is a separate run of the program, so a later toss knows of an earlier one only
  // through files: the configuration, the dupe base, BAD and the inbound. The extra switches
  // follow the command word.
  tRunResult Toss(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> params = {"TOSS"};
    params.insert(params.end(), extra.begin(), extra.end());
    return node_.Run(params);
  }
  // Read anew at each call, so it must be called after the run whose lines are wanted.
  std::vector<tLogLine> Log() { return LogLines(node_.Read("fido/KELVANE.LOG")); }
  // Puts each line's mark directly before its text, so one substring can check both: mark '!' with
  // text "Area tag" becomes "!Area tag". It also serves as the message of failing checks.
  std::string LogText() {
    std::string text;
    for (const tLogLine& line : Log()) text += std::string(1, line.Mark) + line.Text + "\n";
    return text;
  }
  tScratchNode node_;
};

// The plain case that the other tests vary: Harry, 2:240/1, sends a good TIC for FILES, which
// Paula and Otto are linked to. One toss has to leave its traces in the area, in the logs, in the
// dupe base and in the outbound.
TEST_F(TossTest, AcceptedFileIsPlacedDescribedRecordedAndForwarded) {
  DropTic(node_, {});
  tRunResult run = Toss();
  ASSERT_EQ(run.ExitCode, 0) << run.Console;

  EXPECT_EQ(node_.Read("fido/FILES/FILES/file.zip"), "file content\r\n");
  // The listing has the name in upper case and the TIC's description after it, while the flow
  // files and the forwarded TIC below keep file.zip as it was sent.
  EXPECT_EQ(node_.Read("fido/FILES/FILES/files.bbs"), "FILE.ZIP A test file\r\n");
  EXPECT_FALSE(node_.Exists("fido/inbound/test0001.tic"));
  EXPECT_FALSE(node_.Exists("fido/inbound/file.zip"));
  // The size after one accepted file. The dupe test expects the same 80 bytes after further
  // tosses, to show that they added nothing.
  EXPECT_EQ(node_.Read("fido/kelvane.dup").size(), 80u);
  EXPECT_EQ(node_.Read("fido/areas.log"), "FILES\r\n");
  EXPECT_EQ(node_.Read("fido/bbsarea.log"), "bbs_files\r\n");

  // Paula (a point, HOLD) gets the file and a TIC; Otto (no SENDTIC) only the
  // file; Harry sent it and gets nothing back.
  std::vector<std::string> tics = FilesIn(node_, "fido/TICOUT");
  // The forwarded TIC gets a generated name, so it is found by listing TICOUT. Exactly one may be
  // there, because tics[0] is used from here on as Paula's.
  ASSERT_EQ(tics.size(), 1u);
  EXPECT_THAT(tics[0], MatchesRegex("kv[0-9a-f]{6}\\.tic"));
  // Flow file names are the net and node in hex: 240 is 00f0 and 500 is 01f4, and the point, 7,
  // has its own file in the .pnt directory of its boss node. Her HOLD gives .hlo where Otto's
  // gives .flo. The ^ before the TIC marks a file to be deleted once it is sent; the area's own
  // file has no such mark, as it must stay.
  std::string paulaFlow = node_.Read("fido/OUTBOUND/00f001f4.pnt/00000007.hlo");
  EXPECT_EQ(paulaFlow,
            "C:\\FIDO\\FILES\\FILES\\file.zip\r\n^C:\\FIDO\\TICOUT\\" + tics[0] + "\r\n");
  EXPECT_EQ(node_.Read("fido/OUTBOUND/00f00002.flo"), "C:\\FIDO\\FILES\\FILES\\file.zip\r\n");
  EXPECT_FALSE(node_.Exists("fido/OUTBOUND/00f00001.flo"));

  std::vector<std::string> tic = Lines(node_.Read("fido/TICOUT/" + tics[0]));
  // Guards the fixed indexes 0 to 9 and the iterator at begin() + 10 below, which would run past
  // the end of a shorter TIC.
  ASSERT_GE(tic.size(), 11u);
  EXPECT_EQ(tic[0], "Area FILES");
  EXPECT_EQ(tic[1], "Origin 2:240/1");
  EXPECT_EQ(tic[2], "From 2:240/500");
  EXPECT_EQ(tic[3], "To Paula Point, 2:240/500.7");
  EXPECT_EQ(tic[4], "File file.zip");
  EXPECT_EQ(tic[5], "Desc A test file");
  EXPECT_THAT(tic[6], MatchesRegex("CRC [0-9a-f]{8}"));
  EXPECT_EQ(tic[7], "Created by Kelvane/16 0.8beta13");
  // The sender's hop has a fixed time, 1700000000 seconds after 1970 in UTC, and can be compared
  // whole. This system's own hop is stamped during the run, so only its shape is checked.
  EXPECT_EQ(tic[8], "Path 2:240/1 1700000000 Tue Nov 14 22:13:20 2023");
  EXPECT_THAT(tic[9], MatchesRegex("Path 2:240/500 [0-9a-f]{8} [A-Z][a-z]{2} [A-Z][a-z]{2} "
                                   "[0-9]+ [0-9:]{8} [0-9]{4} Kelvane/16 0.8beta13"));
  // ElementsAre fixes the order and that nothing follows the password, which is Paula's own and
  // not the one Harry sent. Otto is in the SeenBy lines although he gets no TIC, because the file
  // goes to him as well.
  EXPECT_THAT(std::vector<std::string>(tic.begin() + 10, tic.end()),
              ElementsAre("SeenBy 2:240/1", "SeenBy 2:240/500", "SeenBy 2:240/500.7",
                          "SeenBy 2:240/2", "PW PNT"));
}

// Each row spoils one thing in an otherwise good drop; members that a row does not name keep the
// defaults of tTicDrop. Some rows also fix the order of the checks: a missing file with a wrong
// CRC gives 1 and not 2, and an unlisted sender writing to an unknown area gives 10 and not 3.
TEST_F(TossTest, RejectedTicsGoToBadWithTheirReason) {
  struct {
    std::string what;
    tTicDrop drop;
    int reason;
    // The wording appended to the TIC in BAD; the member after it is a part of the log line, which
    // is often worded differently.
    std::string text;
    std::string log;
  } cases[] = {
      {"missing file in a CRC area",
       {.Content = "", .WithCrc = false, .Extra = {"Crc 12345678"}},
       1,
       "File locked or not in InBound",
       "File \"C:\\FIDO\\INBOUND\\file.zip\" locked or not in InBound"},
      {"wrong CRC",
       {.WithCrc = false, .Extra = {"Crc 12345678"}},
       2,
       "CRC-Error",
       "Incorrect CRC! File: "},
      {"unknown area",
       {.Area = "NOWHERE", .From = "2:240/2", .Pw = "OTTO"},
       3,
       "Unknown area",
       "Unknown area: \"NOWHERE\""},
      {"sender not connected",
       {.Area = "PLAIN", .From = "2:240/2", .Pw = "OTTO"},
       4,
       "Sender not connected to area",
       "2:240/2 not connected to Area PLAIN"},
      {"receive-only link",
       {.From = "2:240/500.7", .Pw = "PNT"},
       5,
       "Sender not SEND-connected to area",
       "2:240/500.7 not SEND-connected to FILES"},
      {"wrong password", {.Pw = "WRONG"}, 6, "Wrong password", "Wrong password!"},
      // Missing is missing, whether the area checks CRCs or not.
      {"file missing in a plain area",
       {.Area = "PLAIN", .Content = ""},
       1,
       "File locked or not in InBound",
       "File \"C:\\FIDO\\INBOUND\\file.zip\" locked or not in InBound"},
      {"file missing in a passthrough area",
       {.Area = "PTAREA", .Content = ""},
       1,
       "File locked or not in InBound",
       "File \"C:\\FIDO\\INBOUND\\file.zip\" locked or not in InBound"},
      {"unlisted sender",
       {.Area = "NOWHERE", .From = "2:240/77"},
       10,
       "Unlisted sender",
       "Unlisted sender: 2:240/77"},
  };
  for (const auto& c : cases) {
    // Every row drops test0001.tic, so each needs a node of its own: in a shared one the second
    // TIC would find its name taken in BAD and be stored as test0001_1.tic.
    tScratchNode node;
    node.Write("fido/kelvane.cfg", TossConfig());
    DropTic(node, c.drop);
    tRunResult run = node.Run({"TOSS"});
    // A rejected TIC is not a failed run, so the exit code is 0 here too.
    ASSERT_EQ(run.ExitCode, 0) << c.what << run.Console;
    std::string badTic = node.Read("fido/BAD/test0001.tic");
    // The wrong password row must end in "ERROR #6: Wrong password" on a line of its own. As this
    // has to be the end of the TIC, it also shows that no note about a changed name follows when
    // the names were free in BAD.
    EXPECT_THAT(badTic, ::testing::EndsWith("\r\nERROR #" + std::to_string(c.reason) + ": " +
                                            c.text + "\r\n"))
        << c.what;
    // The file follows its TIC into BAD, provided there was one: an empty Content makes DropTic
    // write no file.
    EXPECT_EQ(node.Exists("fido/BAD/file.zip"), !c.drop.Content.empty()) << c.what;
    EXPECT_FALSE(node.Exists("fido/inbound/test0001.tic")) << c.what;
    std::string log = node.Read("fido/KELVANE.LOG");
    EXPECT_THAT(log, HasSubstr(c.log)) << c.what;
    // A file that is not there is not moved anywhere, nor said to be.
    if (c.drop.Content.empty()) {
      EXPECT_THAT(log, Not(HasSubstr("Couldn't move"))) << c.what;
      EXPECT_THAT(log, Not(HasSubstr("Couldn't finish"))) << c.what;
    }
  }
}

// A Sha256 line is checked in areas that check CRCs, in either letter case;
// a value that is no digest is not checked. The forwarded TIC carries the
// line as it came, or with TICSHA256 one of this system's in its place.
TEST_F(TossTest, ASha256LineIsCheckedAndForwarded) {
  // The digest of tTicDrop's default Content, so it has to change together with that text.
  const std::string right = "3e55fad392d606c7d6734d02678a2f897672d7f383b62e2ecbb53975e75fdcda";
  std::string upper = right;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Still 64 digits, but with the leading 3e replaced, so it is a well-formed digest of something
  // else. The malformed one drops the first digit and has 63, which no SHA-256 can have.
  const std::string wrong = "00" + right.substr(2);
  const std::string malformed = right.substr(1);
  struct {
    std::string what;
    bool own;  // TICSHA256=Yes
    std::string area;
    std::vector<std::string> line;
    bool tossed;
    std::string log;
    std::vector<std::string> forwarded;  // the Sha256 lines of Paula's TIC
  } cases[] = {
      {"no line", false, "FILES", {}, true, "", {}},
      {"right", false, "FILES", {"Sha256 " + right}, true, "", {"Sha256 " + right}},
      {"right in upper case", false, "FILES", {"SHA256: " + upper}, true, "", {"SHA256: " + upper}},
      {"wrong",
       false,
       "FILES",
       {"Sha256 " + wrong},
       false,
       "Incorrect SHA-256! File: " + right + ", TIC: " + wrong,
       {}},
      {"malformed",
       false,
       "FILES",
       {"Sha256 " + malformed},
       true,
       "Sha256 \"" + malformed + "\" is no SHA-256, not checked",
       {"Sha256 " + malformed}},
      {"wrong in an area without CRC checks", false, "PLAIN", {"Sha256 " + wrong}, true, "", {}},
      {"own line", true, "FILES", {}, true, "", {"Sha256 " + right}},
      {"own line for one in upper case",
       true,
       "FILES",
       {"SHA256 " + upper},
       true,
       "",
       {"Sha256 " + right}},
      {"own line for a malformed one",
       true,
       "FILES",
       {"Sha256 " + malformed},
       true,
       "",
       {"Sha256 " + right}},
      {"wrong with own lines",
       true,
       "FILES",
       {"Sha256 " + wrong},
       false,
       "Incorrect SHA-256! File: ",
       {}},
  };
  for (const auto& c : cases) {
    tScratchNode node;
    std::string config = TossConfig();
    // Replacing zero characters inserts the setting just before LOCALPWD. If TossConfig() lost
    // that keyword, find would return npos and replace would throw, so the case cannot silently
    // run without the setting.
    if (c.own) config.replace(config.find("LOCALPWD="), 0, "TICSHA256=Yes\n");
    node.Write("fido/kelvane.cfg", config);
    // WithCrc stays true, so the CRC is right in every row and only the Sha256 line can cause a
    // rejection.
    DropTic(node, {.Area = c.area, .Extra = c.line});
    const tRunResult run = node.Run({"TOSS"});
    ASSERT_EQ(run.ExitCode, 0) << c.what << run.Console;
    EXPECT_EQ(node.Exists("fido/BAD/test0001.tic"), !c.tossed) << c.what;
    // A wrong digest shares number and wording with a wrong CRC in the TIC; only the log tells the
    // two apart.
    if (!c.tossed) {
      EXPECT_THAT(node.Read("fido/BAD/test0001.tic"),
                  ::testing::EndsWith("\r\nERROR #2: CRC-Error\r\n"))
          << c.what;
    }
    if (!c.log.empty()) {
      EXPECT_THAT(node.Read("fido/KELVANE.LOG"), HasSubstr(c.log)) << c.what;
    }
    // The forwarded lines are compared just for accepted files in FILES. The empty list in the
    // PLAIN row and in the rejected rows is therefore never checked and says nothing about
    // forwarding.
    if (c.area != "FILES" || !c.tossed) continue;
    const std::vector<std::string> tics = FilesIn(node, "fido/TICOUT");
    ASSERT_EQ(tics.size(), 1u) << c.what;
    std::vector<std::string> sha;
    for (const std::string& line : Lines(node.Read("fido/TICOUT/" + tics[0]))) {
      // Collects both spellings used in the table, so the comparison also fails if an own line is
      // added beside the received one instead of taking its place.
      if (line.starts_with("Sha256") || line.starts_with("SHA256")) sha.push_back(line);
    }
    EXPECT_EQ(sha, c.forwarded) << c.what;
  }
}

// The bytes that the calls of `strace -y` read from the file `path`: read
// and pread64 name it first, sendfile and copy_file_range as their source.
uint64_t BytesReadFrom(const std::string& trace, const std::string& path) {
  uint64_t bytes = 0;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    // Takes apart lines such as `12 read(5</dir/file.zip>, "..."..., 4096) = 14`. The result is
    // searched from the end, since the quoted data may itself hold " = ".
    const size_t open = line.find('(');
    const size_t result = line.rfind(" = ");
    // Leaves out lines that are not a finished call on one line, such as the note that a process
    // has exited.
    if (open == std::string::npos || result == std::string::npos) continue;
    // With -f and an output file a process number stands before the call's name. Without one,
    // rfind gives npos, and adding 1 wraps it to 0, the start of the line.
    const size_t name = line.rfind(' ', open) + 1;
    const std::string call = line.substr(name, open - name);
    size_t fd = line.find('<', open);
    // sendfile takes the descriptor it writes to first and the one it reads from second, so the
    // second <path> is the source. copy_file_range has its source first and needs no such step.
    if (call == "sendfile" && fd != std::string::npos) fd = line.find('<', fd + 1);
    // The closing > is part of the comparison, so a longer path that merely begins with this one
    // does not count.
    if (fd == std::string::npos || line.compare(fd + 1, path.size() + 1, path + ">") != 0) continue;
    // Skips the three characters of " = ". A failed call returns -1 and the end of the file 0;
    // neither adds anything.
    const long long got = std::atoll(line.c_str() + result + 3);
    if (got > 0) bytes += static_cast<uint64_t>(got);
  }
  return bytes;
}

// With the inbound on another file system the file is copied, not renamed:
// its CRC is taken as it is copied beside its place, where it is renamed
// into place after the checks, so it is read once. A copy that a killed run
// left, named in its journal, goes.
TEST_F(TossTest, AFileFromAnotherFileSystemIsReadOnceAndPlacedWhole) {
#ifdef KV_INSTRUMENTED
  GTEST_SKIP() << "LeakSanitizer does not work under strace";
#endif
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  if (!node_.OnTmpfs("fido/inbound")) GTEST_SKIP() << "no tmpfs on /dev/shm here";
  std::string content(3 << 20, '\0');
  // Varied bytes, so that a stretch of the copy left as zeros would show in the comparison.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919) >> 5);
  DropTic(node_, {.Content = content});
  // Together with the partial file below this is what a killed run leaves: a journal entry naming
  // the copy, and the copy itself. Both must be there before the toss.
  node_.Write("fido/kelvane.jnl", "C\tC:\\FIDO\\FILES\\FILES\\.left.zip$\n");
  node_.Write("fido/files/files/.left.zip$", "part of a copy");
  const std::string trace = (node_.Root() / "trace.txt").string();
  // -y adds the path to each descriptor, which BytesReadFrom depends on, and -f follows child
  // processes. The traced calls are the four that it can count.
  node_.SetLauncher("strace -f -y -e trace=read,pread64,sendfile,copy_file_range -o " + trace);
  const tRunResult run = Toss();
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  // The inbound is now a link to a directory on the tmpfs. strace shows the resolved path, so the
  // trace has to be searched for the link's target.
  const std::string inbound = std::filesystem::read_symlink(node_.At("fido/inbound")).string();
  const uint64_t read = BytesReadFrom(node_.Read("trace.txt"), inbound + "/file.zip");
  if (read == 0) GTEST_SKIP() << "strace cannot trace here";
  // The file has 3 MiB, 3145728 bytes. Reading it once for the CRC and again for the copy would
  // give 6291456.
  EXPECT_EQ(read, content.size());
  // Compared inside EXPECT_TRUE so that a failure does not print both 3 MiB strings.
  EXPECT_TRUE(node_.Read("fido/files/files/file.zip") == content) << "placed whole";
  // The exact list shows that neither the old copy nor this run's own temporary one is left;
  // FilesIn does list names that begin with a dot.
  EXPECT_THAT(FilesIn(node_, "fido/files/files"), ElementsAre("file.zip", "files.bbs"));
  EXPECT_THAT(FilesIn(node_, "fido/inbound"), IsEmpty());
  EXPECT_THAT(LogText(), HasSubstr("Moved \"C:\\FIDO\\INBOUND\\file.zip\" to "
                                   "\"C:\\FIDO\\FILES\\FILES\\file.zip\""));
  EXPECT_THAT(LogText(), HasSubstr("Deleted \"C:\\FIDO\\FILES\\FILES\\.left.zip$\": an "
                                   "interrupted run's copy"));
}

// A wrong CRC across file systems goes to BAD as on one: the same files in
// BAD, the same log, and no copy left beside the area's files.
TEST(TossAcrossFileSystems, AWrongCrcGoesToBadAsOnOneFileSystem) {
  // What a toss left behind, by whether the inbound was on another file system: first the TIC and
  // the file from BAD, then the names still in the area and the inbound, then the log. The order
  // matters, as the first two are used by index and both lists are compared whole.
  std::map<bool, std::vector<std::string>> seen;
  for (bool across : {false, true}) {
    tScratchNode node;
    if (across && !node.OnTmpfs("fido/inbound")) GTEST_SKIP() << "no tmpfs on /dev/shm here";
    node.Write("fido/kelvane.cfg", TossConfig());
    DropTic(node, {.WithCrc = false, .Extra = {"Crc 12345678"}});
    const tRunResult run = node.Run({"TOSS"});
    ASSERT_EQ(run.ExitCode, 0) << run.Console;
    std::vector<std::string>& got = seen[across];
    got = {node.Read("fido/BAD/test0001.tic"), node.Read("fido/BAD/file.zip")};
    for (const char* dir : {"fido/files/files", "fido/inbound"}) {
      for (const std::string& file : FilesIn(node, dir)) got.push_back(file);
    }
    // Just the mark and the text are kept, so that two runs at different moments can be compared.
    for (const tLogLine& line : LogLines(node.Read("fido/KELVANE.LOG"))) {
      got.push_back(std::string(1, line.Mark) + line.Text);
    }
  }
  ASSERT_GE(seen[true].size(), 2u);
  EXPECT_THAT(seen[true][0], ::testing::EndsWith("\r\nERROR #2: CRC-Error\r\n"));
  EXPECT_EQ(seen[true][1], "file content\r\n");
  EXPECT_THAT(seen[true], Contains(HasSubstr("Incorrect CRC! File: ")));
  EXPECT_EQ(seen[true], seen[false]);
}

// A name taken in BAD is never overwritten: a number is added before the extension and counted up
// until it is free. FILE.ZIP blocks file.zip in spite of its case and file_1.zip is taken too, so
// the file becomes file_2.zip, while the TIC, counted separately, becomes test0001_1.tic. The note
// in the TIC is what still connects the two.
TEST_F(TossTest, RejectedFilesWhoseNamesBadHoldsGetTheNextFreeNames) {
  node_.Write("fido/BAD/FILE.ZIP", "first");
  node_.Write("fido/BAD/file_1.zip", "second");
  node_.Write("fido/BAD/test0001.tic", "earlier tic");
  DropTic(node_, {.Pw = "WRONG"});
  ASSERT_EQ(Toss().ExitCode, 0);
  EXPECT_THAT(FilesIn(node_, "fido/inbound"), ElementsAre(".keep"));
  EXPECT_EQ(node_.Read("fido/BAD/FILE.ZIP"), "first");
  EXPECT_EQ(node_.Read("fido/BAD/file_1.zip"), "second");
  EXPECT_EQ(node_.Read("fido/BAD/test0001.tic"), "earlier tic");
  EXPECT_EQ(node_.Read("fido/BAD/file_2.zip"), "file content\r\n");
  std::string tic = node_.Read("fido/BAD/test0001_1.tic");
  EXPECT_THAT(tic, HasSubstr("\r\nFile file.zip\r\n")) << "the File line stays as it was";
  EXPECT_THAT(tic, ::testing::EndsWith(
                       "\r\nERROR #6: Wrong password (file.zip stored in BAD as file_2.zip)\r\n"));
  EXPECT_THAT(Log(), Contains(tLogLine{'+',
                                       "\"C:\\FIDO\\BAD\\file.zip\" exists, moved "
                                       "\"C:\\FIDO\\INBOUND\\file.zip\" to "
                                       "\"C:\\FIDO\\BAD\\file_2.zip\""}));
  EXPECT_THAT(Log(), Contains(tLogLine{'+',
                                       "\"C:\\FIDO\\BAD\\test0001.tic\" exists, moved "
                                       "\"C:\\FIDO\\INBOUND\\test0001.tic\" to "
                                       "\"C:\\FIDO\\BAD\\test0001_1.tic\""}));

  // The link sends the same again: the next names, and the inbound empties.
  DropTic(node_, {.Pw = "WRONG"});
  ASSERT_EQ(Toss().ExitCode, 0);
  EXPECT_THAT(FilesIn(node_, "fido/inbound"), ElementsAre(".keep"));
  EXPECT_EQ(node_.Read("fido/BAD/file_3.zip"), "file content\r\n");
  EXPECT_THAT(node_.Read("fido/BAD/test0001_2.tic"),
              HasSubstr("ERROR #6: Wrong password (file.zip stored in BAD as file_3.zip)\r\n"));
  // The second round must not touch the first one's TIC, which still points to file_2.zip.
  EXPECT_THAT(node_.Read("fido/BAD/test0001_1.tic"), ::testing::EndsWith("file_2.zip)\r\n"));
}

// Sender, password and area are all good, so the To line alone decides. Nothing is moved and no
// ERROR line is added, which leaves the TIC as it came.
TEST_F(TossTest, TicForAnotherSystemStaysInTheInbound) {
  DropTic(node_, {.To = "Sam, 2:240/999"});
  ASSERT_EQ(Toss().ExitCode, 0);
  EXPECT_TRUE(node_.Exists("fido/inbound/test0001.tic"));
  EXPECT_TRUE(node_.Exists("fido/inbound/file.zip"));
  EXPECT_THAT(node_.Read("fido/inbound/test0001.tic"), Not(HasSubstr("ERROR")));
  EXPECT_THAT(Log(), Contains(tLogLine{'+', "Tic is not for us but for 2:240/999"}));
}

TEST_F(TossTest, SecondCopyIsADupeAndNodupeSkipsTheTest) {
  DropTic(node_, {});
  ASSERT_EQ(Toss().ExitCode, 0);
  // The same file under a new TIC name: the dupe test does not go by the name of the TIC.
  DropTic(node_, {.Name = "test0002.tic"});
  ASSERT_EQ(Toss().ExitCode, 0);
  EXPECT_THAT(node_.Read("fido/BAD/test0002.tic"), HasSubstr("ERROR #8: Dupe\r\n"));
  DropTic(node_, {.Name = "test0003.tic"});
  // The record of the first toss is still in the dupe base, so only the switch can let this third
  // copy through.
  ASSERT_EQ(Toss({"-nodupe"}).ExitCode, 0);
  EXPECT_FALSE(node_.Exists("fido/BAD/test0003.tic"));
  EXPECT_EQ(node_.Read("fido/kelvane.dup").size(), 80u) << "-nodupe writes no record";
}

// Files with known contents are put where a bad name could lead: above the node, in another area
// and in the TIC's own area. The first seven rows put the bad name in the File line and are
// refused as missing files, reason 1; the last two put it in Replaces, reason 7.
TEST_F(TossTest, NamesFromALinkNeverReachOutside) {
  node_.Write("secret.txt", "keep me");
  node_.Write("fido/FILES/FILES/keep.zip", "old");
  node_.Write("fido/FILES/PLAIN/plain.zip", "old");
  struct {
    std::string file;
    std::string replaces;
    int reason;
  } cases[] = {
      {"../../secret.txt", "", 1},
      {"..\\..\\secret.txt", "", 1},
      {"C:\\secret.txt", "", 1},
      {"..", "", 1},
      {"", "", 1},
      {"*", "", 1},
      {"plain.z?p", "", 1},
      {"new.zip", "..\\..\\*", 7},
      {"new.zip", "/fido/FILES/FILES/keep.zip", 7},
  };
  int n = 0;
  for (const auto& c : cases) {
    // All rows share one node, so each TIC gets its own name, evil0.tic to evil8.tic; otherwise
    // BAD would rename the later ones and the check of the reason would read the wrong TIC.
    std::string name = "evil" + std::to_string(n++) + ".tic";
    tTicDrop drop{.Name = name, .Area = "PLAIN", .File = c.file, .Content = "", .WithCrc = false};
    if (!c.replaces.empty()) drop.Extra = {"Replaces " + c.replaces};
    node_.Write("fido/inbound/" + name, TicText(drop));
    // The Replaces rows need their file in the inbound, or they would be refused as missing before
    // Replaces could matter.
    if (c.reason == 7) node_.Write("fido/inbound/new.zip", "new");
    ASSERT_EQ(Toss().ExitCode, 0);
    EXPECT_EQ(node_.Read("secret.txt"), "keep me") << c.file;
    EXPECT_EQ(node_.Read("fido/FILES/FILES/keep.zip"), "old") << c.replaces;
    EXPECT_EQ(node_.Read("fido/FILES/PLAIN/plain.zip"), "old") << c.file;
    EXPECT_THAT(node_.Read("fido/BAD/" + name),
                HasSubstr("ERROR #" + std::to_string(c.reason) + ":"))
        << c.file << c.replaces;
  }
  // Rejecting a TIC moves its file to BAD, so this checks that the rejection itself did not take
  // the outside file along.
  EXPECT_FALSE(node_.Exists("fido/BAD/secret.txt"));
}

TEST_F(TossTest, UnknownAreaFromAnAutoCreateLinkIsCreated) {
  DropTic(node_, {.Area = "PC.UTIL.DISK", .Extra = {"Areadesc Disk utilities"}});
  ASSERT_EQ(Toss().ExitCode, 0);
  EXPECT_EQ(node_.Read("fido/FILES/AUTO/pc/util/disk/file.zip"), "file content\r\n");
  std::string cfg = node_.Read("fido/kelvane.cfg");
  // Creating an area changes the configuration in two places: the sender gets a link to it under
  // his own address, and the area gets a section before [USER]. The LastHatch value depends on the
  // run, so the checks stop before it and go on at Flags.
  EXPECT_THAT(cfg, HasSubstr("ADDR=2:240/1\r\nArea=PC.UTIL.DISK, RS\r\n"));
  EXPECT_THAT(cfg, HasSubstr("\r\nArea=PC.UTIL.DISK\r\nDesc=Disk utilities\r\n"
                             "Path=C:\\FIDO\\FILES\\AUTO\\pc\\util\\disk\r\nGroup=0\r\nLevel=0\r\n"
                             "Addr=2:240/500\r\nLastHatch="));
  EXPECT_THAT(cfg, HasSubstr("\r\nFlags=Dupe, Hatch\r\n;\r\n[USER]"));
  EXPECT_EQ(node_.Read("fido/newareas.kv"), "PC.UTIL.DISK\r\n");
  EXPECT_THAT(Log(), Contains(tLogLine{'+', "autocreated area \"PC.UTIL.DISK\""}));
  // The next run knows the area from the configuration.
  DropTic(node_, {.Name = "test0002.tic", .Area = "PC.UTIL.DISK", .File = "more.zip"});
  ASSERT_EQ(Toss().ExitCode, 0);
  EXPECT_TRUE(node_.Exists("fido/FILES/AUTO/pc/util/disk/more.zip"));
}

// The new area's directory: made, found there already (no failure), or
// blocked by a file of its name (the failure is logged).
TEST_F(TossTest, AutoCreatedAreaDirectoryThatIsThereIsNoFailure) {
  const std::string dir = "C:\\FIDO\\FILES\\AUTO\\pc\\util\\disk";
  const struct {
    const char* what;
    const char* placed;  // made before the toss; a name ending in "/" is a directory
    tLogLine line;
  } cases[] = {
      {"missing", nullptr, {':', "Created directory \"" + dir + "\""}},
      {"there",
       "fido/FILES/AUTO/pc/util/disk/",
       {'#', "Directory \"" + dir + "\" of the new area PC.UTIL.DISK is there already"}},
      {"blocked",
       "fido/FILES/AUTO/pc/util/disk",
       {'!', "Couldn't create directory \"" + dir + "\"!"}},
  };
  for (const auto& c : cases) {
    // Removing the whole node directory also removes the log and the changed configuration;
    // otherwise the area would already be known in the second row and not be created again.
    std::filesystem::remove_all(node_.At("fido"));
    SetUp();
    if (c.placed != nullptr && std::string_view(c.placed).ends_with('/')) {
      std::filesystem::create_directories(node_.At(c.placed));
    } else if (c.placed != nullptr) {
      // A plain file called disk stands where the last directory should go. The area is still
      // entered as created in that case, so the check that the file was placed is left to the
      // other two rows.
      node_.Write(c.placed, "a file in the way");
    }
    DropTic(node_, {.Area = "PC.UTIL.DISK"});
    ASSERT_EQ(Toss().ExitCode, 0) << c.what;
    const std::vector<tLogLine> log = Log();
    EXPECT_THAT(log, Contains(c.line)) << c.what << LogText();
    EXPECT_THAT(log, Contains(tLogLine{'+', "autocreated area \"PC.UTIL.DISK\""})) << c.what;
    if (c.line.Mark != '!') {
      EXPECT_THAT(LogText(), Not(HasSubstr("\n!"))) << c.what;
      EXPECT_EQ(node_.Read("fido/FILES/AUTO/pc/util/disk/file.zip"), "file content\r\n");
    }
  }
}

// In the configuration a comma separates the tag from its flags, as in "Area=PC.UTIL.DISK, RS", so
// such a tag could not be read back as it was written. The link may create areas, so it is the tag
// alone that leads to the rejection.
TEST_F(TossTest, TagsTheConfigurationCannotKeepAreNotCreated) {
  int n = 0;
  for (std::string tag : {"ZAP;ONE", "ZAP,ONE"}) {
    std::string name = "tag" + std::to_string(n++) + ".tic";
    DropTic(node_, {.Name = name, .Area = tag});
    ASSERT_EQ(Toss().ExitCode, 0);
    EXPECT_THAT(node_.Read("fido/BAD/" + name), HasSubstr("ERROR #3: Unknown area")) << tag;
    EXPECT_THAT(LogText(), HasSubstr("!Area tag \"" + tag + "\" holds characters")) << tag;
    // Frees the name in BAD, so that the next row's file does not have to be renamed.
    std::filesystem::remove(node_.At("fido/BAD/file.zip"));
  }
  EXPECT_THAT(node_.Read("fido/kelvane.cfg"), Not(HasSubstr("ZAP")));
}

// The configuration keeps 80 characters of a value: a longer directory would
// come back cut on the next run, and the area's files would go elsewhere.
TEST_F(TossTest, AnAreaWhosePathTheConfigurationCannotKeepIsNotCreated) {
  std::string cfg = TossConfig();
  const std::string path = "PATH=C:\\FIDO\\FILES\\AUTO\n";
  // This template path has 60 characters. The first tag adds \comp\languages\pascal\compilers, 32
  // more, and 92 is over the limit of 80; PC.UTIL adds 8 and fits with 68.
  cfg.replace(cfg.find(path), path.size(),
              "PATH=C:\\FIDO\\FILES\\CREATED\\AUTOMATICALLY\\FOR\\THE\\HUB\\OF\\THIS\\NODE\n");
  node_.Write("fido/kelvane.cfg", cfg);
  DropTic(node_, {.Area = "COMP.LANGUAGES.PASCAL.COMPILERS"});
  ASSERT_EQ(Toss().ExitCode, 0);
  EXPECT_THAT(node_.Read("fido/BAD/test0001.tic"), HasSubstr("ERROR #3: Unknown area"));
  EXPECT_THAT(LogText(), HasSubstr("which the configuration cannot keep: area not created"));
  EXPECT_THAT(node_.Read("fido/kelvane.cfg"), Not(HasSubstr("COMP.LANGUAGES")));
  // A shorter tag below the same template is created as before.
  DropTic(node_, {.Name = "test0002.tic", .Area = "PC.UTIL"});
  ASSERT_EQ(Toss().ExitCode, 0);
  EXPECT_TRUE(
      node_.Exists("fido/FILES/CREATED/AUTOMATICALLY/FOR/THE/HUB/OF/THIS/NODE/pc/util/"
                   "file.zip"))
      << LogText();
}

// The leading .. parts vanish instead of climbing, so ETC ends up as etc directly below the
// template's AUTO directory.
TEST_F(TossTest, AreaTagsCannotLeaveTheTemplateDirectory) {
  DropTic(node_, {.Area = "..\\..\\..\\ETC", .Extra = {}});
  ASSERT_EQ(Toss().ExitCode, 0);
  EXPECT_TRUE(node_.Exists("fido/FILES/AUTO/etc/file.zip")) << LogText();
}

TEST_F(TossTest, TemplateTagIsAnUnknownAreaAndNeverCreated) {
  // A link of the template may send for its tag; the template stays a template.
  std::string cfg = TossConfig();
  const std::string harry = "AREA=PTAREA,RS\n";
  // Goes right after one of Harry's own area lines, so it becomes a link of his. The tag is then
  // sent in lower case, so the template has to be recognised whatever the case.
  cfg.insert(cfg.find(harry) + harry.size(), "AREA=AUTOCREATE:1,RS\n");
  node_.Write("fido/kelvane.cfg", cfg);
  DropTic(node_, {.Area = "autocreate:1"});
  ASSERT_EQ(Toss().ExitCode, 0);
  EXPECT_THAT(node_.Read("fido/BAD/test0001.tic"), HasSubstr("ERROR #3: Unknown area"));
  EXPECT_FALSE(node_.Exists("fido/FILES/AUTO/file.zip"));
  EXPECT_FALSE(node_.Exists("fido/newareas.kv"));
}

// The file is kept in PASSTHRU rather than in the area's own directory, and Otto's flow file must
// point there. Neither files.bbs nor areas.log mentions it.
TEST_F(TossTest, PassthroughFileIsForwardedButNotListed) {
  DropTic(node_, {.Area = "PTAREA"});
  ASSERT_EQ(Toss().ExitCode, 0);
  EXPECT_TRUE(node_.Exists("fido/PASSTHRU/file.zip"));
  EXPECT_FALSE(node_.Exists("fido/FILES/PT/files.bbs"));
  EXPECT_FALSE(node_.Exists("fido/areas.log"));
  EXPECT_EQ(node_.Read("fido/OUTBOUND/00f00002.flo"), "C:\\FIDO\\PASSTHRU\\file.zip\r\n");
  // Otto has no SENDTIC: the PTList records that the file waits for him.
  EXPECT_THAT(node_.Read("fido/pt.lst"), HasSubstr("!2:240/2"));
}

// A TIC from 2:240/501 with the password LOCAL is taken as this system's own. For a known area it
// is tossed like any other; for an unknown one it gets reason 3, where the same from Harry would
// create the area.
TEST_F(TossTest, OwnTicsUseTheLocalPassword) {
  DropTic(node_, {.From = "2:240/501", .Pw = "LOCAL"});
  ASSERT_EQ(Toss().ExitCode, 0);
  EXPECT_TRUE(node_.Exists("fido/FILES/FILES/file.zip")) << LogText();
  // Our own TIC for an unknown area is never auto-created.
  DropTic(node_, {.Name = "own2.tic", .Area = "FRESH", .From = "2:240/501", .Pw = "LOCAL"});
  ASSERT_EQ(Toss().ExitCode, 0);
  EXPECT_THAT(node_.Read("fido/BAD/own2.tic"), HasSubstr("ERROR #3: Unknown area"));
}

}  // namespace
}  // namespace kv::test
