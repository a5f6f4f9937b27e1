// TICs and inbound files that try to make the toss do harm: names of the
// area's lists, hidden names, files that are no regular files, sizes that do
// not match, a passthrough name still taken, an area tag that looks like an
// environment reference. Whole runs on the in-memory host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "context/exit_codes.h"
#include "e2e/toss_node.h"
#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "run/run.h"
#include "tic/log_lines.h"
#include "tic/tic_file.h"
#include "tic/toss_journal.h"
#include "util/strings.h"

namespace kv {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

constexpr const char* kCfg = "C:\\FIDO\\kelvane.cfg";
constexpr const char* kInbound = "C:\\FIDO\\INBOUND\\";
constexpr const char* kFiles = "C:\\FIDO\\FILES\\FILES\\";
constexpr const char* kBbsBefore = "OLD.ZIP Old file\r\n";
constexpr const char* kLngBefore = "OLD.ZIP Old long name\r\n";

class tNode {
 public:
  explicit tNode(const std::string& config = test::TossConfig()) {
    (void)mem.WriteFile(kCfg, config);
    (void)mem.MakeDirs("C:\\FIDO\\INBOUND");
    (void)mem.WriteFile(std::string(kFiles) + "old.zip", "old");
    (void)mem.WriteFile(std::string(kFiles) + "files.bbs", kBbsBefore);
    (void)mem.WriteFile(std::string(kFiles) + "files.lng", kLngBefore);
  }
  // The TIC and, unless its content is empty, its file.
  void Drop(const test::tTicDrop& drop) {
    (void)mem.WriteFile(kInbound + drop.Name, test::TicText(drop));
    if (!drop.Content.empty()) (void)mem.WriteFile(kInbound + drop.File, drop.Content);
  }
  int Toss() { return RunProgram(mem, {"TOSS", "-C" + std::string(kCfg)}); }
  // A toss on the same files whose operations fail as `faulty` is told.
  int FaultyToss() { return RunProgram(faulty, {"TOSS", "-C" + std::string(kCfg)}); }
  std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const tDirEntry& e : mem.FindFiles(dir + "\\*.*", saFiles | saDirs | saHidden)) {
      names.push_back(e.Name);
    }
    return names;
  }
  std::vector<std::string> Log() { return test::LogLines(mem, "C:\\FIDO\\KELVANE.LOG", "KELVANE"); }
  std::string Text(const std::string& path) { return mem.ReadFile(path).value_or("<missing>"); }
  std::string LastLine(const std::string& path) {
    std::string text = Text(path);
    size_t end = text.rfind("\r\n");
    size_t start = text.rfind("\r\n", end - 1);
    return text.substr(start + 2, end - start - 2);
  }

  tMemPlatform mem;
  tFaultyPlatform faulty{mem};
};

// A full disk while the entry of a placed file is written leaves the TIC
// unfinished: no dupe record, no forwarded TIC, no announcement, the TIC in
// the inbound and in the journal, exit 12; a part of the entry appended
// before the disk filled up is cut off again. The next toss finishes it
// from the area, as it would a killed run's, and adds it once.
TEST(HostileToss, AnEntryThatCannotBeWrittenLeavesTheTicForTheNextToss) {
  const std::string bbs = std::string(kFiles) + "files.bbs";
  const std::string lng = std::string(kFiles) + "files.lng";
  const std::string tic = std::string(kInbound) + "test0001.tic";
  struct {
    const char* what;
    std::vector<std::string> extra;
    std::vector<const char*> failing;  // written in vain: the disk is full
    std::string list;                  // the list named as not written
    std::string bbsBetween;            // files.bbs after the first run
  } cases[] = {
      {"files.bbs", {}, {"files.bbs", "files.tmp"}, bbs, kBbsBefore},
      {"files.lng",
       {"Desc LONGNAME: A long file name.zip"},
       {"files.lng$"},
       lng,
       std::string(kBbsBefore) + "FILE.ZIP LONGNAME: A long file name.zip\r\n"},
  };
  for (const auto& c : cases) {
    tNode node;
    node.Drop({.Extra = c.extra});
    node.faulty.ShortWrites(5);
    for (const char* name : c.failing) node.faulty.FailAlways(foWrite, kErrDiskWrite, name);
    EXPECT_EQ(node.FaultyToss(), kExitUnfinished) << c.what;
    EXPECT_THAT(node.Log(), Contains("1 Couldn't write the " +
                                     std::string(c.list == bbs ? "entry" : "long name") + " of \"" +
                                     kFiles + "file.zip\" into \"" + c.list + "\": \"" + tic +
                                     "\" is left unfinished, the next toss finishes it"))
        << c.what;
    EXPECT_THAT(node.Log(), Contains("1   Error 101 (disk full, or a write error)")) << c.what;
    EXPECT_THAT(node.Log(), Contains("1   hint: make room on the disk that holds \"" +
                                     std::string(kFiles) + "\""))
        << c.what;
    EXPECT_EQ(node.Text(std::string(kFiles) + "file.zip"), "file content\r\n") << c.what;
    EXPECT_EQ(node.Text(bbs), c.bbsBetween) << c.what;
    EXPECT_EQ(node.Text(lng), kLngBefore) << c.what;
    EXPECT_TRUE(node.mem.Exists(tic)) << c.what;
    EXPECT_FALSE(node.mem.Exists("C:\\FIDO\\kelvane.dup")) << c.what;
    EXPECT_THAT(node.Names("C:\\FIDO\\TICOUT"), IsEmpty()) << c.what;
    EXPECT_EQ(node.Text("C:\\FIDO\\areas.log"), "<missing>") << c.what;
    EXPECT_THAT(node.Text("C:\\FIDO\\kelvane.jnl"), HasSubstr("T\t" + tic)) << c.what;

    // A toss on a disk still full keeps it as it is, however often.
    EXPECT_EQ(node.FaultyToss(), kExitUnfinished) << c.what;
    EXPECT_TRUE(node.mem.Exists(tic)) << c.what;
    EXPECT_THAT(node.Names("C:\\FIDO\\BAD"), IsEmpty()) << c.what;
    EXPECT_THAT(node.Names("C:\\FIDO\\TICOUT"), IsEmpty()) << c.what;
    EXPECT_THAT(node.Text("C:\\FIDO\\kelvane.jnl"), HasSubstr("T\t" + tic)) << c.what;

    node.faulty.ClearFaults();
    node.faulty.ShortWrites(0);
    EXPECT_EQ(node.Toss(), kExitOk) << c.what;
    EXPECT_FALSE(node.mem.Exists(tic)) << c.what;
    EXPECT_THAT(node.Names("C:\\FIDO\\BAD"), IsEmpty()) << c.what;
    EXPECT_THAT(node.Text(bbs), HasSubstr("FILE.ZIP ")) << c.what;
    EXPECT_EQ(node.Text(bbs).find("FILE.ZIP"), node.Text(bbs).rfind("FILE.ZIP")) << c.what;
    EXPECT_EQ(node.Text("C:\\FIDO\\kelvane.dup").size(), 80u) << c.what;
    EXPECT_EQ(node.Names("C:\\FIDO\\TICOUT").size(), 1u) << c.what;
    EXPECT_EQ(node.Text("C:\\FIDO\\areas.log"), "FILES\r\n") << c.what;
    EXPECT_FALSE(node.mem.Exists("C:\\FIDO\\kelvane.jnl")) << c.what;
    if (c.list == lng) {
      EXPECT_EQ(node.Text(lng), std::string(kLngBefore) + "FILE.ZIP A long file name.zip\r\n");
    }
  }
}

// A file that cannot be placed is refused with reason 7, and the log says
// why the move failed and what to do about it; one that failed for want of
// room (or a read or write error) is sound and stays with its TIC for the
// next toss, which places it once there is room.
TEST(HostileToss, AFailedMoveTellsItsCause) {
  const std::string target = std::string(kFiles) + "file.zip";
  const std::string tic = std::string(kInbound) + "test0001.tic";
  struct {
    const char* what;
    tFaultOp copyOp;  // fails the copy that follows a rename across file systems
    int16_t code;
    std::vector<std::string> cause;
    bool kept;  // left for the next toss, not refused
  } cases[] = {
      {"disk full",
       foWrite,
       kErrDiskWrite,
       {"1   Error 101 (disk full, or a write error)",
        "1   hint: make room on the disk that holds \"" + std::string(kFiles) + "\""},
       true},
      {"no permission",
       foOpen,
       kErrAccessDenied,
       {"1   Error 5 (permission denied, or a read-only file system)",
        "1   hint: let the user the program runs as write to \"" + std::string(kFiles) +
            "\", or point PATH of FILES in [FILEAREAS] at a writable directory"},
       false},
  };
  for (const auto& c : cases) {
    tNode node;
    node.Drop({});
    node.faulty.FailAlways(foReplace, kErrNotSameDevice, "file.zip");
    node.faulty.FailAlways(c.copyOp, c.code, target);
    EXPECT_EQ(node.FaultyToss(), c.kept ? kExitUnfinished : kExitOk) << c.what;
    std::vector<std::string> log = node.Log();
    const std::string failed =
        "1 Couldn't move \"" + std::string(kInbound) + "file.zip\" to \"" + target + "\"!";
    auto at = std::find(log.begin(), log.end(), failed);
    ASSERT_NE(at, log.end()) << c.what;
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 3), c.cause) << c.what;
    EXPECT_FALSE(node.mem.Exists(target)) << c.what;
    if (!c.kept) {
      EXPECT_EQ(node.LastLine("C:\\FIDO\\BAD\\test0001.tic"), "ERROR #7: Couldn't move file")
          << c.what;
      continue;
    }
    EXPECT_THAT(log, Contains("1 \"" + tic +
                              "\" is left for the next toss, which moves its "
                              "file again"));
    EXPECT_THAT(node.Names("C:\\FIDO\\BAD"), IsEmpty()) << c.what;
    EXPECT_TRUE(node.mem.Exists(tic)) << c.what;
    EXPECT_TRUE(node.mem.Exists(std::string(kInbound) + "file.zip")) << c.what;
    EXPECT_THAT(node.Names("C:\\FIDO\\TICOUT"), IsEmpty()) << c.what;

    node.faulty.ClearFaults();
    EXPECT_EQ(node.Toss(), kExitOk) << c.what;
    EXPECT_EQ(node.Text(target), "file content\r\n") << c.what;
    EXPECT_FALSE(node.mem.Exists(tic)) << c.what;
    EXPECT_EQ(node.Names("C:\\FIDO\\TICOUT").size(), 1u) << c.what;
    EXPECT_FALSE(node.mem.Exists("C:\\FIDO\\kelvane.jnl")) << c.what;
  }
}

// A read that fails proves nothing about the file: a TIC whose file cannot
// be read for its CRC, or whose area wants a dupe check of a base that
// cannot be read, stays in the inbound with its file, untouched, and the
// run ends 12; the next toss tosses it (or refuses the dupe) as if the
// failed run had not been.
TEST(HostileToss, AReadThatFailsLeavesTheTicForTheNextToss) {
  const std::string tic = std::string(kInbound) + "test0001.tic";
  const std::string again = std::string(kInbound) + "test0002.tic";
  struct {
    const char* what;
    const char* failing;  // the file whose reads fail
    std::vector<std::string> lines;
    bool dupe;  // a dupe of the first toss's file comes too, and waits as well
  } cases[] = {
      {"the file for its CRC",
       "INBOUND\\new.zip",
       {"1 Couldn't read \"" + std::string(kInbound) + "new.zip\" for its CRC: \"" + tic +
            "\" is left for the next toss",
        "1   Error 100 (read error)"},
       false},
      {"the dupe base",
       "kelvane.dup",
       {"1 Couldn't read the dupe base \"C:\\FIDO\\kelvane.dup\": the TICs of areas with "
        "dupe checking are left for the next toss",
        "2 \"" + tic + "\" is left for the next toss, which checks it for dupes",
        "2 \"" + again + "\" is left for the next toss, which checks it for dupes"},
       true},
  };
  for (const auto& c : cases) {
    tNode node;
    // The same file came before, from a TIC tossed into the dupe base.
    node.Drop({.Name = "test0002.tic"});
    ASSERT_EQ(node.Toss(), kExitOk) << c.what;
    ASSERT_EQ(node.Names("C:\\FIDO\\TICOUT").size(), 1u) << c.what;
    const std::string bbs = node.Text(std::string(kFiles) + "files.bbs");
    node.Drop({.File = "new.zip", .Content = "new content\r\n"});
    if (c.dupe) node.Drop({.Name = "test0002.tic"});
    node.faulty.FailAlways(foRead, kErrDiskRead, c.failing);
    EXPECT_EQ(node.FaultyToss(), kExitUnfinished) << c.what;
    std::vector<std::string> log = node.Log();
    for (const std::string& line : c.lines) EXPECT_THAT(log, Contains(line)) << c.what;
    EXPECT_EQ(std::count(log.begin(), log.end(), c.lines.front()), 1) << c.what;
    EXPECT_THAT(log, Not(Contains(HasSubstr("Incorrect CRC")))) << c.what;
    EXPECT_THAT(node.Names("C:\\FIDO\\BAD"), IsEmpty()) << c.what;
    EXPECT_TRUE(node.mem.Exists(tic)) << c.what;
    EXPECT_EQ(node.mem.Exists(again), c.dupe) << c.what;
    EXPECT_EQ(node.Text(std::string(kInbound) + "new.zip"), "new content\r\n") << c.what;
    EXPECT_EQ(node.Names("C:\\FIDO\\TICOUT").size(), 1u) << c.what;
    EXPECT_EQ(node.Text(std::string(kFiles) + "files.bbs"), bbs) << c.what;
    EXPECT_EQ(node.Text("C:\\FIDO\\kelvane.dup").size(), 80u) << c.what;

    node.faulty.ClearFaults();
    EXPECT_EQ(node.Toss(), kExitOk) << c.what;
    EXPECT_FALSE(node.mem.Exists(tic)) << c.what;
    EXPECT_EQ(node.Text(std::string(kFiles) + "new.zip"), "new content\r\n") << c.what;
    EXPECT_EQ(node.Names("C:\\FIDO\\TICOUT").size(), 2u) << c.what;
    EXPECT_EQ(node.Text("C:\\FIDO\\kelvane.dup").size(), 160u) << c.what;
    // The known file is refused now, as it would have been.
    if (c.dupe) {
      EXPECT_EQ(node.LastLine("C:\\FIDO\\BAD\\test0002.tic"), "ERROR #8: Dupe") << c.what;
    }
  }
}

// Every file below the node with its content, but the log.
std::map<std::string, std::string> Snapshot(tMemPlatform& mem, const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const tDirEntry& e : mem.FindFiles(dir + "\\*.*", saFiles | saDirs | saHidden)) {
    const std::string path = dir + "\\" + e.Name;
    if (e.IsDir) {
      files.merge(Snapshot(mem, path));
    } else if (!EqualsNoCase(e.Name, "kelvane.log")) {
      files[UpperCase(path)] = mem.ReadFile(path).value_or("<unreadable>");
    }
  }
  return files;
}

// A step that fails once the file is placed (the deletion of the TIC or of
// the journal, the rewrite of files.bbs for Replaces) or before (the
// deletion of the replaced file, the listing of the area for Replaces)
// leaves the node, after the next clean toss, as a toss without the failure
// does: the file placed once, with one entry in place of the replaced
// file's, sent once, no TIC refused, no temporary file, no journal.
TEST(HostileToss, AFailedStepEndsAsAnUndisturbedTossAfterTheNextToss) {
  const std::string tic = std::string(kInbound) + "test0001.tic";
  const std::string jnl = "C:\\FIDO\\kelvane.jnl";
  const std::string bbs = std::string(kFiles) + "files.bbs";
  const std::vector<std::string> replaces{"Replaces OLD.ZIP"};
  struct tFault {
    tFaultOp op;
    int16_t code;
    const char* pathPart;
    uint32_t nth = 1;
  };
  const tFault bbsRewrite{foReplace, kErrDiskRead, "files.bbs"};
  struct {
    const char* what;
    std::vector<tFault> faults;  // each fails once
    std::vector<std::string> extra;
    int exit;
    std::string line;          // level 1
    std::string general = {};  // more lines for [GENERAL]
  } cases[] = {
      {"the TIC's deletion",
       {{foRemove, kErrDiskRead, "test0001.tic"}},
       {},
       kExitUnfinished,
       "1 Couldn't erase \"" + tic + "\"! It is tossed; the next toss deletes it"},
      // DISKSYNC=TIC: a TIC whose work is not known to be on the disk stays.
      // (The first sync is the new journal's.)
      {"the sync before the TIC's deletion",
       {{foSyncChanges, kErrDiskWrite, "", 2}},
       {},
       kExitUnfinished,
       "1 Couldn't erase \"" + tic + "\"! It is tossed; the next toss deletes it",
       "DISKSYNC=TIC"},
      {"the journal's deletion",
       {{foRemove, kErrDiskRead, "kelvane.jnl"}},
       {},
       kExitOk,
       "1 Couldn't delete \"" + jnl + "\": Error 100 (read error)"},
      {"the rewrite of files.bbs",
       {bbsRewrite},
       replaces,
       kExitUnfinished,
       "1 Couldn't replace \"" + bbs + "\"!"},
      // The journal keeps the unfinished TIC's records after an end record.
      {"the journal's replacement",
       {bbsRewrite, {foOpen, kErrAccessDenied, "kelvane.jnl$"}},
       replaces,
       kExitUnfinished,
       "1 Couldn't replace \"" + jnl +
           "\": Error 5 (permission denied, or a read-only file "
           "system)"},
      // The old file would stay beside the new one, listed twice.
      {"the deletion of the replaced file",
       {{foRemove, kErrDiskRead, "old.zip"}},
       replaces,
       kExitUnfinished,
       "1 \"" + tic + "\" is left for the next toss, which replaces the old files"},
      {"the listing of the area",
       {{foFindFiles, kErrAccessDenied, "FILES\\FILES\\"}},
       replaces,
       kExitUnfinished,
       "1 Couldn't read \"C:\\FIDO\\FILES\\FILES\" for the files it replaces: \"" + tic +
           "\" is left for the next toss"},
  };
  for (const auto& c : cases) {
    const std::string config =
        c.general.empty()
            ? test::TossConfig()
            : test::ReplaceLine(test::TossConfig(), "[GENERAL]", "[GENERAL]\n" + c.general);
    tNode undisturbed(config);
    undisturbed.Drop({.Extra = c.extra});
    ASSERT_EQ(undisturbed.Toss(), kExitOk) << c.what;
    ASSERT_EQ(undisturbed.Toss(), kExitOk) << c.what;

    tNode node(config);
    node.Drop({.Extra = c.extra});
    for (const tFault& f : c.faults) node.faulty.FailOn(f.op, f.code, f.nth, 1, f.pathPart);
    EXPECT_EQ(node.FaultyToss(), c.exit) << c.what;
    EXPECT_THAT(node.Log(), Contains(c.line)) << c.what;
    EXPECT_FALSE(node.mem.Exists(std::string(kFiles) + "files.tmp")) << c.what;
    // What the journal still holds is no run's work to list again.
    tLog log(node.mem);
    EXPECT_THAT(tTossJournal(node.mem, log, jnl).Read().Accepted, IsEmpty()) << c.what;

    node.faulty.ClearFaults();
    EXPECT_EQ(node.Toss(), kExitOk) << c.what;
    EXPECT_THAT(node.Log(), Not(Contains(HasSubstr("Rejected")))) << c.what;
    EXPECT_EQ(Snapshot(node.mem, "C:\\FIDO"), Snapshot(undisturbed.mem, "C:\\FIDO")) << c.what;
  }
}

// A File named like one of the area's lists, or hidden, is refused before
// anything is read; the file stays where it is and the lists are untouched.
TEST(HostileToss, ListNamesAndHiddenNamesAreRefused) {
  struct {
    const char* file;
    const char* why;
  } cases[] = {
      {"FILES.BBS", "is the name of an area list"},
      {"files.tmp", "is the name of an area list"},
      {"Files.Lng", "is the name of an area list"},
      {"files.lng$", "is the name of an area list"},
      {".file.zip", "is a hidden name"},
  };
  for (const auto& c : cases) {
    tNode node;
    node.Drop({.Name = "t.tic", .File = c.file, .Content = "FILE.ZIP hostile\r\n"});
    EXPECT_EQ(node.Toss(), kExitOk) << c.file;
    std::string lower = LowerCase(c.file);
    EXPECT_THAT(node.Log(), Contains("1 File \"" + lower + "\" " + c.why + ", TIC refused"));
    EXPECT_EQ(node.LastLine("C:\\FIDO\\BAD\\t.tic"), "ERROR #1: File locked or not in InBound")
        << c.file;
    EXPECT_EQ(node.Text(kInbound + std::string(c.file)), "FILE.ZIP hostile\r\n") << c.file;
    EXPECT_THAT(node.Names("C:\\FIDO\\BAD"), ElementsAre("t.tic")) << c.file;
    EXPECT_EQ(node.Text(std::string(kFiles) + "files.bbs"), kBbsBefore) << c.file;
    EXPECT_EQ(node.Text(std::string(kFiles) + "files.lng"), kLngBefore) << c.file;
    EXPECT_THAT(node.Names("C:\\FIDO\\TICOUT"), IsEmpty()) << c.file;
  }
}

// A File that names another TIC waiting in the inbound (as File, in any
// case, or as the 8.3 name beside a long one) is refused like the list
// names: the other TIC, which holds its sender's password, is neither
// placed, listed nor forwarded, and is tossed as itself afterwards.
TEST(HostileToss, AFileThatNamesATicIsRefusedAndThatTicTossedAsItself) {
  struct {
    const char* file;
    std::vector<std::string> extra;
  } cases[] = {
      {"UPLINK.TIC", {}},
      {"Uplink.Tic", {}},
      {"uplink.tic", {"Lfile A long name.zip"}},
  };
  for (const auto& c : cases) {
    tNode node;
    node.Drop({.Name = "uplink.tic",
               .Area = "PLAIN",
               .File = "nodelist.z12",
               .Content = "the uplink's nodelist"});
    node.Drop({.Name = "t.tic",
               .Area = "PLAIN",
               .File = c.file,
               .Content = "",
               .WithCrc = false,
               .Extra = c.extra});
    const std::string uplinkTic = node.Text(std::string(kInbound) + "uplink.tic");
    // The hostile TIC comes first.
    ASSERT_EQ(node.mem.SetFileTime(std::string(kInbound) + "t.tic", node.mem.UnixNow() - 60),
              kErrOk);
    EXPECT_EQ(node.Toss(), kExitOk) << c.file;
    EXPECT_THAT(node.Log(), Contains("1 File \"uplink.tic\" is the name of a TIC, TIC refused"))
        << c.file;
    EXPECT_EQ(node.LastLine("C:\\FIDO\\BAD\\t.tic"), "ERROR #1: File locked or not in InBound")
        << c.file;
    EXPECT_THAT(node.Names("C:\\FIDO\\BAD"), ElementsAre("t.tic")) << c.file;
    EXPECT_THAT(node.Names("C:\\FIDO\\FILES\\PLAIN"),
                UnorderedElementsAre("nodelist.z12", "files.bbs"))
        << c.file;
    EXPECT_EQ(node.Text("C:\\FIDO\\FILES\\PLAIN\\nodelist.z12"), "the uplink's nodelist") << c.file;
    EXPECT_THAT(node.Text("C:\\FIDO\\FILES\\PLAIN\\files.bbs"), Not(HasSubstr("UPLINK"))) << c.file;
    for (const std::string& name : node.Names("C:\\FIDO\\TICOUT")) {
      const std::string sent = LowerCase(node.Text("C:\\FIDO\\TICOUT\\" + name));
      EXPECT_THAT(sent, HasSubstr("file nodelist.z12\r\n")) << c.file;
      EXPECT_THAT(sent, Not(HasSubstr("pw hub"))) << c.file;
    }
    EXPECT_THAT(node.Names("C:\\FIDO\\TICOUT"), Not(IsEmpty())) << c.file;
    EXPECT_THAT(node.Names("C:\\FIDO\\INBOUND"), IsEmpty()) << c.file;
  }
}

// Replaces masks that take in the lists (or name one) replace the old files
// only: the lists are neither deleted nor moved to MoveTo.
TEST(HostileToss, ReplacesNeverTakesTheAreasLists) {
  for (bool moveTo : {false, true}) {
    for (const char* mask : {"files.*", "*", "FILES.LNG", "*.*"}) {
      std::string config = test::TossConfig();
      if (moveTo) {
        config = test::ReplaceLine(config, "BBSAREA=bbs_files",
                                   "BBSAREA=bbs_files\nMOVETO=C:\\FIDO\\OLDFILES");
      }
      tNode node(config);
      (void)node.mem.MakeDirs("C:\\FIDO\\OLDFILES");
      node.Drop({.Extra = {std::string("Replaces ") + mask}});
      EXPECT_EQ(node.Toss(), kExitOk);
      std::string what = std::string(mask) + (moveTo ? " with MoveTo" : "");
      std::vector<std::string> left = node.Names("C:\\FIDO\\FILES\\FILES");
      EXPECT_THAT(left, Contains("files.bbs")) << what;
      EXPECT_THAT(left, Contains("files.lng")) << what;
      EXPECT_THAT(left, Contains("file.zip")) << what;
      EXPECT_THAT(node.Names("C:\\FIDO\\OLDFILES"), Not(Contains("files.bbs"))) << what;
      EXPECT_THAT(node.Names("C:\\FIDO\\OLDFILES"), Not(Contains("files.lng"))) << what;
      EXPECT_THAT(node.Text(std::string(kFiles) + "files.bbs"), HasSubstr("FILE.ZIP A test file"))
          << what;
    }
  }
}

// Only a regular file of one name is tossed: a link, a FIFO, a directory
// or a file with a second name elsewhere (a hard link) under the File's name
// stays where it is, and nothing reaches the area or the links.
TEST(HostileToss, OnlyRegularFilesAreTossed) {
  struct {
    tEntryKind kind;
    const char* what;
    bool hardLink = false;
  } cases[] = {{ekLink, "is a symbolic link"},
               {ekOther, "is no regular file"},
               {ekDir, "is a directory"},
               {ekFile, "has 2 names (hard links)", true}};
  for (const auto& c : cases) {
    for (const char* area : {"FILES", "PLAIN", "PTAREA"}) {
      tNode node;
      std::string file = std::string(kInbound) + "file.zip";
      if (c.kind == ekDir) {
        node.Drop({.Area = area, .Content = ""});
        (void)node.mem.MakeDirs(file);
      } else if (c.hardLink) {
        node.Drop({.Area = area, .Content = ""});
        ASSERT_TRUE(node.mem.WriteFile("C:\\OUTSIDE\\secret.txt", "file content\r\n"));
        ASSERT_TRUE(node.mem.MakeHardLink("C:\\OUTSIDE\\secret.txt", file));
      } else {
        node.Drop({.Area = area});
        ASSERT_TRUE(node.mem.SetKind(file, c.kind));
      }
      EXPECT_EQ(node.Toss(), kExitOk);
      EXPECT_THAT(node.Log(), Contains("1 \"" + file + "\" " + c.what + ", left where it is"))
          << c.what << " " << area;
      EXPECT_EQ(node.LastLine("C:\\FIDO\\BAD\\test0001.tic"),
                "ERROR #1: File locked or not in InBound")
          << c.what << " " << area;
      EXPECT_TRUE(node.mem.Exists(file)) << c.what << " " << area;
      EXPECT_THAT(node.Names("C:\\FIDO\\BAD"), ElementsAre("test0001.tic")) << c.what;
      EXPECT_FALSE(node.mem.Exists(std::string(kFiles) + "file.zip")) << c.what;
      EXPECT_FALSE(node.mem.Exists("C:\\FIDO\\PASSTHRU\\file.zip")) << c.what;
      EXPECT_THAT(node.Names("C:\\FIDO\\TICOUT"), IsEmpty()) << c.what << " " << area;
    }
  }
}

// A TIC or an archive that is no regular file is not read, and hidden names
// are no TICs and no archives to unpack.
TEST(HostileToss, HiddenAndIrregularTicsAndArchivesAreLeftAlone) {
  tNode node(test::TossConfig() +
             "[UNPACKER]\nUNPACKER=1,ZIP,unzip %A -d %D\n[ARCNAMES]\nARCNAME=*.ARC,1\n");
  node.Drop({.Name = ".hidden.tic", .File = "hidden.zip"});
  node.Drop({.Name = "link.tic", .File = "link.zip"});
  ASSERT_TRUE(node.mem.SetKind(std::string(kInbound) + "link.tic", ekLink));
  // A TIC with a second name elsewhere would get its ERROR line there.
  ASSERT_TRUE(node.mem.WriteFile("C:\\OUTSIDE\\x.tic", "Area FILES\r\nFile hard.zip\r\n"));
  ASSERT_TRUE(node.mem.MakeHardLink("C:\\OUTSIDE\\x.tic", std::string(kInbound) + "hard.tic"));
  for (const char* arc : {".part.arc", "fifo.arc", "mail.arc"}) {
    (void)node.mem.WriteFile(kInbound + std::string(arc), "archive");
  }
  ASSERT_TRUE(node.mem.SetKind(std::string(kInbound) + "fifo.arc", ekOther));
  std::vector<std::string> unpacked;
  node.mem.SetCommandHandler([&unpacked](std::string_view cmd, tMemPlatform&) {
    unpacked.emplace_back(cmd);
    return 0;
  });
  EXPECT_EQ(node.Toss(), kExitOk);
  ASSERT_EQ(unpacked.size(), 1u);
  EXPECT_THAT(unpacked[0], HasSubstr("mail.arc"));
  EXPECT_THAT(node.Names("C:\\FIDO\\INBOUND"),
              UnorderedElementsAre(".hidden.tic", "hidden.zip", "link.tic", "link.zip", "hard.tic",
                                   ".part.arc", "fifo.arc"));
  EXPECT_THAT(node.Log(), Contains("1 \"C:\\FIDO\\INBOUND\\hard.tic\" has 2 names (hard "
                                   "links), left where it is"));
  EXPECT_EQ(node.Text("C:\\OUTSIDE\\x.tic"), "Area FILES\r\nFile hard.zip\r\n");
  EXPECT_THAT(node.Log(), Contains("1 \"C:\\FIDO\\INBOUND\\link.tic\" is a symbolic link, "
                                   "left where it is"));
  EXPECT_THAT(node.Log(), Contains("1 \"C:\\FIDO\\INBOUND\\fifo.arc\" is no regular file, "
                                   "left where it is"));
  EXPECT_THAT(node.Names("C:\\FIDO\\BAD"), IsEmpty());
}

// The size a TIC gives is checked before the CRC is read, in areas with and
// without the CRC flag: a shorter file is one still arriving (reason 1), a
// longer one a wrong one (reason 2).
TEST(HostileToss, ASizeThatDiffersIsNeverTossed) {
  const std::string content = "file content\r\n";  // 14 bytes
  struct {
    const char* size;
    const char* error;  // empty: accepted
  } cases[] = {
      {"20", "ERROR #1: File locked or not in InBound"},
      {"13", "ERROR #2: CRC-Error"},
      // Sizes of 2 GiB and more count as well, in all of their 64 bits.
      {"3221225472", "ERROR #1: File locked or not in InBound"},
      {"4294967310", "ERROR #1: File locked or not in InBound"},
      {"14", ""},
      {"0", ""},
  };
  for (const auto& c : cases) {
    for (const char* area : {"FILES", "PLAIN", "PTAREA"}) {
      tNode node;
      node.Drop({.Area = area, .Content = content, .Extra = {std::string("Size ") + c.size}});
      EXPECT_EQ(node.Toss(), kExitOk);
      std::string what = std::string(c.size) + " " + area;
      if (*c.error == '\0') {
        EXPECT_THAT(node.Names("C:\\FIDO\\BAD"), IsEmpty()) << what;
        continue;
      }
      EXPECT_THAT(node.Log(), Contains("2 File \"C:\\FIDO\\INBOUND\\file.zip\" has 14 bytes, "
                                       "the TIC says " +
                                       std::string(c.size)))
          << what;
      EXPECT_EQ(node.LastLine("C:\\FIDO\\BAD\\test0001.tic"), c.error) << what;
      EXPECT_EQ(node.Text("C:\\FIDO\\BAD\\file.zip"), content) << what;
      EXPECT_THAT(node.mem.ConsoleText(), Not(HasSubstr("Checking CRC"))) << what;
      EXPECT_THAT(node.Names("C:\\FIDO\\TICOUT"), IsEmpty()) << what;
    }
  }
}

// TICs come with the line ends of the systems that wrote them: each common
// one is read, and the TIC tossed as with CR LF, not refused for a sender
// or password with a line end in it.
TEST(HostileToss, TicsWithAnyLineEndAreTossed) {
  const struct {
    const char* what;
    const char* end;
  } cases[] = {{"LF", "\n"}, {"CR, and one CR LF", "\r"}, {"LF CR", "\n\r"}};
  for (const auto& [what, end] : cases) {
    tNode node;
    std::string text = test::TicText({});
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) {
      text.replace(at, 2, end);
      at += std::string_view(end).size();
    }
    // And one line end of each kind in one TIC.
    if (*end == '\r') text.replace(text.find('\r'), 1, "\r\n");
    (void)node.mem.WriteFile(std::string(kInbound) + "test0001.tic", text);
    (void)node.mem.WriteFile(std::string(kInbound) + "file.zip", "file content\r\n");
    EXPECT_EQ(node.Toss(), kExitOk);
    EXPECT_THAT(node.Names("C:\\FIDO\\BAD"), IsEmpty()) << what;
    EXPECT_EQ(node.Text(std::string(kFiles) + "file.zip"), "file content\r\n") << what;
    EXPECT_THAT(node.Text(std::string(kFiles) + "files.bbs"), HasSubstr("FILE.ZIP A test file\r\n"))
        << what;
  }
}

// A TIC larger than any TIC is refused unread: it goes to BAD as it came,
// the file it names stays in the inbound, and the log says why and how
// large it is. One of the largest size allowed is tossed.
TEST(HostileToss, ATicOverTheLimitIsRefusedUnread) {
  for (size_t size : {kTicBytesMax, kTicBytesMax + 1, 5 * kTicBytesMax}) {
    tNode node;
    const std::string lines = test::TicText({});
    // A long line of another keyword fills the TIC up to the size.
    const std::string text = "X-Pad " + std::string(size - lines.size() - 8, 'x') + "\r\n" + lines;
    ASSERT_EQ(text.size(), size);
    const std::string tic = std::string(kInbound) + "test0001.tic";
    (void)node.mem.WriteFile(tic, text);
    (void)node.mem.WriteFile(std::string(kInbound) + "file.zip", "file content\r\n");
    EXPECT_EQ(node.Toss(), kExitOk) << size;
    if (size <= kTicBytesMax) {
      EXPECT_THAT(node.Names("C:\\FIDO\\BAD"), IsEmpty()) << size;
      EXPECT_EQ(node.Text(std::string(kFiles) + "file.zip"), "file content\r\n") << size;
      continue;
    }
    EXPECT_THAT(node.Log(), Contains("1 \"" + tic + "\" has " + std::to_string(size) +
                                     " bytes, more than a TIC may have (262144), TIC refused "
                                     "unread"))
        << size;
    EXPECT_THAT(node.Log(), Contains("2 Rejected \"" + tic +
                                     "\" unread: moved it to "
                                     "\"C:\\FIDO\\BAD\""))
        << size;
    EXPECT_EQ(node.Text("C:\\FIDO\\BAD\\test0001.tic"), text) << size;
    EXPECT_THAT(node.Names("C:\\FIDO\\INBOUND"), ElementsAre("file.zip")) << size;
    EXPECT_EQ(node.Text(std::string(kFiles) + "files.bbs"), kBbsBefore) << size;
    EXPECT_THAT(node.Names("C:\\FIDO\\TICOUT"), IsEmpty()) << size;
  }
}

// Control characters from a link's TIC (in its File, Desc or area tag) reach
// the log and the console escaped, so they cannot command the sysop's
// terminal; the area's list keeps the description's bytes as they came.
TEST(HostileToss, ControlCharactersOfATicAreLoggedEscaped) {
  tNode node(test::ReplaceLine(test::TossConfig(), "DispLevel=0", "DispLevel=5"));
  node.Drop({.Extra = {"Desc A \x1b]0;owned\x07 file"}});
  node.Drop({.Name = "area.tic", .Area = "NO\x1b[2JAREA", .File = "two.zip"});
  node.Drop({.Name = "name.tic", .File = "evil\x1b[31m.zip", .Content = ""});
  EXPECT_EQ(node.Toss(), kExitOk);
  const std::vector<std::string> log = node.Log();
  EXPECT_THAT(log, Contains("3 Desc A \\x1b]0;owned\\x07 file"));
  EXPECT_THAT(log, Contains("2 Unknown area: \"NO\\x1b[2JAREA\""));
  EXPECT_THAT(log, Contains("3 File \"evil\\x1b[31m.zip\""));
  EXPECT_THAT(log, Contains("1 File \"evil\\x1b[31m.zip\" is no plain file name, TIC refused"));
  for (const std::string& text : {node.Text("C:\\FIDO\\KELVANE.LOG"), node.mem.ConsoleText()}) {
    EXPECT_EQ(std::count_if(text.begin(), text.end(),
                            [](char c) {
                              const auto b = static_cast<unsigned char>(c);
                              return (b < 0x20 && b != '\r' && b != '\n') || b == 0x7F;
                            }),
              0);
  }
  EXPECT_THAT(node.Text(std::string(kFiles) + "files.bbs"), HasSubstr("A \x1b]0;owned\x07 file"));
}

// A passthrough file whose name still waits for its links: the new TIC
// would go out with the old file. It goes to BAD with the new file instead.
TEST(HostileToss, APassthroughNameStillWaitingRefusesTheTic) {
  tNode node;
  (void)node.mem.WriteFile("C:\\FIDO\\PASSTHRU\\file.zip", "the old file");
  node.Drop({.Area = "PTAREA", .Content = "the new file"});
  EXPECT_EQ(node.Toss(), kExitOk);
  EXPECT_THAT(node.Log(), Contains("1 File \"C:\\FIDO\\PASSTHRU\\file.zip\" still waits for "
                                   "its links, TIC refused"));
  EXPECT_EQ(node.LastLine("C:\\FIDO\\BAD\\test0001.tic"), "ERROR #7: Couldn't move file");
  EXPECT_EQ(node.Text("C:\\FIDO\\BAD\\file.zip"), "the new file");
  EXPECT_EQ(node.Text("C:\\FIDO\\PASSTHRU\\file.zip"), "the old file");
  EXPECT_THAT(node.Names("C:\\FIDO\\TICOUT"), IsEmpty());
  EXPECT_THAT(node.Names("C:\\FIDO\\INBOUND"), IsEmpty());

  // Once the old file has gone, the same name passes through again.
  (void)node.mem.Remove("C:\\FIDO\\PASSTHRU\\file.zip");
  node.Drop({.Name = "again.tic", .Area = "PTAREA", .Content = "the new file"});
  EXPECT_EQ(node.Toss(), kExitOk);
  EXPECT_EQ(node.Text("C:\\FIDO\\PASSTHRU\\file.zip"), "the new file");
  EXPECT_THAT(node.Names("C:\\FIDO\\TICOUT"), Not(IsEmpty()));
}

// An auto-created tag that reads like an environment reference keeps its
// directory: the configuration reads it back as written, and the next run
// tosses into the same place.
TEST(HostileToss, APercentTagKeepsItsDirectoryAcrossRuns) {
  tNode node;
  node.mem.SetEnv("HOME", "C:\\ELSEWHERE");
  node.Drop({.Area = "%HOME%", .File = "one.zip"});
  EXPECT_EQ(node.Toss(), kExitOk);
  EXPECT_EQ(node.Text("C:\\FIDO\\FILES\\AUTO\\%home%\\one.zip"), "file content\r\n");
  EXPECT_THAT(node.Text(kCfg), HasSubstr("Path=C:\\FIDO\\FILES\\AUTO\\%%home%%\r\n"));

  node.Drop({.Name = "two.tic", .Area = "%HOME%", .File = "two.zip"});
  EXPECT_EQ(node.Toss(), kExitOk);
  EXPECT_EQ(node.Text("C:\\FIDO\\FILES\\AUTO\\%home%\\two.zip"), "file content\r\n");
  EXPECT_FALSE(node.mem.Exists("C:\\ELSEWHERE"));
  EXPECT_THAT(node.Names("C:\\FIDO\\BAD"), IsEmpty());
}

// A journal field holds any byte of a hostile name: "%" and the control
// characters go in as %XX (a tab or a line end would split the record),
// everything else as it is, and each field reads back as it was.
TEST(HostileToss, JournalFieldsKeepEveryByteAndNeverSplitARecord) {
  const struct {
    std::string field;
    std::string written;
  } cases[] = {
      {"C:\\FIDO\\IN\\ONE.TIC", "C:\\FIDO\\IN\\ONE.TIC"},
      {"", ""},
      {"%", "%25"},
      {"%HOME%", "%25HOME%25"},
      {"a\tb\r\nc", "a%09b%0D%0Ac"},
      {std::string("\x01\x1f\x00z", 4), "%01%1F%00z"},
      {"end\n", "end%0A"},
      {"%%", "%25%25"},
      {"\x7f\x80 \xff~", "\x7f\x80 \xff~"},
  };
  for (const auto& c : cases) {
    const std::string record = JournalRecord('T', {c.field, "x"});
    EXPECT_EQ(record, "T\t" + c.written + "\tx") << c.written;
    EXPECT_THAT(JournalFields(record), ElementsAre("T", c.field, "x")) << c.written;
  }
}

}  // namespace
}  // namespace kv
