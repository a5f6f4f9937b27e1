// What a real binkd leaves in the inbound when files do not come as their
// TICs expect: the TIC in one session and its file in a later one (TICWAIT
// holds the TIC meanwhile), and a second file of a name that the inbound
// still holds, which binkd stores with ".1" appended.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "e2e/binkd_peer.h"
#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The hub 2:240/1 (binkd alone) calls node 2:240/500 (Kelvane behind binkd).
class BinkdLateFile : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp also keeps the test body from running, so the tests need no check of their
  // own.
  void SetUp() override {
    if (tBinkdPeer::Program().empty()) GTEST_SKIP() << "binkd is not installed";
    std::string cfg = ReplaceLine(TossConfig(), "MAXDUPEAGE=", "MAXDUPEAGE=30\nTICWAIT=2");
    cfg = ReplaceLine(cfg, "PATH=C:\\FIDO\\FILES\\PLAIN", "PATH=C:\\FIDO\\FILES\\PLAIN\nFLAGS=CRC");
    node_.Write("fido/kelvane.cfg", cfg);
    // The .keep files give the directories something to hold before binkd runs. The one in the
    // inbound is still listed at the end of the second test.
    for (const char* dir : {"fido/inbound", "fido/binkd-tmp", "fido/binkd-out"}) {
      node_.Write(std::string(dir) + "/.keep", "");
    }
    for (const char* dir : {"in", "binkd-tmp", "out", "files"}) {
      hub_.Write(std::string(dir) + "/.keep", "");
    }
    // Both ports are chosen before either configuration is written, because each side names its
    // own port and that of its peer. Only the node's port is kept, for Deliver() to start the
    // answerer on.
    port_ = tBinkdPeer::FreePort();
    const int hubPort = tBinkdPeer::FreePort();
    node_.Write("binkd.cfg", BinkdConfig(node_.Root().string() + "/fido/", "inbound", "binkd-out",
                                         "2:240/500", port_, "2:240/1", hubPort));
    hub_.Write("binkd.cfg", BinkdConfig(hub_.Root().string() + "/", "in", "out", "2:240/1", hubPort,
                                        "2:240/500", port_));
  }

  // The root must end in a slash, as the directory names are appended directly. Zone 2 is the
  // default zone of the domain, so binkd looks for zone 2 flow files in the outbound directory
  // itself, without a zone suffix.
  static std::string BinkdConfig(const std::string& root, const std::string& inbound,
                                 const std::string& outbound, const std::string& address, int port,
                                 const std::string& peer, int peerPort) {
    return "sysname \"Kelvane test\"\nsysop \"Sysop\"\nlocation \"Loopback\"\n"
           "nodeinfo 115200,TCP,BINKP\naddress " +
           address +
           "@fidonet\n"
           "domain fidonet \"" +
           root + outbound +
           "\" 2\n"
           "inbound \"" +
           root + inbound + "\"\ntemp-inbound \"" + root +
           "binkd-tmp\"\n"
           "iport " +
           std::to_string(port) + "\nlisten 127.0.0.1:" + std::to_string(port) + "\nlog \"" + root +
           "binkd.log\"\nloglevel 4\n"
           "node " +
           peer + "@fidonet 127.0.0.1:" + std::to_string(peerPort) + " -\n";
  }

  // One session in which the hub sends these files of its files/ directory.
  void Deliver(const std::vector<std::string>& names) {
    // A leading "^" tells the mailer to delete the file once it is sent, so a test has to write a
    // file again before delivering it a second time.
    std::string flow;
    for (const std::string& name : names) flow += "^" + hub_.At("files/" + name).string() + "\n";
    // The name is the net and node of the called system in hex, four digits each: 240 is 00f0 and
    // 500 is 01f4.
    hub_.Write("out/00f001f4.flo", flow);
    tBinkdPeer answerer;
    // The answerer has to listen before the hub polls. The function returns void because the
    // ASSERT macros need that.
    ASSERT_TRUE(answerer.StartAnswerer(node_.At("binkd.cfg"), port_))
        << node_.Read("fido/binkd.log");
    ASSERT_EQ(tBinkdPeer::Poll(hub_.At("binkd.cfg"), "2:240/500@fidonet"), 0)
        << hub_.Read("binkd.log");
    // Stopping frees port_ for the answerer of the next Deliver().
    answerer.Stop();
    // binkd removes the flow file when all its entries are sent, so one that remains means an
    // incomplete delivery.
    ASSERT_FALSE(hub_.Exists("out/00f001f4.flo")) << hub_.Read("binkd.log");
  }

  std::string Log() { return node_.Read("fido/KELVANE.LOG"); }

  tScratchNode node_;
  tScratchNode hub_;
  int port_ = 0;
};

TEST_F(BinkdLateFile, TicOfOneSessionWaitsForTheFileOfTheNext) {
  // Size 14 is the length of "file content\r\n": 12 characters and the line end.
  hub_.Write("files/late0001.tic", TicText({.Name = "late0001.tic", .Extra = {"Size 14"}}));
  hub_.Write("files/file.zip", "file content\r\n");
  Deliver({"late0001.tic"});
  ASSERT_THAT(FilesIn(node_, "fido/inbound"), Contains("late0001.tic"));

  ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0);
  // With the file still missing, the run must succeed, leave the TIC in the inbound and move
  // nothing to BAD.
  EXPECT_THAT(Log(), HasSubstr("Waiting for \"file.zip\" of C:\\FIDO\\INBOUND\\late0001.tic"));
  EXPECT_TRUE(node_.Exists("fido/inbound/late0001.tic"));
  EXPECT_THAT(FilesIn(node_, "fido/BAD"), IsEmpty());

  Deliver({"file.zip"});
  ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0);
  EXPECT_EQ(node_.Read("fido/FILES/FILES/file.zip"), "file content\r\n") << Log();
  EXPECT_EQ(node_.Read("fido/FILES/FILES/files.bbs"), "FILE.ZIP A test file\r\n");
  EXPECT_FALSE(node_.Exists("fido/inbound/late0001.tic"));
  EXPECT_THAT(FilesIn(node_, "fido/BAD"), IsEmpty());
}

// No TOSS runs between the two deliveries, so the first file.zip is still in the inbound when the
// second arrives.
TEST_F(BinkdLateFile, SecondFileOfTheSameNameIsTossedFromItsNumberedCopy) {
  hub_.Write("files/same0001.tic", TicText({.Name = "same0001.tic", .Content = "first one\r\n"}));
  hub_.Write("files/file.zip", "first one\r\n");
  Deliver({"same0001.tic", "file.zip"});
  // The second TIC names another area, so both files can be stored as file.zip and their contents
  // show which TIC got which.
  hub_.Write("files/same0002.tic",
             TicText({.Name = "same0002.tic", .Area = "PLAIN", .Content = "the second\r\n"}));
  hub_.Write("files/file.zip", "the second\r\n");
  Deliver({"same0002.tic", "file.zip"});
  // binkd keeps the first file.zip and stores the second under a new name.
  ASSERT_THAT(FilesIn(node_, "fido/inbound"), Contains("file.zip.1"))
      << node_.Read("fido/binkd.log");

  ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0);
  EXPECT_EQ(node_.Read("fido/FILES/FILES/file.zip"), "first one\r\n") << Log();
  EXPECT_EQ(node_.Read("fido/FILES/PLAIN/file.zip"), "the second\r\n") << Log();
  EXPECT_THAT(Log(), HasSubstr("Taking \"file.zip.1\" for \"file.zip\""));
  // Both TICs, file.zip and file.zip.1 must be gone.
  EXPECT_EQ(FilesIn(node_, "fido/inbound"), std::vector<std::string>{".keep"});
  EXPECT_THAT(FilesIn(node_, "fido/BAD"), IsEmpty());
}

}  // namespace
}  // namespace kv::test
