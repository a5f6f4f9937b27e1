// Which netmails SCAN hands to FileFix, and how it deals with a netmail area
// it cannot use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "filefix/filefix_world.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks which stored netmails a scan passes to FileFix and what it logs when the netmail area
// cannot be used. All selection cases are stored as messages 1 to 10 of one world and scanned
// together; responses are then matched to their requests through ReplyTo. A second scan must leave
// the message numbers as they are. The area cases each take a new world whose Netmail setting is
// overwritten after the configuration has been read.
struct tSelectCase {
  const char* To;
  const char* Dest;
  bool Intl;
  uint16_t Attr;
  bool Processed;
};

// The two rows for 1:240/500 differ only in INTL: with it the foreign zone rules the netmail out,
// without it net and node are enough.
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
    // A skipped netmail must stay unmarked; the row with kAttrReceived was marked from the start.
    EXPECT_EQ(received, c.Processed || c.Attr != 0) << c.To << " at " << c.Dest;
  }
  // The progress display must have reached the last of the ten requests.
  EXPECT_THAT(world.Platform().ConsoleText(), HasSubstr("\rMsg #10     "));

  // The responses are addressed to links: a second scan finds nothing to do.
  const std::vector<int> numbers = world.Numbers();
  ASSERT_EQ(world.Scan(), 0);
  EXPECT_EQ(world.Numbers(), numbers);
}

// A writer stores header, text and then the closing NUL. Without the NUL a
// request is still being written while its file keeps changing; one left
// alone for a minute is taken as it is (its writer is gone, or is one that
// writes no NUL).
TEST(ScanSelect, LeavesARequestThatIsStillBeingWrittenForTheNextScan) {
  const struct {
    const char* what;
    bool ended;
    int64_t age;  // seconds since the file changed
    bool processed;
  } cases[] = {
      {"no NUL, just written", false, 0, false},
      {"no NUL, changed 59 s ago", false, 59, false},
      {"no NUL, unchanged for 61 s", false, 61, true},
      {"no NUL, dated an hour ahead", false, -3600, true},
      {"NUL, just written", true, 0, true},
  };
  for (const auto& c : cases) {
    tFileFixWorld world;
    ASSERT_EQ(world.ReadConfig(FileFixSections()), 0);
    tRequest request;
    request.Lines = {"+NEWS.B", "%HELP"};
    std::string bytes = EncodeMsg(request);
    if (!c.ended) bytes.pop_back();
    const std::string path = "/fido/netmail/1.msg";
    world.Platform().WriteFile(path, bytes);
    ASSERT_EQ(world.Platform().SetFileTime(path, world.Platform().UnixNow() - c.age), 0);
    ASSERT_EQ(world.Scan(), 0) << c.what;
    EXPECT_EQ(world.MessagesAfter(1).size(), c.processed ? 2u : 0u) << c.what;
    EXPECT_EQ((world.Message(1).Attr & kAttrReceived) != 0, c.processed) << c.what;
    if (c.processed) continue;
    EXPECT_THAT(world.Log(), Contains("2 Msg #1 is still being written: left for the next SCAN"))
        << c.what;
    // Its writer ends it: the next scan does it whole.
    world.Platform().WriteFile(path, bytes + '\0');
    ASSERT_EQ(world.Scan(), 0) << c.what;
    EXPECT_EQ(world.MessagesAfter(1).size(), 2u) << c.what;
    EXPECT_THAT(world.UserSection(), HasSubstr("Area=NEWS.B")) << c.what;
  }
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
