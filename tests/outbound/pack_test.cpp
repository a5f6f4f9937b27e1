// PACK on the in-memory host: the ArcList's records packed per link with the
// link's archiver, archives queued once, TICs deleted, failures kept for the
// next run, and no record lost when a file cannot be written.
#include "outbound/pack.h"
#include "run/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fakes/fake_outbound.h"
#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "outbound/arc_list.h"
#include "tic/log_lines.h"

namespace kv {
namespace {

using ::testing::Contains;

constexpr std::string_view kLogPath = "C:\\FIDO\\KV.LOG";
constexpr std::string_view kArcList = "C:\\FIDO\\ARC.LST";
constexpr std::string_view kPtList = "C:\\FIDO\\PT.LST";
constexpr const char* kHarry = "2:240/1";
constexpr const char* kUlla = "1:100/5";
// The archive names give net and node in hex: 240 is 00f0 and 1 is 0001 for Harry, 100 is 0064 and
// 5 is 0005 for Ulla. The fake hands them out because AddLink sets them; the tests compute
// nothing.
constexpr const char* kHarryArc = "C:\\FIDO\\OUT\\00f00001.c00";
constexpr const char* kUllaArc = "C:\\FIDO\\OUT.001\\00640005.c00";

std::string Rec(const char* addr, std::string_view path, uint8_t kind = akFile,
                std::string_view ptName = {}) {
  std::string out;
  EncodeArcList({ParseAddress(addr), std::string(path), kind, std::string(ptName)}, out);
  return out;
}

std::string PtRec(std::string_view waitFor, std::string_view name) {
  std::string out;
  EncodePtList({std::string(waitFor), std::string(name)}, out);
  return out;
}

// A node with two links (ZIP and ARJ packers), a fake outbound and a fake
// archiver that appends the pack list it is given to the archive.
class tPackWorld {
 public:
  tPackWorld() {
    (void)mem.MakeDirs("C:\\FIDO\\OUT");
    (void)run.Log.OpenLog(kLogPath, "KV", "test");
    run.Config = std::make_unique<tConfig>();
    tConfig& cfg = *run.Config;
    cfg.HomeDir = "C:\\FIDO\\";
    cfg.ArcLst = kArcList;
    cfg.PtLst = kPtList;
    // PACK puts the archive's path for %A and the pack list's for %F, both in quotes, as the
    // commands expected below show. Harry uses packer 1, the ZIP one, and Ulla packer 2.
    cfg.Packers = {{1, "ZIP", "zip -q %A -@ < %F"}, {2, "ARJ", "arj a %A !%F"}};
    AddLink("Harry Hub", kHarry, 1, kHarryArc);
    AddLink("Ulla Uplink", kUlla, 2, kUllaArc);
    mem.SetCommandHandler([this](std::string_view cmd, tMemPlatform& m) {
      // The archive is the first quoted part of the command, which holds because both packers name
      // %A before %F. From arj a '/FIDO/OUT.001/00640005.c00' !'/FIDO/files.lst' it takes
      // /FIDO/OUT.001/00640005.c00.
      size_t open = cmd.find('\'');
      std::string archive(cmd.substr(open + 1, cmd.find('\'', open + 1) - open - 1));
      // The list must be copied now, as PACK deletes it before it returns.
      std::string list = m.ReadFile("C:\\FIDO\\files.lst").value_or("<no list>");
      Lists.push_back(list);
      // A packer without an entry gets 0 from the map, so packers succeed unless a test says
      // otherwise. A failing one leaves the archive as it was.
      int code = exitCodes[std::string(cmd.substr(0, 3))];
      if (code == 0) (void)m.WriteFile(archive, m.ReadFile(archive).value_or("") + list);
      // Comes after the archive is written, so a hook that empties the archive has the last word,
      // as a mailer finishing during the run would.
      if (WhilePacking) WhilePacking(archive);
      return code;
    });
  }

  void AddLink(const char* name, const char* addr, uint8_t packer, const char* archive) {
    tUser& user = run.Config->Users.emplace_back();
    user.Name = name;
    user.Addr = ParseAddress(addr);
    user.Packer = packer;
    outbound->SetArchiveName(user.Addr, archive);
  }
  // Writes the files that the records name and the ArcList itself.
  void Queue(const std::vector<std::string>& paths, const std::string& arcList) {
    // Tests write through mem, beneath the fault layer, so setting up neither fails nor uses up a
    // planned fault. PACK works on the faulty platform around it.
    for (const std::string& path : paths) (void)mem.WriteFile(path, "data of " + path);
    (void)mem.WriteFile(kArcList, arcList);
  }
  int Pack() { return PackCommand(run.Platform, run.Log, *run.Config, *run.Outbound, run.Stats); }
  std::vector<std::string> Log() { return test::LogLines(mem, kLogPath); }
  // A missing file reads as "<missing>", so a check for "" passes only when the file exists and is
  // empty.
  std::string File(std::string_view path) { return mem.ReadFile(path).value_or("<missing>"); }

  // The order matters: faulty wraps mem, run works on faulty, and Install needs run, so each of
  // these members must come after the one it is built from.
  tMemPlatform mem;
  tFaultyPlatform faulty{mem};
  tOwnedRun run{faulty};
  tFakeOutbound* outbound = Install(run);
  std::map<std::string, int> exitCodes;  // by the command's first three letters
  std::vector<std::string> Lists;        // the pack list each archiver run saw
  // What the mailer does while the archiver has filled the archive.
  std::function<void(const std::string& archive)> WhilePacking;

 private:
  static tFakeOutbound* Install(tRun& run) {
    auto fake = std::make_unique<tFakeOutbound>();
    // The run owns the fake; the plain pointer is taken before the move and stays good as long as
    // the run keeps it. Tests must not delete it or put another outbound into the run.
    tFakeOutbound* kept = fake.get();
    run.Outbound = std::move(fake);
    return kept;
  }
};

TEST(Pack, NothingQueuedLeavesEverythingAlone) {
  const struct {
    const char* what;
    // No value means that the file is not there at all. The comparison after the run then asks
    // that PACK has not created it.
    std::optional<std::string> arcList;
  } cases[] = {
      {"no ArcList", std::nullopt},
      {"empty ArcList", ""},
      {"only part of a record", std::string(100, 'x')},
  };
  for (const auto& c : cases) {
    tPackWorld world;
    if (c.arcList) (void)world.mem.WriteFile(kArcList, *c.arcList);
    EXPECT_EQ(world.Pack(), 0) << c.what;
    EXPECT_TRUE(world.mem.Commands().empty()) << c.what;
    EXPECT_FALSE(world.mem.Exists("C:\\FIDO\\files.lst")) << c.what;
    EXPECT_EQ(world.mem.ReadFile(kArcList), c.arcList) << c.what;
    EXPECT_EQ(world.File(kPtList), "") << c.what << ": the PTList is opened, creating it";
    EXPECT_EQ(world.Log(), std::vector<std::string>{"3 Pack"}) << c.what;
  }
}

TEST(Pack, EachLinkGetsOneArchiveOfItsRecordsInQueueOrder) {
  tPackWorld world;
  // Harry's three records are mixed with Ulla's two, to show that the sort by link keeps the
  // queue's order within a link. F1.ZIP is queued in other letters than the file has: the pack
  // list must give the stored f1.zip, while the log repeats the record.
  world.Queue({"C:\\FIDO\\FILES\\f1.zip", "C:\\FIDO\\FILES\\f2.zip", "C:\\FIDO\\FILES\\f3.zip",
               "C:\\FIDO\\TICOUT\\t1.tic", "C:\\FIDO\\TICOUT\\t2.tic"},
              Rec(kHarry, "C:\\FIDO\\FILES\\F1.ZIP") + Rec(kUlla, "C:\\FIDO\\FILES\\f2.zip") +
                  Rec(kHarry, "C:\\FIDO\\TICOUT\\t1.tic", akTic) +
                  Rec(kUlla, "C:\\FIDO\\TICOUT\\t2.tic", akTic) +
                  Rec(kHarry, "C:\\FIDO\\FILES\\f3.zip"));
  ASSERT_EQ(world.Pack(), 0);

  // 1:100/5 sorts before 2:240/1; the list holds host paths in their
  // stored letter case, as the archiver on the host must open them.
  EXPECT_EQ(world.mem.Commands(),
            (std::vector<std::string>{"arj a '/FIDO/OUT.001/00640005.c00' !'/FIDO/files.lst'",
                                      "zip -q '/FIDO/OUT/00f00001.c00' -@ < '/FIDO/files.lst'"}));
  EXPECT_EQ(world.Lists,
            (std::vector<std::string>{
                "/FIDO/FILES/f2.zip\r\n/FIDO/TICOUT/t2.tic\r\n",
                "/FIDO/FILES/f1.zip\r\n/FIDO/TICOUT/t1.tic\r\n/FIDO/FILES/f3.zip\r\n"}));
  ASSERT_EQ(world.outbound->Sent().size(), 2u);
  EXPECT_EQ(world.outbound->Sent()[0].Path, kUllaArc);
  EXPECT_EQ(world.outbound->Sent()[0].Kind, skTruncate);
  EXPECT_EQ(world.outbound->Sent()[1].Path, kHarryArc);
  EXPECT_EQ(world.outbound->Sent()[1].Kind, skTruncate);

  EXPECT_EQ(world.File(kArcList), "");
  EXPECT_FALSE(world.mem.Exists("C:\\FIDO\\TICOUT\\t1.tic"));
  EXPECT_FALSE(world.mem.Exists("C:\\FIDO\\TICOUT\\t2.tic"));
  EXPECT_TRUE(world.mem.Exists("C:\\FIDO\\FILES\\f1.zip")) << "received files are kept";
  EXPECT_FALSE(world.mem.Exists("C:\\FIDO\\files.lst"));
  EXPECT_FALSE(world.mem.Exists("C:\\FIDO\\files.lst$"));
  EXPECT_FALSE(world.mem.Exists("C:\\FIDO\\ARC.LST$"));
  // The whole log is compared, which also fixes the order of work: TICs are deleted only after
  // both archives are built and queued, and in the order of the links, so t2 goes before t1.
  EXPECT_EQ(world.Log(), (std::vector<std::string>{
                             "3 Pack",
                             "4 Processing C:\\FIDO\\OUT.001\\00640005.c00",
                             "4 adding C:\\FIDO\\FILES\\f2.zip",
                             "4 adding C:\\FIDO\\TICOUT\\t2.tic",
                             "4 sending C:\\FIDO\\OUT.001\\00640005.c00",
                             "4 Processing C:\\FIDO\\OUT\\00f00001.c00",
                             "4 adding C:\\FIDO\\FILES\\F1.ZIP",
                             "4 adding C:\\FIDO\\TICOUT\\t1.tic",
                             "4 adding C:\\FIDO\\FILES\\f3.zip",
                             "4 sending C:\\FIDO\\OUT\\00f00001.c00",
                             "4 deleting C:\\FIDO\\TICOUT\\t2.tic",
                             "4 deleting C:\\FIDO\\TICOUT\\t1.tic",
                         }));
}

TEST(Pack, FailedPackerAndUnknownLinkKeepTheirRecordsInSortedOrder) {
  tPackWorld world;
  world.exitCodes["arj"] = 2;
  world.Queue({"C:\\F\\h.zip", "C:\\F\\u.zip", "C:\\F\\u.tic", "C:\\F\\x.zip"},
              Rec(kUlla, "C:\\F\\u.zip") + Rec("3:33/3", "C:\\F\\x.zip") +
                  Rec(kHarry, "C:\\F\\h.zip") + Rec(kUlla, "C:\\F\\u.tic", akTic));
  // PACK returns 0 although a packer failed: the failure shows in the log and in the records that
  // stay.
  ASSERT_EQ(world.Pack(), 0);

  // Harry's record is the only one to leave. The rest is written back sorted by address, 1:100/5
  // before 3:33/3, with Ulla's two in their queue order.
  EXPECT_EQ(world.File(kArcList), Rec(kUlla, "C:\\F\\u.zip") + Rec(kUlla, "C:\\F\\u.tic", akTic) +
                                      Rec("3:33/3", "C:\\F\\x.zip"));
  EXPECT_TRUE(world.mem.Exists("C:\\F\\u.tic")) << "a TIC goes only once it is packed";
  EXPECT_EQ(world.File(kHarryArc), "/F/h.zip\r\n");
  // A new archive is queued even when its packer failed: it may hold a part.
  ASSERT_EQ(world.outbound->Sent().size(), 2u);
  EXPECT_EQ(world.outbound->Sent()[0].Path, kUllaArc);
  EXPECT_EQ(world.Log(), (std::vector<std::string>{
                             "3 Pack",
                             "4 Processing C:\\FIDO\\OUT.001\\00640005.c00",
                             "4 adding C:\\F\\u.zip",
                             "4 adding C:\\F\\u.tic",
                             "2 Called \"arj a '/FIDO/OUT.001/00640005.c00' !'/FIDO/files.lst'\"",
                             "2 Packer returned error (errorlevel 2)",
                             "2 skipping user \"Ulla Uplink\" (1:100/5)",
                             "4 sending C:\\FIDO\\OUT.001\\00640005.c00",
                             "4 Processing C:\\FIDO\\OUT\\00f00001.c00",
                             "4 adding C:\\F\\h.zip",
                             "4 sending C:\\FIDO\\OUT\\00f00001.c00",
                             "1 User 3:33/3 in ArcList but not found in Config!",
                         }));
}

// An outbound that takes nothing (its queue stays locked): the archives are
// built, but their records and TICs stay, and the next PACK fills the same
// archives and queues them, each once.
TEST(Pack, AnArchiveThatCannotBeQueuedKeepsItsRecordsForTheNextRun) {
  tPackWorld world;
  const std::string harryRecs =
      Rec(kHarry, "C:\\F\\a.zip") + Rec(kHarry, "C:\\T\\a.tic", akTic, "a.zip");
  world.Queue({"C:\\F\\a.zip", "C:\\T\\a.tic", "C:\\F\\u.zip"},
              harryRecs + Rec(kUlla, "C:\\F\\u.zip"));
  world.outbound->RefuseSends(true);
  // Unlike a failed packer, a refused queue entry changes the exit code, so the caller can tell
  // that archives are still waiting.
  EXPECT_EQ(world.Pack(), kExitUnfinished);
  EXPECT_EQ(world.File(kArcList), Rec(kUlla, "C:\\F\\u.zip") + harryRecs) << "sorted, all kept";
  EXPECT_TRUE(world.mem.Exists("C:\\T\\a.tic"));
  EXPECT_TRUE(world.outbound->Sent().empty());
  const std::vector<std::string> log = world.Log();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "1 Couldn't queue \"" + std::string(kHarryArc) +
                          "\" for \"Harry Hub\" (2:240/1): its files stay in \"" +
                          std::string(kArcList) + "\" for the next PACK"),
            log.end());
  // Kept to compare after the second run: the first one has already written the PTList record,
  // though its archive was not queued.
  const std::string ptList = world.File(kPtList);

  world.outbound->RefuseSends(false);
  EXPECT_EQ(world.Pack(), 0);
  EXPECT_EQ(world.File(kArcList), "");
  EXPECT_FALSE(world.mem.Exists("C:\\T\\a.tic"));
  ASSERT_EQ(world.outbound->Sent().size(), 2u);
  EXPECT_EQ(world.outbound->Sent()[0].Path, kUllaArc);
  EXPECT_EQ(world.outbound->Sent()[1].Path, kHarryArc);
  EXPECT_EQ(world.File(kPtList), ptList) << "its PTList record is not written twice";
  EXPECT_EQ(ptList, PtRec(kHarryArc, "a.zip"));
}

// The mailer may be sending a busy link's archive, and cuts it to nothing
// once sent: nothing is packed into it, and a session that began while the
// archiver ran (or sent and emptied the archive meanwhile) keeps the records
// too, with the archive not queued. The other link is packed; the next PACK
// packs the kept records.
TEST(Pack, ALinkTheMailerIsBusyWithKeepsItsRecordsForTheNextRun) {
  const std::string harryRecs = Rec(kHarry, "C:\\F\\a.zip") + Rec(kHarry, "C:\\T\\a.tic", akTic);
  const std::string staying =
      "its files stay in \"" + std::string(kArcList) + "\" for the next PACK";
  const std::string arc = kHarryArc;
  // archiverRuns tells when the mailer was noticed. A mark set before keeps the archiver away from
  // Harry's archive, which leaves one run for Ulla; a mark or an emptied archive that appears
  // during packing is found after the archiver has run, which makes two.
  const struct {
    const char* what;
    bool busyBefore;
    bool busyWhile;
    bool emptiedWhile;
    size_t archiverRuns;
    std::string line;
  } cases[] = {
      {"busy before", true, false, false, 1,
       "2 \"Harry Hub\" (2:240/1) is busy: \"2:240/1.bsy\" is there, " + staying},
      {"busy while packing", false, true, false, 2,
       "2 \"Harry Hub\" (2:240/1) is busy since \"" + arc +
           "\" was begun: \"2:240/1.bsy\" is there, " + staying},
      {"emptied while packing", false, false, true, 2,
       "2 \"" + arc + "\" was sent and emptied while it was built: the files of \"Harry Hub\" " +
           "(2:240/1) stay in \"" + std::string(kArcList) + "\" for the next PACK"},
  };
  for (const auto& c : cases) {
    tPackWorld world;
    const tUser& harry = *FindUser(*world.run.Config, ParseAddress(kHarry));
    (void)world.mem.WriteFile(kHarryArc, "earlier;");
    // Harry's earlier archive is queued before PACK runs, so it is Sent()[0]; a later queueing
    // would add a second entry for him and break the count of two.
    ASSERT_TRUE(world.outbound->SendFile(harry, kHarryArc, skTruncate));
    world.Queue({"C:\\F\\a.zip", "C:\\T\\a.tic", "C:\\F\\u.zip"},
                harryRecs + Rec(kUlla, "C:\\F\\u.zip"));
    if (c.busyBefore) world.outbound->SetBusy(harry);
    world.WhilePacking = [&](const std::string& archive) {
      // The hook is called for both archives, and Ulla's must pass untouched. It holds references
      // to c, world and harry, which all live until the end of this round.
      if (archive.find("00f00001") == std::string::npos) return;
      if (c.busyWhile) world.outbound->SetBusy(harry);
      if (c.emptiedWhile) (void)world.mem.WriteFile(archive, "");
    };
    // A session with the link is no failure: the next PACK packs them.
    EXPECT_EQ(world.Pack(), kExitOk) << c.what;
    EXPECT_EQ(world.Lists.size(), c.archiverRuns) << c.what;
    EXPECT_EQ(world.File(kArcList), harryRecs) << c.what;
    EXPECT_TRUE(world.mem.Exists("C:\\T\\a.tic")) << c.what;
    // Only here must the old bytes be unchanged. In the second case the archiver had already added
    // to the archive, and in the third the hook emptied it.
    if (c.busyBefore) {
      EXPECT_EQ(world.File(kHarryArc), "earlier;") << c.what;
    }
    ASSERT_EQ(world.outbound->Sent().size(), 2u) << c.what << ": Harry's old one, Ulla's new one";
    EXPECT_EQ(world.outbound->Sent()[1].Path, kUllaArc) << c.what;
    EXPECT_THAT(world.Log(), Contains(c.line)) << c.what;

    world.outbound->ClearBusy(harry);
    world.WhilePacking = nullptr;
    EXPECT_EQ(world.Pack(), 0) << c.what;
    EXPECT_EQ(world.File(kArcList), "") << c.what;
    EXPECT_FALSE(world.mem.Exists("C:\\T\\a.tic")) << c.what;
  }
}

TEST(Pack, ArchiveStillWaitingIsFilledAgainAndNotQueuedTwice) {
  tPackWorld world;
  (void)world.mem.WriteFile(kHarryArc, "earlier;");
  ASSERT_TRUE(world.outbound->SendFile(*FindUser(*world.run.Config, ParseAddress(kHarry)),
                                       kHarryArc, skTruncate));
  world.Queue({"C:\\F\\a.zip"}, Rec(kHarry, "C:\\F\\a.zip"));
  ASSERT_EQ(world.Pack(), 0);
  // The list that the fake archiver was given is added behind what was there, so the data still
  // waiting for the mailer is kept. Sent holds just the entry made above.
  EXPECT_EQ(world.File(kHarryArc), "earlier;/F/a.zip\r\n");
  EXPECT_EQ(world.outbound->Sent().size(), 1u);
  EXPECT_EQ(world.File(kArcList), "");
}

// A run killed after the archiver and before the queueing left an archive
// that no flow file names.
TEST(Pack, ArchiveThatIsNotQueuedIsQueuedWhenFilled) {
  tPackWorld world;
  (void)world.mem.WriteFile(kHarryArc, "earlier;");
  // The same start as in the test before, but without SendFile: now the run itself has to make the
  // one entry.
  world.Queue({"C:\\F\\a.zip"}, Rec(kHarry, "C:\\F\\a.zip"));
  ASSERT_EQ(world.Pack(), 0);
  ASSERT_EQ(world.outbound->Sent().size(), 1u);
  EXPECT_EQ(world.outbound->Sent()[0].Path, kHarryArc);
}

TEST(Pack, PassthroughTicNamesTheArchiveInThePtList) {
  tPackWorld world;
  const std::string earlier = PtRec("!2:240/1", "old.zip");
  (void)world.mem.WriteFile(kPtList, earlier);
  // Only the first TIC carries a name for the PTList. The second one must add nothing, so the file
  // ends as the old record plus one.
  world.Queue({"C:\\F\\a.tic", "C:\\F\\b.tic"},
              Rec(kHarry, "C:\\F\\a.tic", akTic, "pt.zip") + Rec(kHarry, "C:\\F\\b.tic", akTic));
  ASSERT_EQ(world.Pack(), 0);
  EXPECT_EQ(world.File(kPtList), earlier + PtRec(kHarryArc, "pt.zip"));
  std::vector<std::string> log = world.Log();
  EXPECT_EQ(log[3], "4 adding pt.zip to pt.lst");
}

TEST(Pack, LinkWithoutAFreeArchiveNameWaits) {
  tPackWorld world;
  // An empty name means that the link has no archive name left. Its record must wait, while Ulla's
  // is packed by the one command.
  world.outbound->SetArchiveName(ParseAddress(kHarry), "");
  const std::string queued = Rec(kHarry, "C:\\F\\a.zip") + Rec(kUlla, "C:\\F\\b.zip");
  world.Queue({"C:\\F\\a.zip", "C:\\F\\b.zip"}, queued);
  ASSERT_EQ(world.Pack(), 0);
  EXPECT_EQ(world.mem.Commands().size(), 1u);
  EXPECT_EQ(world.File(kArcList), Rec(kHarry, "C:\\F\\a.zip"));
}

TEST(Pack, PtListThatCannotBeOpenedEndsTheRunWithCode8) {
  tPackWorld world;
  const std::string queued = Rec(kHarry, "C:\\F\\a.zip");
  world.Queue({"C:\\F\\a.zip"}, queued);
  // The PTList is opened before any archiver runs, so failing here leaves the ArcList as it was
  // and builds nothing.
  world.faulty.FailAlways(foOpen, kErrAccessDenied, "PT.LST");
  EXPECT_EQ(world.Pack(), 8);
  EXPECT_EQ(world.File(kArcList), queued);
  EXPECT_TRUE(world.mem.Commands().empty());
  EXPECT_EQ(world.Log().back(), "1 Couldn't open \"C:\\FIDO\\PT.LST\"!");
}

TEST(Pack, IncompleteLastRecordIsDroppedWithThePackedOnes) {
  tPackWorld world;
  // The 100 odd bytes are too few for a record. With a whole record in front the ArcList is
  // rewritten without them, whereas a list that holds nothing else is left alone, as the first
  // test shows.
  world.Queue({"C:\\F\\a.zip"}, Rec(kHarry, "C:\\F\\a.zip") + std::string(100, 'x'));
  ASSERT_EQ(world.Pack(), 0);
  EXPECT_EQ(world.Lists, std::vector<std::string>{"/F/a.zip\r\n"});
  EXPECT_EQ(world.File(kArcList), "");
}

TEST(Pack, FilesThatCannotBeWrittenLoseNoRecord) {
  const std::string ulla = Rec(kUlla, "C:\\F\\u.zip") + Rec(kUlla, "C:\\F\\u.tic", akTic);
  const std::string harry = Rec(kHarry, "C:\\F\\h.tic", akTic);
  // New content is written to a name ending in "$" and then put in place; the faults hit the steps
  // of that path. PACK builds the archives, then replaces the ArcList, then deletes the TICs, so a
  // failure at the ArcList keeps both records and TICs even though two archivers have run.
  const struct {
    const char* what;
    tFaultOp op;
    // Ulla's group comes first, so fault 1 on the pack list hits her and fault 2 hits Harry. A
    // list that cannot be created ends the packing with Harry left over; one that cannot be
    // written skips only Ulla, and Harry is still packed.
    uint32_t nth;
    const char* path;
    std::string arcList;     // afterwards
    bool ullaTic, harryTic;  // TICs still there
    size_t packerRuns;
    std::string logLine;
  } cases[] = {
      {"new ArcList not creatable", foOpen, 1, "ARC.LST$", harry + ulla, true, true, 2,
       "1 Couldn't open \"C:\\FIDO\\ARC.LST\"!"},
      {"new ArcList not synced", foSync, 1, "ARC.LST$", harry + ulla, true, true, 2,
       "1 Couldn't close \"C:\\FIDO\\ARC.LST\"!"},
      {"new ArcList not put in place", foReplace, 1, "ARC.LST", harry + ulla, true, true, 2,
       "1 Couldn't close \"C:\\FIDO\\ARC.LST\"!"},
      // The command ends; the group packed before is done with.
      {"second pack list not creatable", foOpen, 2, "files.lst$", harry, false, true, 1,
       "1 Couldn't create \"C:\\FIDO\\files.lst\"!"},
      // The archiver never sees a list that may still name another group.
      {"first pack list not written", foWrite, 1, "files.lst$", ulla, true, false, 1,
       "1 Couldn't close \"C:\\FIDO\\files.lst\"!"},
  };
  for (const auto& c : cases) {
    tPackWorld world;
    world.Queue({"C:\\F\\u.zip", "C:\\F\\u.tic", "C:\\F\\h.tic"}, harry + ulla);
    world.faulty.FailOn(c.op, kErrAccessDenied, c.nth, 1, c.path);
    // These faults show in the log and in what is left over, not in the exit code.
    ASSERT_EQ(world.Pack(), 0) << c.what;
    EXPECT_TRUE(world.File(kArcList) == c.arcList) << c.what;
    EXPECT_EQ(world.mem.Exists("C:\\F\\u.tic"), c.ullaTic) << c.what;
    EXPECT_EQ(world.mem.Exists("C:\\F\\h.tic"), c.harryTic) << c.what;
    EXPECT_EQ(world.Lists.size(), c.packerRuns) << c.what;
    std::vector<std::string> log = world.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), c.logLine), log.end()) << c.what;
    EXPECT_FALSE(world.mem.Exists("C:\\FIDO\\ARC.LST$")) << c.what;
    EXPECT_FALSE(world.mem.Exists("C:\\FIDO\\files.lst$")) << c.what;
    EXPECT_FALSE(world.mem.Exists("C:\\FIDO\\files.lst")) << c.what;
  }
}

}  // namespace
}  // namespace kv
