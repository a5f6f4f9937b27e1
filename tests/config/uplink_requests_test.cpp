// The list of requests forwarded to uplinks: read, shortened when the area
// arrives (its askers connected), written back whole.
#include "config/uplink_requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config_fixture.h"

namespace kv::test {
namespace {

using ::testing::ElementsAre;

// The first test takes its path from UplinkRequestsFile but checks the result under this name, so
// both must give the same file.
constexpr const char* kList = "/fido/uplinkrq.lst";

TEST(UplinkRequests, TheArrivingAreaConnectsItsAskersAndLeavesTheList) {
  tConfigWorld world;
  auto sections = BaseSections();
  sections["UPLINKS"] = "UPLINK=Big Hub\nADDR=2:240/100\nGROUP=1\n";
  ASSERT_EQ(world.Read(sections).ExitCode, 0);
  // A line holds the tag, the uplink's address, the date and then the askers. NEWAREA is found for
  // the area "NewArea", so case does not matter.
  world.Platform().WriteFile(kList,
                             "NEWAREA 2:240/100 2024-03-05 2:240/1 2:240/9\r\n"
                             "half line\r\n"
                             "OTHER 2:240/100 2024-03-04 2:240/1\r\n");
  tConfig& config = world.Config();
  tFileArea& area = config.FileAreas.emplace_back();
  area.Area = "NewArea";
  // This log is never opened, so messages written to it go nowhere.
  tLog log(world.Platform());
  tUplinkRequests list(world.Platform(), UplinkRequestsFile(config));

  ASSERT_TRUE(ConnectRequesters(list, log, config, area));
  // Harry (2:240/1) receives; 2:240/9 is no link here.
  ASSERT_EQ(area.Links.size(), 1u);
  EXPECT_EQ(area.Links.front().User, world.User("Harry"));
  EXPECT_TRUE(area.Links.front().Receive);
  EXPECT_FALSE(area.Links.front().Send);
  SaveUplinkRequests(list, log);
  // The handled request is gone together with its unknown asker 2:240/9, the malformed line is not
  // written back, and OTHER survives unchanged.
  EXPECT_EQ(world.Platform().ReadFile(kList), "OTHER 2:240/100 2024-03-04 2:240/1\r\n");

  // Asked for no more; without uplinks the list is not even read.
  EXPECT_FALSE(ConnectRequesters(list, log, config, area));
  config.Uplinks.clear();
  tFileArea& other = config.FileAreas.emplace_back();
  other.Area = "OTHER";
  EXPECT_FALSE(ConnectRequesters(list, log, config, other));
  EXPECT_TRUE(other.Links.empty());
}

TEST(UplinkRequests, AnAskerIsAddedOnceAndTheListRoundTrips) {
  tConfigWorld world;
  ASSERT_EQ(world.Read(BaseSections()).ExitCode, 0);
  // The clock is set before Add and Save because the stored line carries this date.
  world.Platform().SetNow(1709629650);  // 2024-03-05
  tUplinkRequests list(world.Platform(), kList);
  list.Load();
  // The tag is given as "tools", saved as TOOLS and found again as "Tools". Adding the same asker
  // twice returns false and leaves a single address in the file.
  tUplinkRequest& request = list.Add("tools", ParseAddress("2:240/100"));
  EXPECT_TRUE(tUplinkRequests::AddLink(request, ParseAddress("2:240/1")));
  EXPECT_FALSE(tUplinkRequests::AddLink(request, ParseAddress("2:240/1")));
  ASSERT_EQ(list.Save(), 0);
  EXPECT_EQ(world.Platform().ReadFile(kList), "TOOLS 2:240/100 2024-03-05 2:240/1\r\n");

  tUplinkRequests again(world.Platform(), kList);
  again.Load();
  ASSERT_NE(again.Find("Tools"), nullptr);
  EXPECT_THAT(again.Find("Tools")->Links, ElementsAre(ParseAddress("2:240/1")));
}

}  // namespace
}  // namespace kv::test
