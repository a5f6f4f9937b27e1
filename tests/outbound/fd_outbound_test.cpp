/*
 * Exercises the outbound that keeps the files for all links in one binary queue shared with a
 * mailer. A send takes the lock file, checks the queue, appends one entry, gives the lock back
 * and, unless the link is on hold, writes a rescan flag. The tests encode the header and entries
 * they expect and compare the whole queue byte for byte, so stray or lost bytes show up. Time is
 * simulated: waiting adds to a counter and runs a callback that can play the mailer. One outbound
 * lives through each test, so what it learns about a stuck lock carries over to later calls.
 */
#include "outbound/fd_outbound.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "outbound/fd_queue.h"

namespace kv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using namespace std::string_literals;

constexpr std::string_view kLogPath = "C:\\LOG\\KV.LOG";
constexpr std::string_view kQueue = "C:\\FD\\QUEUE.STQ";
// The lock is the mere existence of this file. The tests create it to play a mailer at work and
// delete it to let go.
constexpr std::string_view kLock = "C:\\FD\\QUEUE.LCK";
constexpr std::string_view kRescan = "C:\\FLAGS\\FDRESCAN.NOW";
// Fits in 32 bits, so the casts to the queue's time fields below lose nothing.
constexpr int64_t kNow = 0x5f5e1000;

tUser Link(std::string_view addr, uint8_t mail = mfNormal, std::string_view arcAddr = "") {
  tUser link;
  link.Name = "Rita Link";
  link.Addr = ParseAddress(addr);
  link.ArcAddr = ParseAddress(arcAddr);
  link.Mail = mail;
  return link;
}

// The in-memory host where something else runs while the system waits:
// the mailer, which holds its lock for a while.
class tWaitingPlatform : public tMemPlatform {
 public:
  std::function<void()> OnSleep;
  // The base class counts the wait first, so the callback sees a total that already includes this
  // sleep and can release the lock at an exact time.
  void SleepMs(uint32_t ms) override {
    tMemPlatform::SleepMs(ms);
    if (OnSleep) OnSleep();
  }
};

// The header of a new, empty queue. It matches what the outbound writes only while the clock
// stands at kNow.
std::string Header() {
  std::string header;
  EncodeFdHeader({static_cast<uint32_t>(kNow), static_cast<uint32_t>(kNow), 0, 0}, header);
  return header;
}

// Encodes one entry with both times at kNow. The address goes in as the text given, so callers
// pass the form the queue is expected to hold, without a domain.
std::string EntryBytes(std::string_view addr, std::string_view path, uint32_t flags) {
  tFdEntry entry;
  entry.Queued = entry.Second = static_cast<uint32_t>(kNow);
  entry.Flags = flags;
  entry.Addr = std::string(addr);
  entry.Path = std::string(path);
  std::string out;
  EncodeFdEntry(entry, out);
  return out;
}

class FDOutboundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock has to be set before anything is queued, because the expected header and entries
    // carry this time.
    mem_.SetNow(kNow);
    ASSERT_TRUE(mem_.MakeDirs("C:\\LOG"));
    ASSERT_TRUE(mem_.MakeDirs("C:\\FD"));
    ASSERT_TRUE(mem_.MakeDirs("C:\\FLAGS"));
    ASSERT_TRUE(mem_.MakeDirs("C:\\TICOUT"));
    ASSERT_TRUE(log_.OpenLog(kLogPath, "KELVANE", "test"));
  }

  std::string Log() { return mem_.ReadFile(kLogPath).value_or(""); }
  std::string Queue() { return mem_.ReadFile(kQueue).value_or("<none>"); }

  tWaitingPlatform mem_;
  // As these members build on each other, their order has to stay: the wrapper needs mem_, the log
  // needs the wrapper, and the outbound needs both.
  tFaultyPlatform platform_{mem_};
  tLog log_{platform_};
  tFDOutbound ob_{platform_,          log_,         std::string(kQueue),
                  std::string(kLock), "C:\\TICOUT", "C:\\FLAGS"};
};

TEST_F(FDOutboundTest, FirstSendCreatesTheQueueAndAppendsRightAfterTheHeader) {
  ob_.SendFile(Link("2:240/5.1", mfCrash), "C:\\FILES\\A.ZIP", skTruncate);
  // The entry starts at the first byte after the header. Its flags combine 0x04000000, set on each
  // new entry, with 0x00200008 for crash and truncate.
  EXPECT_EQ(Queue(), Header() + EntryBytes("2:240/5.1", "C:\\FILES\\A.ZIP", 0x04200008));
  EXPECT_THAT(Log(), HasSubstr("Creating new STQ"));
  EXPECT_EQ(mem_.ReadFile(kRescan), "\r\n");
  EXPECT_FALSE(mem_.Exists(kLock)) << "the lock is given back";
  EXPECT_EQ(mem_.SleptMs(), 0u);
  EXPECT_EQ(log_.ErrorLines(), 0u);
}

TEST_F(FDOutboundTest, EntriesCarryTheKindAndTheFlavourOfTheLink) {
  // Direct adds 0x00400000 to the common 0x04000000, and delete adds 2, so hold with delete gives
  // 0x04100002. Hold mail sets no rescan flag. ARCADDR replaces the address, and the domain is
  // dropped from both.
  struct {
    uint8_t Mail;
    tSendKind Kind;
    std::string_view ArcAddr;
    uint32_t Flags;
    std::string_view Addr;
    bool Rescan;
  } cases[] = {
      {mfNotSet, skPlain, "", 0x04000000, "2:240/7", true},
      {mfNormal, skDelete, "", 0x04000002, "2:240/7", true},
      {mfDirect, skPlain, "", 0x04400000, "2:240/7", true},
      {mfCrash, skTruncate, "", 0x04200008, "2:240/7", true},
      {mfHold, skDelete, "", 0x04100002, "2:240/7", false},
      {mfNormal, skPlain, "2:240/9.3@fidonet", 0x04000000, "2:240/9.3", true},
  };
  // The queue and the flag are removed first, so each case creates its own queue and a flag found
  // afterwards comes from its own send.
  for (const auto& c : cases) {
    (void)mem_.Remove(kQueue);
    (void)mem_.Remove(kRescan);
    ob_.SendFile(Link("2:240/7@fidonet", c.Mail, c.ArcAddr), "C:\\F.ZIP", c.Kind);
    EXPECT_EQ(Queue(), Header() + EntryBytes(c.Addr, "C:\\F.ZIP", c.Flags)) << int(c.Mail);
    EXPECT_EQ(mem_.Exists(kRescan), c.Rescan) << int(c.Mail);
  }
}

TEST_F(FDOutboundTest, WaitsForTheMailersLockAndGivesUpAfterElevenSeconds) {
  struct {
    uint32_t HeldMs;  // 0: not released
    bool Queued;
    // A lock released during the last wait still counts: at 11000 ms the outbound looks once more
    // and succeeds. The case that is not released comes last, because a wait in vain changes how
    // ob_ treats later sends.
    uint64_t SleptMs;
  } cases[] = {{3000, true, 3000}, {11000, true, 11000}, {0, false, 11000}};
  for (const auto& c : cases) {
    ASSERT_TRUE(mem_.WriteFile(kQueue, Header()));
    ASSERT_TRUE(mem_.WriteFile(kLock, "\r\n"));
    // The counter runs on over the cases, so the time waited is measured from here.
    const uint64_t start = mem_.SleptMs();
    mem_.OnSleep = [&] {
      if (c.HeldMs != 0 && mem_.SleptMs() - start >= c.HeldMs) (void)mem_.Remove(kLock);
    };
    EXPECT_EQ(ob_.SendFile(Link("2:240/7"), "C:\\F.ZIP", skPlain), c.Queued) << c.HeldMs;
    // The callback refers to variables of this pass of the loop, so it has to be removed before
    // they go out of scope.
    mem_.OnSleep = nullptr;
    EXPECT_EQ(mem_.SleptMs() - start, c.SleptMs) << c.HeldMs;
    EXPECT_EQ(Queue().size() > Header().size(), c.Queued) << c.HeldMs;
    // After a success the outbound has removed its own lock. After giving up, the file still
    // belongs to the mailer, and deleting it would let two programs write the queue at once.
    EXPECT_EQ(mem_.Exists(kLock), !c.Queued) << "the mailer's lock is left alone";
  }
  EXPECT_THAT(Log(), HasSubstr("tFDOutbound: Could not send file \"C:\\F.ZIP\" to User \"Rita "
                               "Link\" (2:240/7): STQ locked for more than 10 seconds!"));
  EXPECT_EQ(log_.ErrorLines(), 1u);
}

// A lock that a dead mailer left is never given back: the run waits for it
// once, and every later send looks once without waiting, says that it
// queued nothing, and queues again as soon as the lock is gone.
TEST_F(FDOutboundTest, AStaleLockIsWaitedForOncePerRun) {
  ASSERT_TRUE(mem_.WriteFile(kQueue, Header()));
  ASSERT_TRUE(mem_.WriteFile(kLock, "\r\n"));
  for (const char* file : {"C:\\A.ZIP", "C:\\B.ZIP", "C:\\C.ZIP"}) {
    EXPECT_FALSE(ob_.SendFile(Link("2:240/7"), file, skPlain)) << file;
  }
  // The file fails first, so its TIC is not queued. A TIC on its own would announce a file that
  // does not come.
  EXPECT_FALSE(ob_.SendFileAndTic(Link("2:240/7"), "C:\\D.ZIP", "C:\\D.TIC"));
  EXPECT_EQ(mem_.SleptMs(), 11000u) << "one wait, not one per file";
  EXPECT_EQ(Queue(), Header());
  // Only the send that waited counts as an error; the later ones are logged without raising the
  // count.
  EXPECT_EQ(log_.ErrorLines(), 1u);
  EXPECT_THAT(Log(), HasSubstr("\"C:\\A.ZIP\" to User \"Rita Link\" (2:240/7): STQ locked for "
                               "more than 10 seconds!"));
  EXPECT_THAT(Log(), HasSubstr("\"C:\\C.ZIP\" to User \"Rita Link\" (2:240/7): STQ still "
                               "locked, not waited for again"));
  EXPECT_THAT(Log(), Not(HasSubstr("D.TIC"))) << "the TIC is not tried without its file";

  ASSERT_EQ(mem_.Remove(kLock), kErrOk);
  // The lock is looked at afresh for each send, so an earlier timeout does not block this one. The
  // file comes before its TIC, and the TIC is marked for deletion.
  EXPECT_TRUE(ob_.SendFileAndTic(Link("2:240/7"), "C:\\D.ZIP", "C:\\D.TIC"));
  const tFdEntries entries = ReadFdEntries(Queue(), nullptr);
  ASSERT_EQ(entries.Entries.size(), 2u);
  EXPECT_EQ(entries.Entries[0].Path, "C:\\D.ZIP");
  EXPECT_EQ(entries.Entries[1].Path, "C:\\D.TIC");
  EXPECT_EQ(entries.Entries[1].Flags, kFdAlways | kFdDelete);
  EXPECT_EQ(mem_.SleptMs(), 11000u);
}

TEST_F(FDOutboundTest, OpeningRetriesOnceAfterAccessDeniedOrWhileTheMailerRewrites) {
  // A lock without a queue looks like a mailer in the middle of rewriting it, so the missing file
  // is not taken for an empty queue.
  ASSERT_TRUE(mem_.WriteFile(kLock, "\r\n"));
  EXPECT_FALSE(ob_.IsSent(Link("2:240/7"), "C:\\F.ZIP")) << "unknown: still queued";
  EXPECT_EQ(mem_.SleptMs(), 10u);
  EXPECT_FALSE(mem_.Exists(kQueue)) << "never made beside the mailer's";
  EXPECT_THAT(Log(), HasSubstr("tFDOutbound: Could not open \"C:\\FD\\QUEUE.STQ\": Error #2!"));

  ASSERT_EQ(mem_.Remove(kLock), kErrOk);
  ASSERT_TRUE(mem_.WriteFile(kQueue, Header()));
  // Only the first open is refused, so the retry succeeds. It adds 5 ms to the 10 ms spent above
  // on the missing queue.
  platform_.FailOn(foOpen, kErrAccessDenied, 1, 1, "QUEUE.STQ");
  ob_.SendFile(Link("2:240/7"), "C:\\F.ZIP", skPlain);
  EXPECT_EQ(mem_.SleptMs(), 15u);
  EXPECT_EQ(Queue(), Header() + EntryBytes("2:240/7", "C:\\F.ZIP", kFdAlways));
}

TEST_F(FDOutboundTest, IsSentOnceTheMailerMarksOrRemovesTheEntry) {
  const tUser link = Link("2:240/7");
  const std::string other = EntryBytes("2:240/8", "C:\\F.ZIP", kFdAlways);
  // Sent means that no unsent entry has this link and path. Unlike in the flow files, case counts
  // here. An older entry marked as sent does not hide a newer one waiting, and an entry too small
  // to be valid is stepped over. That one is a std::string literal because its second byte is
  // zero, which would end a plain C string.
  struct {
    const char* Name;
    std::string Entries;
    bool Sent;
  } cases[] = {
      {"no entries", "", true},
      {"waiting", EntryBytes("2:240/7", "C:\\F.ZIP", kFdAlways), false},
      {"marked", EntryBytes("2:240/7", "C:\\F.ZIP", kFdAlways | kFdSent), true},
      {"other link only", other, true},
      {"other case", EntryBytes("2:240/7", "c:\\f.zip", kFdAlways), true},
      {"queued again after sending",
       EntryBytes("2:240/7", "C:\\F.ZIP", kFdAlways | kFdSent) +
           EntryBytes("2:240/7", "C:\\F.ZIP", kFdAlways),
       false},
      {"waiting behind a too-small entry",
       "\x05\x00xxxxx"s + EntryBytes("2:240/7", "C:\\F.ZIP", kFdAlways), false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(mem_.WriteFile(kQueue, Header() + c.Entries));
    EXPECT_EQ(ob_.IsSent(link, "C:\\F.ZIP"), c.Sent) << c.Name;
    // Both questions have to agree: a file is either still queued or sent.
    EXPECT_EQ(ob_.QueuedFiles(link).Holds("C:\\F.ZIP"), !c.Sent) << c.Name;
  }
}

// STATUS's listing: the link's unsent entries with their kind and queue
// time; no queue or lock made, nothing logged; a queue that fails its
// checks is unreadable.
TEST_F(FDOutboundTest, ListQueuedGivesTheLinksWaitingEntriesAndChangesNothing) {
  const tUser link = Link("2:240/7");
  // A missing queue is a normal state, empty but readable, and asking about it must not create
  // one.
  EXPECT_TRUE(ob_.ListQueued(link).Entries.empty());
  EXPECT_TRUE(ob_.ListQueued(link).Readable);
  EXPECT_FALSE(mem_.Exists(kQueue));
  EXPECT_FALSE(mem_.Exists(kLock));
  ASSERT_TRUE(
      mem_.WriteFile(kQueue, Header() + EntryBytes("2:240/7", "C:\\A.ZIP", kFdAlways) +
                                 EntryBytes("2:240/7", "C:\\SENT.ZIP", kFdAlways | kFdSent) +
                                 EntryBytes("2:240/8", "C:\\OTHER.ZIP", kFdAlways) +
                                 EntryBytes("2:240/7", "C:\\B.TIC", kFdAlways | kFdDelete)));
  const tQueueListing listing = ob_.ListQueued(link);
  // The sent entry and the other link's entry drop out, and the rest keep their order in the
  // queue.
  ASSERT_EQ(listing.Entries.size(), 2u);
  EXPECT_EQ(listing.Entries[0].Path, "C:\\A.ZIP");
  EXPECT_EQ(listing.Entries[0].Kind, skPlain);
  EXPECT_EQ(listing.Entries[1].Path, "C:\\B.TIC");
  EXPECT_EQ(listing.Entries[1].Kind, skDelete);
  EXPECT_EQ(listing.Entries[1].Queued, kNow);
  EXPECT_FALSE(mem_.Exists(kLock));
  std::string damaged = Header();
  damaged[0] = 'f';
  ASSERT_TRUE(mem_.WriteFile(kQueue, damaged));
  EXPECT_FALSE(ob_.ListQueued(link).Readable);
  // The same damage is logged when a send meets it; the listing reports it through Readable alone.
  EXPECT_THAT(Log(), Not(HasSubstr("Invalid")));
}

TEST_F(FDOutboundTest, AQueueThatFailsItsChecksIsNeverWrittenTo) {
  const std::string entry = EntryBytes("2:240/7", "C:\\OLD.ZIP", kFdAlways);
  std::string badSignature = Header() + entry;
  badSignature[0] = 'f';
  std::string badRevision = Header() + entry;
  // The byte at offset 23 belongs to the revision, so the signature stays intact and the second
  // check is the one that fails.
  badRevision[23] = 2;
  struct {
    std::string Queue;
    std::string LogText;
  } cases[] = {
      {badSignature, "tFDOutbound: Invalid Queue signature!"},
      {badRevision, "tFDOutbound: Invalid Queue revision!"},
      {Header().substr(0, 600),
       "tFDOutbound: Could not send file \"C:\\F.ZIP\" to User \"Rita "
       "Link\" (2:240/7): STQ damaged at byte 0!"},
      {Header() + entry + entry.substr(0, 5),
       "STQ damaged at byte " + std::to_string(1024 + entry.size()) + "!"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(mem_.WriteFile(kQueue, c.Queue));
    ob_.SendFile(Link("2:240/7"), "C:\\F.ZIP", skPlain);
    // Appending to a queue that cannot be followed to its end would put the entry where no reader
    // finds it, so the file has to stay as it was.
    EXPECT_EQ(Queue(), c.Queue) << c.LogText;
    EXPECT_THAT(Log(), HasSubstr(c.LogText));
    EXPECT_FALSE(mem_.Exists(kLock)) << c.LogText;
    EXPECT_FALSE(mem_.Exists(kRescan)) << c.LogText;
  }
  ASSERT_TRUE(mem_.WriteFile(kQueue, badSignature));
  // This path is not in the queue at all, yet the answer is "not sent", because nothing can be
  // known from a damaged queue.
  EXPECT_FALSE(ob_.IsSent(Link("2:240/7"), "C:\\NEW.ZIP")) << "unreadable: still queued";
}

TEST_F(FDOutboundTest, AFailedWriteLeavesTheQueueAsItWas) {
  ASSERT_TRUE(mem_.WriteFile(kQueue, Header()));
  // The disk fills up part way into the entry.
  platform_.ShortWrites(10);
  // Ten bytes of the entry reach the file before the error, and they have to be cut off again. If
  // they stayed, the next send would find a damaged queue.
  platform_.FailOn(foWrite, kErrDiskWrite, 1, 1, "QUEUE.STQ");
  ob_.SendFile(Link("2:240/7"), "C:\\F.ZIP", skPlain);
  EXPECT_EQ(Queue(), Header());
  EXPECT_THAT(Log(), HasSubstr("tFDOutbound: Error writing \"C:\\FD\\QUEUE.STQ\": Error #101!"));
  EXPECT_FALSE(mem_.Exists(kLock));
  EXPECT_FALSE(mem_.Exists(kRescan));

  // The next entry is whole, right after the header.
  ob_.SendFile(Link("2:240/7"), "C:\\G.ZIP", skPlain);
  tFdEntries entries = ReadFdEntries(Queue(), nullptr);
  ASSERT_EQ(entries.Entries.size(), 1u);
  EXPECT_EQ(entries.Entries[0].Path, "C:\\G.ZIP");
  // A tail of 0 means that no bytes are left over behind the last entry.
  EXPECT_EQ(entries.Tail, 0u);
}

TEST_F(FDOutboundTest, ArchivesLiveUnderTicOutAndSkipThoseTheMailerHasTakenUp) {
  // Here the zone directory is used for each zone, with no bare one for a main zone. Net 240 is
  // 00f0 in hex, and zone 4096 needs four digits, .1000.
  EXPECT_EQ(ob_.GetArchiveName(Link("2:240/5")), "C:\\TICOUT\\zone.002\\00f00005.c00");
  EXPECT_EQ(ob_.GetArchiveName(Link("2:240/5.1", mfHold, "2:241/6.2")),
            "C:\\TICOUT\\zone.002\\00f10006.pnt\\00000002.c00");
  EXPECT_EQ(ob_.GetArchiveName(Link("4096:1/2")), "C:\\TICOUT\\zone.1000\\00010002.c00");
  // Asking for the name also creates the directories, so the caller can open the archive at once.
  EXPECT_TRUE(mem_.Exists("C:\\TICOUT\\zone.002\\00f10006.pnt"));

  const std::string c00 = "C:\\TICOUT\\zone.002\\00f00005.c00";
  // The archive holds data, so on its own it would be filled further. What the queue says about it
  // decides below.
  ASSERT_TRUE(mem_.WriteFile(c00, "PK"));
  struct {
    uint32_t Flags;
    std::string_view Name;
  } cases[] = {
      {kFdAlways, "00f00005.c00"},
      {kFdAlways | kFdTaken, "00f00005.c01"},
      {kFdAlways | kFdTaken | kFdSent, "00f00005.c00"},
      {kFdAlways | kFdTaken | kFdDone, "00f00005.c00"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(mem_.WriteFile(kQueue, Header() + EntryBytes("2:240/5", c00, c.Flags)));
    EXPECT_EQ(ob_.GetArchiveName(Link("2:240/5")), "C:\\TICOUT\\zone.002\\" + std::string(c.Name))
        << std::hex << c.Flags;
  }
}

TEST_F(FDOutboundTest, PurgeSentWalksTicOutAndLogsAFailedDelete) {
  ASSERT_TRUE(mem_.WriteFile("C:\\TICOUT\\zone.002\\00f00005.c00", ""));
  ASSERT_TRUE(mem_.WriteFile("C:\\TICOUT\\zone.002\\00f00005.c01", ""));
  ASSERT_TRUE(mem_.WriteFile("C:\\TICOUT\\zone.002\\00f00005.c02", "PK"));
  // An empty file, but not an archive by its extension, so the purge has to leave it.
  ASSERT_TRUE(mem_.WriteFile("C:\\TICOUT\\ab123456.tic", ""));
  // The fault is limited to c01, so the delete of c00 shows that the purge itself works, while c02
  // stays because it still holds data.
  platform_.FailOn(foRemove, kErrAccessDenied, 1, 1, "c01");
  ob_.PurgeSent();
  EXPECT_FALSE(mem_.Exists("C:\\TICOUT\\zone.002\\00f00005.c00"));
  EXPECT_TRUE(mem_.Exists("C:\\TICOUT\\zone.002\\00f00005.c02"));
  EXPECT_TRUE(mem_.Exists("C:\\TICOUT\\ab123456.tic"));
  EXPECT_THAT(Log(), HasSubstr("tFDOutbound: Couldn't delete C:\\TICOUT\\zone.002\\00f00005.c01!"));
}

}  // namespace
}  // namespace kv
