// *.MSG files exchanged with crashmail, a tosser that other systems run on
// the same netmail directory. Skipped when crashmail is not installed.
#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/scratch_dir.h"
#include "msgbase/fido_msg.h"
#include "platform/host_platform.h"

namespace kv {
namespace {

using namespace std::string_literals;

// Runs the crashmail and crashwrite programs over a scratch directory to check the exchange both
// ways: a packet tossed by crashmail is read through tFidoMsgBase, and a message written through
// tFidoMsgBase is exported by crashmail. SetUp makes the directories and a crashmail.prefs that
// ties them together, so it has to finish before Crashmail or Netmail is used. The files live
// below root_, and host_ serves both the file access and the command runs.
class FidoCrashmail : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shell returns nonzero when it finds no such program. A skip raised in SetUp also keeps
    // the test body from running.
    if (host_->RunCommand("command -v crashmail >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "crashmail is not installed";
    }
    root_ = scratch_.Path();
    ASSERT_FALSE(root_.empty());
    for (const char* dir : {"in", "out", "tmp", "netmail", "bad"}) {
      ASSERT_EQ(host_->MakeDir(root_ + "/" + dir), 0) << dir;
    }
    Write("crashmail.prefs", "SYSOP \"Sysop\"\nLOGFILE \"" + root_ +
                                 "/cm.log\"\nLOGLEVEL 6\n"
                                 "STATSFILE \"" +
                                 root_ + "/cm.stats\"\nDUPEFILE \"" + root_ +
                                 "/cm.dupes\" 200\n"
                                 "INBOUND \"" +
                                 root_ + "/in\"\nOUTBOUND \"" + root_ +
                                 "/out\"\n"
                                 "TEMPDIR \"" +
                                 root_ + "/tmp\"\nCREATEPKTDIR \"" + root_ +
                                 "/tmp\"\n"
                                 "PACKETDIR \"" +
                                 root_ +
                                 "/out\"\nAKA 2:240/1\nDOMAIN \"FidoNet\"\n"
                                 "NODE 2:240/5.0 \"\" \"\"\nROUTE \"2:240/5\" \"2:240/5\" 2:240/1\n"
                                 "NETMAIL \"NETMAIL\" 2:240/1 MSG \"" +
                                 root_ +
                                 "/netmail\"\n"
                                 "AREA \"BAD\" 2:240/1 MSG \"" +
                                 root_ + "/bad\"\n");
  }
  // Closes the file explicitly, with the result checked, so that the separate crashmail process
  // finds the whole content. A failing ASSERT here returns from Write alone: the test is marked
  // failed, but the caller goes on.
  void Write(const std::string& name, const std::string& content) {
    std::unique_ptr<tFile> file;
    ASSERT_EQ(host_->Open(root_ + "/" + name, omCreate, file), 0) << name;
    ASSERT_EQ(file->Write(content), 0);
    ASSERT_EQ(file->Close(), 0);
  }
  // Output is discarded because the tests judge the files left behind. The path goes into the
  // shell command unquoted, so root_ must hold no spaces or shell characters.
  int Crashmail(const std::string& args) {
    return host_->RunCommand("crashmail SETTINGS " + root_ + "/crashmail.prefs " + args +
                             " >/dev/null 2>&1");
  }
  // Opens the directory that the preferences name as the NETMAIL area. OpenArea is checked with
  // EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<tFidoMsgBase> Netmail() {
    auto base = std::make_unique<tFidoMsgBase>(*host_);
    base->SetAreaPath(root_ + "/netmail");
    EXPECT_EQ(base->OpenArea(), 0);
    base->SetAreaKind(akNetmail);
    return base;
  }

  // Must stay above scratch_, which is built from *host_: members are constructed in declaration
  // order and destroyed in reverse, so the platform outlives the scratch directory.
  std::unique_ptr<tPlatform> host_ = MakeHostPlatform();
  tScratchDir scratch_{*host_};
  std::string root_;
};

TEST_F(FidoCrashmail, ReadsTheNetmailCrashmailTosses) {
  Write("text.txt", "%LIST\n%HELP\n");
  ASSERT_EQ(host_->RunCommand("crashwrite DIR " + root_ +
                              "/in FROMNAME 'Joe Link' FROMADDR "
                              "2:240/5.3 TONAME FileFix TOADDR 2:240/1 SUBJECT secret TEXT " +
                              root_ +
                              "/text.txt PKTFROMADDR 2:240/5 PKTTOADDR 2:240/1 "
                              ">/dev/null 2>&1"),
            0);
  ASSERT_EQ(Crashmail("TOSSDIR " + root_ + "/in NOSECURITY"), 0);
  auto base = Netmail();
  // With a default zone of 0, the zone 2 expected in the addresses below has to come from the
  // message itself.
  base->SetDefaultZone(0);
  base->SeekFirst(1);
  ASSERT_TRUE(base->SeekFound());
  base->ReadHeader();
  EXPECT_EQ(base->GetFrom(), "Joe Link");  // crashmail leaves junk after the NUL
  EXPECT_EQ(base->GetTo(), "FileFix");
  EXPECT_EQ(base->GetSubject(), "secret");
  EXPECT_EQ(FormatAddress(base->GetOrig()), "2:240/5.3");
  EXPECT_EQ(FormatAddress(base->GetDest()), "2:240/1");
  EXPECT_EQ(base->GetAttrs(maReceived), 0u);
  std::vector<std::string> text;
  base->RewindText();
  while (!base->EndOfText()) {
    std::string line = base->ReadLine();
    // Kludge lines begin with byte 0x01. They and empty lines are dropped, which leaves the two
    // lines of text.txt.
    if (!line.empty() && line[0] != '\x01') text.push_back(line);
  }
  EXPECT_EQ(text, (std::vector<std::string>{"%LIST", "%HELP"}));
}

// The first message of an empty area too: crashmail never exports 1.msg.
TEST_F(FidoCrashmail, ExportsTheNetmailWeWrite) {
  auto base = Netmail();
  base->StartNewMessage();
  base->SetFrom("FileFix");
  base->SetTo("Joe Link");
  base->SetDest(ParseAddress("2:240/5"));
  base->SetOrig(ParseAddress("2:240/1"));
  base->SetSubject("FileFix response");
  base->SetAttrs(maLocal, true);
  base->SetAttrs(maPrivate, true);
  base->SetDate("03-05-01");
  base->SetTime("09:07");
  base->WriteLine("Connected: ABC");
  ASSERT_EQ(base->WriteMessage(), 0);
  ASSERT_EQ(base->GetMsgNumber(), 2);
  ASSERT_EQ(Crashmail("SCAN"), 0);

  // The sent bit was set in the file by another process, so the header has to be read again.
  base->SeekFirst(2);
  base->ReadHeader();
  EXPECT_NE(base->GetAttrs(maSent), 0u);  // crashmail marks what it exported
  // The unpacked netmail packet for 2:240/5 carries our header and text.
  std::unique_ptr<tFile> file;
  // The name is the net and the node as four hex digits each: 240 is 00f0 and 5 is 0005.
  ASSERT_EQ(host_->Open(root_ + "/out/00f00005.out", omRead, file), 0);
  // One read of up to 64 KiB, then cut to the count received so that the searches see no padding.
  std::string packet(65536, '\0');
  size_t got = 0;
  ASSERT_EQ(file->Read(packet.data(), packet.size(), got), 0);
  packet.resize(got);
  // The s suffix keeps the NUL written at the end of a part. It tells the sender "FileFix" from
  // the start of the subject "FileFix response". INTL names the destination first, then the
  // origin.
  for (const std::string& part : {"FileFix\0"s, "Joe Link\0"s, "FileFix response\0"s,
                                  "\x01INTL 2:240/5 2:240/1\r"s, "Connected: ABC\r"s}) {
    EXPECT_NE(packet.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace kv
