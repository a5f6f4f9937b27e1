/*
 * Checks how a received TIC is passed on to the links of an area: who is served, what its Path and
 * SeenBy lists gain, and what reaches the outbound and the two record files. A test builds a
 * tForwardWorld, adds links, sets flags, refusals or faults, then calls Forward for the whole area
 * or Send for one link. Both make a context over the world's platform, log, config, outbound and
 * list handles. Results are read back from the recording outbound, the files in memory and the
 * log. Forward changes tic_ in place, so tests also look at the lists there.
 */
#include "tic/forward.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "outbound/arc_list.h"
#include "tic/log_lines.h"
#include "util/files.h"

namespace kv {
namespace {

using ::testing::Contains;

constexpr int64_t kSunMar5At140309 = 794412189;  // 1995-03-05 14:03:09, a Sunday
// The first word is 794412189 in hex, so this text and the clock that tForwardWorld sets must
// change together.
constexpr const char* kOurPath = "2f59c49d Sun Mar 5 14:03:09 1995 Kelvane/16 0.8beta13";
// Just a name handed to the forwarding code; no test here puts a file there.
constexpr const char* kPlaced = "C:\\FILES\\NODELIST\\nodelist.z23";

// An outbound that only records what it is given.
class tRecordingOutbound : public tOutbound {
 public:
  // Says no whatever Busy holds, because the tests express a mailer session through MailerMark.
  bool IsBusy(const tUser&) override { return false; }
  void SetBusy(const tUser&) override {}
  void ClearBusy(const tUser&) override {}
  // An empty text means no session. Otherwise the mark is the link's name with ".bsy", which the
  // log line about a busy link quotes.
  std::string MailerMark(const tUser& link, tMarkLook) override {
    return Busy.count(link.Name) != 0 ? link.Name + ".bsy" : std::string();
  }
  bool SendFile(const tUser& link, std::string_view path, tSendKind kind) override {
    // Indexed by the value of the enum, so the names must stay in the order of tSendKind.
    static constexpr const char* kKinds[] = {"plain", "delete", "truncate"};
    const bool refused = Refused.count(link.Name) != 0;
    // A refused call is recorded as well, so a test can see that the attempt was made and that
    // nothing followed it.
    Sent.push_back(link.Name + " " + std::string(path) + " " + kKinds[kind] +
                   (refused ? " refused" : ""));
    return !refused;
  }
  bool IsSent(const tUser&, std::string_view) override { return true; }
  tQueuedFiles QueuedFiles(const tUser&) override { return tQueuedFiles(); }
  tQueueListing ListQueued(const tUser&) override { return {}; }
  std::string GetArchiveName(const tUser&) override { return {}; }
  void PurgeSent() override {}

  std::vector<std::string> Sent;
  std::set<std::string> Refused;  // names of links whose queue takes nothing
  std::set<std::string> Busy;     // names of links the mailer is in a session with
};

// A node with one area, its links, an outbound and the two record files.
class tForwardWorld {
 public:
  tForwardWorld() {
    (void)mem_.MakeDirs("/log");
    (void)mem_.MakeDirs("C:\\FIDO\\TICOUT");
    (void)log_.OpenLog("/log/kv.log", "T", "test");
    mem_.SetNow(kSunMar5At140309);
    config_.TicOut = "C:\\FIDO\\TICOUT";
    config_.ArcLst = "C:\\FIDO\\ARC.LST";
    config_.PtLst = "C:\\FIDO\\PT.LST";
    // The area and the TIC's Dest both use the first of these, so an unchanged world adds one Path
    // line and one SeenBy entry of its own.
    config_.Addresses = {ParseAddress("2:240/5"), ParseAddress("2:240/500")};
    area_.Area = "NODELIST";
    area_.Path = "C:\\FILES\\NODELIST";
    area_.Addr = ParseAddress("2:240/5");
    tic_.Area = "NODELIST";
    tic_.File = "nodelist.z23";
    tic_.From = ParseAddress("2:240/1");
    tic_.Dest = ParseAddress("2:240/5");
  }

  // Links are served in the order they are added. The area keeps a pointer to the user inside
  // config_.Users, so that container must not move its elements as it grows. The returned
  // reference lets a test adjust the link before forwarding.
  tUser& AddLink(const char* name, const char* addr, bool receive, uint32_t flags = kUserSendTic) {
    tUser& user = config_.Users.emplace_back();
    user.Name = name;
    user.Addr = ParseAddress(addr);
    user.Active = true;
    user.Flags = flags;
    area_.Links.push_back({&user, receive, true});
    return user;
  }
  // Whether every link was served.
  bool Forward() {
    // A new context for each call starts the counters at zero. They are copied out because the
    // context ends with this function.
    tForwardContext ctx = Context();
    const bool served = ForwardTic(ctx, tic_, area_, kPlaced);
    busyLinks_ = ctx.BusyLinks;
    unqueuedLinks_ = ctx.UnqueuedLinks;
    return served;
  }
  // Goes straight to SendToLink, past ForwardTic and its choice of links. The counters of the last
  // Forward stay as they were.
  bool Send(const tUser& link) {
    tForwardContext ctx = Context();
    return SendToLink(ctx, link, tic_, area_, kPlaced);
  }

  // Records as "{addr} {path} {kind} {ptname}" and "{waitfor} {name}".
  std::vector<std::string> ArcRecords() {
    std::vector<std::string> out;
    // Read through mem_, so injected faults do not reach the check. A missing file counts as no
    // records. A size that is no multiple of the record size means a torn append and fails the
    // test, while the loop still decodes the whole records before it.
    std::string data = mem_.ReadFile(config_.ArcLst).value_or("");
    EXPECT_EQ(data.size() % kArcListRecSize, 0u);
    for (size_t pos = 0; pos + kArcListRecSize <= data.size(); pos += kArcListRecSize) {
      tArcListRec rec;
      EXPECT_TRUE(DecodeArcList(std::string_view(data).substr(pos, kArcListRecSize), rec));
      // An empty PtName leaves a blank at the end, as in "2:241/7 {tic} 1 ", and the expected
      // texts must have it too.
      out.push_back(FormatAddress(rec.Addr) + " " + rec.Path + " " + std::to_string(rec.Kind) +
                    " " + rec.PtName);
    }
    return out;
  }
  std::vector<std::string> PtRecords() {
    std::vector<std::string> out;
    std::string data = mem_.ReadFile(config_.PtLst).value_or("");
    EXPECT_EQ(data.size() % kPtListRecSize, 0u);
    for (size_t pos = 0; pos + kPtListRecSize <= data.size(); pos += kPtListRecSize) {
      tPtListRec rec;
      EXPECT_TRUE(DecodePtList(std::string_view(data).substr(pos, kPtListRecSize), rec));
      // WaitFor holds the path of a TIC, or "!" and the link's address when the link gets no TIC.
      out.push_back(rec.WaitFor + " " + rec.Name);
    }
    return out;
  }
  // Full paths of the TICs in TICOUT, in directory order.
  std::vector<std::string> TicsOut() {
    std::vector<std::string> out;
    // This need not be the order of creation, so a test with several TICs finds out from the
    // outbound whose is whose.
    for (const tDirEntry& e : mem_.FindFiles("C:\\FIDO\\TICOUT\\*.tic", saFiles)) {
      out.push_back("C:\\FIDO\\TICOUT\\" + e.Name);
    }
    return out;
  }
  // The lines of a written TIC that start with the prefix.
  std::vector<std::string> TicLines(const std::string& path, std::string_view prefix) {
    std::vector<std::string> out;
    for (const std::string& line : SplitTextLines(mem_.ReadFile(path).value_or(""))) {
      if (line.starts_with(prefix)) out.push_back(line);
    }
    return out;
  }
  // Log lines as "{level} {text}", without the begin line.
  std::vector<std::string> Log() { return test::LogLines(mem_, "/log/kv.log", "T"); }

  tMemPlatform mem_;
  tFaultyPlatform platform_{mem_};
  tLog log_{mem_};
  tConfig config_;
  tFileArea area_;
  tTic tic_;
  tRecordingOutbound outbound_;
  size_t busyLinks_ = 0;  // as the last Forward counted them
  size_t unqueuedLinks_ = 0;

 private:
  tForwardContext Context() {
    // Opened at the first call and kept, so that later calls append through the same handles.
    // Opening through platform_ lets write faults aimed at the two file names reach them.
    if (!arcList_) {
      EXPECT_EQ(OpenForAppend(platform_, config_.ArcLst, arcList_), 0);
      EXPECT_EQ(OpenForAppend(platform_, config_.PtLst, ptList_), 0);
    }
    return tForwardContext{platform_, log_, config_, outbound_, *arcList_, *ptList_};
  }
  // Declared after platform_, so that the handles are destroyed before the platform they were
  // opened on.
  std::unique_ptr<tFile> arcList_;
  std::unique_ptr<tFile> ptList_;
};

// Puts the real path in place of "{tic}", which is five characters long. Only the first one is
// replaced, and a text without it comes back unchanged.
std::string ReplaceTic(std::string text, const std::string& ticPath) {
  size_t pos = text.find("{tic}");
  if (pos != std::string::npos) text.replace(pos, 5, ticPath);
  return text;
}

TEST(PathLineText, GivesAddressUnixTimeDateAndProduct) {
  tMemPlatform clock;
  // The cases pin the format: seconds in small hex digits (1069571100 is 3fc05c1c), the day
  // without a leading zero, the clock time with them, and the domain in capitals.
  const struct {
    const char* addr;
    int64_t seconds;
    const char* text;
  } cases[] = {
      {"2:240/5", kSunMar5At140309,
       "2:240/5 2f59c49d Sun Mar 5 14:03:09 1995 Kelvane/16 0.8beta13"},
      {"2:240/5.1@fidonet", 1069571100,
       "2:240/5.1@FIDONET 3fc05c1c Sun Nov 23 07:05:00 2003 Kelvane/16 0.8beta13"},
      {"21:1/100", 1704445623, "21:1/100 6597c6b7 Fri Jan 5 09:07:03 2024 Kelvane/16 0.8beta13"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathLineText(ParseAddress(c.addr), clock.ToLocal(c.seconds)), c.text) << c.addr;
  }
  // The address alone takes 128 characters here, and a blank with the other 53 would make 182. The
  // time, date and product are then left off as a whole, and the address stays uncut.
  tAddress longDomain = ParseAddress("2:240/5");
  longDomain.Domain = std::string(120, 'D');
  EXPECT_EQ(PathLineText(longDomain, clock.ToLocal(kSunMar5At140309)),
            "2:240/5@" + std::string(120, 'D'));
}

TEST(ForwardTic, SendsToActiveReceiversOtherThanTheSender) {
  // Each link but Bob fails a single condition, so an unexpected entry in Sent points at the rule
  // that broke. Alice is the sender because her address equals the TIC's From.
  tForwardWorld w;
  w.AddLink("Alice", "2:240/1", true);  // the sender
  w.AddLink("Bob", "2:241/7", true);
  w.AddLink("Carol", "2:242/9", true).Active = false;
  w.AddLink("Dave", "2:243/1", false);  // sends only
  w.AddLink("Erin", "2:244/1", true);
  w.area_.Links.back().Paused = true;  // this area paused by Erin alone
  w.tic_.Path = {"2:240/1 old"};
  w.tic_.SeenBy = {ParseAddress("2:240/1")};
  w.Forward();

  std::vector<std::string> tics = w.TicsOut();
  ASSERT_EQ(tics.size(), 1u);
  // The file is queued before its TIC. It goes as plain, while the TIC, which was made for this
  // link, is queued for deletion.
  EXPECT_EQ(w.outbound_.Sent, (std::vector<std::string>{std::string("Bob ") + kPlaced + " plain",
                                                        "Bob " + tics[0] + " delete"}));
  EXPECT_EQ(
      w.TicLines(tics[0], "Path "),
      (std::vector<std::string>{"Path 2:240/1 old", std::string("Path 2:240/5 ") + kOurPath}));
  // The lists are complete before the TIC is written. They name this system and Bob, but not the
  // links that were passed over.
  EXPECT_EQ(w.TicLines(tics[0], "SeenBy "),
            (std::vector<std::string>{"SeenBy 2:240/1", "SeenBy 2:240/5", "SeenBy 2:241/7"}));
  EXPECT_EQ(w.Log(), (std::vector<std::string>{
                         std::string("5 Added Path \"2:240/5 ") + kOurPath + "\"",
                         "5 Added SeenBy \"2:240/5\"", "5 Added SeenBy 2:241/7",
                         "3 Forwarding to Bob (2:241/7)", "4 creating TIC: " + tics[0]}));
  // The console shows what the log shows, without an empty line per link.
  EXPECT_EQ(w.mem_.ConsoleText(), "");
}

TEST(ForwardTic, NoPauseAreaServesInactiveLinksAndListedLinksAgain) {
  tForwardWorld w;
  w.area_.Flags = kAreaNoPause;
  // Flags of 0 lack kUserSendTic, so the link gets the file without a TIC.
  w.AddLink("Bob", "2:241/7", true, 0).Active = false;
  w.AddLink("Carol", "2:242/9", true, 0);
  w.tic_.SeenBy = {ParseAddress("2:241/7")};  // Bob has seen it, or says so
  w.Forward();
  EXPECT_EQ(w.outbound_.Sent,
            (std::vector<std::string>{std::string("Bob ") + kPlaced + " plain",
                                      std::string("Carol ") + kPlaced + " plain"}));
  std::vector<std::string> seenBy;
  for (const tAddress& a : w.tic_.SeenBy) seenBy.push_back(FormatAddress(a));
  // Bob's address is there twice: the received entry stays, and serving him appends another
  // without looking for the first. An entry in SeenBy does not keep the file from a link.
  EXPECT_EQ(seenBy, (std::vector<std::string>{"2:241/7", "2:240/5", "2:241/7", "2:242/9"}));
  EXPECT_EQ(w.mem_.ConsoleText(), "");
}

TEST(ForwardTic, MarksTheTicWithThisSystemsAddresses) {
  // Dest comes first, then the area's address unless it is the same one; a domain on one side does
  // not make them differ. An empty text or a bare "@fidonet" counts as no address. If neither
  // gives one, the first configured address steps in. Without that no Path line is added, though
  // the receiver still enters SeenBy.
  const struct {
    const char* dest;
    const char* areaAddr;
    bool configAddresses;
    const char* pathAddrs;  // addresses of the Path lines added, in order
    const char* seenBy;
  } cases[] = {
      {"2:240/5", "2:240/5", true, "2:240/5", "2:240/5 2:241/7"},
      {"2:240/500", "2:240/5", true, "2:240/500 2:240/5", "2:240/500 2:240/5 2:241/7"},
      {"2:240/5", "2:240/5@fidonet", true, "2:240/5", "2:240/5 2:241/7"},
      {"", "2:240/5", true, "2:240/5", "2:240/5 2:241/7"},
      {"@fidonet", "2:240/5", true, "2:240/5", "2:240/5 2:241/7"},
      {"", "", true, "2:240/5", "2:240/5 2:241/7"},
      {"", "", false, "", "2:241/7"},
  };
  for (const auto& c : cases) {
    tForwardWorld w;
    w.AddLink("Bob", "2:241/7", true, 0);
    w.tic_.Dest = ParseAddress(c.dest);
    w.area_.Addr = ParseAddress(c.areaAddr);
    if (!c.configAddresses) w.config_.Addresses.clear();
    w.Forward();
    std::string pathAddrs;
    // Bob gets no TIC here, so the marks are read from tic_ itself. The address is the part of the
    // entry before its first blank.
    for (const std::string& entry : w.tic_.Path) {
      EXPECT_TRUE(entry.ends_with(kOurPath)) << entry;
      pathAddrs += (pathAddrs.empty() ? "" : " ") + entry.substr(0, entry.find(' '));
    }
    std::string seenBy;
    for (const tAddress& a : w.tic_.SeenBy) {
      seenBy += (seenBy.empty() ? "" : " ") + FormatAddress(a);
    }
    EXPECT_EQ(pathAddrs, c.pathAddrs) << c.dest << "|" << c.areaAddr;
    EXPECT_EQ(seenBy, c.seenBy) << c.dest << "|" << c.areaAddr;
  }
}

// Full lists make room for this system's Path line and SeenBy entry and the
// receiver's SeenBy entry by dropping the oldest received entries, so that
// the next systems still see that the file has been here; lists with room
// lose nothing.
TEST(ForwardTic, FullListsDropTheOldestReceivedEntries) {
  const std::string ourPath = std::string("2:240/5 ") + kOurPath;
  // One Path line and two SeenBy entries, this system's and Bob's, are to be added. Lists received
  // with exactly that much room end up full and lose nothing. A SeenBy list one below its limit
  // would end one over and loses one entry; a full one loses two.
  const struct {
    size_t path, seenBy;  // received
    size_t droppedPath, droppedSeenBy;
  } cases[] = {
      {kTicPathLines - 1, kTicSeenByMax - 2, 0, 0},
      {kTicPathLines, kTicSeenByMax - 1, 1, 1},
      {kTicPathLines, kTicSeenByMax, 1, 2},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.path) + "/" + std::to_string(c.seenBy);
    tForwardWorld w;
    w.AddLink("Bob", "2:241/7", true);
    for (size_t i = 0; i < c.path; ++i) w.tic_.Path.push_back("old" + std::to_string(i));
    for (size_t i = 0; i < c.seenBy; ++i) {
      // Numbered from 1, so after two drops the front entry is 1:1/3. None of these equals an
      // address of this system or of Bob.
      w.tic_.SeenBy.push_back(ParseAddress("1:1/" + std::to_string(i + 1)));
    }
    w.Forward();
    ASSERT_EQ(w.tic_.Path.size(), c.path - c.droppedPath + 1) << what;
    EXPECT_EQ(w.tic_.Path.front(), "old" + std::to_string(c.droppedPath)) << what;
    EXPECT_EQ(w.tic_.Path.back(), ourPath) << what;
    ASSERT_EQ(w.tic_.SeenBy.size(), c.seenBy - c.droppedSeenBy + 2) << what;
    EXPECT_EQ(FormatAddress(w.tic_.SeenBy.front()), "1:1/" + std::to_string(c.droppedSeenBy + 1))
        << what;
    EXPECT_EQ(FormatAddress(w.tic_.SeenBy.end()[-2]), "2:240/5") << what;
    EXPECT_EQ(FormatAddress(w.tic_.SeenBy.back()), "2:241/7") << what;
    // The link's TIC carries them.
    ASSERT_EQ(w.TicsOut().size(), 1u) << what;
    const std::string tic = w.TicsOut().front();
    EXPECT_EQ(w.TicLines(tic, "Path ").back(), "Path " + ourPath) << what;
    const std::vector<std::string> seenBy = w.TicLines(tic, "SeenBy ");
    EXPECT_EQ(std::vector<std::string>(seenBy.end() - 2, seenBy.end()),
              (std::vector<std::string>{"SeenBy 2:240/5", "SeenBy 2:241/7"}))
        << what;
    const std::vector<std::string> log = w.Log();
    EXPECT_EQ(
        std::count(log.begin(), log.end(), "4 Dropped the oldest Path \"old0\": the list is full"),
        static_cast<ptrdiff_t>(c.droppedPath))
        << what;
  }
}

TEST(SendToLink, QueuesFileAndTicAsTheLinkWants) {
  const std::string p = kPlaced;
  // In the ArcList, kind 0 is a file and 1 a TIC. A passthrough file gets a PTList record that
  // waits for the link's TIC if that is sent by itself, or for "!" and the address if a sent file
  // has no TIC. With the TIC packed and the file sent, the TIC's ArcList record carries the name
  // instead. A packed file with no TIC sent by itself gets no such record.
  const struct {
    const char* name;
    uint32_t flags;
    bool packTics;
    bool packFiles;
    bool passthrough;
    std::vector<std::string> sent;
    std::vector<std::string> arc;
    std::vector<std::string> pt;
  } cases[] = {
      {"file only", 0, false, false, false, {"Bob " + p + " plain"}, {}, {}},
      {"file only, passthrough",
       0,
       false,
       false,
       true,
       {"Bob " + p + " plain"},
       {},
       {"!2:241/7 nodelist.z23"}},
      {"file packed, passthrough", 0, false, true, true, {}, {"2:241/7 " + p + " 0 "}, {}},
      {"with TIC",
       kUserSendTic,
       false,
       false,
       false,
       {"Bob " + p + " plain", "Bob {tic} delete"},
       {},
       {}},
      {"with TIC, passthrough",
       kUserSendTic,
       false,
       false,
       true,
       {"Bob " + p + " plain", "Bob {tic} delete"},
       {},
       {"{tic} nodelist.z23"}},
      {"TIC packed",
       kUserSendTic,
       true,
       false,
       false,
       {"Bob " + p + " plain"},
       {"2:241/7 {tic} 1 "},
       {}},
      {"TIC packed, passthrough",
       kUserSendTic,
       true,
       false,
       true,
       {"Bob " + p + " plain"},
       {"2:241/7 {tic} 1 nodelist.z23"},
       {}},
      {"file packed, TIC sent, passthrough",
       kUserSendTic,
       false,
       true,
       true,
       {"Bob {tic} delete"},
       {"2:241/7 " + p + " 0 "},
       {"{tic} nodelist.z23"}},
      {"both packed, passthrough",
       kUserSendTic,
       true,
       true,
       true,
       {},
       {"2:241/7 " + p + " 0 ", "2:241/7 {tic} 1 "},
       {}},
  };
  for (const auto& c : cases) {
    // A new world for each case, so that the lists and the outbound hold the results of one call.
    tForwardWorld w;
    tUser& bob = w.AddLink("Bob", "2:241/7", true, c.flags);
    bob.PackTICs = c.packTics;
    bob.PackFiles = c.packFiles;
    if (c.passthrough) w.area_.Flags = kAreaPassthrough;
    w.Send(bob);
    std::vector<std::string> tics = w.TicsOut();
    // A TIC is written to TICOUT whether it is then sent or packed.
    ASSERT_EQ(tics.size(), (c.flags & kUserSendTic) != 0 ? 1u : 0u) << c.name;
    const std::string tic = tics.empty() ? "" : tics[0];
    // The name of the TIC is made up during the run, so the table says {tic}. The list is taken by
    // value because the table is const.
    auto expand = [&tic](std::vector<std::string> v) {
      for (std::string& s : v) s = ReplaceTic(s, tic);
      return v;
    };
    EXPECT_EQ(w.outbound_.Sent, expand(c.sent)) << c.name;
    EXPECT_EQ(w.ArcRecords(), expand(c.arc)) << c.name;
    EXPECT_EQ(w.PtRecords(), expand(c.pt)) << c.name;
  }
}

// The caller hears of it: the TIC stays for the next toss, which writes
// the TIC the journal names and serves the link.
TEST(ForwardTic, ALinkWhoseTicFailsGetsNothingYetAndTheOthersAreServed) {
  tForwardWorld w;
  w.AddLink("Bob", "2:241/7", true);
  w.AddLink("Carol", "2:242/9", true);
  // The first open in TICOUT creates Bob's TIC.
  w.platform_.FailOn(foOpen, kErrAccessDenied, 1, 1, "TICOUT");
  EXPECT_FALSE(w.Forward());
  EXPECT_EQ(w.unqueuedLinks_, 1u);
  std::vector<std::string> tics = w.TicsOut();
  ASSERT_EQ(tics.size(), 1u);
  // Bob gets nothing, not even the file: his TIC is created before the file is queued, so the
  // failure comes in time to hold both back.
  EXPECT_EQ(w.outbound_.Sent, (std::vector<std::string>{std::string("Carol ") + kPlaced + " plain",
                                                        "Carol " + tics[0] + " delete"}));
  std::vector<std::string> log = w.Log();
  // The marks take the first four lines: one Path, one SeenBy for this system and one for each
  // link. Bob's lines are 4 to 6, and Carol's begin at 7.
  ASSERT_GE(log.size(), 8u);
  const std::string creating = "4 creating TIC: ";
  EXPECT_EQ(log[4], "3 Forwarding to Bob (2:241/7)");
  ASSERT_TRUE(log[5].starts_with(creating + "C:\\FIDO\\TICOUT\\kv")) << log[5];
  EXPECT_EQ(log[6], "1 Couldn't create \"" + log[5].substr(creating.size()) + "\"!");
  EXPECT_EQ(log[7], "3 Forwarding to Carol (2:242/9)");
}

// A queue that takes nothing (a mailer's lock never given back): the other
// links are served all the same, the caller hears of it, and no TIC goes
// ahead of its file. The passthrough file keeps a record while the link's TIC
// waits, and gets none for a queue entry that was never made.
TEST(ForwardTic, ALinkWhoseQueueRefusesIsReportedAndTheOthersAreServed) {
  tForwardWorld w;
  w.area_.Flags = kAreaPassthrough;
  w.AddLink("Bob", "2:241/7", true);
  w.AddLink("Otto", "2:241/8", true, 0);
  w.AddLink("Carol", "2:242/9", true);
  w.outbound_.Refused = {"Bob", "Otto"};
  EXPECT_FALSE(w.Forward());
  std::vector<std::string> tics = w.TicsOut();
  // Bob's TIC is written before the queue refuses his file, and it stays. Otto's flags ask for
  // none.
  ASSERT_EQ(tics.size(), 2u);
  const std::string p = kPlaced;
  ASSERT_EQ(w.outbound_.Sent.size(), 4u);
  EXPECT_EQ(w.outbound_.Sent[0], "Bob " + p + " plain refused") << "and no TIC after it";
  EXPECT_EQ(w.outbound_.Sent[1], "Otto " + p + " plain refused");
  EXPECT_EQ(w.outbound_.Sent[2], "Carol " + p + " plain");
  // Cuts "Carol " from the front, 6 characters, and " delete" from the end, 7 more, which makes
  // the 13.
  const std::string carolTic = w.outbound_.Sent[3].substr(6, w.outbound_.Sent[3].size() - 13);
  EXPECT_EQ(w.outbound_.Sent[3], "Carol " + carolTic + " delete");
  const std::string bobTic = tics[0] == carolTic ? tics[1] : tics[0];
  EXPECT_EQ(w.PtRecords(),
            (std::vector<std::string>{bobTic + " nodelist.z23", carolTic + " nodelist.z23"}));
  w.outbound_.Refused.clear();
  EXPECT_TRUE(w.Send(w.config_.Users.front())) << "Bob's queue takes it now";
}

// A link the mailer is in a session with gets nothing: no flow line, no
// TIC written for it yet (the journal names the one it is to get), and the
// caller hears that a busy link waits. A link served through the ArcList
// alone does not touch the outbound and is served all the same.
TEST(ForwardTic, ALinkTheMailerIsBusyWithWaitsAndTheOthersAreServed) {
  tForwardWorld w;
  w.area_.Flags = kAreaPassthrough;
  w.AddLink("Bob", "2:241/7", true);
  w.AddLink("Otto", "2:241/8", true, 0);
  w.AddLink("Carol", "2:242/9", true);
  tUser& pat = w.AddLink("Pat", "2:242/10", true);
  pat.PackFiles = pat.PackTICs = true;
  tUser& tim = w.AddLink("Tim", "2:242/11", true);
  tim.PackTICs = true;  // its file goes to the outbound
  w.outbound_.Busy = {"Bob", "Otto", "Pat", "Tim"};
  EXPECT_FALSE(w.Forward());
  // These are Bob, Otto and Tim; Tim's TIC is packed, but his file needs the outbound. Busy links
  // are counted apart from unqueued ones, and either kind makes Forward return false.
  EXPECT_EQ(w.busyLinks_, 3u);
  EXPECT_EQ(w.unqueuedLinks_, 0u);
  const std::string p = kPlaced;
  ASSERT_EQ(w.outbound_.Sent.size(), 2u);
  EXPECT_EQ(w.outbound_.Sent[0], "Carol " + p + " plain");
  const std::string carolTic = w.outbound_.Sent[1].substr(6, w.outbound_.Sent[1].size() - 13);
  EXPECT_EQ(w.TicsOut().size(), 2u) << "Carol's and Pat's";
  EXPECT_EQ(w.ArcRecords().size(), 2u) << "Pat's file and TIC";
  // The file of a link that waits gets no record yet, and Pat's file and TIC are both packed, so
  // they need none.
  EXPECT_EQ(w.PtRecords(), (std::vector<std::string>{carolTic + " nodelist.z23"}));
  std::vector<std::string> log = w.Log();
  for (const char* link : {"Bob (2:241/7)", "Otto (2:241/8)", "Tim (2:242/11)"}) {
    // The name before the blank, which with ".bsy" gives the mark that MailerMark returned for
    // this link.
    const std::string mark = std::string(link).substr(0, std::string(link).find(' '));
    EXPECT_THAT(log, Contains("2 Link " + std::string(link) + " is busy: \"" + mark +
                              ".bsy\" is there, \"" + p + "\" waits for the next toss"));
  }
  w.outbound_.Busy.clear();
  EXPECT_TRUE(w.Forward());
  EXPECT_EQ(w.busyLinks_, 0u);
}

// A link whose ArcList or PTList record could not be written is not served
// yet: the caller keeps the TIC, and the next toss appends what is missing.
TEST(ForwardTic, FailedRecordAppendsAreLoggedAndLeaveTheirLinksUnserved) {
  tForwardWorld w;
  // Bob's packed file needs an ArcList record, and Carol's passthrough file without a TIC needs a
  // PTList record, so each of them meets one of the two faults.
  w.AddLink("Bob", "2:241/7", true, 0).PackFiles = true;
  w.area_.Flags = kAreaPassthrough;
  w.AddLink("Carol", "2:242/9", true, 0);
  w.platform_.FailAlways(foWrite, kErrDiskWrite, "ARC.LST");
  w.platform_.FailAlways(foWrite, kErrDiskWrite, "PT.LST");
  EXPECT_FALSE(w.Forward());
  EXPECT_EQ(w.unqueuedLinks_, 2u);
  // Carol's file is queued before its PTList record is appended, so it is in the outbound although
  // the link counts as unserved.
  EXPECT_EQ(w.outbound_.Sent,
            (std::vector<std::string>{std::string("Carol ") + kPlaced + " plain"}));
  std::vector<std::string> log = w.Log();
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"1 Error writing \"C:\\FIDO\\ARC.LST\"!",
                                      "3 Forwarding to Carol (2:242/9)",
                                      "1 Error writing \"C:\\FIDO\\PT.LST\"!"}));
  // ArcRecords also checks the size of the file, so a part of a record left by the failed write
  // would show here.
  EXPECT_EQ(w.ArcRecords(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kv
