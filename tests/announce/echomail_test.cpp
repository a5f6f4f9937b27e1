// Echomail announcements: one message per area that received files and
// announce group of that area, in the group's message area.
#include <gmock/gmock.h>

#include "announce/announce.h"
#include "announce/announce_world.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class EchomailAnnounce : public AnnounceWorld {};

// Pins the whole message: header fields, control lines, file list, tear line and origin, together
// with the serial file, console and log.
TEST_F(EchomailAnnounce, MessageHeaderAndText) {
  tAnnounceGroup& group = AddGroup(1, "F/mail/echo");
  // The domain shows up in the MSGID line below, in upper case.
  group.From = ParseAddress("2:240/500@fidonet");
  tFileArea& area = AddArea("FILES", {1});
  // The size is shown in units of 1000 bytes, 123456 as 123kb, while the 1500 bytes of the next
  // file are still printed in full. The second line of the description is indented by 34 blanks to
  // stand under the first.
  Receive(area, "NEWS.ZIP", 123456, "2:240/1", "Daily news\r\nSecond line\r\n");
  Receive(area, "README.TXT", 1500);

  AnnounceEchomail(run_, lists_);

  std::vector<tReadMsg> msgs = Messages("/mail/echo");
  ASSERT_EQ(msgs.size(), 1u);
  const tReadMsg& msg = msgs[0];
  EXPECT_EQ(msg.From, "Ann Bot");
  EXPECT_EQ(msg.To, "All");
  EXPECT_EQ(msg.Subject, "New files");
  // The sender was set in zone 2 but reads back as zone 1; the real zone survives in the MSGID and
  // origin lines.
  EXPECT_EQ(FormatAddress4D(msg.Orig), "1:240/500");  // *.MSG echomail keeps no zone
  EXPECT_EQ(FormatAddress4D(msg.Dest), "1:240/0");
  EXPECT_EQ(msg.Date, "01-05-24");
  EXPECT_EQ(msg.Time, "09:07");
  EXPECT_TRUE(msg.Local);
  EXPECT_FALSE(msg.Private);
  EXPECT_THAT(
      msg.Lines,
      ElementsAre("\x01MSGID: 2:240/500@FIDONET 00000001", "\x01PID: Kelvane/16 0.8beta13",
                  "\x01TZUTC: 0000", "The following files were received at Test BBS today:", "",
                  "Area: FILES", std::string(79, '-'),
                  "NEWS.ZIP     05.01.24       123kb Daily news",
                  std::string(34, ' ') + "Second line", "README.TXT   05.01.24       1500b ", "",
                  "--- Kelvane/16 0.8beta13", " * Origin: Test BBS (2:240/500)"));
  // Only serial 00000001 was used, yet the file already stands at 33.
  EXPECT_EQ(fs_.ReadFile("/fido/msgid.dat"), "33\r\n");  // the run's block of serials
  EXPECT_EQ(fs_.ConsoleText(), "\nAnnouncing to area \"F/mail/echo\"\n");
  EXPECT_THAT(Log(),
              ElementsAre("3 Announce", "3 Announced 2 new file(s) of FILES in \"F/mail/echo\""));
}

// Area FILES has groups 2 (echomail) and 5 (netmail), NEWS has 2 and 7,
// which no ANNOUNCEGROUPS entry defines.
TEST_F(EchomailAnnounce, OneMessagePerAreaAndGroup) {
  AddGroup(2, "F/mail/echo");
  AddGroup(5, "F/mail/net", atNetmail);
  AddGroup(2, "F/mail/second");  // only the first entry of a number counts
  tFileArea& files = AddArea("FILES", {2, 5});
  tFileArea& news = AddArea("NEWS", {7, 2});
  // The two files of FILES arrive with one of NEWS between them, and must still end up in the same
  // message.
  Receive(files, "ONE.ZIP", 10);
  Receive(news, "TWO.ZIP", 20);
  Receive(files, "THREE.ZIP", 30);

  // This one call also writes the message for the netmail group 5.
  AnnounceEchomail(run_, lists_);

  std::vector<tReadMsg> echo = Messages("/mail/echo");
  ASSERT_EQ(echo.size(), 2u);
  EXPECT_THAT(echo[0].Lines, Contains("Area: FILES"));
  EXPECT_THAT(echo[0].Lines, Contains("THREE.ZIP    05.01.24         30b "));
  EXPECT_THAT(echo[1].Lines, Contains("Area: NEWS"));
  EXPECT_THAT(echo[1].Lines, Not(Contains("Area: FILES")));
  EXPECT_EQ(echo[0].Lines.front(), "\x01MSGID: 2:240/500 00000001");
  // Serial 2 went to the netmail message, which shows the order: all groups of FILES first, then
  // NEWS.
  EXPECT_EQ(echo[1].Lines.front(), "\x01MSGID: 2:240/500 00000003");
  EXPECT_EQ(echo[1].Lines.back(), " * Origin: Test BBS (2:240/500)");

  std::vector<tReadMsg> net = Messages("/mail/net");
  ASSERT_EQ(net.size(), 1u);
  EXPECT_TRUE(net[0].Private);
  EXPECT_THAT(net[0].Lines, Contains("\x01MSGID: 2:240/500 00000002"));
  EXPECT_THAT(net[0].Lines, Contains("Area: FILES"));
  EXPECT_EQ(net[0].Lines.back(), "--- Kelvane/16 0.8beta13") << "netmail has no origin line";

  EXPECT_THAT(Messages("/mail/second"), IsEmpty());
  // NEWS was given as {7, 2}, but group 2 is handled first, as the groups are taken by number. The
  // unknown group 7 costs one log line and no message.
  EXPECT_THAT(Log(),
              ElementsAre("3 Announce", "3 Announced 2 new file(s) of FILES in \"F/mail/echo\"",
                          "3 Announced 2 new file(s) of FILES in \"F/mail/net\"",
                          "3 Announced 1 new file(s) of NEWS in \"F/mail/echo\"",
                          "1 Unknown announcegroup: #7!"));
}

TEST_F(EchomailAnnounce, UnusableAreasAreLoggedAndTheOthersStillAnnounced) {
  AddGroup(1, "X/mail/echo");
  AddGroup(2, "F/mail/missing");
  // AddGroup has just created this directory; without it the open fails, which is the case wanted
  // here.
  ASSERT_EQ(fs_.RemoveDir("/mail/missing"), 0);
  // The type letter is accepted in lower case, and the log repeats the area as it was written.
  AddGroup(3, "f/mail/echo");
  // One file goes to three groups, so the third proves that the failures of the first two don't
  // end the loop.
  Receive(AddArea("FILES", {1, 2, 3}), "ONE.ZIP", 10);

  AnnounceEchomail(run_, lists_);

  EXPECT_THAT(Log(), ElementsAre("3 Announce", "1 Invalid type for announce area: X!",
                                 "1 Couldn't open announce area \"F/mail/missing\": Error 500!",
                                 "3 Announced 1 new file(s) of FILES in \"f/mail/echo\""));
  EXPECT_EQ(Messages("/mail/echo").size(), 1u);
}

TEST_F(EchomailAnnounce, NothingArrivedNothingIsWritten) {
  AddGroup(1, "F/mail/echo");
  AddArea("FILES", {1});
  // Both kinds run on an empty list, and neither may leave a trace.
  AnnounceEchomail(run_, lists_);
  AnnounceNetmail(run_, lists_);
  // Even the "Announce" heading is absent, so it must not be logged before there is something to
  // announce.
  EXPECT_THAT(Log(), IsEmpty());
  EXPECT_EQ(fs_.ConsoleText(), "");
  EXPECT_THAT(Messages("/mail/echo"), IsEmpty());
  // No serial number may be drawn either, as that would create the file.
  EXPECT_FALSE(fs_.Exists("/fido/msgid.dat"));
}

}  // namespace
}  // namespace kv::test
