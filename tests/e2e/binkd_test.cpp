// A real mailer between two Kelvane nodes: node A tosses a file received
// from its hub and forwards it to link B through its BinkleyTerm outbound;
// binkd carries file and TIC from A to B over loopback; node B tosses them
// into its own area.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "context/log.h"
#include "e2e/binkd_peer.h"
#include "e2e/toss_node.h"
#include "outbound/binkley.h"
#include "platform/host_platform.h"

namespace kv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One binkd session: node A (2:240/500) calls node B (2:240/600) over loopback.
::testing::AssertionResult Session(const tScratchNode& a, const tScratchNode& b) {
  // Both ports are chosen before either file is written, because each configuration names its own
  // port and the peer's.
  int portA = tBinkdPeer::FreePort();
  int portB = tBinkdPeer::FreePort();
  a.Write("binkd.cfg", PairBinkdConfig(a, "2:240/500", portA, "2:240/600", portB));
  b.Write("binkd.cfg", PairBinkdConfig(b, "2:240/600", portB, "2:240/500", portA));
  tBinkdPeer answerer;
  if (!answerer.StartAnswerer(b.At("binkd.cfg"), portB)) {
    return ::testing::AssertionFailure() << "no answerer: " << b.Read("binkd.log");
  }
  int callerRc = tBinkdPeer::Poll(a.At("binkd.cfg"), "2:240/600@fidonet");
  // B's daemon ends before the result is returned, so the caller looks at B's directories when
  // nothing writes to them any more.
  answerer.Stop();
  if (callerRc != 0) return ::testing::AssertionFailure() << a.Read("binkd.log");
  return ::testing::AssertionSuccess();
}

// Follows one file along the whole path: the hub's TIC and file in A's inbound, A's toss, the flow
// file for B, the binkd session, and B's toss into its own area. Each stage is asserted before the
// next, so a failure shows the log of the program that caused it.
TEST(Binkd, FileTravelsFromNodeAToNodeB) {
  if (tBinkdPeer::Program().empty()) GTEST_SKIP() << "binkd is not installed";
  tScratchNode a;
  tScratchNode b;
  a.Write(
      "fido/kelvane.cfg",
      PairNodeConfig(a, "2:240/500",
                     "USER=Harry Hub\r\nADDR=2:240/1\r\nPWD=HUB\r\nAREA=FILES,RS\r\n"
                     "USER=Bert B\r\nADDR=2:240/600\r\nPWD=BPWD\r\nACTIVE=Y\r\nFLAGS=SENDTIC\r\n"
                     "AREA=FILES\r\n",
                     "a"));
  b.Write("fido/kelvane.cfg",
          PairNodeConfig(b, "2:240/600",
                         "USER=Alice A\r\nADDR=2:240/500\r\nPWD=BPWD\r\nAREA=FILES,RS\r\n", "b"));
  a.Write("fido/inbound/in0001.tic", TicText({.Name = "in0001.tic", .To = "Sam, 2:240/500"}));
  a.Write("fido/inbound/file.zip", "file content\r\n");
  // Nothing has run on B yet, so the placeholder files create the directories binkd needs for
  // receiving. A's inbound already exists through the two files above.
  b.Write("fido/inbound/.keep", "");
  b.Write("fido/binkd-tmp/.keep", "");
  a.Write("fido/binkd-tmp/.keep", "");

  tRunResult tossA = a.Run({"TOSS"});
  ASSERT_EQ(tossA.ExitCode, 0) << tossA.Console;
  // The flow file is named after the link's net and node as four hex digits each: for 2:240/600,
  // 240 is 00f0 and 600 is 0258.
  ASSERT_TRUE(a.Exists("fido/outbound/00f00258.flo")) << a.Read("fido/kelvane.log");

  ASSERT_TRUE(Session(a, b));

  std::vector<std::string> arrived = FilesIn(b, "fido/inbound");
  ASSERT_THAT(arrived, ::testing::Contains("file.zip")) << b.Read("binkd.log");
  EXPECT_FALSE(a.Exists("fido/outbound/00f00258.flo")) << "binkd deletes the done flow file";

  tRunResult tossB = b.Run({"TOSS"});
  ASSERT_EQ(tossB.ExitCode, 0) << tossB.Console;
  EXPECT_EQ(b.Read("fido/files/b/file.zip"), "file content\r\n") << b.Read("fido/kelvane.log");
  // The listing shows the 8.3 name in upper case although the file itself is stored as file.zip.
  EXPECT_THAT(b.Read("fido/files/b/files.bbs"), HasSubstr("FILE.ZIP A test file"));
  EXPECT_TRUE(FilesIn(b, "fido/bad").empty());
}

// binkd configured for a second network as its manual says, `domain fsxnet
// <dir> 21`, looks for zone 21 of that network in <dir> itself: a file that
// node A forwards to its fsxnet link Fay is sent from the directory Kelvane
// wrote it to.
TEST(Binkd, AFileForALinkInAnotherDomainIsSentFromThatDomainsDirectory) {
  if (tBinkdPeer::Program().empty()) GTEST_SKIP() << "binkd is not installed";
  tScratchNode a;
  tScratchNode b;
  std::string cfg =
      PairNodeConfig(a, "2:240/500@fidonet",
                     "USER=Harry Hub\r\nADDR=2:240/1\r\nPWD=HUB\r\nAREA=FILES,RS\r\n"
                     "USER=Fay Fsx\r\nADDR=21:1/200@fsxnet\r\nACTIVE=Y\r\nFLAGS=SENDTIC\r\n"
                     "AREA=FILES\r\n",
                     "a");
  // The 8 characters replaced are the heading "[GROUPS]" itself, which the new text puts back at
  // its end. The added A= line thus still falls into the ADDRESSES section before it, as a second
  // address of node A, and DOMAINS becomes a section of its own.
  cfg.replace(cfg.find("[GROUPS]"), 8,
              "A=21:1/100@fsxnet\r\n[DOMAINS]\r\nDOMAIN=fsxnet,fsxnet\r\n[GROUPS]");
  a.Write("fido/kelvane.cfg", cfg);
  a.Write("fido/inbound/in0001.tic", TicText({.Name = "in0001.tic", .To = "Sam, 2:240/500"}));
  a.Write("fido/inbound/file.zip", "file content\r\n");
  for (const char* keep : {"fido/binkd-tmp/.keep", "fido/inbound/.keep"}) {
    a.Write(keep, "");
    b.Write(keep, "");
  }
  tRunResult toss = a.Run({"TOSS"});
  ASSERT_EQ(toss.ExitCode, 0) << toss.Console;
  // Net 1 and node 200 give 0001 and 00c8. The directory carries the domain's name and lies beside
  // the outbound directory.
  ASSERT_TRUE(a.Exists("fido/fsxnet/000100c8.flo")) << a.Read("fido/kelvane.log");
  // Zone 21 is 015 in hex: a directory with that zone suffix is not where this binkd configuration
  // looks for fsxnet files.
  EXPECT_FALSE(a.Exists("fido/fsxnet.015"));

  const int portA = tBinkdPeer::FreePort();
  const int portB = tBinkdPeer::FreePort();
  // PairBinkdConfig knows one domain and appends "@fidonet" to each address. Here node A has an
  // address in two networks, so the addresses arrive with their domains and both domain lines are
  // written, each with its own directory and zone.
  auto binkdConfig = [](const tScratchNode& node, const std::string& addresses, int port,
                        const std::string& peer, int peerPort) {
    const std::string root = node.Root().string() + "/fido/";
    const std::string answer = std::to_string(port);
    return "sysname \"Kelvane test\"\nsysop \"Sysop\"\nlocation \"Loopback\"\n"
           "nodeinfo 115200,TCP,BINKP\naddress " +
           addresses + "\n" + "domain fidonet \"" + root + "outbound\" 2\n" + "domain fsxnet \"" +
           root + "fsxnet\" 21\n" + "inbound \"" + root + "inbound\"\ntemp-inbound \"" + root +
           "binkd-tmp\"\n" + "iport " + answer + "\nlisten 127.0.0.1:" + answer + "\n" + "log \"" +
           node.Root().string() + "/binkd.log\"\nloglevel 4\n" + "node " + peer +
           " 127.0.0.1:" + std::to_string(peerPort) + " -\n";
  };
  a.Write("binkd.cfg",
          binkdConfig(a, "2:240/500@fidonet 21:1/100@fsxnet", portA, "21:1/200@fsxnet", portB));
  b.Write("binkd.cfg", binkdConfig(b, "21:1/200@fsxnet", portB, "21:1/100@fsxnet", portA));
  tBinkdPeer answerer;
  ASSERT_TRUE(answerer.StartAnswerer(b.At("binkd.cfg"), portB)) << b.Read("binkd.log");
  const int callerRc = tBinkdPeer::Poll(a.At("binkd.cfg"), "21:1/200@fsxnet");
  answerer.Stop();
  ASSERT_EQ(callerRc, 0) << a.Read("binkd.log");

  std::vector<std::string> arrived = FilesIn(b, "fido/inbound");
  EXPECT_THAT(arrived, ::testing::Contains("file.zip")) << a.Read("binkd.log");
  // Node A chooses the name of the TIC it forwards, so the test counts by suffix; exactly one
  // shows that the file came with its TIC and that no second one was queued.
  EXPECT_EQ(std::count_if(arrived.begin(), arrived.end(),
                          [](const std::string& name) { return name.ends_with(".tic"); }),
            1)
      << a.Read("binkd.log");
  EXPECT_FALSE(a.Exists("fido/fsxnet/000100c8.flo")) << "binkd deletes the done flow file";
}

// What binkd leaves in the outbound after a session, the outbound reads as
// sent: nothing queued any more, and the emptied archive's name is passed by.
TEST(Binkd, FilesItSentAreNoLongerQueued) {
  if (tBinkdPeer::Program().empty()) GTEST_SKIP() << "binkd is not installed";
  tScratchNode a;
  tScratchNode b;
  for (const char* keep : {"fido/outbound/.keep", "fido/binkd-tmp/.keep", "fido/inbound/.keep"}) {
    a.Write(keep, "");
    b.Write(keep, "");
  }
  // The outbound is driven directly, without TOSS or a configuration file, so that its own view of
  // the queue can be compared before and after a real session.
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  tConfig config;
  tLog log(*host);
  tBTOutbound outbound(*host, config, log, a.At("fido/outbound").string(),
                       ParseAddress("2:240/500"));
  tUser link;
  link.Name = "Bert B";
  link.Addr = ParseAddress("2:240/600");
  const std::string plain = a.At("fido/files/plain.zip").string();
  const std::string tic = a.At("fido/ticout/kv000001.tic").string();
  // GetArchiveName only supplies the name here; the test writes the archive's content itself
  // before queueing it.
  const std::string archive = outbound.GetArchiveName(link);
  a.Write("fido/files/plain.zip", "plain");
  a.Write("fido/ticout/kv000001.tic", "tic");
  a.Write("fido/outbound/" + std::filesystem::path(archive).filename().string(), "PK data");
  // One file of each kind, as binkd treats them differently after sending: the plain file stays as
  // it is, the TIC is deleted and the archive is cut to zero bytes.
  ASSERT_TRUE(outbound.SendFile(link, plain, skPlain));
  ASSERT_TRUE(outbound.SendFile(link, tic, skDelete));
  ASSERT_TRUE(outbound.SendFile(link, archive, skTruncate));
  // Without this check before the session, an IsSent that always said yes would pass the checks
  // after it.
  ASSERT_FALSE(outbound.IsSent(link, archive));

  ASSERT_TRUE(Session(a, b));
  // A superset, because the inbound also holds the placeholder and the archive.
  ASSERT_THAT(FilesIn(b, "fido/inbound"), ::testing::IsSupersetOf({"plain.zip", "kv000001.tic"}))
      << a.Read("binkd.log");

  EXPECT_TRUE(outbound.QueuedFiles(link).Empty());
  // The three paths are now in three different states, one intact, one gone and one empty, and
  // each must read as sent.
  for (const std::string& path : {plain, tic, archive}) EXPECT_TRUE(outbound.IsSent(link, path));
  EXPECT_EQ(a.Read("fido/files/plain.zip"), "plain");
  EXPECT_FALSE(a.Exists("fido/ticout/kv000001.tic"));
  // Asked while the emptied archive still lies in the outbound; after PurgeSent its name would no
  // longer be taken, and the check would show nothing.
  const std::string next = outbound.GetArchiveName(link);
  EXPECT_NE(next, archive);
  EXPECT_FALSE(next.empty());
  outbound.PurgeSent();
  EXPECT_FALSE(std::filesystem::exists(archive)) << "emptied by binkd, then purged";
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// Node A (2:240/500) calls B (2:240/600) in a session that binkd keeps slow
// (200 kB/s): while it runs, binkd holds A's "00f00258.bsy" and sends what
// A's flow file for B named when the session began.
class BinkdBusy : public ::testing::Test {
 protected:
  // The busy file and the flow file share the link's eight hex digits and differ only in the
  // extension.
  static constexpr const char* kBsy = "fido/outbound/00f00258.bsy";
  static constexpr const char* kFlow = "fido/outbound/00f00258.flo";

  void SetUp() override {
    if (tBinkdPeer::Program().empty()) GTEST_SKIP() << "binkd is not installed";
    // zip is the packer WriteConfig sets up, and unzip lists the archives in Received.
    if (!HaveProgram("zip") || !HaveProgram("unzip")) GTEST_SKIP() << "zip is not installed";
    portA_ = tBinkdPeer::FreePort();
    portB_ = tBinkdPeer::FreePort();
    // Only the calling side is limited. At this rate a file of 1000000 bytes takes about five
    // seconds, the time a test has to run PACK or TOSS during the session.
    a_.Write("binkd.cfg", PairBinkdConfig(a_, "2:240/500", portA_, "2:240/600", portB_) +
                              "limit-rate all 200k *\n");
    b_.Write("binkd.cfg", PairBinkdConfig(b_, "2:240/600", portB_, "2:240/500", portA_));
    for (const tScratchNode* node : {&a_, &b_}) {
      node->Write("fido/inbound/.keep", "");
      node->Write("fido/binkd-tmp/.keep", "");
    }
  }
  // A failed ASSERT between StartSession and EndSession leaves the thread running, and destroying
  // a joinable std::thread terminates the program. The join ends because Poll is bounded to 30
  // seconds. After a skipped SetUp there is no thread to join.
  void TearDown() override {
    if (poll_.joinable()) poll_.join();
  }

  // `bertFlags` lands inside Bert's user block, so each of its lines must end in CR LF; an empty
  // string leaves him without packing. The packer's -j stores names without directories, which is
  // why Received can compare bare names, and -@ reads the file list from standard input.
  void WriteConfig(const std::string& bertFlags) {
    a_.Write("fido/kelvane.cfg",
             PairNodeConfig(a_, "2:240/500",
                            "USER=Harry Hub\r\nADDR=2:240/1\r\nPWD=HUB\r\nAREA=FILES,RS\r\n"
                            "USER=Bert B\r\nADDR=2:240/600\r\nPWD=BPWD\r\nACTIVE=Y\r\n"
                            "FLAGS=SENDTIC\r\n" +
                                bertFlags + "AREA=FILES\r\n",
                            "a") +
                 "[PACKER]\r\nPACKER=1,ZIP,zip -j -q %A -@ < %F\r\n");
  }
  // A TIC from the hub for a file of `size` bytes that does not compress.
  void Drop(const std::string& name, size_t size) {
    std::string content(size, '\0');
    // The xorshift seed depends on the name's length and first character only, so runs are
    // repeatable: "big" adds 3 * 7919 + 98 = 23855. "new1", "new2" and "new3" share a seed and so
    // have equal content at equal size; tests must tell them apart by name.
    uint32_t x = 2463534242u + static_cast<uint32_t>(name.size() * 7919 + name[0]);
    for (char& c : content) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    a_.Write("fido/inbound/" + name + ".zip", content);
    // The TIC is built from the very bytes written above, as the FILES area is configured with the
    // CRC flag.
    a_.Write("fido/inbound/" + name + ".tic", TicText({.Name = name + ".tic",
                                                       .File = name + ".zip",
                                                       .Content = content,
                                                       .To = "Sam, 2:240/500"}));
  }
  // Starts the slow session and waits until binkd has marked B busy.
  ::testing::AssertionResult StartSession() {
    if (!answerer_.StartAnswerer(b_.At("binkd.cfg"), portB_)) {
      return ::testing::AssertionFailure() << "no answerer: " << b_.Read("binkd.log");
    }
    // Poll blocks until the session is over, so it runs on a thread while the test works on node
    // A. pollRc_ needs no lock because it is read only after the join. The previous thread must
    // have been joined by EndSession, since assigning over a joinable one terminates the program.
    poll_ = std::thread([this] { pollRc_ = tBinkdPeer::Poll(a_.At("binkd.cfg"), "2:240/600"); });
    // Waits up to about ten seconds. Going on before the busy file exists would let PACK or TOSS
    // run as if no session were open.
    for (int i = 0; i < 1000 && !a_.Exists(kBsy); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!a_.Exists(kBsy)) return ::testing::AssertionFailure() << a_.Read("binkd.log");
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult EndSession() {
    // The join comes first: stopping the answerer earlier would cut off the transfer. Stop also
    // clears its process id, without which the next StartSession would be refused.
    poll_.join();
    answerer_.Stop();
    if (pollRc_ != 0) return ::testing::AssertionFailure() << a_.Read("binkd.log");
    return ::testing::AssertionSuccess();
  }
  std::string Log() { return a_.Read("fido/kelvane.log"); }
  // The names in the archives that reached B.
  std::set<std::string> Received() {
    std::set<std::string> names;
    for (const std::string& file : FilesIn(b_, "fido/inbound")) {
      // Archives have names such as 00f00258.c00; the filter passes over the placeholder and any
      // loose .zip or .tic file.
      if (file.find(".c") == std::string::npos) continue;
      std::string list =
          CommandOutput("unzip -Z1 '" + b_.At("fido/inbound/" + file).string() + "' 2>/dev/null");
      // Each name ends at its newline: in "big.zip\nnew1.zip\n" the first ends at 7, the next
      // starts at 8 and ends at 16. Output without a newline adds nothing, so a failed unzip
      // leaves the set as it was.
      for (size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1) {
        names.insert(list.substr(at, end - at));
      }
    }
    return names;
  }

  tScratchNode a_;
  tScratchNode b_;
  int portA_ = 0;
  int portB_ = 0;
  // Declared after the nodes and therefore destroyed before them, so the daemon is stopped while
  // the node it serves still exists.
  tBinkdPeer answerer_;
  std::thread poll_;
  int pollRc_ = -1;
};

// binkd sends an archive as big as it was when it began and then cuts it to
// nothing: PACK during the session leaves B's records for the next PACK,
// and every file reaches B.
TEST_F(BinkdBusy, PackWaitsWhileBinkdSendsTheArchive) {
  WriteConfig("PACKFILES=Y\r\nPACKTICS=Y\r\nPACKER=1\r\n");
  // Packed first and alone, this file makes the archive big enough to keep the session open while
  // PACK runs.
  Drop("big", 1000000);
  ASSERT_EQ(a_.Run({"TOSS"}).ExitCode, 0) << Log();
  ASSERT_EQ(a_.Run({"PACK"}).ExitCode, 0) << Log();
  ASSERT_TRUE(a_.Exists("fido/outbound/00f00258.c00"));
  for (const char* name : {"new1", "new2", "new3"}) Drop(name, 1000);
  ASSERT_EQ(a_.Run({"TOSS"}).ExitCode, 0) << Log();
  const std::string queued = a_.Read("fido/arc.lst");
  // Three files and their three TICs make six records of 332 bytes, 1992 in all; the records for
  // "big" went with the PACK before.
  ASSERT_EQ(queued.size(), 6 * 332u);

  ASSERT_TRUE(StartSession());
  tRunResult pack = a_.Run({"PACK"});
  // Looked up right after PACK, because the busy file is gone once the session ends. It is
  // asserted only after EndSession, so the session is closed in either case.
  const bool stillBusy = a_.Exists(kBsy);
  ASSERT_TRUE(EndSession());
  ASSERT_TRUE(stillBusy) << "the session ended before PACK: too fast to show anything";
  EXPECT_EQ(pack.ExitCode, 0) << pack.Console;  // a session is no failure
  EXPECT_THAT(Log(), HasSubstr("\"Bert B\" (2:240/600) is busy: \"" + a_.At(kBsy).string() +
                               "\" is there, its files stay in"));
  // Byte for byte the list from before the session: PACK neither dropped nor rewrote a waiting
  // record.
  EXPECT_EQ(a_.Read("fido/arc.lst"), queued);

  // With B free again, the same command packs the waiting records and empties the list; the second
  // session then carries them.
  ASSERT_EQ(a_.Run({"PACK"}).ExitCode, 0) << Log();
  EXPECT_EQ(a_.Read("fido/arc.lst"), "");
  ASSERT_TRUE(StartSession());
  ASSERT_TRUE(EndSession());
  const std::set<std::string> received = Received();
  for (const char* name : {"big.zip", "new1.zip", "new2.zip", "new3.zip"}) {
    EXPECT_EQ(received.count(name), 1u) << name << "\n" << a_.Read("binkd.log");
  }
  // Four files with a TIC each; the set holds names, so a name found in two archives counts once.
  EXPECT_EQ(received.size(), 8u) << "each file with its TIC";
}

// A toss during the session queues nothing for B: its TIC stays unfinished
// for B alone (the hub sent it), exit 0, and the next toss serves B.
TEST_F(BinkdBusy, TossLeavesTheTicUnfinishedForALinkInSession) {
  // Without packing, files are queued for B directly in the flow file, which is what this test
  // watches.
  WriteConfig("");
  Drop("big", 1000000);
  ASSERT_EQ(a_.Run({"TOSS"}).ExitCode, 0) << Log();
  const std::string flow = a_.Read(kFlow);
  Drop("new1", 1000);

  ASSERT_TRUE(StartSession());
  tRunResult toss = a_.Run({"TOSS"});
  const bool stillBusy = a_.Exists(kBsy);
  // Read while the session is open, because binkd deletes the flow file when it has sent
  // everything in it.
  const std::string flowDuring = a_.Read(kFlow);
  ASSERT_TRUE(EndSession());
  ASSERT_TRUE(stillBusy) << "the session ended before the toss: too fast to show anything";
  EXPECT_EQ(toss.ExitCode, 0) << toss.Console;  // a session is no failure
  EXPECT_THAT(flowDuring, Not(HasSubstr("new1"))) << flowDuring;
  EXPECT_THAT(Log(), HasSubstr("Link Bert B (2:240/600) is busy: \"" + a_.At(kBsy).string() +
                               "\" is there"));
  // The TIC still waits in the inbound although its file is already stored in A's area: only the
  // forwarding to B is open, and the TIC is what lets the next toss do it.
  EXPECT_TRUE(a_.Exists("fido/inbound/new1.tic"));
  EXPECT_TRUE(a_.Exists("fido/files/a/new1.zip"));

  ASSERT_EQ(a_.Run({"TOSS"}).ExitCode, 0) << Log();
  EXPECT_FALSE(a_.Exists("fido/inbound/new1.tic"));
  // The first session used up the old flow file, so this entry comes from the second toss.
  EXPECT_THAT(a_.Read(kFlow), HasSubstr("new1.zip"));
  ASSERT_TRUE(StartSession());
  ASSERT_TRUE(EndSession());
  // The sizes show that both files arrived whole, "big" in the first session and "new1" in the
  // second.
  EXPECT_EQ(b_.Read("fido/inbound/new1.zip").size(), 1000u) << b_.Read("binkd.log");
  EXPECT_EQ(b_.Read("fido/inbound/big.zip").size(), 1000000u);
  EXPECT_FALSE(a_.Exists(kFlow));
}

}  // namespace
}  // namespace kv::test
