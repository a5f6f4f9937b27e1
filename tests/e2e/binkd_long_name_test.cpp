// A long file name between two Kelvane nodes through a real binkd: node A
// gets a file from its hub under an 8.3 name with the long name in Lfile,
// stores it under the long name, and forwards it to B with the long name in
// File and Lfile; binkd carries the name (blanks and all) over loopback, and
// node B stores the file under the same long name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "e2e/binkd_peer.h"
#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::HasSubstr;

constexpr const char* kLongName = "My Long File Name 2026.zip";

// The long-name list of the node, and the log lines that show the names.
std::string LongNameGeneral(const tScratchNode& node) {
  return "LogLevel=4\r\nLONGNAMELST=" + node.Root().string() + "/fido/longname.lst\r\n";
}

TEST(BinkdLongName, ArrivesUnderItsFullNameInBothAreas) {
  if (tBinkdPeer::Program().empty()) GTEST_SKIP() << "binkd is not installed";
  tScratchNode a;
  tScratchNode b;
  a.Write(
      "fido/kelvane.cfg",
      PairNodeConfig(a, "2:240/500",
                     "USER=Harry Hub\r\nADDR=2:240/1\r\nPWD=HUB\r\nAREA=FILES,RS\r\n"
                     "USER=Bert B\r\nADDR=2:240/600\r\nPWD=BPWD\r\nACTIVE=Y\r\nFLAGS=SENDTIC\r\n"
                     "AREA=FILES\r\n",
                     "a", LongNameGeneral(a)));
  b.Write("fido/kelvane.cfg",
          PairNodeConfig(b, "2:240/600",
                         "USER=Alice A\r\nADDR=2:240/500\r\nPWD=BPWD\r\nAREA=FILES,RS\r\n", "b",
                         LongNameGeneral(b)));
  for (const tScratchNode* node : {&a, &b}) {
    node->Write("fido/inbound/.keep", "");
    node->Write("fido/binkd-tmp/.keep", "");
  }
  // The hub's mailer delivered the file under its 8.3 name.
  a.Write("fido/inbound/in0001.tic", TicText({.Name = "in0001.tic",
                                              .File = "MYLONG~1.ZIP",
                                              .To = "Sam, 2:240/500",
                                              .Extra = {std::string("Lfile ") + kLongName}}));
  a.Write("fido/inbound/MYLONG~1.ZIP", "file content\r\n");

  tRunResult tossA = a.Run({"TOSS"});
  ASSERT_EQ(tossA.ExitCode, 0) << tossA.Console;
  EXPECT_EQ(a.Read(std::string("fido/files/a/") + kLongName), "file content\r\n")
      << a.Read("fido/kelvane.log");
  EXPECT_THAT(a.Read("fido/files/a/files.bbs"),
              HasSubstr(std::string("\"") + kLongName + "\" A test file\r\n"));
  EXPECT_THAT(a.Read("fido/longname.lst"), HasSubstr(std::string(",mylong~1.zip,") + kLongName));
  ASSERT_TRUE(a.Exists("fido/outbound/00f00258.flo")) << a.Read("fido/kelvane.log");
  EXPECT_THAT(a.Read("fido/outbound/00f00258.flo"), HasSubstr(kLongName));

  int portA = tBinkdPeer::FreePort();
  int portB = tBinkdPeer::FreePort();
  a.Write("binkd.cfg", PairBinkdConfig(a, "2:240/500", portA, "2:240/600", portB));
  b.Write("binkd.cfg", PairBinkdConfig(b, "2:240/600", portB, "2:240/500", portA));
  {
    tBinkdPeer answerer;
    ASSERT_TRUE(answerer.StartAnswerer(b.At("binkd.cfg"), portB)) << b.Read("binkd.log");
    ASSERT_EQ(tBinkdPeer::Poll(a.At("binkd.cfg"), "2:240/600@fidonet"), 0) << a.Read("binkd.log");
  }
  // binkd sends the blank as \x20 on the wire and stores the name as it was.
  ASSERT_THAT(FilesIn(b, "fido/inbound"), ::testing::Contains(kLongName)) << b.Read("binkd.log");
  EXPECT_THAT(a.Read("binkd.log"), HasSubstr("My\\x20Long\\x20File"));

  tRunResult tossB = b.Run({"TOSS"});
  ASSERT_EQ(tossB.ExitCode, 0) << tossB.Console;
  EXPECT_EQ(b.Read(std::string("fido/files/b/") + kLongName), "file content\r\n")
      << b.Read("fido/kelvane.log");
  EXPECT_THAT(b.Read("fido/files/b/files.bbs"),
              HasSubstr(std::string("\"") + kLongName + "\" A test file\r\n"));
  EXPECT_TRUE(FilesIn(b, "fido/bad").empty()) << b.Read("fido/kelvane.log");
  EXPECT_TRUE(FilesIn(b, "fido/inbound").empty() ||
              FilesIn(b, "fido/inbound") == std::vector<std::string>{".keep"});
}

}  // namespace
}  // namespace kv::test
