/*
 * Checks how tRunLists gathers new files, tossed areas and new areas in memory, and how
 * WriteRunLists appends the two area lists to the files named in the config. New files are read
 * back through NewFiles() and go into none of those files. The fixture hands the code under test a
 * platform that can be told to fail, while set-up, log and checks use the in-memory host beneath
 * it. Writing does not empty the lists, so a second call appends the same lines again.
 */
#include "tic/run_lists.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "tic/log_lines.h"
#include "util/files.h"

namespace kv {
namespace {

// The odd second matters: file stamps come back as 09:07:02, as DOS file times count in steps of
// two seconds.
constexpr int64_t kJan5At090703 = 1704445623;  // 2024-01-05 09:07:03

// Puts all fields the tests compare into one string. A file that was not found shows as size 0
// with an all-zero date.
std::string Show(const tNewFile& f) {
  char date[64];
  std::snprintf(date, sizeof(date), "%04u-%02u-%02u %02u:%02u:%02u", f.Date.Year, f.Date.Month,
                f.Date.Day, f.Date.Hour, f.Date.Min, f.Date.Sec);
  return f.Name + " " + std::to_string(f.Size) + " " + date + " " + FormatAddress(f.Sender) + " [" +
         f.Desc + "]";
}

class RunListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mem_.MakeDirs("/log"));
    ASSERT_TRUE(mem_.MakeDirs("C:\\FIDO"));
    // Log() passes the same ID "T" to find where the text of a line starts, so the two must change
    // together.
    ASSERT_TRUE(log_.OpenLog("/log/kv.log", "T", "test"));
    mem_.SetNow(kJan5At090703);
    config_.AreasLog = "C:\\FIDO\\AREAS.LOG";
    config_.BBSAreaLog = "C:\\FIDO\\BBS.LOG";
    config_.NewAreasLst = "C:\\FIDO\\NEWAREAS.LST";
    area_.Area = "NODELIST";
    area_.Path = "C:\\FILES\\NODELIST";
  }
  void Add(std::string_view tag, std::string_view name, std::string_view desc = {},
           const char* sender = "2:240/1") {
    // Takes area_ as it stands at the call, so a test changes its groups or flags first and then
    // adds.
    lists_.AddNewFile(platform_, area_, tag, name, desc, ParseAddress(sender));
  }
  std::string File(std::string_view path) { return mem_.ReadFile(path).value_or("<none>"); }
  // Log lines as "{level} {text}", without the begin line.
  std::vector<std::string> Log() { return test::LogLines(mem_, "/log/kv.log", "T"); }

  tMemPlatform mem_;
  tFaultyPlatform platform_{mem_};
  tLog log_{mem_};
  tConfig config_;
  tFileArea area_;
  tRunLists lists_;
};

// Three spellings of the tag end up in one entry, and a file of another area in between does not
// start a second one.
TEST_F(RunListsTest, NewFilesAreGroupedByAreaInOrderOfArrival) {
  ASSERT_TRUE(mem_.WriteFile("C:\\FILES\\NODELIST\\NODELIST.Z23", std::string(1234, 'n')));
  area_.Announce.set(1).set(200);
  // The file is found on disk although its name there is in capitals; the entry keeps the name as
  // given here.
  Add("nodelist", "nodelist.z23", "Nodelist\r\nday 23\r\n");
  Add("NODELIST", "missing.zip", "", "2:240/2");

  tFileArea other;
  other.Area = "OTHER";
  other.Path = "C:\\FILES\\OTHER";
  other.Announce.set(3);
  lists_.AddNewFile(platform_, other, "other", "x.zip", "X", ParseAddress("2:241/7"));

  area_.Announce.reset().set(7);  // groups are taken when the entry is made
  Add("NodeList", "third.zip");

  const std::vector<tNewFileArea>& areas = lists_.NewFiles();
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].Area, "NODELIST");
  // Still the groups of the first file: the later change to group 7 neither replaces them nor adds
  // to them.
  EXPECT_EQ(areas[0].Announce, tGroupSet().set(1).set(200));
  ASSERT_EQ(areas[0].Files.size(), 3u);
  EXPECT_EQ(Show(areas[0].Files[0]),
            "nodelist.z23 1234 2024-01-05 09:07:02 2:240/1 [Nodelist\r\nday 23\r\n]");
  EXPECT_EQ(Show(areas[0].Files[1]), "missing.zip 0 0000-00-00 00:00:00 2:240/2 []");
  EXPECT_EQ(areas[0].Files[2].Name, "third.zip");
  EXPECT_EQ(areas[1].Area, "OTHER");
  EXPECT_EQ(areas[1].Announce, tGroupSet().set(3));
  ASSERT_EQ(areas[1].Files.size(), 1u);
  EXPECT_EQ(Show(areas[1].Files[0]), "x.zip 0 0000-00-00 00:00:00 2:241/7 [X]");
}

// A file in the PASS directory alone gets no size or date. For both.zip the size is 5, from the
// area's Path, not the 16 bytes of the copy in PASS.
TEST_F(RunListsTest, PassthroughFilesTakeTheirStampFromTheAreasOwnDirectory) {
  area_.Flags = kAreaPassthrough;
  ASSERT_TRUE(mem_.WriteFile("C:\\FIDO\\PASS\\pt.zip", "passthrough file"));
  Add("NODELIST", "pt.zip");
  ASSERT_TRUE(mem_.WriteFile("C:\\FILES\\NODELIST\\both.zip", "12345"));
  ASSERT_TRUE(mem_.WriteFile("C:\\FIDO\\PASS\\both.zip", "passthrough file"));
  Add("NODELIST", "both.zip");
  ASSERT_EQ(lists_.NewFiles().size(), 1u);
  const std::vector<tNewFile>& files = lists_.NewFiles()[0].Files;
  EXPECT_EQ(Show(files.at(0)), "pt.zip 0 0000-00-00 00:00:00 2:240/1 []");
  EXPECT_EQ(Show(files.at(1)), "both.zip 5 2024-01-05 09:07:02 2:240/1 []");
}

// The first entry for a name wins, so NODELIST keeps the BBS area "nodes" and the later "other" is
// dropped. Unlike the tags of new files, names that differ in letter case stay apart.
TEST_F(RunListsTest, AreaListsHoldEachNameOnce) {
  lists_.AddTossedArea("NODELIST", "nodes");
  lists_.AddTossedArea("NODELIST", "other");
  lists_.AddTossedArea("nodelist", "");  // names compare exactly
  lists_.AddNewArea("NEW");
  lists_.AddNewArea("NEW");
  lists_.AddNewArea("New");
  ASSERT_EQ(lists_.TossedAreas().size(), 2u);
  EXPECT_EQ(lists_.TossedAreas()[0].BBSArea, "nodes");
  EXPECT_EQ(lists_.TossedAreas()[1].Area, "nodelist");
  EXPECT_EQ(lists_.NewAreas(), (std::vector<std::string>{"NEW", "New"}));
}

TEST_F(RunListsTest, WritesTheListsByAppending) {
  ASSERT_TRUE(mem_.WriteFile(config_.AreasLog, "OLD\r\n"));
  lists_.AddTossedArea("NODELIST", "nodes");
  // Without a BBS area, the area's own name goes into BBSAreaLog.
  lists_.AddTossedArea("OTHER", "");
  lists_.AddNewArea("NEWONE");
  lists_.AddNewArea("NEWTWO");
  // Neither this file nor BBS.LOG exists yet, so the call has to create them, while AREAS.LOG is
  // extended.
  config_.NewAreasLst = "C:\\FIDO\\created.lst";
  EXPECT_TRUE(lists_.WriteRunLists(platform_, log_, config_));
  EXPECT_EQ(File(config_.AreasLog), "OLD\r\nNODELIST\r\nOTHER\r\n");
  EXPECT_EQ(File(config_.BBSAreaLog), "nodes\r\nOTHER\r\n");
  EXPECT_EQ(File(config_.NewAreasLst), "NEWONE\r\nNEWTWO\r\n");
  // This text is fixed: it names newareas.kv although the list goes to created.lst.
  EXPECT_EQ(mem_.ConsoleText(), "writing newareas.kv\n");
  EXPECT_EQ(Log(), std::vector<std::string>{});

  EXPECT_TRUE(lists_.WriteRunLists(platform_, log_, config_));
  EXPECT_EQ(File(config_.BBSAreaLog), "nodes\r\nOTHER\r\nnodes\r\nOTHER\r\n");
}

TEST_F(RunListsTest, EmptyListsTouchNoFile) {
  Add("NODELIST", "passthrough.zip");  // files alone write no list
  const size_t created = mem_.Created().size();
  EXPECT_TRUE(lists_.WriteRunLists(platform_, log_, config_));
  EXPECT_EQ(mem_.Created().size(), created);
  EXPECT_EQ(mem_.ConsoleText(), "");

  // With no tossed areas, the two area logs are not even created; each list decides for its own
  // files.
  lists_.AddNewArea("NEW");
  EXPECT_TRUE(lists_.WriteRunLists(platform_, log_, config_));
  EXPECT_FALSE(mem_.Exists(config_.AreasLog));
  EXPECT_FALSE(mem_.Exists(config_.BBSAreaLog));
  EXPECT_EQ(File(config_.NewAreasLst), "NEW\r\n");
}

TEST_F(RunListsTest, ReportsFailuresAndGoesOnWithTheNextFile) {
  ASSERT_TRUE(mem_.WriteFile(config_.BBSAreaLog, "KEEP\r\n"));
  const struct {
    const char* name;
    tFaultOp op;
    int16_t code;
    const char* pathPart;
    std::vector<std::string> log;
  } cases[] = {
      {"missing directory",
       foCount,
       0,
       "",
       {"1 Couldn't open C:\\NOWHERE\\AREAS.LOG: Error 3, 3!",
        "1 Couldn't open \"C:\\NOWHERE\\NEW.LST\"!"}},
      {"existing file not openable",
       foOpen,
       kErrAccessDenied,
       "BBS.LOG",
       {"1 Couldn't open C:\\FIDO\\BBS.LOG: Error 5, 80!"}},
      {"write error", foWrite, kErrDiskWrite, "BBS.LOG", {"1 Error writing C:\\FIDO\\BBS.LOG!"}},
      {"close error", foClose, kErrDiskWrite, "BBS.LOG", {"1 Couldn't close C:\\FIDO\\BBS.LOG!"}},
  };
  lists_.AddTossedArea("NODELIST", "");
  lists_.AddNewArea("NEW");
  for (const auto& c : cases) {
    tConfig config = config_;
    platform_.ClearFaults();
    // foCount marks the case without an armed fault; it fails through paths into a directory that
    // does not exist.
    if (c.op == foCount) {
      config.AreasLog = "C:\\NOWHERE\\AREAS.LOG";
      config.NewAreasLst = "C:\\NOWHERE\\NEW.LST";
    } else {
      platform_.FailOn(c.op, c.code, 1, 1, c.pathPart);
    }
    // The log grows over all cases, so only the lines after this count belong to the current one.
    const size_t before = Log().size();
    // The toss keeps its journal for a list not written whole.
    EXPECT_FALSE(lists_.WriteRunLists(platform_, log_, config)) << c.name;
    std::vector<std::string> log = Log();
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<ptrdiff_t>(before), log.end()),
              c.log)
        << c.name;
  }
  // Every run appended to the files it could open, and nothing was truncated.
  EXPECT_EQ(File(config_.AreasLog), "NODELIST\r\nNODELIST\r\nNODELIST\r\n");
  // Of the four runs, the first and the last add a line: the open and write errors leave nothing
  // behind, but the close error comes after the line was written. The other two files miss only
  // the first run, which was sent to NOWHERE, and so hold three lines.
  EXPECT_EQ(File(config_.BBSAreaLog), "KEEP\r\nNODELIST\r\nNODELIST\r\n");
  EXPECT_EQ(File(config_.NewAreasLst), "NEW\r\nNEW\r\nNEW\r\n");
}

}  // namespace
}  // namespace kv
