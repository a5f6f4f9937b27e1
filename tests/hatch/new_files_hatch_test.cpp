// NEWFILESHATCH on the in-memory host: where the new LastHatch goes in the
// configuration file, and which files of an area are hatched.
#include "hatch/new_files_hatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hatch/hatch_world.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// The run is expected to store this time as LastHatch, so the text 6553f100 in the table below
// must change together with it.
constexpr int64_t kNow = 1700000000;  // 6553f100 hexadecimal
// Lies 256 seconds before kNow and equals the LASTHATCH=6553f000 that the fixture below writes, so
// a file can be dated just before, at or just after the limit.
constexpr int64_t kLastHatch = 0x6553f000;

// The FILEAREAS section as read (lines ended by "\n") and as written back.
struct tStoreCase {
  const char* what;
  const char* before;
  const char* after;
};

// The table fixes where the value goes. An existing line is changed in place and keeps its own
// spelling of the key. Without one, a new line follows the area's last setting, ahead of a comment
// that precedes the next AREA. When the section ends with a setting of the area, the new line
// lands before that last line instead.
TEST(NewFilesHatch, StoresLastHatchAmongTheLinesOfItsArea) {
  const tStoreCase cases[] = {
      {"its own line among many LastHatch lines",
       "AREA=ONE\nPATH=C:\\F\\1\nFLAGS=HATCH\nLastHatch=00000001\n"
       "AREA=FILES\nPATH=C:\\F\\2\nLASTHATCH=00000002\nFLAGS=HATCH\n",
       "AREA=ONE\r\nPATH=C:\\F\\1\r\nFLAGS=HATCH\r\nLastHatch=6553f100\r\n"
       "AREA=FILES\r\nPATH=C:\\F\\2\r\nLASTHATCH=6553f100\r\nFLAGS=HATCH\r\n"},
      {"inserted before the next area",
       "AREA=FILES\nPATH=C:\\F\\2\nFLAGS=HATCH\nAREA=NEXT\nPATH=C:\\F\\3\n",
       "AREA=FILES\r\nPATH=C:\\F\\2\r\nFLAGS=HATCH\r\nLastHatch=6553f100\r\n"
       "AREA=NEXT\r\nPATH=C:\\F\\3\r\n"},
      {"a comment before the next area stays with it",
       "AREA=FILES\nPATH=C:\\F\\2\nFLAGS=HATCH\n; next one\nAREA=NEXT\nPATH=C:\\F\\3\n",
       "AREA=FILES\r\nPATH=C:\\F\\2\r\nFLAGS=HATCH\r\nLastHatch=6553f100\r\n; next one\r\n"
       "AREA=NEXT\r\nPATH=C:\\F\\3\r\n"},
      {"the last area: before its last line",
       "AREA=NEXT\nPATH=C:\\F\\3\nAREA=FILES\nPATH=C:\\F\\2\nFLAGS=HATCH\n",
       "AREA=NEXT\r\nPATH=C:\\F\\3\r\nAREA=FILES\r\nPATH=C:\\F\\2\r\nLastHatch=6553f100\r\n"
       "FLAGS=HATCH\r\n"},
      {"the last area before a closing comment", "AREA=FILES\nPATH=C:\\F\\2\nFLAGS=HATCH\n;\n",
       "AREA=FILES\r\nPATH=C:\\F\\2\r\nFLAGS=HATCH\r\nLastHatch=6553f100\r\n;\r\n"},
      {"area tag in another case", "Area=files\nPATH=C:\\F\\2\nFLAGS=HATCH\n",
       "Area=files\r\nPATH=C:\\F\\2\r\nLastHatch=6553f100\r\nFLAGS=HATCH\r\n"},
  };
  for (const tStoreCase& c : cases) {
    tHatchWorld world(c.before);
    ASSERT_TRUE(world.Ready()) << c.what;
    EXPECT_EQ(NewFilesHatch(world.Run), kExitOk);
    EXPECT_EQ(world.FileAreasText(), c.after) << c.what;
    for (const tFileArea& area : world.Run.Config->FileAreas) {
      // Areas without the flag, such as NEXT, are skipped here; the text comparison above already
      // shows that they gain no line.
      if ((area.Flags & kAreaNewFilesHatch) != 0) {
        EXPECT_EQ(area.LastHatch, kNow) << c.what;
      }
    }
  }
}

TEST(NewFilesHatch, AreaMissingFromTheFileIsScannedAllTheSame) {
  tHatchWorld world("AREA=FILES\nPATH=C:\\F\\2\nADDR=2:240/500\nFLAGS=HATCH\n");
  (void)world.Mem.WriteFile("C:\\F\\2\\NEW.ZIP", "new");
  const std::string before = world.FileAreasText();
  // Must come after the configuration was read: the file still says FILES, so the search for GHOST
  // in it fails, while the directory to scan stays known from memory.
  world.Run.Config->FileAreas.front().Area = "GHOST";
  (void)NewFilesHatch(world.Run);
  EXPECT_EQ(world.FileAreasText(), before);
  EXPECT_EQ(world.Run.Config->FileAreas.front().LastHatch, 0u);
  EXPECT_THAT(world.Log(), Contains("3 Couldn't find area \"GHOST\" in ConfigFile!"));
  EXPECT_THAT(world.OnlyTic(), ::testing::StartsWith("File NEW.ZIP\r\nArea GHOST\r\n"));
}

// An area without a directory has no files of its own: nothing of the
// current directory may be taken for them.
TEST(NewFilesHatch, AreaWithoutPathHatchesNothing) {
  tHatchWorld world("AREA=FILES\nADDR=2:240/500\nFLAGS=HATCH\n");
  ASSERT_TRUE(world.Ready());
  // A bare name puts the file in the current directory, which is where a search built from an
  // empty path would look.
  ASSERT_TRUE(world.Mem.WriteFile("NOTES.TXT", "the sysop's own file"));
  EXPECT_EQ(NewFilesHatch(world.Run), kExitOk);
  EXPECT_TRUE(world.Mem.Exists("NOTES.TXT"));
  EXPECT_THAT(world.Tics(), IsEmpty());
  // The missing path is a warning and not a failure: the time of the run is still stored and the
  // exit code stays kExitOk.
  EXPECT_EQ(world.Run.Config->FileAreas.front().LastHatch, kNow);
  EXPECT_THAT(world.Log(), Contains("2 No path set for area \"FILES\", won't hatch new files"));
}

// Every TIC must be one the toss takes: from the address we use in the
// area (the main one when it names none), and never for a template.
TEST(NewFilesHatch, HatchesOnlyIntoAreasTheTossHasFromTheirOwnAddress) {
  // FILES names no ADDR, so its TIC has to fall back to the main address 2:240/500. The template
  // names 2:240/501 and has a file lying ready, so a hatch from it would show up as a second TIC.
  tHatchWorld world(
      "AREA=FILES\nPATH=C:\\F\\A\nFLAGS=HATCH\n"
      "AREA=AUTOCREATE:1\nPATH=C:\\F\\AUTO\nADDR=2:240/501\nFLAGS=HATCH\n");
  ASSERT_TRUE(world.Ready());
  (void)world.Mem.WriteFile("C:\\F\\A\\NEW.ZIP", "123456789");
  (void)world.Mem.WriteFile("C:\\F\\AUTO\\STRAY.ZIP", "not of any area");
  EXPECT_EQ(NewFilesHatch(world.Run), kExitOk);
  // OnlyTic gives an empty string unless there is exactly one TIC, so this also proves that the
  // template made none. The content 123456789 gives Size 9 and cbf43926, the well-known check
  // value of CRC-32.
  EXPECT_EQ(world.OnlyTic(),
            "File NEW.ZIP\r\nArea FILES\r\nFrom 2:240/500\r\nTo 2:240/500\r\n"
            "Origin 2:240/500\r\nSize 9\r\nCRC cbf43926\r\nPW LOCAL\r\n"
            "Created by Kelvane/16 0.8beta13\r\n");
  EXPECT_TRUE(world.Mem.Exists("C:\\F\\AUTO\\STRAY.ZIP"));
  // The template is the last area, so a stored value would go before its FLAGS line, directly
  // after ADDR. That is the spot checked here.
  EXPECT_THAT(world.FileAreasText(), Not(::testing::HasSubstr("ADDR=2:240/501\r\nLastHatch")));
  EXPECT_THAT(world.Log(), Contains("4 Template \"AUTOCREATE:1\" hatches nothing: its "
                                    "NEWFILESHATCH flag is for the areas made from it"));
}

class NewFilesHatchFiles : public ::testing::Test {
 protected:
  // QUIET has no FLAGS line, so files put there act as the control for the flagged area FILES.
  NewFilesHatchFiles()
      : world_(
            "AREA=FILES\nPATH=C:\\F\\A\nADDR=2:240/500\nLASTHATCH=6553f000\nFLAGS=HATCH\n"
            "AREA=QUIET\nPATH=C:\\F\\Q\nADDR=2:240/500\n") {}
  // The time is set after the write, so the file ends up with the given mtime and not with that of
  // the write.
  void File(const std::string& name, const std::string& content, int64_t mtime) {
    (void)world_.Mem.WriteFile("C:\\F\\A\\" + name, content);
    (void)world_.Mem.SetFileTime("C:\\F\\A\\" + name, mtime);
  }
  tHatchWorld world_;
};

TEST_F(NewFilesHatchFiles, HatchesWhatChangedAfterLastHatchWithItsDescription) {
  // The limit is exclusive: a time equal to LastHatch counts as hatched already, and one second
  // more counts as new.
  File("OLD.ZIP", "old", kLastHatch);
  File("NEW.ZIP", "123456789", kLastHatch + 1);
  File("BARE.ZIP", "bare", kLastHatch + 9);
  // The three lists are dated kNow, past the limit, so time alone would hatch them. That they stay
  // shows they are left out by name, in either case and even with the extension xyz.
  File("files.bbs", "OLD.ZIP Old file\r\nNEW.ZIP First line\r\n  Second line\r\n", kNow);
  File("FILES.LNG", "NEW.ZIP A long name\r\n", kNow);
  File("files.xyz", "x", kNow);
  (void)world_.Mem.WriteFile("C:\\F\\Q\\QUIET.ZIP", "not flagged");

  EXPECT_EQ(NewFilesHatch(world_.Run), kExitOk);

  for (const char* name : {"NEW.ZIP", "BARE.ZIP"}) {
    EXPECT_TRUE(world_.Mem.Exists(std::string(kInbound) + "\\" + name)) << name;
    EXPECT_FALSE(world_.Mem.Exists(std::string("C:\\F\\A\\") + name)) << "moved: " << name;
  }
  for (const char* name : {"OLD.ZIP", "files.bbs", "FILES.LNG", "files.xyz"}) {
    EXPECT_TRUE(world_.Mem.Exists(std::string("C:\\F\\A\\") + name)) << name;
    EXPECT_FALSE(world_.Mem.Exists(std::string(kInbound) + "\\" + name)) << name;
  }
  std::vector<std::string> texts;
  for (const std::string& tic : world_.Tics()) {
    texts.push_back(world_.Mem.ReadFile(std::string(kInbound) + "\\" + tic).value_or(""));
  }
  const std::string common = "Area FILES\r\nFrom 2:240/500\r\nTo 2:240/500\r\nOrigin 2:240/500\r\n";
  // The order of the TICs is left open. NEW.ZIP has an entry in files.bbs: its first line becomes
  // Desc, and both lines become LDesc. BARE.ZIP has none, so those lines are absent. The text of
  // common may go into the regular expression unescaped because it holds no special characters.
  EXPECT_THAT(texts, UnorderedElementsAre(
                         "File NEW.ZIP\r\n" + common +
                             "Desc First line\r\nLDesc First line\r\nLDesc Second line\r\n"
                             "Size 9\r\nCRC cbf43926\r\nPW LOCAL\r\n"
                             "Created by Kelvane/16 0.8beta13\r\n",
                         ::testing::MatchesRegex("File BARE\\.ZIP\r\n" + common +
                                                 "Size 4\r\nCRC [0-9a-f]{8}\r\nPW LOCAL\r\n"
                                                 "Created by Kelvane/16 0\\.8beta13\r\n")));
  std::vector<std::string> log = world_.Log();
  EXPECT_THAT(log, Contains("3 Processing C:\\F\\A\\NEW.ZIP"));
  EXPECT_THAT(log, Contains("3 Processing C:\\F\\A\\BARE.ZIP"));
  EXPECT_THAT(log, Not(Contains(::testing::StartsWith("1 "))));
}

TEST_F(NewFilesHatchFiles, NothingNewHatchesNothing) {
  File("OLD.ZIP", "old", kLastHatch - 100);
  (void)NewFilesHatch(world_.Run);
  EXPECT_THAT(world_.Tics(), IsEmpty());
  // ElementsAre compares the whole log, so even one extra line fails the test.
  EXPECT_THAT(world_.Log(), ElementsAre("3 NewFilesHatch"));
}

}  // namespace
}  // namespace kv::test
