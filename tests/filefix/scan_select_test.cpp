// Which netmails SCAN hands to FileFix, and how it deals with a netmail area
// it cannot use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "filefix/filefix_world.h"

namespace kv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct tSelectCase {
  const char* To;
  const char* Dest;
  bool Intl;
  uint16_t Attr;
  bool Processed;
};

const tSelectCase kSelectCases[] = {
    {"FileFix", "2:240/500", true, 0, true},
    {"FileFix", "3:33/1", true, 0, true},      // another of our addresses
    {"FileFix", "2:240/999", true, 0, false},  // another system
    {"FileFix", "1:240/500", true, 0, false},  // our net/node in another zone
    {"FileFix", "1:240/500", false, 0, true},  // no INTL: any zone
    {"Sysop", "2:240/500", true, 0, false},
    {"FileFixes", "2:240/500", true, 0, false},
    {"filemgr", "2:240/500", true, 0, true},
    {"To FileFix", "2:240/500", true, 0, true},
    {"FileFix", "2:240/500", true, kAttrReceived, false},  // already received
};

TEST(ScanSelect, ProcessesNewRequestsToTheManagerAtOurAddressesOnly) {
  tFileFixWorld world;
  ASSERT_EQ(world.ReadConfig(FileFixSections()), 0);
  const int count = static_cast<int>(std::size(kSelectCases));
  for (int i = 0; i < count; ++i) {
    const tSelectCase& c = kSelectCases[i];
    tRequest request;
    request.To = c.To;
    request.Dest = c.Dest;
    request.Intl = c.Intl;
    request.Attr = c.Attr;
    request.Lines = {"%HELP"};
    world.PutRequest(i + 1, request);
  }
  ASSERT_EQ(world.Scan(), 0);

  std::set<int> answered;
  for (const tStoredMsg& msg : world.MessagesAfter(count)) answered.insert(msg.ReplyTo);
  for (int i = 0; i < count; ++i) {
    const tSelectCase& c = kSelectCases[i];
    bool received = (world.Message(i + 1).Attr & kAttrReceived) != 0;
    EXPECT_EQ(answered.count(i + 1) == 1, c.Processed) << c.To << " at " << c.Dest;
    EXPECT_EQ(received, c.Processed || c.Attr != 0) << c.To << " at " << c.Dest;
  }
  EXPECT_THAT(world.Platform().ConsoleText(), HasSubstr("\rMsg #10     "));

  // The responses are addressed to links: a second scan finds nothing to do.
  const std::vector<int> numbers = world.Numbers();
  ASSERT_EQ(world.Scan(), 0);
  EXPECT_EQ(world.Numbers(), numbers);
}

struct tAreaCase {
  const char* Netmail;
  const char* Line;
};

TEST(ScanSelect, ReportsANetmailAreaItCannotUse) {
  const tAreaCase cases[] = {
      {"X/fido/netmail", "1 Invalid type for netmail area: \"X\"!"},
      {"F/fido/nowhere", "1 Couldn't open netmail area \"F/fido/nowhere\": Error 500!"},
  };
  for (const tAreaCase& c : cases) {
    tFileFixWorld world;
    ASSERT_EQ(world.ReadConfig(FileFixSections()), 0);
    world.Run().Config->Netmail = c.Netmail;
    EXPECT_EQ(world.Scan(), 0);
    EXPECT_THAT(world.Log(), ElementsAre("3 Scan", c.Line)) << c.Netmail;
  }
}

}  // namespace
}  // namespace kv::test
