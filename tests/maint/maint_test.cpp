// MAINT on the in-memory host: sent archives purged, passthrough files kept
// exactly as long as a PTList record still waits, the PTList rewritten
// without what has gone, and the dupe base purged.
#include "maint/maint.h"
#include "run/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/fake_outbound.h"
#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "outbound/arc_list.h"
#include "outbound/binkley.h"
#include "tic/dupe_base.h"
#include "tic/log_lines.h"

namespace kv {
namespace {

constexpr std::string_view kLogPath = "C:\\FIDO\\KV.LOG";
constexpr std::string_view kPtList = "C:\\FIDO\\PT.LST";
constexpr std::string_view kPt = "C:\\FIDO\\PT";
constexpr int64_t kNow = 1700000000;

// EncodePtList appends to its output, so the result of several calls can be joined with + to form
// a whole PTList. A waitFor that starts with "!" names a link by address; the other records in
// these tests give the path of a TIC.
std::string PtRec(std::string_view waitFor, std::string_view name) {
  std::string out;
  EncodePtList({std::string(waitFor), std::string(name)}, out);
  return out;
}

std::string Pt(std::string_view name) { return std::string(kPt) + "\\" + std::string(name); }

// A node with two links, a passthrough directory and a fake outbound (or the
// BinkleyTerm one, when a test installs it).
class tMaintWorld {
 public:
  // Sets the clock and opens the log before a test can start MAINT, so ages are counted from kNow
  // and log lines land in kLogPath. No dupe base, PTList or outbound file is created: a test that
  // needs one writes it first. The configured age limit of 30 days is what the dupe base tests
  // count against.
  tMaintWorld() {
    mem.SetNow(kNow);
    (void)mem.MakeDirs(kPt);
    (void)run.Log.OpenLog(kLogPath, "KV", "test");
    run.Config = std::make_unique<tConfig>();
    tConfig& cfg = *run.Config;
    cfg.Passthrough = kPt;
    cfg.PtLst = kPtList;
    cfg.DupeFile = "C:\\FIDO\\KV.DUP";
    cfg.MaxDupeAge = 30;
    cfg.Outbound = "C:\\FIDO\\OUT";
    cfg.Addresses = {ParseAddress("2:240/500")};
    AddLink("Harry Hub", "2:240/1", mfNotSet);
    AddLink("Paula Point", "2:240/500.7", mfHold);
    // The raw pointer is taken before the move, because run owns the fake afterwards and tests
    // still need it to queue files and count calls.
    auto fake = std::make_unique<tFakeOutbound>();
    outbound = fake.get();
    run.Outbound = std::move(fake);
  }
  void AddLink(const char* name, const char* addr, uint8_t mail) {
    tUser& user = run.Config->Users.emplace_back();
    user.Name = name;
    user.Addr = ParseAddress(addr);
    user.Mail = mail;
  }
  // Swaps the fake for the BinkleyTerm outbound, which works through faulty so that its file calls
  // can be counted or made to fail. The returned reference stays valid as long as run.Outbound is
  // not replaced again.
  tBTOutbound& UseBinkley() {
    auto binkley = std::make_unique<tBTOutbound>(faulty, *run.Config, run.Log, "C:\\FIDO\\OUT",
                                                 ParseAddress("2:240/500"));
    tBTOutbound& kept = *binkley;
    run.Outbound = std::move(binkley);
    // The assignment above destroyed the fake, so the pointer is cleared; after this call a test
    // must not use outbound.
    outbound = nullptr;
    return kept;
  }
  // Index 0 is Harry Hub at 2:240/1 and index 1 is Paula Point at 2:240/500.7, in the order the
  // constructor adds them. An index past the last user is not caught.
  const tUser& Link(size_t index) { return *std::next(run.Config->Users.begin(), index); }
  void Files(const std::vector<std::string>& names) {
    for (const std::string& name : names) (void)mem.WriteFile(Pt(name), "pass " + name);
  }
  // Directories and hidden files are included, so a test sees whatever remains directly in the
  // passthrough directory. The names are sorted because the order of a directory search is not
  // something a test should rely on.
  std::vector<std::string> Left() {
    std::vector<std::string> names;
    for (const tDirEntry& e : mem.FindFiles(Pt("*.*"), saFiles | saDirs | saHidden)) {
      names.push_back(e.Name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Log() { return test::LogLines(mem, kLogPath); }
  // A file that cannot be read gives "<missing>", which keeps it distinct from an empty file in a
  // comparison.
  std::string File(std::string_view path) { return mem.ReadFile(path).value_or("<missing>"); }

  // The order of the members matters: faulty refers to mem and run refers to faulty, so they must
  // be constructed in this order and destroyed in reverse.
  tMemPlatform mem;
  tFaultyPlatform faulty{mem};
  tOwnedRun run{faulty};
  // Does not own the fake; it is null once UseBinkley has been called.
  tFakeOutbound* outbound = nullptr;
};

using Strings = std::vector<std::string>;

// Tests that write no KV.DUP expect this line in their log. It is the normal outcome of a first
// run and is logged at level 2, not as an error.
constexpr const char* kNoDupeBase =
    "2 DupeBase \"C:\\FIDO\\KV.DUP\": not there yet, nothing to purge";

// A PTList that does not exist and one that is empty must mean the same: no record waits, so the
// files go. The hidden file goes too, while a directory and what lies in it are not touched.
TEST(Maint, WithoutAPtListEveryPassthroughFileGoes) {
  const struct {
    const char* what;
    std::optional<std::string> ptList;
  } cases[] = {{"no PTList", std::nullopt}, {"empty PTList", ""}};
  for (const auto& c : cases) {
    tMaintWorld world;
    world.Files({"a.zip", ".hidden", "sub\\inner.zip"});
    if (c.ptList) (void)world.mem.WriteFile(kPtList, *c.ptList);
    EXPECT_EQ(Maint(world.run), 0) << c.what;
    EXPECT_EQ(world.Left(), Strings{"sub"}) << c.what << ": directories stay";
    EXPECT_TRUE(world.mem.Exists(Pt("sub\\inner.zip"))) << c.what;
    const std::string& console = world.mem.ConsoleText();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // console text begins with the heading.
    EXPECT_EQ(console.rfind("Maint\n\n", 0), 0u) << c.what;
    EXPECT_NE(console.find("deleting \"C:\\FIDO\\PT\\a.zip\"\n"), std::string::npos) << c.what;
    EXPECT_NE(console.find("deleting \"C:\\FIDO\\PT\\.hidden\"\n"), std::string::npos) << c.what;
    Strings log = world.Log();
    // Sorting removes the dependence on directory order and groups the lines by their leading
    // level digit.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (Strings{kNoDupeBase,
                            "2 Passthrough: 2 files in \"C:\\FIDO\\PT\", kept 0, deleted 2 "
                            "(the PTList \"C:\\FIDO\\PT.LST\" lists none)",
                            "3 Deleted \"C:\\FIDO\\PT\\.hidden\": no link waits for it",
                            "3 Deleted \"C:\\FIDO\\PT\\a.zip\": no link waits for it"}))
        << c.what;
  }
}

// A file that cannot be deleted is reported, never logged as deleted.
TEST(Maint, FailedDeletionIsReported) {
  tMaintWorld world;
  world.Files({"a.zip", "b.zip"});
  // One removal of a.zip is refused. The run goes on to b.zip, counts the refused file apart from
  // the deleted one, and still returns 0.
  world.faulty.FailOn(foRemove, kErrAccessDenied, 1, 1, "a.zip");
  EXPECT_EQ(Maint(world.run), 0);
  EXPECT_EQ(world.Left(), Strings{"a.zip"});
  Strings log = world.Log();
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (Strings{"1 Could not delete \"C:\\FIDO\\PT\\a.zip\"!", kNoDupeBase,
                          "2 Passthrough: 2 files in \"C:\\FIDO\\PT\", kept 0, deleted 1 (the "
                          "PTList \"C:\\FIDO\\PT.LST\" lists none), 1 could not be deleted",
                          "3 Deleted \"C:\\FIDO\\PT\\b.zip\": no link waits for it"}));
}

TEST(Maint, WithoutAPassthroughPathOnlyTheOtherStepsRun) {
  tMaintWorld world;
  // An empty path turns the passthrough step off, so a.zip stays although there is no PTList to
  // keep it.
  world.run.Config->Passthrough.clear();
  world.Files({"a.zip"});
  (void)world.mem.WriteFile("C:\\FIDO\\KV.DUP", [] {
    std::string base;
    // 31 days is one more than MaxDupeAge, so this record goes, and the one dated kNow stays. The
    // size check below therefore expects exactly one record.
    EncodeDupeRecord({"AREA", "old.zip", 1, static_cast<int32_t>(kNow - 31 * 86400)}, base);
    EncodeDupeRecord({"AREA", "new.zip", 2, static_cast<int32_t>(kNow)}, base);
    return base;
  }());
  EXPECT_EQ(Maint(world.run), 0);
  EXPECT_EQ(world.Left(), Strings{"a.zip"});
  // Shows that the outbound is still purged when the passthrough step is skipped.
  EXPECT_EQ(world.outbound->PurgeCalls(), 1);
  EXPECT_EQ(world.mem.ReadFile("C:\\FIDO\\KV.DUP")->size(), kDupeRecSize);
  EXPECT_EQ(world.Log(), (Strings{"3 No passthrough path set, won't delete passthrough files",
                                  "3 Purged DupeBase",
                                  "2 DupeBase \"C:\\FIDO\\KV.DUP\": 2 records, kept 1 (younger "
                                  "than 30 days), dropped 1 (older than 30 days)"}));
}

// The dupe base line says how many records were looked at and what became
// of them; a purge that failed keeps them all and says so.
TEST(Maint, DupeBaseLineSaysWhatWasKeptAndDropped) {
  std::string base;
  // Two ages lie on each side of the limit of 30 days: 40 and 31 are dropped, 29 and 0 are kept.
  // An age of exactly 30 is not tested.
  for (int32_t age : {40, 31, 29, 0}) {
    EncodeDupeRecord({"AREA", "f.zip", 1, static_cast<int32_t>(kNow - age * 86400)}, base);
  }
  const struct {
    const char* what;
    bool fails;
    std::string line;
  } cases[] = {
      {"purged", false,
       "2 DupeBase \"C:\\FIDO\\KV.DUP\": 4 records, kept 2 (younger than 30 days), dropped 2 "
       "(older than 30 days)"},
      {"new base not written", true,
       "2 DupeBase \"C:\\FIDO\\KV.DUP\": 4 records, all kept: the purge failed"},
  };
  for (const auto& c : cases) {
    tMaintWorld world;
    (void)world.mem.WriteFile("C:\\FIDO\\KV.DUP", base);
    // KV.DU$ is the new base written beside the old one. When it cannot be opened, the old base
    // must remain with its four records, and MAINT still returns 0.
    if (c.fails) world.faulty.FailOn(foOpen, kErrAccessDenied, 1, 1, "KV.DU$");
    EXPECT_EQ(Maint(world.run), 0) << c.what;
    // The dupe base line is the last one here because these cases have no uplink requests to
    // report after it.
    EXPECT_EQ(world.Log().back(), c.line) << c.what;
    EXPECT_EQ(world.mem.ReadFile("C:\\FIDO\\KV.DUP")->size(), (c.fails ? 4 : 2) * kDupeRecSize)
        << c.what;
  }
}

// A MAINT that removes nothing writes nothing: a PTList whose records all
// still wait stays as it was appended (not sorted), a dupe base with nothing
// old is not copied onto itself. An append cut short is still dropped.
TEST(Maint, ListsThatLoseNothingAreLeftAsTheyAre) {
  std::string base;
  EncodeDupeRecord({"AREA", "f.zip", 1, static_cast<int32_t>(kNow - 86400)}, base);
  // The records are put in reverse order on purpose: a rewrite sorts the list by name, so an
  // unwanted one would show as alpha.zip coming first.
  const std::string records = PtRec("!2:240/1", "zeta.zip") + PtRec("!2:240/1", "alpha.zip");
  const struct {
    const char* what;
    std::string list;
    uint32_t replaced;  // list files put in place
  } cases[] = {
      {"all records wait", records, 0},
      {"an append cut short", records + std::string(50, 'x'), 1},
  };
  for (const auto& c : cases) {
    tMaintWorld world;
    world.Files({"zeta.zip", "alpha.zip"});
    // The link's queue holds the names in upper case while the records and files use lower case,
    // so the test also needs the comparison to ignore case.
    for (const char* name : {"ZETA.ZIP", "ALPHA.ZIP"}) {
      world.outbound->SetQueued(ParseAddress("2:240/1"), Pt(name));
    }
    (void)world.mem.WriteFile(kPtList, c.list);
    (void)world.mem.WriteFile("C:\\FIDO\\KV.DUP", base);
    EXPECT_EQ(Maint(world.run), 0) << c.what;
    EXPECT_EQ(world.Left(), (Strings{"alpha.zip", "zeta.zip"})) << c.what;
    // Holds for both cases: the untouched list keeps its length, and the damaged one loses just
    // its 50 trailing bytes.
    EXPECT_EQ(world.File(kPtList).size(), records.size()) << c.what;
    EXPECT_EQ(world.File("C:\\FIDO\\KV.DUP"), base) << c.what;
    // The calls are counted over the whole run, so this also shows that the dupe base was not put
    // in place again.
    EXPECT_EQ(world.faulty.Calls(foReplace), c.replaced) << c.what;
    // A rewritten list may be in a new order, so its bytes are compared only where no rewrite took
    // place.
    if (c.replaced == 0) {
      EXPECT_EQ(world.File(kPtList), records) << c.what;
    }
  }
}

TEST(Maint, FilesStayExactlyWhileARecordStillWaits) {
  tMaintWorld world;
  // One file for each outcome: keep.zip waits for a link, foo.zip for a TIC that still exists,
  // sent.zip has gone to both links, orphan.zip names an unknown link, and norec.zip has no
  // record.
  world.Files({"keep.zip", "foo.zip", "sent.zip", "orphan.zip", "norec.zip"});
  (void)world.mem.WriteFile("C:\\FIDO\\TICOUT\\here.tic", "tic");
  world.outbound->SetQueued(ParseAddress("2:240/1"), Pt("KEEP.ZIP"));
  // No such TIC is written, and a record whose TIC no longer exists counts as sent.
  const std::string gone = "C:\\FIDO\\TICOUT\\gone.tic";
  (void)world.mem.WriteFile(kPtList, PtRec("C:\\FIDO\\TICOUT\\gone.tic", "vanished.zip") +  //
                                         PtRec(gone, "keep.zip") +        // TIC sent: removed
                                         PtRec("!2:240/1", "keep.zip") +  // still queued: keeps it
                                         PtRec(gone, "keep.zip") +        // never looked at
                                         PtRec("!9:9/9", "orphan.zip") +  // unknown link: kept
                                         PtRec("!2:240/1", "sent.zip") +  // sent: removed
                                         PtRec("!2:240/500.7", "sent.zip") +
                                         PtRec("C:\\FIDO\\TICOUT\\HERE.TIC", "FOO.ZIP") +
                                         std::string(50, 'x'));  // an append cut short
  EXPECT_EQ(Maint(world.run), 0);

  // orphan.zip is deleted although its record stays in the list: a link that is not configured
  // cannot hold a file back.
  EXPECT_EQ(world.Left(), (Strings{"foo.zip", "keep.zip"}));
  // Sorted by name, byte by byte; records of absent files stay as they are.
  EXPECT_EQ(world.File(kPtList), PtRec("C:\\FIDO\\TICOUT\\HERE.TIC", "FOO.ZIP") +
                                     PtRec("!2:240/1", "keep.zip") + PtRec(gone, "keep.zip") +
                                     PtRec("!9:9/9", "orphan.zip") + PtRec(gone, "vanished.zip"));
  // The new list is written under this name first, so nothing of it may remain after the run.
  EXPECT_FALSE(world.mem.Exists("C:\\FIDO\\PT.LST$"));
  // Every file deleted is logged; directory order is the file system's.
  Strings log = world.Log();
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log,
            (Strings{"1 Could not find user with address \"9:9/9\" used in PTList!", kNoDupeBase,
                     // The 50 bytes cut short are no record.
                     "2 PTList \"C:\\FIDO\\PT.LST\": 8 records, removed 3 (their file was "
                     "sent), kept 5 (3 for files still waited for, 1 naming no configured "
                     "link, 1 for files not in the passthrough directory)",
                     "2 Passthrough: 5 files in \"C:\\FIDO\\PT\", kept 2 (1 with a TIC "
                     "still in the outbound, 1 still queued for a link), deleted 3 (no link "
                     "waits for them)",
                     "3 Deleted \"C:\\FIDO\\PT\\norec.zip\": no link waits for it",
                     "3 Deleted \"C:\\FIDO\\PT\\orphan.zip\": no link waits for it",
                     "3 Deleted \"C:\\FIDO\\PT\\sent.zip\": no link waits for it"}));
}

// Each row puts one line into one flow file and states whether it holds a file back. The file name
// gives the link in hexadecimal: 00f00001 is net 240 (f0), node 1, and 00f001f4.pnt\00000007 is
// node 500 (1f4), point 7. The name in the line must match as a whole, though not in case.
TEST(Maint, FlowFilesOfTheBinkleyOutbound) {
  const struct {
    const char* flow;  // below C:\FIDO\OUT
    // Written as the second line of the flow file, after an unrelated entry, so a reader that
    // stops at the first line would miss it.
    std::string line;
    bool queued;
  } cases[] = {
      {"00f00001.flo", Pt("a.zip"), true},
      {"00f00001.flo", "#" + Pt("a.zip"), true},
      {"00f00001.flo", "^" + Pt("a.zip"), true},
      {"00f00001.clo", "c:\\fido\\pt\\A.ZIP", true},
      {"00f00001.hlo", "~" + Pt("a.zip"), false},  // done by the mailer
      {"00f00001.dlo", Pt("a.zip.bak"), false},
      {"00f00001.xlo", Pt("a.zip"), false},               // no flavour of ours
      {"00f00002.flo", Pt("a.zip"), false},               // another link
      {"00f001f4.pnt\\00000007.hlo", Pt("b.zip"), true},  // Paula, a point
  };
  for (const auto& c : cases) {
    tMaintWorld world;
    tBTOutbound& bt = world.UseBinkley();
    world.Files({"a.zip", "b.zip"});
    (void)world.mem.WriteFile(std::string("C:\\FIDO\\OUT\\") + c.flow,
                              "C:\\FIDO\\OUT\\other.c00\r\n" + c.line + "\r\n");
    (void)world.mem.WriteFile(kPtList, PtRec("!2:240/1", "a.zip") + PtRec("!2:240/500.7", "b.zip"));
    // Both answers must be taken before MAINT runs, because it may delete the very files asked
    // about.
    const bool aQueued = !bt.IsSent(world.Link(0), Pt("a.zip"));
    const bool bQueued = !bt.IsSent(world.Link(1), Pt("b.zip"));
    // A row queues at most one of the two files, so a single flag is enough to state what the
    // table expects.
    EXPECT_EQ(aQueued || bQueued, c.queued) << c.flow << " " << c.line;
    EXPECT_EQ(Maint(world.run), 0);
    // MAINT agrees with the outbound's own answer.
    EXPECT_EQ(world.mem.Exists(Pt("a.zip")), aQueued) << c.flow << " " << c.line;
    EXPECT_EQ(world.mem.Exists(Pt("b.zip")), bQueued) << c.flow << " " << c.line;
  }
}

// Thousands of records may wait on one link: its queue is read in one pass
// (the four flow files), however many records ask about it.
TEST(Maint, ReadsEachLinksQueueOnce) {
  tMaintWorld world;
  (void)world.UseBinkley();
  world.Files({"a.zip", "b.zip", "c.zip"});
  (void)world.mem.WriteFile("C:\\FIDO\\OUT\\00f00001.flo",
                            Pt("a.zip") + "\r\n" + Pt("b.zip") + "\r\n" + Pt("c.zip") + "\r\n");
  (void)world.mem.WriteFile(kPtList, PtRec("!2:240/1", "a.zip") + PtRec("!2:240/1", "b.zip") +
                                         PtRec("!2:240/1", "c.zip"));
  // A second pass would find no flow file and delete what is still queued.
  world.faulty.FailOn(foOpen, kErrFileNotFound, 5, 0, "00f00001.");
  EXPECT_EQ(Maint(world.run), 0);
  EXPECT_EQ(world.Left(), (Strings{"a.zip", "b.zip", "c.zip"}));
}

// Two kinds of failure are told apart. When the list cannot be read, nobody knows what is waited
// for, so nothing is deleted. When only the new list cannot be written, the answers are known:
// gone.zip goes, keep.zip stays, and the old list remains as it was.
TEST(Maint, PtListProblemsNeverLoseAFileThatIsWaitedFor) {
  const char* kOneOfTwoDeleted =
      "2 Passthrough: 2 files in \"C:\\FIDO\\PT\", kept 1 (1 still queued for a link), "
      "deleted 1 (no link waits for them)";
  // Both records count as kept, although the file of one has just been deleted, because the list
  // on disk still holds them.
  const char* kPtListKept =
      "2 PTList \"C:\\FIDO\\PT.LST\": 2 records, all kept: the new list could not be written";
  const struct {
    const char* what;
    tFaultOp op;
    // PT.LST$ is the new list while it is being written; PT.LST is the name for reading it and for
    // the final replacement.
    const char* path;
    Strings left;
    Strings log;
  } cases[] = {
      {"read error",
       foRead,
       "PT.LST",
       {"gone.zip", "keep.zip"},
       {"1 Error reading \"C:\\FIDO\\PT.LST\"!",
        "2 Kept all 2 passthrough files in \"C:\\FIDO\\PT\": the PTList could not be read",
        kNoDupeBase}},
      {"new PTList not creatable",
       foOpen,
       "PT.LST$",
       {"keep.zip"},
       {"1 Could not open \"C:\\FIDO\\PT.LST\"!",
        "3 Deleted \"C:\\FIDO\\PT\\gone.zip\": no link waits for it", kOneOfTwoDeleted, kPtListKept,
        kNoDupeBase}},
      {"new PTList not synced",
       foSync,
       "PT.LST$",
       {"keep.zip"},
       {"1 Could not close \"C:\\FIDO\\PT.LST\"!",
        "3 Deleted \"C:\\FIDO\\PT\\gone.zip\": no link waits for it", kOneOfTwoDeleted, kPtListKept,
        kNoDupeBase}},
      {"new PTList not put in place",
       foReplace,
       "PT.LST",
       {"keep.zip"},
       {"1 Could not close \"C:\\FIDO\\PT.LST\"!",
        "3 Deleted \"C:\\FIDO\\PT\\gone.zip\": no link waits for it", kOneOfTwoDeleted, kPtListKept,
        kNoDupeBase}},
  };
  for (const auto& c : cases) {
    tMaintWorld world;
    world.Files({"keep.zip", "gone.zip"});
    world.outbound->SetQueued(ParseAddress("2:240/1"), Pt("keep.zip"));
    // Only keep.zip is queued with the link, so the second record counts as sent and forces an
    // attempt to rewrite the list.
    const std::string ptList = PtRec("!2:240/1", "keep.zip") + PtRec("!2:240/1", "gone.zip");
    (void)world.mem.WriteFile(kPtList, ptList);
    world.faulty.FailOn(c.op, kErrAccessDenied, 1, 1, c.path);
    EXPECT_EQ(Maint(world.run), 0) << c.what;
    EXPECT_EQ(world.Left(), c.left) << c.what;
    EXPECT_EQ(world.File(kPtList), ptList) << c.what << ": the old list stays whole";
    // The log is compared unsorted. That works because no case deletes more than one file, so
    // directory order cannot change the lines.
    EXPECT_EQ(world.Log(), c.log) << c.what;
    EXPECT_FALSE(world.mem.Exists("C:\\FIDO\\PT.LST$")) << c.what;
  }
}

constexpr std::string_view kArea = "C:\\FIDO\\FILES";
constexpr std::string_view kBbs = "C:\\FIDO\\FILES\\files.bbs";
constexpr std::string_view kLng = "C:\\FIDO\\FILES\\files.lng";
constexpr uint64_t kKb = 1024;

// The area's files, oldest first: name and age in days, 400 KB each; their
// files.bbs (with a line of the sysop's own) and files.lng.
struct tAreaFile {
  const char* name;
  int64_t days;
};
// The order matters: the lists of remaining files in the tests are built and compared in this
// sequence. Together the files take 2000 KB, which the case for the byte bound counts on.
constexpr tAreaFile kAreaFiles[] = {
    {"OLD.ZIP", 40}, {"MID.ZIP", 20}, {"TEN.ZIP", 10}, {"FIVE.ZIP", 5}, {"NEW.ZIP", 1}};

// Builds both the list before the run and the one expected after it. The heading belongs to no
// file and must survive, and the " +more" line must go together with the entry above it.
std::string BbsOf(const Strings& names) {
  std::string bbs = "Files of the week\r\n";
  for (const std::string& name : names) bbs += name + " The file " + name + "\r\n +more\r\n";
  return bbs;
}

// Only OLD.ZIP and NEW.ZIP have a long name, so purging one of the others must leave this list
// unchanged.
std::string LngOf(const Strings& names) {
  std::string lng;
  for (const std::string& name : names) {
    if (name == "OLD.ZIP" || name == "NEW.ZIP") lng += name + " A long name for " + name + "\r\n";
  }
  return lng;
}

// The area's directory after the run, and the purge's log lines.
struct tPurged {
  Strings left;
  Strings log;
};

// Builds the area, runs MAINT once and collects what is left. The bounds are copied into the
// configuration, then name and path are filled in, so a caller sets just the limits. Calling it
// again in the same world would write the purged files anew and add a second area, so a second run
// has to call Maint directly.
tPurged RunPurge(tMaintWorld& world, const tFileArea& bounds, bool dryRun,
                 const Strings& queued = {}, int exitCode = kExitOk) {
  (void)world.mem.MakeDirs(kArea);
  Strings all;
  for (const tAreaFile& file : kAreaFiles) {
    const std::string path = std::string(kArea) + "\\" + file.name;
    (void)world.mem.WriteFile(path, std::string(400 * kKb, 'x'));
    (void)world.mem.SetFileTime(path, kNow - file.days * 86400);
    all.push_back(file.name);
  }
  // A toss's copy on its way in, and a directory: never purged.
  (void)world.mem.WriteFile(std::string(kArea) + "\\.IN.ZIP$", "copy");
  (void)world.mem.SetFileTime(std::string(kArea) + "\\.IN.ZIP$", kNow - 99 * 86400);
  (void)world.mem.MakeDirs(std::string(kArea) + "\\SUB");
  (void)world.mem.WriteFile(kBbs, BbsOf(all));
  (void)world.mem.WriteFile(kLng, LngOf(all));
  for (const std::string& name : queued) {
    // Queued for the second link, Paula, under the name as the test spells it, which may differ in
    // case from the file on disk.
    world.outbound->SetQueued(ParseAddress("2:240/500.7"), std::string(kArea) + "\\" + name);
  }
  tFileArea& area = world.run.Config->FileAreas.emplace_back(bounds);
  area.Area = "FILES";
  area.Path = kArea;
  world.run.Options.DryRun = dryRun;
  EXPECT_EQ(Maint(world.run), exitCode);
  tPurged purged;
  for (const tAreaFile& file : kAreaFiles) {
    if (world.mem.Exists(std::string(kArea) + "\\" + file.name)) purged.left.push_back(file.name);
  }
  // The copy is 99 days old, older than the other files, so age or count would take it first if it
  // were considered.
  EXPECT_TRUE(world.mem.Exists(std::string(kArea) + "\\.IN.ZIP$"));
  for (const std::string& line : world.Log()) {
    // Keeps the lines that name the area's path or a dry run. Messages about the archive or the
    // toss journal do not pass this filter, so tests for those read the whole log.
    if (line.find(kArea) != std::string::npos || line.find("Dry run") != std::string::npos) {
      purged.log.push_back(line);
    }
  }
  return purged;
}

// Each bound alone and together, oldest first; the file a link still waits
// for stays and no younger one goes in its place; the entries of the files
// that went leave files.bbs and files.lng, the rest stays byte for byte.
TEST(MaintPurge, TakesTheOldestFilesBeyondTheAreasBounds) {
  const char* kLine = "Area FILES \"C:\\FIDO\\FILES\": 5 files, ";
  const auto purged = [](const char* name, const char* why) {
    return "3 Purged \"C:\\FIDO\\FILES\\" + std::string(name) + "\": " + why;
  };
  const struct {
    const char* what;
    // Zero means no bound. With all three at zero, the area is not even mentioned in the log,
    // whereas an area within its bounds still gets a line with "purged 0".
    uint32_t days, files;
    // Files go oldest first until the rest fits. With 1 MB, which is 1024 KB, the 2000 KB shrink
    // to 1600 without OLD.ZIP, 1200 without MID.ZIP and 800 without TEN.ZIP, where the purge
    // stops.
    uint64_t bytes;
    // A waiting file still takes up its place: with a bound of 3, OLD.ZIP and MID.ZIP are the two
    // surplus files, OLD.ZIP is kept, and only MID.ZIP goes. The area is then left with four
    // files, one above the bound.
    Strings queued;
    Strings left;
    Strings log;
  } cases[] = {
      {"no bound", 0, 0, 0, {}, {"OLD.ZIP", "MID.ZIP", "TEN.ZIP", "FIVE.ZIP", "NEW.ZIP"}, {}},
      {"within every bound",
       60,
       9,
       9u << 20,
       {},
       {"OLD.ZIP", "MID.ZIP", "TEN.ZIP", "FIVE.ZIP", "NEW.ZIP"},
       {std::string("2 ") + kLine + "purged 0"}},
      {"by age",
       30,
       0,
       0,
       {},
       {"MID.ZIP", "TEN.ZIP", "FIVE.ZIP", "NEW.ZIP"},
       {purged("OLD.ZIP", "older than 30 days (PURGEDAYS)"),
        std::string("2 ") + kLine + "purged 1 (1 older than 30 days)"}},
      {"by count",
       0,
       3,
       0,
       {},
       {"TEN.ZIP", "FIVE.ZIP", "NEW.ZIP"},
       {purged("OLD.ZIP", "beyond the newest 3 files (PURGEFILES)"),
        purged("MID.ZIP", "beyond the newest 3 files (PURGEFILES)"),
        std::string("2 ") + kLine + "purged 2 (2 beyond 3 files)"}},
      {"by bytes: 2000 KB down to 1 MB",
       0,
       0,
       1u << 20,
       {},
       {"FIVE.ZIP", "NEW.ZIP"},
       {purged("OLD.ZIP", "beyond 1 MB (PURGEMB)"), purged("MID.ZIP", "beyond 1 MB (PURGEMB)"),
        purged("TEN.ZIP", "beyond 1 MB (PURGEMB)"),
        std::string("2 ") + kLine + "purged 3 (3 beyond 1 MB)"}},
      {"age first, then count",
       30,
       3,
       0,
       {},
       {"TEN.ZIP", "FIVE.ZIP", "NEW.ZIP"},
       {purged("OLD.ZIP", "older than 30 days (PURGEDAYS)"),
        purged("MID.ZIP", "beyond the newest 3 files (PURGEFILES)"),
        std::string("2 ") + kLine + "purged 2 (1 older than 30 days, 1 beyond 3 files)"}},
      {"a file a link waits for",
       0,
       3,
       0,
       {"old.zip"},
       {"OLD.ZIP", "TEN.ZIP", "FIVE.ZIP", "NEW.ZIP"},
       {"3 Kept \"C:\\FIDO\\FILES\\OLD.ZIP\": still queued for a link",
        purged("MID.ZIP", "beyond the newest 3 files (PURGEFILES)"),
        std::string("2 ") + kLine + "purged 1 (1 beyond 3 files), kept 1 still queued for a link"}},
  };
  for (const auto& c : cases) {
    tMaintWorld world;
    tFileArea bounds;
    bounds.PurgeDays = c.days;
    bounds.PurgeFiles = c.files;
    bounds.PurgeBytes = c.bytes;
    const tPurged got = RunPurge(world, bounds, false, c.queued);
    EXPECT_EQ(got.left, c.left) << c.what;
    EXPECT_EQ(got.log, c.log) << c.what;
    // The expected lists are built from the files that should remain, so a lost heading, a stray
    // continuation line or a changed line end would show.
    EXPECT_EQ(world.File(kBbs), BbsOf(c.left)) << c.what;
    EXPECT_EQ(world.File(kLng), LngOf(c.left)) << c.what;
  }
}

// A signal between two files stops the purge; the entries of all went
// first, and the next run removes the files it did not reach.
TEST(MaintPurge, AStopBetweenFilesLeavesTheRestForTheNextRun) {
  tMaintWorld world;
  // One question before each step, then one before each file.
  world.mem.Interrupt("SIGINT", 5);
  tFileArea bounds;
  // Three of the five files are surplus: OLD.ZIP is removed before the stop, and MID.ZIP and
  // TEN.ZIP are the two left for the next run.
  bounds.PurgeFiles = 2;
  const tPurged got = RunPurge(world, bounds, false, {}, kExitBreak);
  EXPECT_EQ(got.left, (Strings{"MID.ZIP", "TEN.ZIP", "FIVE.ZIP", "NEW.ZIP"}));
  // Entries go before files, so the stop leaves files without an entry, and not entries whose file
  // is gone.
  EXPECT_EQ(world.File(kBbs), BbsOf({"FIVE.ZIP", "NEW.ZIP"}));
  EXPECT_NE(std::find(got.log.begin(), got.log.end(),
                      "2 Area FILES \"C:\\FIDO\\FILES\": 5 files, purged 1 (1 beyond 2 files), 2 "
                      "left for the next run"),
            got.log.end());
  // Clears the signal; otherwise the second run would be stopped as well.
  world.mem.Interrupt("");
  // The files without entries are still found, because the purge looks at the directory and not at
  // files.bbs. The list has nothing more to lose and stays the same.
  EXPECT_EQ(Maint(world.run), 0);
  EXPECT_FALSE(world.mem.Exists("C:\\FIDO\\FILES\\MID.ZIP"));
  EXPECT_FALSE(world.mem.Exists("C:\\FIDO\\FILES\\TEN.ZIP"));
  EXPECT_TRUE(world.mem.Exists("C:\\FIDO\\FILES\\FIVE.ZIP"));
  EXPECT_EQ(world.File(kBbs), BbsOf({"FIVE.ZIP", "NEW.ZIP"}));
}

// The work a killed or unfinished toss left in its journal may still send
// files of the areas: nothing is purged before the next toss finishes it.
TEST(MaintPurge, WaitsForTheJournalOfAnInterruptedToss) {
  tMaintWorld world;
  // The journal is looked for in this directory, so it must be set for the file written next to be
  // noticed.
  world.run.Config->HomeDir = "C:\\FIDO\\";
  (void)world.mem.WriteFile("C:\\FIDO\\kelvane.jnl", "B\tC:\\FIDO\\IN\\A.TIC\n");
  tFileArea bounds;
  // Would take four of the five files, so their staying can be put down to the journal alone.
  bounds.PurgeFiles = 1;
  const tPurged got = RunPurge(world, bounds, false);
  EXPECT_EQ(got.left, (Strings{"OLD.ZIP", "MID.ZIP", "TEN.ZIP", "FIVE.ZIP", "NEW.ZIP"}));
  // The message names the journal and not the area's path, so RunPurge has filtered it out and the
  // whole log is searched.
  const Strings log = world.Log();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "2 File areas not purged: the toss journal \"C:\\FIDO\\kelvane.jnl\" holds "
                      "the work of an interrupted toss, which the next TOSS finishes"),
            log.end());
}

// MAINT -n lists what the purge would take and changes nothing at all: no
// list is written, no file goes, the other steps do not run.
TEST(MaintPurge, ADryRunListsWhatWouldGoAndChangesNothing) {
  tMaintWorld world;
  // There is no PTList, so a normal run would delete this file. It shows that the passthrough step
  // did not run.
  world.Files({"pass.zip"});
  tFileArea bounds;
  bounds.PurgeDays = 30;
  bounds.PurgeFiles = 3;
  const tPurged got = RunPurge(world, bounds, true);
  EXPECT_EQ(got.left, (Strings{"OLD.ZIP", "MID.ZIP", "TEN.ZIP", "FIVE.ZIP", "NEW.ZIP"}));
  // The two bounds work together as in a real purge: OLD.ZIP goes by age, which leaves four files,
  // and MID.ZIP is the one beyond three. The lines come at level 2, while those of a real purge
  // come at level 3.
  EXPECT_EQ(got.log,
            (Strings{"2 Dry run: the purge of the file areas lists what it would remove; nothing "
                     "is changed, and the other steps of MAINT do not run",
                     "2 Would purge \"C:\\FIDO\\FILES\\OLD.ZIP\": older than 30 days (PURGEDAYS)",
                     "2 Would purge \"C:\\FIDO\\FILES\\MID.ZIP\": beyond the newest 3 files "
                     "(PURGEFILES)",
                     "2 Area FILES \"C:\\FIDO\\FILES\": 5 files, would purge 2 (1 older than 30 "
                     "days, 1 beyond 3 files) (dry run)"}));
  EXPECT_NE(world.mem.ConsoleText().find("would purge \"C:\\FIDO\\FILES\\OLD.ZIP\"\n"),
            std::string::npos);
  EXPECT_TRUE(world.mem.Exists(Pt("pass.zip")));
  EXPECT_EQ(world.outbound->PurgeCalls(), 0);
  // The setup writes through mem directly, so the calls counted by faulty are those of the run
  // itself.
  EXPECT_EQ(world.faulty.Calls(foReplace), 0u);
  EXPECT_EQ(world.faulty.Calls(foRemove), 0u);
}

// The archive of replaced files is purged by the area's bounds on its own;
// it has no lists. A files.bbs that cannot be rewritten keeps every file.
TEST(MaintPurge, TheArchiveByTheSameBoundsAndAFailedListKeepsAll) {
  tMaintWorld world;
  constexpr std::string_view kKept = "C:\\FIDO\\KEPT";
  (void)world.mem.MakeDirs(kKept);
  // With a limit of 30 days, the files aged 50 and 45 days go and A.ZIP stays. OLD.ZIP.1 shows
  // that a numbered copy is treated like the others.
  for (const auto& [name, days] : {std::pair{"OLD.ZIP.1", 50}, {"OLD.ZIP", 45}, {"A.ZIP", 2}}) {
    const std::string path = std::string(kKept) + "\\" + name;
    (void)world.mem.WriteFile(path, "kept");
    (void)world.mem.SetFileTime(path, kNow - days * 86400);
  }
  // Rewriting files.bbs goes through files.tmp, and the failure lasts for the whole run. Without a
  // new list OLD.ZIP must stay although it is 40 days old, since its entry would otherwise outlive
  // it.
  world.faulty.FailOn(foOpen, kErrAccessDenied, 1, 0, "files.tmp");
  tFileArea bounds;
  bounds.PurgeDays = 30;
  bounds.ArchiveDir = kKept;
  const tPurged got = RunPurge(world, bounds, false);
  EXPECT_EQ(got.left, (Strings{"OLD.ZIP", "MID.ZIP", "TEN.ZIP", "FIVE.ZIP", "NEW.ZIP"}));
  EXPECT_EQ(world.File(kBbs), BbsOf(got.left));
  // The archive is purged in spite of the failure in the area, because it has no list to keep in
  // step.
  EXPECT_FALSE(world.mem.Exists("C:\\FIDO\\KEPT\\OLD.ZIP.1"));
  EXPECT_FALSE(world.mem.Exists("C:\\FIDO\\KEPT\\OLD.ZIP"));
  EXPECT_TRUE(world.mem.Exists("C:\\FIDO\\KEPT\\A.ZIP"));
  const Strings log = world.Log();
  for (const char* line :
       {"2 Area FILES \"C:\\FIDO\\FILES\": 5 files, purged 0: its files.bbs could not be "
        "rewritten",
        "2 Archive of FILES \"C:\\FIDO\\KEPT\": 3 files, purged 2 (2 older than 30 days)"}) {
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  }
}

// The last step: forwarded uplink requests older than UPLINKREQUESTDAYS go,
// each with a netmail to the configured links that asked; younger ones and
// the rest of the node stay as they were.
TEST(Maint, DropsUplinkRequestsOlderThanTheirDays) {
  tMaintWorld world;
  tConfig& cfg = *world.run.Config;
  // The list of requests is looked for in this directory, so it has to match the folder in kList.
  cfg.HomeDir = "C:\\FIDO\\";
  cfg.Netmail = "FC:\\FIDO\\NETMAIL";
  ASSERT_TRUE(world.mem.MakeDirs("C:\\FIDO\\NETMAIL"));
  constexpr std::string_view kList = "C:\\FIDO\\uplinkrq.lst";
  // Today is 2023-11-14.
  (void)world.mem.WriteFile(kList,
                            "OLDAREA 2:240/100 2023-10-01 2:240/1 2:240/9\r\n"
                            "NEWAREA 2:240/100 2023-11-10 2:240/1\r\n");
  EXPECT_EQ(Maint(world.run), 0);
  // On 2023-11-14 the first request is 44 days old and goes, while the second is 4 days old and
  // stays byte for byte.
  EXPECT_EQ(world.File(kList), "NEWAREA 2:240/100 2023-11-10 2:240/1\r\n");
  const std::vector<tDirEntry> mail = world.mem.FindFiles("C:\\FIDO\\NETMAIL\\*.msg", saFiles);
  // Two links asked for OLDAREA, but 2:240/9 is not configured, so one netmail is written and the
  // other link gets just a log line.
  ASSERT_EQ(mail.size(), 1u);
  const std::string msg = world.File("C:\\FIDO\\NETMAIL\\" + mail[0].Name);
  // In a stored message the sender's name fills the first 36 bytes and the addressee's name
  // follows, so this reads to whom the netmail goes.
  EXPECT_EQ(msg.substr(36, 9), std::string("Harry Hub"));
  EXPECT_NE(msg.find("Area \"OLDAREA\" was requested from uplink (2:240/100) on 2023-10-01,"),
            std::string::npos);
  const Strings log = world.Log();
  // The lines are searched for one by one, because the other steps of MAINT write to the same log.
  for (const char* line :
       {"2 Link 2:240/9 asked for OLDAREA but is no longer configured",
        "2 Dropped the request for OLDAREA from uplink (2:240/100) of 2023-10-01: no file for it "
        "in 30 days (UPLINKREQUESTDAYS)",
        "2 Uplink requests \"C:\\FIDO\\uplinkrq.lst\": 2, dropped 1 (older than 30 days)"}) {
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  }
}

}  // namespace
}  // namespace kv
