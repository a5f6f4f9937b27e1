// Netmail announcements: a private netmail per area and link with
// NMANNOUNCE that receives the area and got files of it from someone else.
#include <gmock/gmock.h>

#include "announce/announce.h"
#include "announce/announce_world.h"
#include "run/run.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Adds nothing to AnnounceWorld and only gives these tests a suite of their own; the run, its
// lists, the links and the log come from the base.
class NetmailAnnounce : public AnnounceWorld {};

TEST_F(NetmailAnnounce, MessageHeaderAndText) {
  Config().DelRsp = true;
  tFileArea& area = AddArea("FILES");
  Connect(area, AddLink("Lena Link", "2:240/3"));
  // The sender is 2:240/1 and not Lena's own 2:240/3, so she is due a netmail about it.
  Receive(area, "NEWS.ZIP", 123456, "2:240/1", "Daily news");
  // The same local time five hours west of UTC.
  fs_.SetUtcOffset(-300);
  // Moving UTC five hours on while the zone is five hours behind cancels out: the local clock
  // still reads 09:07 on 5 January. Only the zone itself shows, as -0500 in the TZUTC line.
  fs_.SetNow(kJan5At090703 + 5 * 3600);

  AnnounceNetmail(run_, lists_);

  std::vector<tReadMsg> msgs = Messages("/fido/netmail");
  ASSERT_EQ(msgs.size(), 1u);
  const tReadMsg& msg = msgs[0];
  EXPECT_EQ(msg.From, "Kelvane/16 0.8beta13");
  EXPECT_EQ(msg.To, "Lena Link");
  EXPECT_EQ(msg.Subject, "new files arrived in Area FILES");
  EXPECT_EQ(FormatAddress(msg.Orig), "2:240/500");
  EXPECT_EQ(FormatAddress(msg.Dest), "2:240/3");
  EXPECT_EQ(msg.Date, "01-05-24");
  EXPECT_EQ(msg.Time, "09:07");
  EXPECT_TRUE(msg.Local);
  EXPECT_TRUE(msg.Private);
  // Follows DelRsp, set at the top of this test; the next test leaves it unset and gets false.
  EXPECT_TRUE(msg.KillSent);
  EXPECT_THAT(msg.Lines,
              ElementsAre("\x01INTL 2:240/3 2:240/500", "\x01MSGID: 2:240/500 00000001",
                          "\x01PID: Kelvane/16 0.8beta13", "\x01TZUTC: -0500",
                          "The following files were sent to you today:", "", "Area: FILES",
                          std::string(79, '-'), "NEWS.ZIP     05.01.24       123kb Daily news", "",
                          "--- Kelvane/16 0.8beta13"));
  EXPECT_THAT(Log(), ElementsAre("4 sending netmail announce to \"Lena Link\" (2:240/3)"));
}

// FILES got two files from Harry, NEWS one from Harry and one from Nick.
TEST_F(NetmailAnnounce, ChoosesLinksThatReceivedFilesFromOthers) {
  tFileArea& files = AddArea("FILES");
  tFileArea& news = AddArea("NEWS");
  tFileArea& other = AddArea("OTHER");
  // Lets the inactive Ivy get the netmail for NEWS, while for FILES, without this flag, she is
  // passed over.
  news.Flags = kAreaNoPause;
  tUser& harry = AddLink("Harry Hub", "2:240/1");
  tUser& ivy = AddLink("Ivy Idle", "2:240/3");
  ivy.Active = false;
  tUser& jim = AddLink("Jim Plain", "2:240/4");
  // Clears the flag that asks for netmail announcements, so Jim gets none although FILES brought
  // him files from someone else.
  jim.Flags = 0;
  tUser& kim = AddLink("Kim Sender", "2:240/5");
  tUser& otto = AddLink("Otto Own", "3:33/7");
  // This address replaces 2:240/500 as the origin of Otto's netmail and in its MSGID.
  otto.OwnAddr = ParseAddress("3:33/1");
  tUser& lou = AddLink("Lou Elsewhere", "2:240/6");
  for (tUser* link : {&harry, &ivy, &jim, &otto}) Connect(files, *link);
  // With false, Kim is connected but does not receive the area, so nothing is announced to her.
  Connect(files, kim, false);
  Connect(news, harry);
  Connect(news, ivy);
  Connect(other, lou);
  Receive(files, "ONE.ZIP", 10, "2:240/1");
  Receive(news, "TWO.ZIP", 20, "2:240/1");
  Receive(files, "THREE.ZIP", 30, "2:240/1");
  // This one file from 2:240/2 earns Harry a netmail for NEWS. That netmail then lists the whole
  // area, his own TWO.ZIP included; in FILES both files are his, so he gets none there.
  Receive(news, "FOUR.ZIP", 40, "2:240/2");

  AnnounceNetmail(run_, lists_);

  std::vector<tReadMsg> msgs = Messages("/fido/netmail");
  std::vector<std::string> got;
  for (const tReadMsg& msg : msgs) {
    got.push_back(msg.To + " " + FormatAddress(msg.Dest) + " from " + FormatAddress(msg.Orig) +
                  ": " + msg.Subject);
  }
  EXPECT_THAT(got, ElementsAre("Otto Own 3:33/7 from 3:33/1: new files arrived in Area FILES",
                               "Harry Hub 2:240/1 from 2:240/500: new files arrived in Area NEWS",
                               "Ivy Idle 2:240/3 from 2:240/500: new files arrived in Area NEWS"));
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_THAT(msgs[0].Lines, Contains("\x01MSGID: 3:33/1 00000001"));
  EXPECT_THAT(msgs[1].Lines, Contains("TWO.ZIP      05.01.24         20b "));
  EXPECT_THAT(msgs[1].Lines, Contains("FOUR.ZIP     05.01.24         40b "));
  EXPECT_FALSE(msgs[1].KillSent);
}

TEST_F(NetmailAnnounce, UnusableNetmailAreaEndsTheNetmailAnnouncements) {
  struct {
    std::string netmail;
    std::string line;
  } cases[] = {
      {"X/fido/netmail", "1 Invalid type for netmail area: \"X\"!"},
      {"F/fido/nowhere", "1 Couldn't open netmail area \"F/fido/nowhere\": Error 500!"},
  };
  for (const auto& c : cases) {
    // A fresh platform and run for each case keep the log down to the lines of that case.
    tMemPlatform fs;
    tOwnedRun run(fs);
    ASSERT_TRUE(run.Log.OpenLog("/kv.log", "KV", "test"));
    run.Config = std::make_unique<tConfig>();
    run.Config->Netmail = c.netmail;
    tRunLists lists;
    tFileArea area;
    area.Path = "/files";
    // Two areas have new files, yet one log line is expected: the first failure ends the work
    // instead of being reported again for NEWS.
    for (const char* tag : {"FILES", "NEWS"}) lists.AddNewFile(fs, area, tag, "A.ZIP", "", {});
    AnnounceNetmail(run, lists);
    EXPECT_THAT(LogLines(fs, "/kv.log"), ElementsAre(c.line)) << c.netmail;
    EXPECT_THAT(fs.FindFiles("/fido/netmail/*.*", saFiles), IsEmpty()) << c.netmail;
  }
}

}  // namespace
}  // namespace kv::test
