// The sample node as a sysop wires it up: binkd configured from
// examples/binkd/binkd.conf (only its paths and port changed) receives
// what the hub sends and runs Kelvane through examples/binkd/kelvane-hook;
// a downlink then fetches what Kelvane queued for it, which proves the
// binkd.conf's translation of Kelvane's DOS flow-file lines, a file
// that comes in a later session than its TIC is tossed, and the systemd
// toss of examples/systemd runs beside the hook. Skipped when
// binkd (or, for the netmail hook, crashmail) is not installed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/binkd_peer.h"
#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A binkd of a link of the sample node: its address, and our node at the
// port on loopback with the session password that binkd.conf gives it.
std::string LinkBinkdConfig(const tScratchNode& link, const std::string& address,
                            const std::string& password, int nodePort) {
  const std::string root = link.Root().string();
  return "sysname \"Link\"\nsysop \"Link\"\nlocation \"Loopback\"\nnodeinfo 115200,TCP,BINKP\n"
         "address " +
         address + "@fidonet\ndomain fidonet \"" + root +
         "/outbound\" 2\n"
         "inbound \"" +
         root + "/inbound\"\ntemp-inbound \"" + root +
         "/tmp\"\n"
         "listen 127.0.0.1:" +
         std::to_string(tBinkdPeer::FreePort()) +
         "\n"
         "log \"" +
         root +
         "/binkd.log\"\nloglevel 4\n"
         "node 2:240/500@fidonet 127.0.0.1:" +
         std::to_string(nodePort) + " " + password + "\n";
}

class BinkdWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (tBinkdPeer::Program().empty()) GTEST_SKIP() << "binkd is not installed";
    // The node as docs/setup.md builds it: C:\FIDO is <root>/fido.
    node_.Write("fido/kelvane.cfg", SampleConfig());
    PlaceSampleNeeds(node_);
    for (const char* dir : {"MAIL/NETMAIL", "MAIL/FILES", "MAIL/SYSOP", "binkd/tmp",
                            "binkd/insecure", "crashmail/tmp", "crashmail/bad"}) {
      std::filesystem::create_directories(node_.At(std::string("fido/") + dir));
    }
    node_.Write("fido/bin/kelvane-hook", ReadSource("examples/binkd/kelvane-hook"));
    std::filesystem::permissions(node_.At("fido/bin/kelvane-hook"),
                                 std::filesystem::perms::owner_all);
    tRunResult check = node_.Run({"CHECK"});
    ASSERT_EQ(check.ExitCode, 0) << check.Console;
    port_ = tBinkdPeer::FreePort();
    // Our binkd listens on a free port of loopback only.
    const std::string port = std::to_string(port_);
    node_.Write("binkd.conf",
                Placed(ReplaceAll(ReadSource("examples/binkd/binkd.conf"), "iport 24554",
                                  "iport " + port + "\nlisten 127.0.0.1:" + port)));
    // binkd hands its environment to the hook.
    const char* binary = std::getenv("KV_TEST_BINARY");
    setenv("KELVANE", binary != nullptr ? binary : KV_BINARY, 1);
    unsetenv("KV_DRIVE_C");
    unsetenv("KV");
    unsetenv("MSGID");
    for (const char* dir : {"inbound", "outbound", "tmp"}) {
      std::filesystem::create_directories(hub_.At(dir));
    }
    hub_.Write("binkd.conf", LinkBinkdConfig(hub_, "2:240/1", "HUBSESSION", port_));
  }
  void TearDown() override { unsetenv("KELVANE"); }

  // A sample file with the node's directory in place of /srv/fido.
  std::string Placed(const std::string& text) const {
    return ReplaceAll(text, "/srv/fido", node_.At("fido").string());
  }
  // The hub queues the files (host paths below its root) for our node.
  void HubSends(const std::vector<std::string>& files) const {
    std::string flow;
    for (const std::string& file : files) flow += "^" + hub_.At(file).string() + "\r\n";
    hub_.Write("outbound/00f001f4.flo", flow);
  }
  // One session of the hub with our node's binkd (started anew), and the
  // `hooks` exec commands that it runs afterwards: they are done when binkd
  // has logged the exit code of each, all of them 0.
  ::testing::AssertionResult HubSession(size_t hooks = 1) {
    const size_t seen = node_.Read("fido/binkd/binkd.log").size();
    answerer_.Stop();
    if (!answerer_.StartAnswerer(node_.At("binkd.conf"), port_)) {
      return ::testing::AssertionFailure() << "no binkd: " << node_.Read("fido/binkd/binkd.log");
    }
    if (tBinkdPeer::Poll(hub_.At("binkd.conf"), "2:240/500@fidonet") != 0) {
      return ::testing::AssertionFailure() << hub_.Read("binkd.log");
    }
    // binkd logs "executing `command'" and then "rc=N" when it is done.
    auto count = [this, seen](const std::string& what) {
      const std::string log = node_.Read("fido/binkd/binkd.log").substr(seen);
      size_t n = 0;
      for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
      return n;
    };
    auto hooksDone = [&] { return count("executing `") == hooks && count("] rc=") == hooks; };
    for (int i = 0; i < 200 && !hooksDone(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string log = node_.Read("fido/binkd/binkd.log").substr(seen);
    if (!hooksDone()) return ::testing::AssertionFailure() << "the hooks did not end: " << log;
    if (count("] rc=0") != hooks) {
      return ::testing::AssertionFailure() << "a hook failed: " << log;
    }
    return ::testing::AssertionSuccess() << log;
  }
  // The sample's lines are all there after Kelvane wrote the file back.
  void ExpectCommentsKept() const {
    std::vector<std::string> written = Lines(node_.Read("fido/kelvane.cfg"));
    for (const std::string& line : Lines(SampleConfig())) {
      if (line.rfind(";", 0) == 0) {
        EXPECT_THAT(written, Contains(line));
      }
    }
  }

  tScratchNode node_;
  tScratchNode hub_;
  tBinkdPeer answerer_;
  int port_ = 0;
};

TEST_F(BinkdWiringTest, TicsFromTheHubAreTossedAndADownlinkFetchesItsFiles) {
  for (const char* name : {"sample01.tic", "news2612.txt", "sample02.tic", "lxutils1.txt"}) {
    hub_.Write(std::string("files/") + name,
               ReadSource(std::string("examples/node/inbound/") + name));
  }
  HubSends(
      {"files/news2612.txt", "files/sample01.tic", "files/lxutils1.txt", "files/sample02.tic"});
  ASSERT_TRUE(HubSession());
  EXPECT_FALSE(hub_.Exists("outbound/00f001f4.flo"));

  const std::string kelvaneLog = node_.Read("fido/KELVANE.LOG");
  EXPECT_EQ(node_.Read("fido/FILES/NEWS/news2612.txt"),
            ReadSource("examples/node/inbound/news2612.txt"))
      << kelvaneLog;
  EXPECT_THAT(FilesIn(node_, "fido/INBOUND"), IsEmpty()) << kelvaneLog;
  EXPECT_THAT(FilesIn(node_, "fido/BAD"), IsEmpty()) << kelvaneLog;
  // Dieter's flow file names the passthrough file by its POSIX path and
  // his TIC by its DOS path.
  const std::string flow = node_.Read("fido/OUTBOUND/00f00208.hlo");
  EXPECT_THAT(flow, HasSubstr(node_.At("fido/passthru/lxutils1.txt").string() + "\r\n"))
      << kelvaneLog;
  EXPECT_THAT(flow, HasSubstr("^C:\\FIDO\\TICOUT\\")) << kelvaneLog;
  EXPECT_TRUE(node_.Exists("fido/OUTBOUND/00f001f4.pnt/00000007.hlo")) << "for the point";
  ExpectCommentsKept();

  // Dieter calls and gets both through binkd's ftrans rules.
  tScratchNode dieter;
  for (const char* dir : {"inbound", "outbound", "tmp"}) {
    std::filesystem::create_directories(dieter.At(dir));
  }
  dieter.Write("binkd.conf", LinkBinkdConfig(dieter, "2:240/520", "DIETERSESSION", port_));
  ASSERT_EQ(tBinkdPeer::Poll(dieter.At("binkd.conf"), "2:240/500@fidonet"), 0)
      << dieter.Read("binkd.log");
  answerer_.Stop();
  std::vector<std::string> got = FilesIn(dieter, "inbound");
  ASSERT_EQ(got.size(), 2u) << dieter.Read("binkd.log") << node_.Read("fido/binkd/binkd.log");
  EXPECT_EQ(dieter.Read("inbound/lxutils1.txt"), ReadSource("examples/node/inbound/lxutils1.txt"));
  const std::string tic = got[0] == "lxutils1.txt" ? got[1] : got[0];
  EXPECT_THAT(dieter.Read("inbound/" + tic), HasSubstr("Area LINUX.UTILS\r\n"));
  EXPECT_THAT(dieter.Read("inbound/" + tic), HasSubstr("PW DIETERPWD\r\n"));
  EXPECT_FALSE(node_.Exists("fido/OUTBOUND/00f00208.hlo")) << "all sent";
}

// A file that comes in a session of its own after its TIC: the hook runs
// after every session that brought a file, so the TIC waiting for it
// (TICWAIT of the sample) is tossed then.
TEST_F(BinkdWiringTest, FileInASessionAfterItsTicIsTossedThen) {
  for (const char* name : {"sample01.tic", "news2612.txt"}) {
    hub_.Write(std::string("files/") + name,
               ReadSource(std::string("examples/node/inbound/") + name));
  }
  HubSends({"files/sample01.tic"});
  ASSERT_TRUE(HubSession());
  EXPECT_THAT(node_.Read("fido/KELVANE.LOG"), HasSubstr("Waiting for \"news2612.txt\""));
  EXPECT_TRUE(node_.Exists("fido/INBOUND/sample01.tic"));

  HubSends({"files/news2612.txt"});
  ASSERT_TRUE(HubSession());
  answerer_.Stop();
  const std::string kelvaneLog = node_.Read("fido/KELVANE.LOG");
  EXPECT_EQ(node_.Read("fido/FILES/NEWS/news2612.txt"),
            ReadSource("examples/node/inbound/news2612.txt"))
      << kelvaneLog;
  EXPECT_THAT(FilesIn(node_, "fido/INBOUND"), IsEmpty()) << kelvaneLog;
  EXPECT_THAT(FilesIn(node_, "fido/BAD"), IsEmpty()) << kelvaneLog;
}

// The systemd toss beside binkd's hook: the path unit starts the toss
// service as soon as the TIC is in the inbound (here a watcher that looks
// every 10 ms runs the unit's command), while binkd ends the session and
// runs the hook's toss. Whichever comes second waits for kelvane.bsy or
// finds nothing left to do: the file is placed once, nothing goes to BAD.
TEST_F(BinkdWiringTest, SystemdTossBesideTheHookPlacesTheFileOnce) {
  for (const char* name : {"sample01.tic", "news2612.txt"}) {
    hub_.Write(std::string("files/") + name,
               ReadSource(std::string("examples/node/inbound/") + name));
  }
  HubSends({"files/news2612.txt", "files/sample01.tic"});
  // A busy run is tried again after 1 s, not 5, by both.
  setenv("KV_BUSY_WAIT", "1", 1);
  const char* binary = std::getenv("KV_TEST_BINARY");
  const std::string command = ServiceCommand(
      node_, "kelvane-toss.service",
      "KV_BUSY_WAIT=1 KELVANE='" + std::string(binary != nullptr ? binary : KV_BINARY) + "'");
  ASSERT_FALSE(command.empty());
  const std::string placed = node_.At("fido/FILES/NEWS/news2612.txt").string();
  std::string service;
  std::thread watcher([&] {
    service = CommandOutput("for i in $(seq 1000); do [ -e '" +
                            node_.At("fido/INBOUND/sample01.tic").string() + "' ] || [ -e '" +
                            placed + "' ] && break; sleep 0.01; done; " + command);
  });
  const ::testing::AssertionResult session = HubSession();
  watcher.join();
  answerer_.Stop();
  unsetenv("KV_BUSY_WAIT");
  ASSERT_TRUE(session);
  EXPECT_EQ(service, "status 0\n");
  const std::string kelvaneLog = node_.Read("fido/KELVANE.LOG");
  EXPECT_EQ(node_.Read("fido/FILES/NEWS/news2612.txt"),
            ReadSource("examples/node/inbound/news2612.txt"))
      << kelvaneLog;
  const std::string bbs = node_.Read("fido/FILES/NEWS/files.bbs");
  EXPECT_EQ(bbs.find("news2612.txt"), bbs.rfind("news2612.txt")) << bbs;
  EXPECT_THAT(FilesIn(node_, "fido/INBOUND"), IsEmpty()) << kelvaneLog;
  EXPECT_THAT(FilesIn(node_, "fido/BAD"), IsEmpty()) << kelvaneLog;
}

// A FileFix request by netmail: crashmail (with examples/binkd/crashmail.prefs)
// tosses the hub's packet, Kelvane answers, crashmail packs the answer.
TEST_F(BinkdWiringTest, FileFixRequestByNetmailIsAnsweredThroughCrashmail) {
  if (!std::filesystem::exists("/usr/bin/crashmail") ||
      !std::filesystem::exists("/usr/bin/crashwrite")) {
    GTEST_SKIP() << "crashmail is not installed";
  }
  node_.Write("fido/crashmail/crashmail.prefs",
              Placed(ReadSource("examples/binkd/crashmail.prefs")));
  hub_.Write("request.txt", "+LOCAL.UPLOADS\r\n");
  std::filesystem::create_directories(hub_.At("pkt"));
  const std::string write = "crashwrite DIR '" + hub_.At("pkt").string() +
                            "' FROMNAME 'Harry Hub' FROMADDR 2:240/1 TONAME FileFix TOADDR "
                            "2:240/500 SUBJECT HUBSECRET TEXT '" +
                            hub_.At("request.txt").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(write.c_str()), 0);
  std::vector<std::string> packets = FilesIn(hub_, "pkt");
  ASSERT_EQ(packets.size(), 1u);
  HubSends({"pkt/" + packets[0]});
  // The mail hook, and the toss that follows every session with files.
  ASSERT_TRUE(HubSession(2));
  answerer_.Stop();

  const std::string kelvaneLog = node_.Read("fido/KELVANE.LOG");
  EXPECT_THAT(kelvaneLog, HasSubstr("Connected to LOCAL.UPLOADS"))
      << node_.Read("fido/crashmail/crashmail.log");
  // The new line right after the hub's address; every comment stays.
  EXPECT_THAT(Unix(node_.Read("fido/kelvane.cfg")),
              HasSubstr("USER=Harry Hub\nADDR=2:240/1\nArea=LOCAL.UPLOADS\nPWD=HUBSECRET\n"));
  ExpectCommentsKept();
  // The answer, exported by crashmail: a netmail packet for the hub.
  EXPECT_TRUE(node_.Exists("fido/OUTBOUND/00f00001.out"))
      << node_.Read("fido/crashmail/crashmail.log") << kelvaneLog;
}

}  // namespace
}  // namespace kv::test
