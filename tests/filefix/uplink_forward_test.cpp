// A connect request for an area this system does not carry goes on to an
// uplink of the UPLINKS section: which uplink (area list, UNCONDITIONAL,
// GROUP and LEVEL), the netmail to its manager, the link's answer, and the
// list of forwarded requests that keeps a tag from being asked for twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "filefix/filefix_world.h"
#include "maint/uplink_expiry.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Configured out of their order: Group Two (group 2), Any Hub (group 1,
// level 8, takes any tag), Big Hub (group 1, level 5, its area list). Sorted
// by GROUP and LEVEL, Harry (groups 1, level 10) asks Big Hub first, then
// Any Hub; Otto (level 0) none of them.
const char* const kUplinks =
    "UPLINK=Group Two\nADDR=2:240/300\nCONFMGR=FileFix\nPWD=two\nGROUP=2\nLEVEL=0\n"
    "UNCONDITIONAL=Yes\n"
    "UPLINK=Any Hub\nADDR=2:240/200\nCONFMGR=FileMgr\nPWD=anypw\nGROUP=1\nLEVEL=8\n"
    "UNCONDITIONAL=Yes\n"
    "UPLINK=Big Hub\nADDR=2:240/100\nCONFMGR=AreaMgr\nPWD=BigPass\nGROUP=1\nLEVEL=5\n"
    "AREALIST=/fido/big.na\n";
const char* const kBigList =
    "NEWAREA    New files\r\ntools.win  Windows tools\r\n\r\n  TOOLS.DOS DOS tools\r\n"
    "AUTOCREATE:2 A template of the uplink\r\n";
// A second link with Harry's group and level, so that two links can ask for the same tag.
const char* const kLena =
    "USER=Lena Leaf\nADDR=2:240/3\nPWD=lena\nLEVEL=10\nGROUPS=1\nMAY=CONNECT\n";
// Each line holds a tag, the uplink's address, the date of the request and then the addresses of
// the links that asked.
constexpr const char* kListFile = "/fido/uplinkrq.lst";

std::string NotAllowedAnswer(const std::string& pattern) {
  return "Area \"" + pattern +
         "\" could be requested from an uplink, but your level or groups do not allow it.";
}

class UplinkForward : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // A new node: nothing asked for yet.
  void Fresh() {
    // Must come first, since world() dereferences this pointer. Replacing the world also drops the
    // messages and the request list of the case before.
    fresh_ = std::make_unique<tFileFixWorld>();
    auto sections = FileFixSections();
    sections["UPLINKS"] = kUplinks;
    sections["USER"] += kLena;
    ASSERT_EQ(world().ReadConfig(sections), 0);
    // The clock is fixed because the date ends up in the request list and in the log.
    world().Platform().SetNow(1709629650);  // 2024-03-05 09:07:30
    // Written only after ReadConfig(), so the configuration has to load without the area list
    // being there.
    world().Platform().WriteFile("/fido/big.na", kBigList);
  }
  // Any other name, Harry included, gets the defaults of tRequest. The subject is the link's
  // password.
  static tRequest From(const std::string& who, std::vector<std::string> lines) {
    tRequest request;
    if (who == "Otto") {
      request.From = "Otto Own";
      request.Orig = "3:33/7";
      request.Subject = "otto";
    } else if (who == "Lena") {
      request.From = "Lena Leaf";
      request.Orig = "2:240/3";
      request.Subject = "lena";
    }
    request.Lines = std::move(lines);
    return request;
  }
  // The messages written after `after`: the netmails to uplinks and the
  // answers to links, apart.
  void Split(int after, std::vector<tStoredMsg>& toUplinks, std::vector<std::string>& answers) {
    // The sender's name tells the two kinds apart: answers to links come from "Kelvane", netmails
    // to uplinks from "Sam". Answers are flattened to their body lines. Both vectors are appended
    // to, so a caller that reuses them has to clear them.
    for (const tStoredMsg& msg : world().MessagesAfter(after)) {
      if (msg.From == "Kelvane") {
        for (const std::string& line : msg.Body()) answers.push_back(line);
      } else {
        toUplinks.push_back(msg);
      }
    }
  }
  std::string List() { return world().Platform().ReadFile(kListFile).value_or("<none>"); }
  tFileFixWorld& world() { return *fresh_; }
  std::unique_ptr<tFileFixWorld> fresh_;
};

struct tForwardCase {
  const char* Name;
  std::string Who;
  std::string Line;
  // The one netmail to an uplink, or none when To is empty.
  std::string To;
  uint16_t DestNode = 0;
  std::string Subject;
  std::vector<std::string> Body;
  std::vector<std::string> Answers;
  std::string List = "<none>";
  std::string LogLine;  // one line the log must hold, when not empty
};

TEST_F(UplinkForward, EachRequestGoesToTheFirstUplinkThatCarriesItOrIsAnsweredWhyNot) {
  const std::string big = " requested from uplink Big Hub (2:240/100).";
  const tForwardCase cases[] = {
      {"listed tag",
       "Harry",
       "+NEWAREA",
       "AreaMgr",
       100,
       "BigPass",
       {"+NEWAREA"},
       {"NEWAREA" + big},
       "NEWAREA 2:240/100 2024-03-05 2:240/1\r\n"},
      {"bare tag, any case",
       "Harry",
       "newarea",
       "AreaMgr",
       100,
       "BigPass",
       {"+NEWAREA"},
       {"NEWAREA" + big},
       "NEWAREA 2:240/100 2024-03-05 2:240/1\r\n"},
      {"mask: every listed match, one netmail",
       "Harry",
       "+TOOLS.*",
       "AreaMgr",
       100,
       "BigPass",
       {"+TOOLS.WIN", "+TOOLS.DOS"},
       {"TOOLS.WIN" + big, "TOOLS.DOS" + big},
       "TOOLS.WIN 2:240/100 2024-03-05 2:240/1\r\nTOOLS.DOS 2:240/100 2024-03-05 2:240/1\r\n"},
      {"not listed: the unconditional uplink",
       "Harry",
       "+OTHER",
       "FileMgr",
       200,
       "anypw",
       {"+OTHER"},
       {"OTHER requested from uplink Any Hub (2:240/200)."},
       "OTHER 2:240/200 2024-03-05 2:240/1\r\n"},
      {"a mask is never forwarded unconditionally",
       "Harry",
       "+OTHER.*",
       "",
       0,
       "",
       {},
       {"Unknown area: \"OTHER.*\""}},
      {"an area here, invisible to the link, is not asked for",
       "Harry",
       "+PROGS",
       "",
       0,
       "",
       {},
       {"Unknown area: \"PROGS\""}},
      {"a template is never asked for",
       "Harry",
       "+AUTOCREATE:2",
       "",
       0,
       "",
       {},
       {"Unknown area: \"AUTOCREATE:2\""}},
      {"nor one of an area list", "Harry", "+AUTO*", "", 0, "", {}, {"Unknown area: \"AUTO*\""}},
      // Otto (groups 1, level 0) may use no uplink.
      {"an uplink lists it, but the link's level is too low",
       "Otto",
       "+NEWAREA",
       "",
       0,
       "",
       {},
       {NotAllowedAnswer("NEWAREA")},
       "<none>",
       "2 Request of Otto Own (3:33/7) for NEWAREA not forwarded to uplink Big Hub (2:240/100): "
       "its LEVEL 5 is above the link's 0"},
      {"an unconditional uplink would take it",
       "Otto",
       "+OTHER",
       "",
       0,
       "",
       {},
       {NotAllowedAnswer("OTHER")},
       "<none>",
       "2 Request of Otto Own (3:33/7) for OTHER not forwarded to uplink Any Hub (2:240/200): "
       "its LEVEL 8 is above the link's 0"},
      {"a mask that an uplink's list matches",
       "Otto",
       "+TOOLS.*",
       "",
       0,
       "",
       {},
       {NotAllowedAnswer("TOOLS.*")}},
      {"a mask that no list matches",
       "Otto",
       "+OTHER.*",
       "",
       0,
       "",
       {},
       {"Unknown area: \"OTHER.*\""}},
      {"and never a template",
       "Otto",
       "+AUTOCREATE:2",
       "",
       0,
       "",
       {},
       {"Unknown area: \"AUTOCREATE:2\""}},
  };
  for (const tForwardCase& c : cases) {
    Fresh();
    world().PutRequest(1, From(c.Who, {c.Line}));
    ASSERT_EQ(world().Scan(), 0) << c.Name;
    std::vector<tStoredMsg> toUplinks;
    std::vector<std::string> answers;
    Split(1, toUplinks, answers);
    EXPECT_THAT(answers, ElementsAreArray(c.Answers)) << c.Name;
    EXPECT_EQ(List(), c.List) << c.Name;
    if (!c.LogLine.empty()) {
      EXPECT_THAT(world().Log(), Contains(c.LogLine)) << c.Name;
    }
    if (c.To.empty()) {
      EXPECT_THAT(toUplinks, IsEmpty()) << c.Name;
      continue;
    }
    ASSERT_EQ(toUplinks.size(), 1u) << c.Name;
    const tStoredMsg& msg = toUplinks[0];
    EXPECT_EQ(msg.From, "Sam") << c.Name;
    EXPECT_EQ(msg.To, c.To) << c.Name;
    EXPECT_EQ(msg.Subject, c.Subject) << c.Name;
    EXPECT_EQ(msg.DestNet, 240);
    EXPECT_EQ(msg.DestNode, c.DestNode) << c.Name;
    EXPECT_EQ(msg.OrigNode, 500);
    EXPECT_EQ(msg.Attr, kAttrLocal | kAttrPrivate);
    EXPECT_EQ(msg.Lines[1].rfind("\x01MSGID: 2:240/500 ", 0), 0u) << c.Name;
    EXPECT_EQ(msg.Lines.back(), "--- Kelvane/16 0.8beta13");
    EXPECT_THAT(msg.Body(), ElementsAreArray(c.Body)) << c.Name;
    const std::string uplink = c.DestNode == 100 ? "Big Hub (2:240/100)" : "Any Hub (2:240/200)";
    EXPECT_THAT(world().Log(), Contains("2 Forwarded the request of Harry Hub (2:240/1) for " +
                                        c.Body[0].substr(1) + " to uplink " + uplink))
        << c.Name;
  }
}

TEST_F(UplinkForward, ATagAlreadyAskedForIsNotForwardedAgainButTheLinkIsAdded) {
  world().PutRequest(1, From("Harry", {"+NEWAREA"}));
  // Both requests are handled in the same scan, so the second must already see the entry made for
  // the first.
  world().PutRequest(2, From("Lena", {"+NEWAREA"}));
  ASSERT_EQ(world().Scan(), 0);
  std::vector<tStoredMsg> toUplinks;
  std::vector<std::string> answers;
  Split(2, toUplinks, answers);
  ASSERT_EQ(toUplinks.size(), 1u);
  const std::string answer = "NEWAREA requested from uplink Big Hub (2:240/100).";
  EXPECT_THAT(answers, ElementsAre(answer, answer));
  // Lena's address is added to the existing line; the tag does not get a second one.
  EXPECT_EQ(List(), "NEWAREA 2:240/100 2024-03-05 2:240/1 2:240/3\r\n");
  EXPECT_THAT(world().Log(), Contains("2 NEWAREA already requested from uplink Big Hub "
                                      "(2:240/100) on 2024-03-05, added Lena Leaf (2:240/3)"));

  // A later run, a link that asked before: answered, nothing new.
  const int last = world().Numbers().back();
  // Numbered after the highest message so far, so that Split() sees only what this second scan
  // writes.
  world().PutRequest(last + 1, From("Lena", {"+NEWAREA"}));
  ASSERT_EQ(world().Scan(), 0);
  toUplinks.clear();
  answers.clear();
  Split(last + 1, toUplinks, answers);
  EXPECT_THAT(toUplinks, IsEmpty());
  EXPECT_THAT(answers, ElementsAre(answer));
  // Lena is already on the line and must not be added twice.
  EXPECT_EQ(List(), "NEWAREA 2:240/100 2024-03-05 2:240/1 2:240/3\r\n");
}

// The netmail is out: the link hears so, and the lost entry is logged.
TEST_F(UplinkForward, AListThatCannotBeWrittenIsLoggedAndTheOldOneKept) {
  // An older entry gives the failed write something to lose.
  world().Platform().WriteFile(kListFile, "OLD 2:240/100 2024-03-01 2:240/3\r\n");
  // Only the replacing step fails, so the new list may be written under its temporary name but
  // cannot take the place of the old one.
  world().Faults().FailAlways(foReplace, kErrAccessDenied, "uplinkrq.lst");
  world().PutRequest(1, From("Harry", {"+NEWAREA"}));
  ASSERT_EQ(world().Scan(), 0);
  world().Faults().ClearFaults();
  std::vector<tStoredMsg> toUplinks;
  std::vector<std::string> answers;
  Split(1, toUplinks, answers);
  EXPECT_EQ(toUplinks.size(), 1u);
  EXPECT_THAT(answers, ElementsAre("NEWAREA requested from uplink Big Hub (2:240/100)."));
  EXPECT_THAT(world().Log(), Contains("1 Couldn't write \"/fido/uplinkrq.lst\": Error 5!"));
  EXPECT_EQ(List(), "OLD 2:240/100 2024-03-01 2:240/3\r\n");
  // The temporary file with the "$" suffix must be removed after the failure.
  EXPECT_FALSE(world().Platform().Exists("/fido/uplinkrq.lst$"));
}

// A request whose area never came: MAINT drops it after UPLINKREQUESTDAYS
// days (30 unless set, 0 never) and each link that asked hears so, as a
// FileFix answer; a link whose answer cannot be written stays on the line
// and is told by the next MAINT, the others are not told twice.
TEST_F(UplinkForward, MaintDropsARequestAfterItsDaysAndTellsTheLinksThatAsked) {
  const std::string line = "NEWAREA 2:240/100 2024-03-05 2:240/1 2:240/3\r\n";
  const std::vector<std::string> notice = {
      "Area \"NEWAREA\" was requested from uplink Big Hub (2:240/100) on 2024-03-05,",
      "but no file for it has arrived in 30 days: the request is dropped."};
  constexpr int64_t kDay = 86400;
  struct {
    const char* what;
    const char* setting;  // added to GENERAL
    int64_t after;        // seconds after the request
    bool dropped;
  } cases[] = {
      {"30 days on", "", 30 * kDay, false},
      {"31 days on", "", 31 * kDay, true},
      {"a year on, 0 days", "UPLINKREQUESTDAYS=0\n", 365 * kDay, false},
      {"8 days on, 7 days", "UPLINKREQUESTDAYS=7\n", 8 * kDay, true},
  };
  for (const auto& c : cases) {
    Fresh();
    auto sections = FileFixSections();
    sections["UPLINKS"] = kUplinks;
    sections["USER"] += kLena;
    sections["GENERAL"] += c.setting;
    ASSERT_EQ(world().ReadConfig(sections), 0) << c.what;
    world().PutRequest(1, From("Harry", {"+NEWAREA"}));
    world().PutRequest(2, From("Lena", {"+NEWAREA"}));
    ASSERT_EQ(world().Scan(), 0) << c.what;
    ASSERT_EQ(List(), line) << c.what;
    const int last = world().Numbers().back();
    world().Platform().SetNow(1709629650 + c.after);
    ExpireUplinkRequests(world().Run());
    const std::vector<tStoredMsg> written = world().MessagesAfter(last);
    if (!c.dropped) {
      EXPECT_THAT(written, IsEmpty()) << c.what;
      EXPECT_EQ(List(), line) << c.what;
      continue;
    }
    ASSERT_EQ(written.size(), 2u) << c.what;
    EXPECT_EQ(written[0].To, "Harry Hub");
    EXPECT_EQ(written[1].To, "Lena Leaf");
    for (const tStoredMsg& msg : written) {
      EXPECT_EQ(msg.From, "Kelvane");
      EXPECT_EQ(msg.Subject, "FileFix response");
      EXPECT_EQ(msg.Attr & (kAttrPrivate | kAttrLocal), kAttrPrivate | kAttrLocal);
      std::vector<std::string> want = notice;
      if (std::string(c.setting).find('7') != std::string::npos) {
        want[1] = "but no file for it has arrived in 7 days: the request is dropped.";
      }
      EXPECT_EQ(msg.Body(), want) << c.what;
    }
    EXPECT_EQ(List(), "") << c.what;
    EXPECT_THAT(world().Log(), Contains(::testing::StartsWith(
                                   "2 Dropped the request for NEWAREA from uplink Big Hub "
                                   "(2:240/100) of 2024-03-05: no file for it in ")))
        << c.what;
  }

  // Lena's notice cannot be stored: she stays on the line, and only she
  // hears from the next MAINT.
  Fresh();
  world().PutRequest(1, From("Harry", {"+NEWAREA"}));
  world().PutRequest(2, From("Lena", {"+NEWAREA"}));
  ASSERT_EQ(world().Scan(), 0);
  int last = world().Numbers().back();
  world().Platform().SetNow(1709629650 + 40 * kDay);
  world().Faults().FailOn(foRename, kErrAccessDenied, 2, 1, "netmail");
  ExpireUplinkRequests(world().Run());
  world().Faults().ClearFaults();
  std::vector<tStoredMsg> written = world().MessagesAfter(last);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].To, "Harry Hub");
  EXPECT_EQ(List(), "NEWAREA 2:240/100 2024-03-05 2:240/3\r\n");
  EXPECT_THAT(world().Log(), Contains(::testing::HasSubstr(
                                 "1 Couldn't write the notice to Lena Leaf (2:240/3) that the "
                                 "request for NEWAREA is dropped: Error 5!")));
  last = world().Numbers().back();
  ExpireUplinkRequests(world().Run());
  written = world().MessagesAfter(last);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].To, "Lena Leaf");
  EXPECT_EQ(List(), "");
}

// %AVAIL lists, under each uplink the link may ask, what its area list has
// and this system does not: no area here, no template, no tag an earlier
// uplink lists, nothing of an uplink the link's LEVEL keeps out.
TEST_F(UplinkForward, AvailListsTheAreasOfTheUplinksTheLinkMayAsk) {
  auto sections = FileFixSections();
  sections["UPLINKS"] = std::string(kUplinks) +
                        "UPLINK=Small Hub\nADDR=2:240/400\nCONFMGR=FileFix\nPWD=small\nGROUP=1\n"
                        "LEVEL=9\nAREALIST=/fido/small.na\n"
                        "UPLINK=High Hub\nADDR=2:240/401\nCONFMGR=FileFix\nPWD=high\nGROUP=1\n"
                        "LEVEL=50\nAREALIST=/fido/high.na\n";
  sections["USER"] += kLena;
  ASSERT_EQ(world().ReadConfig(sections), 0);
  world().Platform().WriteFile("/fido/small.na",
                               "TOOLS.WIN  Listed by Big Hub first\r\nnews.a Carried here\r\n"
                               "GAMES\r\nMUSIC\tTunes and more\r\n");
  world().Platform().WriteFile("/fido/high.na", "SECRETS   For high levels\r\n");
  world().PutRequest(1, From("Harry", {"%AVAIL"}));
  world().PutRequest(2, From("Otto", {"%AVAIL"}));
  ASSERT_EQ(world().Scan(), 0);

  const std::vector<tStoredMsg> answers = world().MessagesAfter(2);
  ASSERT_EQ(answers.size(), 2u);
  const std::string pad(20, ' ');
  EXPECT_THAT(answers[0].Body(),
              ElementsAre("List of areas available from uplinks:", "",
                          "From uplink Big Hub (2:240/100):", "NEWAREA   " + pad + "New files",
                          "TOOLS.WIN " + pad + "Windows tools", "TOOLS.DOS " + pad + "DOS tools",
                          "", "From uplink Small Hub (2:240/400):", "GAMES",
                          "MUSIC     " + pad + "Tunes and more", ""));
  EXPECT_THAT(answers[1].Body(), ElementsAre("List of areas available from uplinks:", "", "None."));
  EXPECT_THAT(world().Log(), Contains("3 sent list of 5 areas available from uplinks"));
  // Nothing is asked for: no netmail to an uplink, no list of requests.
  EXPECT_EQ(answers[0].To, "Harry Hub");
  EXPECT_EQ(answers[1].To, "Otto Own");
  EXPECT_EQ(List(), "<none>");
}

// The tags a line asks an uplink for must all fit below the link's
// MAXAREAS: each connects the link when its area arrives.
TEST_F(UplinkForward, ARequestPastMaxAreasIsNotForwarded) {
  auto sections = FileFixSections();
  sections["UPLINKS"] = kUplinks;
  sections["USER"] += std::string(kLena) + "MAXAREAS=1\n";
  ASSERT_EQ(world().ReadConfig(sections), 0);
  world().PutRequest(1, From("Lena", {"+TOOLS.*", "+NEWAREA"}));
  ASSERT_EQ(world().Scan(), 0);
  std::vector<tStoredMsg> toUplinks;
  std::vector<std::string> answers;
  Split(1, toUplinks, answers);
  ASSERT_EQ(toUplinks.size(), 1u);
  EXPECT_EQ(toUplinks[0].Body(), std::vector<std::string>{"+NEWAREA"});
  EXPECT_THAT(answers, ElementsAre("Not connected: you may be connected to at most 1 areas.",
                                   "NEWAREA requested from uplink Big Hub (2:240/100)."));
  EXPECT_EQ(List(), "NEWAREA 2:240/100 2024-03-05 2:240/3\r\n");
}

TEST_F(UplinkForward, WithoutUplinksNothingIsReadOrWritten) {
  // Reads the configuration again without an UPLINKS section, in place of the one from SetUp().
  ASSERT_EQ(world().ReadConfig(FileFixSections()), 0);
  // This entry already names NEWAREA. If the list were consulted, the answer could speak of a
  // request; it must stay "Unknown area", and the file must keep its content.
  world().Platform().WriteFile("/fido/uplinkrq.lst", "NEWAREA 2:240/100 2024-03-05 2:240/2\r\n");
  world().PutRequest(1, From("Harry", {"+NEWAREA"}));
  ASSERT_EQ(world().Scan(), 0);
  std::vector<tStoredMsg> toUplinks;
  std::vector<std::string> answers;
  Split(1, toUplinks, answers);
  EXPECT_THAT(toUplinks, IsEmpty());
  EXPECT_THAT(answers, ElementsAre("Unknown area: \"NEWAREA\""));
  EXPECT_EQ(List(), "NEWAREA 2:240/100 2024-03-05 2:240/2\r\n");
}

}  // namespace
}  // namespace kv::test
