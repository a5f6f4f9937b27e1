// TOSS of a file whose TIC replaces older files: they are moved to the
// area's MOVETO directory or deleted, each is logged, and their entries
// leave "files.bbs" and "files.lng".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;

TEST(ReplacesE2E, ReplacedFilesGoAndSoDoTheirEntries) {
  const struct {
    const char* what;
    std::string moveTo;   // the MOVETO line of PLAIN, empty for none
    std::string whereTo;  // how the log says where a file went, {} for its name
  } cases[] = {
      {"moved", "MOVETO=C:\\FIDO\\OLDFILES", " (moved to \"C:\\FIDO\\OLDFILES\\{}\")"},
      {"deleted", "", " (deleted)"},
  };
  for (const auto& c : cases) {
    tScratchNode node;
    std::string cfg = TossConfig();
    if (!c.moveTo.empty()) {
      const std::string path = "PATH=C:\\FIDO\\FILES\\PLAIN";
      cfg = ReplaceLine(cfg, path, path + "\n" + c.moveTo);
    }
    node.Write("fido/kelvane.cfg", cfg);
    for (const char* name : {"OLD1.ZIP", "old2.zip", "KEEP.ZIP", "new.zip"}) {
      node.Write(std::string("fido/FILES/PLAIN/") + name, std::string("old ") + name);
    }
    node.Write("fido/FILES/PLAIN/files.bbs",
               "Area header\r\nOLD1.ZIP one\r\n more\r\nKEEP.ZIP keep\r\nNEW.ZIP older copy\r\n"
               "OLD2.ZIP two\r\n");
    node.Write("fido/FILES/PLAIN/files.lng", "OLD1.ZIP Old long name\r\nKEEP.ZIP Kept long\r\n");
    DropTic(node, {.Area = "PLAIN", .File = "new.zip", .Extra = {"Replaces OLD*"}});
    tRunResult run = node.Run({"TOSS"});
    ASSERT_EQ(run.ExitCode, 0) << run.Console;

    EXPECT_THAT(FilesIn(node, "fido/FILES/PLAIN"),
                ::testing::ElementsAre("KEEP.ZIP", "files.bbs", "files.lng", "new.zip"))
        << c.what;
    EXPECT_EQ(node.Read("fido/FILES/PLAIN/new.zip"), "file content\r\n") << c.what;
    // The file sent again keeps its entry's place; the replaced ones leave.
    EXPECT_EQ(node.Read("fido/FILES/PLAIN/files.bbs"),
              "Area header\r\nKEEP.ZIP keep\r\nNEW.ZIP A test file\r\n")
        << c.what;
    EXPECT_EQ(node.Read("fido/FILES/PLAIN/files.lng"), "KEEP.ZIP Kept long\r\n") << c.what;
    if (!c.moveTo.empty()) {
      EXPECT_THAT(FilesIn(node, "fido/OLDFILES"),
                  ::testing::ElementsAre("OLD1.ZIP", "new.zip", "old2.zip"));
      EXPECT_EQ(node.Read("fido/OLDFILES/old2.zip"), "old old2.zip");
    } else {
      EXPECT_FALSE(node.Exists("fido/OLDFILES")) << c.what;
    }
    std::vector<tLogLine> log = LogLines(node.Read("fido/KELVANE.LOG"));
    for (const char* name : {"OLD1.ZIP", "old2.zip", "new.zip"}) {
      std::string whereTo = c.whereTo;
      if (size_t at = whereTo.find("{}"); at != std::string::npos) whereTo.replace(at, 2, name);
      EXPECT_THAT(log, Contains(tLogLine{'+', "Replaced \"C:\\FIDO\\FILES\\PLAIN\\" +
                                                  std::string(name) + "\"" + whereTo}))
          << c.what << " " << name;
    }
    EXPECT_THAT(FilesIn(node, "fido/BAD"), IsEmpty()) << c.what;
  }
}

// When the new file cannot take its place, the files it replaced are gone
// all the same: their entries leave, and the TIC goes to BAD.
TEST(ReplacesE2E, EntriesOfReplacedFilesLeaveWhenTheNewFileCannotBePlaced) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg", TossConfig());
  node.Write("fido/FILES/PLAIN/old.zip", "old");
  node.Write("fido/FILES/PLAIN/new.zip/in the way", "");  // a directory of the file's name
  node.Write("fido/FILES/PLAIN/files.bbs", "OLD.ZIP old\r\nKEEP.ZIP keep\r\n");
  node.Write("fido/FILES/PLAIN/files.lng", "OLD.ZIP Old long name\r\n");
  DropTic(node, {.Area = "PLAIN", .File = "new.zip", .Extra = {"Replaces OLD*"}});
  tRunResult run = node.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_THAT(node.Read("fido/BAD/test0001.tic"), ::testing::HasSubstr("ERROR #7:"));
  EXPECT_FALSE(node.Exists("fido/FILES/PLAIN/old.zip"));
  EXPECT_EQ(node.Read("fido/FILES/PLAIN/files.bbs"), "KEEP.ZIP keep\r\n");
  EXPECT_EQ(node.Read("fido/FILES/PLAIN/files.lng"), "");
}

// A mask that matches everything takes the old files, never the area's lists.
TEST(ReplacesE2E, AMaskOfEverythingLeavesTheListsAlone) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg", TossConfig());
  node.Write("fido/FILES/PLAIN/old.zip", "old");
  node.Write("fido/FILES/PLAIN/files.bbs", "Area header\r\nOLD.ZIP old\r\n");
  node.Write("fido/FILES/PLAIN/files.lng", "OLD.ZIP Old long name\r\n");
  DropTic(node, {.Area = "PLAIN", .File = "new.zip", .Extra = {"Replaces *"}});
  tRunResult run = node.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_THAT(FilesIn(node, "fido/FILES/PLAIN"),
              ::testing::ElementsAre("files.bbs", "files.lng", "new.zip"));
  EXPECT_EQ(node.Read("fido/FILES/PLAIN/files.bbs"), "Area header\r\nNEW.ZIP A test file\r\n");
  EXPECT_EQ(node.Read("fido/FILES/PLAIN/files.lng"), "");
  EXPECT_THAT(LogLines(node.Read("fido/KELVANE.LOG")),
              Contains(tLogLine{'+', "Replaced \"C:\\FIDO\\FILES\\PLAIN\\old.zip\" (deleted)"}));
}

// TICs are tossed oldest first, then by name: a file and its replacement
// that came in one session are placed in the order they were sent, however
// the directory lists them, and the area ends with the latest file only.
TEST(ReplacesE2E, TicsAreTossedOldestFirst) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg", TossConfig());
  const struct {
    const char* tic;
    const char* file;
    const char* replaces;
    int minutes;  // the TIC's age
  } drops[] = {
      {"b2.tic", "v3.zip", "v2.zip", 1},  // after b1.tic: of the same minute, by name
      {"aa.tic", "v2.zip", "v1.zip", 2},
      {"B1.tic", "other.zip", "", 1},
      {"zz.tic", "v1.zip", "", 3},
  };
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& d : drops) {
    tTicDrop drop{.Name = d.tic, .Area = "PLAIN", .File = d.file};
    if (*d.replaces != 0) drop.Extra = {std::string("Replaces ") + d.replaces};
    DropTic(node, drop);
    std::filesystem::last_write_time(node.At(std::string("fido/inbound/") + d.tic),
                                     now - std::chrono::minutes(d.minutes));
  }
  tRunResult run = node.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  std::vector<std::string> order;
  for (const tLogLine& line : LogLines(node.Read("fido/KELVANE.LOG"))) {
    if (line.Text.starts_with("Processing ")) order.push_back(line.Text.substr(11));
  }
  EXPECT_THAT(order,
              ::testing::ElementsAre("C:\\FIDO\\INBOUND\\zz.tic", "C:\\FIDO\\INBOUND\\aa.tic",
                                     "C:\\FIDO\\INBOUND\\B1.tic", "C:\\FIDO\\INBOUND\\b2.tic"));
  EXPECT_THAT(FilesIn(node, "fido/FILES/PLAIN"),
              ::testing::ElementsAre("files.bbs", "other.zip", "v3.zip"));
  EXPECT_EQ(node.Read("fido/FILES/PLAIN/files.bbs"),
            "OTHER.ZIP A test file\r\nV3.ZIP A test file\r\n");
}

}  // namespace
}  // namespace kv::test
