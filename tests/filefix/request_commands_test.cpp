// Each kind of request line: the responses it brings (first line of each
// body, in order) and what it leaves in the sender's block of USER.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "filefix/area_rules.h"
#include "filefix/filefix_world.h"
#include "filefix/response_text.h"

namespace kv::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::Not;
using ::testing::StartsWith;

// The test first asserts that the world holds this text, so the blocks here must match the shared
// configuration byte for byte. Harry's NEWS.A line carries letters and his MUST line none, so
// pausing is checked on both kinds of line.
const char* const kHarryBlock =
    "USER=Harry Hub\nADDR=2:240/1\nPWD=secret\nLEVEL=10\nGROUPS=1\nACTIVE=Y\n"
    "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION,RESCAN\nAREA=AUTOCREATE:1\nAREA=NEWS.A,RS\n"
    "AREA=MUST\n";
// Harry's block cut in two right after ADDR, the place where FileFix puts the line of a newly
// connected area. Joined with nothing between them, the two halves must give kHarryBlock again.
const char* const kHarryAfterAdr = "USER=Harry Hub\nADDR=2:240/1\n";
const char* const kHarryRest =
    "PWD=secret\nLEVEL=10\nGROUPS=1\nACTIVE=Y\n"
    "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION,RESCAN\nAREA=AUTOCREATE:1\nAREA=NEWS.A,RS\n"
    "AREA=MUST\n";
// Nora has no MAY line, so her requests to change anything are refused while the lists still
// answer her. She is connected to NEWS.A, so the refusal of "-NEWS.A" is about the permission and
// not about a missing connection.
const char* const kNoraBlock = "USER=Nora Nobody\nADDR=2:240/2\nPWD=nora\nGROUPS=1\nAREA=NEWS.A\n";
// Otto may connect but not rescan, so "NEWS.B,R" links the area and then gets a refusal for the
// rescan alone. He starts without an AREA line, so "+*" has every area he can see still to deal
// with.
const char* const kOttoBlock =
    "USER=Otto Own\nADDR=3:33/7\nOWNADDR=3:33/1\nPWD=otto\nGROUPS=1\nMAY=CONNECT\n";

// Bound to two areas, and connected to one.
const char* const kMiaBlock =
    "USER=Mia Max\nADDR=2:240/4\nPWD=mia\nGROUPS=1\nMAY=CONNECT\nMAXAREAS=2\nAREA=NEWS.A\n";

// One request and what must follow from it. An empty Firsts means that no response at all may be
// written, as for "%PACK NO". An empty BlockAfter can stand for "unchanged" because no case
// expects a block to disappear.
struct tCommandCase {
  const char* Name;
  std::string Sender;  // Harry, Nora, Otto or Mia
  std::vector<std::string> Lines;
  std::vector<std::string> Firsts;  // first body line of each response
  std::string BlockAfter;           // empty: the block is unchanged
};

void PrintTo(const tCommandCase& c, std::ostream* os) {
  *os << c.Name << " from " << c.Sender << ": " << ::testing::PrintToString(c.Lines);
}

// Builds Harry's expected block. Lines of new connections go into inserted; a case that alters or
// removes an existing line passes the whole altered tail as rest. New lines are spelled "Area="
// and not "AREA=", because FileFix writes them so and the comparison is exact.
std::string Harry(const std::string& inserted, const std::string& rest = kHarryRest) {
  return std::string(kHarryAfterAdr) + inserted + rest;
}

// These strings are built at run time, as is kCases, and within one source file that happens in
// the order of definition. They have to stay above the table that copies them.
const std::string kLinkedB = "NEWS.B linked.";
const std::string kRescan = "Rescan not implemented yet.";

// When a mask links several areas, answers and block lines run in opposite order: each new line
// goes directly below ADDR and pushes the earlier ones down. Otto's "+*" links NEWS.A, NEWS.B,
// MUST, SECRET, and his block then reads SECRET, MUST, NEWS.B, NEWS.A. Keys that exist are edited
// in place (ACTIVE=Y becomes ACTIVE=No), while missing ones such as Packer are appended at the
// end. With Mia's bound of 2 and one area connected, "+*" links NEWS.B and then reports the bound
// once, not for each area left.
const tCommandCase kCases[] = {
    {"connect", "Harry", {"+NEWS.B"}, {kLinkedB}, Harry("Area=NEWS.B\n")},
    {"connect without plus, any case, blanks",
     "Harry",
     {"   news.b  "},
     {kLinkedB},
     Harry("Area=NEWS.B\n")},
    {"connect already connected", "Harry", {"NEWS.A"}, {"Area \"NEWS.A\" already connected."}, ""},
    {"connect wildcard is silent about connected areas",
     "Harry",
     {"+NEWS*"},
     {kLinkedB},
     Harry("Area=NEWS.B\n")},
    {"connect everything visible",
     "Harry",
     {"+*"},
     {kLinkedB, "LOCKED may not be (un)linked remotely.", "SECRET linked."},
     Harry("Area=SECRET\nArea=NEWS.B\n")},
    {"connect everything visible, never the template",
     "Otto",
     {"+*"},
     {"NEWS.A linked.", kLinkedB, "LOCKED may not be (un)linked remotely.", "MUST linked.",
      "SECRET linked."},
     "USER=Otto Own\nADDR=3:33/7\nArea=SECRET\nArea=MUST\nArea=NEWS.B\nArea=NEWS.A\n"
     "OWNADDR=3:33/1\nPWD=otto\nGROUPS=1\nMAY=CONNECT\n"},
    {"connect invisible area",
     "Harry",
     {"+HIGH", "+PROGS"},
     {"Unknown area: \"HIGH\"", "Unknown area: \"PROGS\""},
     ""},
    {"connect without remote change",
     "Harry",
     {"LOCKED"},
     {"LOCKED may not be (un)linked remotely."},
     ""},
    {"connect with rescan", "Harry", {"=NEWS.B"}, {kLinkedB, kRescan}, Harry("Area=NEWS.B\n")},
    {"connect ,R", "Harry", {"NEWS.B,R anything"}, {kLinkedB, kRescan}, Harry("Area=NEWS.B\n")},
    {"RESCAN applies to later lines",
     "Harry",
     {"NEWS.A", "%RESCAN", "NEWS.B"},
     {"Area \"NEWS.A\" already connected.", kLinkedB, kRescan},
     Harry("Area=NEWS.B\n")},
    {"disconnect",
     "Harry",
     {"-NEWS.A"},
     {"NEWS.A unlinked."},
     Harry("",
           "PWD=secret\nLEVEL=10\nGROUPS=1\nACTIVE=Y\n"
           "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION,RESCAN\nAREA=AUTOCREATE:1\nAREA=MUST\n")},
    {"disconnect wildcard",
     "Harry",
     {"- NEWS*"},
     {"NEWS.A unlinked."},
     Harry("",
           "PWD=secret\nLEVEL=10\nGROUPS=1\nACTIVE=Y\n"
           "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION,RESCAN\nAREA=AUTOCREATE:1\nAREA=MUST\n")},
    {"disconnect mandatory", "Harry", {"-MUST"}, {"MUST is mandatory."}, ""},
    {"disconnect without remote change",
     "Harry",
     {"-LOCKED"},
     {"LOCKED may not be (un)linked remotely."},
     ""},
    {"disconnect not connected", "Harry", {"-NEWS.B"}, {"Area \"NEWS.B\" not connected."}, ""},
    {"disconnect unknown", "Harry", {"-NOPE"}, {"Unknown area: \"NOPE\""}, ""},
    {"pause",
     "Harry",
     {"%PAUSE"},
     {"Paused."},
     Harry("",
           "PWD=secret\nLEVEL=10\nGROUPS=1\nACTIVE=No\n"
           "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION,RESCAN\nAREA=AUTOCREATE:1\nAREA=NEWS.A,RS\n"
           "AREA=MUST\n")},
    {"resume",
     "Harry",
     {"%RESUME"},
     {"Resumed."},
     Harry("",
           "PWD=secret\nLEVEL=10\nGROUPS=1\nACTIVE=Yes\n"
           "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION,RESCAN\nAREA=AUTOCREATE:1\nAREA=NEWS.A,RS\n"
           "AREA=MUST\n")},
    {"pause one area keeps its letters",
     "Harry",
     {"%PAUSE NEWS.A", "%pause  news.a "},
     {"Area \"NEWS.A\" paused.", "Area \"NEWS.A\" paused."},
     Harry("",
           "PWD=secret\nLEVEL=10\nGROUPS=1\nACTIVE=Y\n"
           "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION,RESCAN\nAREA=AUTOCREATE:1\nAREA=NEWS.A,RSP\n"
           "AREA=MUST\n")},
    {"pause an area without letters spells its R out",
     "Harry",
     {"%PAUSE MUST"},
     {"Area \"MUST\" paused."},
     Harry("",
           "PWD=secret\nLEVEL=10\nGROUPS=1\nACTIVE=Y\n"
           "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION,RESCAN\nAREA=AUTOCREATE:1\nAREA=NEWS.A,RS\n"
           "AREA=MUST,RP\n")},
    {"pause then resume an area leaves its line as it was",
     "Harry",
     {"%PAUSE *", "%RESUME MUST", "%RESUME NEWS.A", "%RESUME NEWS.A"},
     {"Area \"NEWS.A\" paused.", "Area \"MUST\" paused.", "Area \"MUST\" resumed.",
      "Area \"NEWS.A\" resumed.", "Area \"NEWS.A\" resumed."},
     ""},
    {"pause an area not connected, unknown, a mask of none",
     "Harry",
     {"%PAUSE NEWS.B", "%RESUME NOPE", "%PAUSE PROG*"},
     {"Area \"NEWS.B\" not connected.", "Unknown area: \"NOPE\""},
     ""},
    {"pack on",
     "Harry",
     {"%PACK ON"},
     {"PackFiles: On", "PackTICs: On"},
     std::string(kHarryBlock) + "PackFiles=Yes\nPackTICs=Yes\n"},
    {"compress files",
     "Harry",
     {"%COMPRESS files"},
     {"PackFiles: On"},
     std::string(kHarryBlock) + "PackFiles=Yes\n"},
    {"compression tics",
     "Harry",
     {"%COMPRESSION TICS"},
     {"PackTICs: On"},
     std::string(kHarryBlock) + "PackTICs=Yes\n"},
    {"pack off changes nothing", "Harry", {"%PACK NO"}, {}, ""},
    {"pack zip", "Harry", {"%pack zip"}, {"Packer: ZIP"}, std::string(kHarryBlock) + "Packer=1\n"},
    {"pack then pack again",
     "Harry",
     {"%PACK ARJ", "%PACK ZIP"},
     {"Packer: ARJ", "Packer: ZIP"},
     std::string(kHarryBlock) + "Packer=1\n"},
    {"pack without parameter gets one answer",
     "Harry",
     {"%PACK", "%COMPRESS   "},
     {"set compression: parameter needed", "set compression: parameter needed"},
     ""},
    {"pack unknown packer", "Harry", {"%PACK RAR"}, {"Unknown packer: \"RAR\""}, ""},
    {"avail without uplinks", "Nora", {"%AVAIL"}, {"List of areas available from uplinks:"}, ""},
    {"a mask connects up to the link's MAXAREAS",
     "Mia",
     {"+*"},
     {kLinkedB, "LOCKED may not be (un)linked remotely.",
      "Not connected: you may be connected to at most 2 areas."},
     "USER=Mia Max\nADDR=2:240/4\nArea=NEWS.B\nPWD=mia\nGROUPS=1\nMAY=CONNECT\nMAXAREAS=2\n"
     "AREA=NEWS.A\n"},
    {"a connect past MAXAREAS, one already connected",
     "Mia",
     {"+NEWS.B", "+MUST", "NEWS.A"},
     {kLinkedB, "Not connected: you may be connected to at most 2 areas.",
      "Area \"NEWS.A\" already connected."},
     "USER=Mia Max\nADDR=2:240/4\nArea=NEWS.B\nPWD=mia\nGROUPS=1\nMAY=CONNECT\nMAXAREAS=2\n"
     "AREA=NEWS.A\n"},
    {"lists and help",
     "Harry",
     {"%LIST", "%LISTING", "%QUERY", "%LINKED", "%UNLINKED", "%HELP"},
     {"List of areas available to you:", "List of areas available to you:",
      "List of connected areas:", "List of connected areas:", "List of disconnected areas:",
      "available commands:"},
     ""},
    // Harry is connected to the template, which stays as it is.
    {"the auto-create template is an unknown area",
     "Harry",
     {"+AUTOCREATE:1", "autocreate:1", "=AUTOCREATE:1", "-AUTOCREATE:1", "+AUTOCREATE:*",
      "-AUTOCREATE:?"},
     {"Unknown area: \"AUTOCREATE:1\"", "Unknown area: \"AUTOCREATE:1\"",
      "Unknown area: \"AUTOCREATE:1\"", kRescan, "Unknown area: \"AUTOCREATE:1\"",
      "Unknown area: \"AUTOCREATE:*\"", "Unknown area: \"AUTOCREATE:?\""},
     ""},
    {"disconnect everything removes the lines of the areas disconnected only",
     "Harry",
     {"-*"},
     {"NEWS.A unlinked.", "LOCKED may not be (un)linked remotely.", "MUST is mandatory."},
     Harry("",
           "PWD=secret\nLEVEL=10\nGROUPS=1\nACTIVE=Y\n"
           "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION,RESCAN\nAREA=AUTOCREATE:1\nAREA=MUST\n")},
    {"unknown command",
     "Harry",
     {"%FOO bar"},
     {"Unknown command: \"FOO BAR\"", "available commands:"},
     ""},
    {"skipped lines", "Harry", {"\x01PID: other 1.0", "", "...NEWS.B", "--NEWS.A"}, {}, ""},
    {"tear line ends the request", "Harry", {"--- Mailer 1.0", "+NEWS.B"}, {}, ""},
    {"QUIT ends the request", "Harry", {"%QUIT", "+NEWS.B"}, {}, ""},
    {"NOTE ends the request", "Harry", {"%NOTE", "+NEWS.B"}, {}, ""},
    {"list, connect, disconnect, quit, signature",
     "Harry",
     {"%LIST", "+ALLFILES", "-NEWS*", "%QUIT", "Harry"},
     {"List of areas available to you:", "Unknown area: \"ALLFILES\"", "NEWS.A unlinked."},
     Harry("",
           "PWD=secret\nLEVEL=10\nGROUPS=1\nACTIVE=Y\n"
           "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION,RESCAN\nAREA=AUTOCREATE:1\nAREA=MUST\n")},
    {"no permission to connect",
     "Nora",
     {"+NEWS.B", "=NEWS.B"},
     {"You are not allowed to connect areas.", "You are not allowed to connect areas."},
     ""},
    {"no permission to disconnect",
     "Nora",
     {"-NEWS.A"},
     {"You are not allowed to disconnect areas."},
     ""},
    {"no permission to pause",
     "Nora",
     {"%PAUSE", "%RESUME", "%PAUSE NEWS.A", "%RESUME NEWS.A"},
     {"You are not allowed to pause.", "You are not allowed to pause.",
      "You are not allowed to pause.", "You are not allowed to pause."},
     ""},
    {"no permission to compress",
     "Nora",
     {"%PACK ON", "%COMPRESS ZIP", "%COMPRESSION OFF"},
     {"You are not allowed to change compression.", "You are not allowed to change compression.",
      "You are not allowed to change compression."},
     ""},
    {"lists need no permission", "Nora", {"%QUERY"}, {"List of connected areas:"}, ""},
    {"no permission to rescan",
     "Otto",
     {"NEWS.B,R"},
     {kLinkedB, "You are not allowed to rescan areas."},
     "USER=Otto Own\nADDR=3:33/7\nArea=NEWS.B\nOWNADDR=3:33/1\nPWD=otto\nGROUPS=1\nMAY=CONNECT\n"},
};

// Harry has no branch: for him, and for any other name, the default-constructed request is
// returned, which the tests use as Harry's. Subject repeats the PWD of the sender's block, for
// Nora and Otto in a different case, so their requests are answered as expected only if case is
// ignored there.
tRequest RequestFrom(const std::string& sender) {
  tRequest request;
  if (sender == "Nora") {
    request.From = "Nora Nobody";
    request.Orig = "2:240/2";
    request.Subject = "NORA";
  } else if (sender == "Mia") {
    request.From = "Mia Max";
    request.Orig = "2:240/4";
    request.Subject = "mia";
  } else if (sender == "Otto") {
    request.From = "Otto Own";
    request.Orig = "3:33/7";
    // Otto writes to the address his block gives as OWNADDR; the other senders keep the default
    // destination.
    request.Dest = "3:33/1";
    request.Subject = "Otto";
  }
  return request;
}

// Cuts one user's lines out of the USER section, up to and including the line break before the
// next "USER=". In "USER=A\nX\nUSER=B\n" that break is at 8, so 8 + 1 - 0 = 9 characters are
// taken: "USER=A\nX\n". The name is matched as a prefix, so one test user's name may not be the
// start of another's.
std::string BlockOf(const std::string& section, const std::string& name) {
  size_t begin = section.find("USER=" + name);
  // No real block looks like this, so a lost user shows up as a readable mismatch.
  if (begin == std::string::npos) return "<no block>";
  size_t end = section.find("\nUSER=", begin);
  return section.substr(begin, end == std::string::npos ? end : end + 1 - begin);
}

// A short name that is not listed falls through to Harry, so a new sender needs a branch here, in
// BlockBefore and in RequestFrom.
std::string FullName(const std::string& sender) {
  if (sender == "Mia") return "Mia Max";
  return sender == "Nora" ? "Nora Nobody" : sender == "Otto" ? "Otto Own" : "Harry Hub";
}

std::string BlockBefore(const std::string& sender) {
  if (sender == "Mia") return kMiaBlock;
  return sender == "Nora" ? kNoraBlock : sender == "Otto" ? kOttoBlock : kHarryBlock;
}

class RequestCommands : public ::testing::TestWithParam<tCommandCase> {};

// Each case gets a world of its own, so a block changed by one case can't leak into the next. The
// request is stored as message 1, one Scan carries it out, and the answers are the messages
// numbered above it.
TEST_P(RequestCommands, AnswerEachResultAndEditTheLinksBlock) {
  const tCommandCase& c = GetParam();
  tFileFixWorld world;
  auto sections = FileFixSections();
  // Mia is added at the end of the section, so the other blocks keep their text and hers runs to
  // the end.
  sections["USER"] += kMiaBlock;
  ASSERT_EQ(world.ReadConfig(sections), 0);
  const std::string before = world.UserSection();
  // Guards the constants above: if the shared configuration changes, the case stops here instead
  // of failing later with a misleading difference.
  ASSERT_EQ(BlockOf(before, FullName(c.Sender)), BlockBefore(c.Sender));
  tRequest request = RequestFrom(c.Sender);
  request.Lines = c.Lines;
  world.PutRequest(1, request);

  EXPECT_EQ(world.Scan(), 0);

  EXPECT_THAT(world.FirstLinesAfter(1), ElementsAreArray(c.Firsts));
  std::string after = world.UserSection();
  EXPECT_EQ(BlockOf(after, FullName(c.Sender)),
            c.BlockAfter.empty() ? BlockBefore(c.Sender) : c.BlockAfter);
  // The other links' blocks are never touched.
  for (const char* other : {"Harry", "Nora", "Otto", "Mia"}) {
    if (other == c.Sender) continue;
    EXPECT_EQ(BlockOf(after, FullName(other)), BlockOf(before, FullName(other))) << other;
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, RequestCommands, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<tCommandCase>& test) {
                           // GoogleTest takes only letters, digits and underscores in these names
                           // and wants each name once, while the table's names have blanks and
                           // commas. They must therefore still differ after CaseName.
                           return CaseName(test.param.Name);
                         });

// The letter P of an Area line is read as the area paused; FileFix pauses
// no NOPAUSE area, and the pause it writes is read so again.
TEST(RequestAreaPause, PausedLinesAreReadAndNoPauseAreasAreNotPaused) {
  tFileFixWorld world;
  auto sections = FileFixSections();
  sections["FILEAREAS"] += "AREA=ALWAYS\nGROUP=1\nFLAGS=REMOTE,NOPAUSE\n";
  // Pia has to be the last user of the section, because the final check compares the end of the
  // whole section. Her lines cover an area that can't be paused, one without letters and one
  // already paused.
  sections["USER"] +=
      "USER=Pia Pause\nADDR=2:240/6\nPWD=pia\nGROUPS=1\nMAY=PAUSE\n"
      "AREA=ALWAYS\nAREA=NEWS.A\nAREA=NEWS.B,sp\n";
  ASSERT_EQ(world.ReadConfig(sections), 0);
  // Looks the entry up anew at each call and returns a copy, so the checks after Scan see the
  // current state. The result of FindLinkEntry is dereferenced untested, so the tag has to be an
  // area Pia is connected to.
  auto entry = [&](const char* tag) {
    return *FindLinkEntry(world.Area(tag), world.User("Pia Pause"));
  };
  // The letters of "NEWS.B,sp" are the complete set: s gives Send, p gives Paused, and without an
  // R the link does not receive.
  EXPECT_TRUE(entry("NEWS.B").Paused);
  EXPECT_TRUE(entry("NEWS.B").Send);
  EXPECT_FALSE(entry("NEWS.B").Receive);
  EXPECT_FALSE(entry("NEWS.A").Paused);
  tRequest pia;
  pia.From = "Pia Pause";
  pia.Orig = "2:240/6";
  pia.Subject = "pia";
  pia.Lines = {"%PAUSE *"};
  world.PutRequest(1, pia);
  ASSERT_EQ(world.Scan(), 0);
  // NEWS.B was paused before and is still reported as paused. ALWAYS is answered last although its
  // line is Pia's first; it was appended last to FILEAREAS.
  EXPECT_THAT(world.FirstLinesAfter(1),
              ElementsAreArray({"Area \"NEWS.A\" paused.", "Area \"NEWS.B\" paused.",
                                "Area \"ALWAYS\" may not be paused."}));
  EXPECT_TRUE(entry("NEWS.A").Paused);
  EXPECT_FALSE(entry("ALWAYS").Paused);
  // A line without letters includes receiving. Once a P is written, the R has to be spelled out,
  // or NEWS.A would be read as not receiving, like "sp" above. NEWS.B needs no change and keeps
  // its lower-case letters.
  EXPECT_THAT(world.UserSection(),
              ::testing::EndsWith("MAY=PAUSE\nAREA=ALWAYS\nAREA=NEWS.A,RP\nAREA=NEWS.B,sp\n"));
}

// GENERAL's MAXAREAS bounds the links without one of their own; a link's
// MAXAREAS=0 is no bound, whatever GENERAL says.
TEST(RequestAreaLimit, GeneralBoundsTheLinksWithoutTheirOwn) {
  tFileFixWorld world;
  auto sections = FileFixSections();
  sections["GENERAL"] += "MAXAREAS=2\n";
  // Fred already has the two areas GENERAL allows, so his "+NEWS.B" can succeed only because his
  // own MAXAREAS=0 lifts the bound.
  sections["USER"] +=
      "USER=Free Fred\nADDR=2:240/5\nPWD=fred\nGROUPS=1\nMAY=CONNECT\n"
      "MAXAREAS=0\nAREA=NEWS.A\nAREA=MUST\n";
  ASSERT_EQ(world.ReadConfig(sections), 0);
  tRequest fred;
  fred.From = "Free Fred";
  fred.Orig = "2:240/5";
  fred.Subject = "fred";
  fred.Lines = {"+NEWS.B"};
  world.PutRequest(1, fred);
  tRequest harry;  // connected to NEWS.A and MUST
  harry.Lines = {"+NEWS.B"};
  world.PutRequest(2, harry);
  ASSERT_EQ(world.Scan(), 0);
  EXPECT_THAT(world.FirstLinesAfter(2),
              ElementsAreArray({kLinkedB, std::string("Not connected: you may be connected to "
                                                      "at most 2 areas.")}));
  // Harry's block has three AREA lines, yet the count logged is 2: the line of the template
  // AUTOCREATE:1 is not counted against the bound.
  EXPECT_THAT(world.Log(), ::testing::Contains("2 Not connected Harry Hub (2:240/1) to NEWS.B: "
                                               "connected to 2 areas, MAXAREAS is 2"));
  EXPECT_FALSE(IsConnected(world.Area("NEWS.B"), world.User("Harry Hub")));
}

// A request of three commands is answered by three netmails, or with
// ONERESPONSE by one holding the three bodies in order, an empty line between
// two; a request stopped by its bound on answers gets what it did in that one.
TEST(RequestOneResponse, GathersTheResultsOfARequestInOrder) {
  // Runs the lines as Harry in a new world, with or without ONERESPONSE. The new world is needed:
  // after the first run NEWS.B would be connected, and the same request would be answered
  // differently. The checks are EXPECT because ASSERT can't be used in a function that returns a
  // value.
  auto answers = [](bool one, const std::vector<std::string>& lines) {
    tFileFixWorld world;
    auto sections = FileFixSections();
    if (one) sections["GENERAL"] += "ONERESPONSE=Y\n";
    EXPECT_EQ(world.ReadConfig(sections), 0);
    tRequest request;
    request.Lines = lines;
    world.PutRequest(1, request);
    EXPECT_EQ(world.Scan(), 0);
    return world.MessagesAfter(1);
  };
  const std::vector<std::string> three = {"+NEWS.B", "NEWS.A", "%LIST"};
  const std::vector<tStoredMsg> apart = answers(false, three);
  ASSERT_EQ(apart.size(), 3u);
  EXPECT_EQ(apart[0].Body().front(), kLinkedB);
  EXPECT_EQ(apart[1].Body().front(), "Area \"NEWS.A\" already connected.");
  std::vector<std::string> joined;
  for (const tStoredMsg& msg : apart) {
    // The empty line goes before each body but the first, so three bodies get two separators and
    // none at the end.
    if (!joined.empty()) joined.emplace_back();
    const std::vector<std::string> body = msg.Body();
    joined.insert(joined.end(), body.begin(), body.end());
  }
  const std::vector<tStoredMsg> together = answers(true, three);
  ASSERT_EQ(together.size(), 1u);
  EXPECT_EQ(together[0].Body(), joined);
  EXPECT_EQ(together[0].From, apart[0].From);
  EXPECT_EQ(together[0].To, apart[0].To);
  EXPECT_EQ(together[0].Subject, apart[0].Subject);
  EXPECT_EQ(together[0].ReplyTo, 1);

  // Every line asks for an area already connected, which brings one answer and changes nothing, so
  // the last line is the one that goes past the bound.
  const std::vector<tStoredMsg> bounded =
      answers(true, std::vector<std::string>(kRequestAnswersMax + 1, "NEWS.A"));
  ASSERT_EQ(bounded.size(), 1u);
  EXPECT_THAT(bounded[0].Body().back(), StartsWith("Line 51 and the lines after it were not"));
  EXPECT_EQ(bounded[0].Body().size(), 2 * kRequestAnswersMax + 1);
}

// Every command the help names is one the robot carries out: sent alone, none
// is answered as unknown (Nora may do none of them, which is answered too).
TEST(RequestHelp, EveryCommandOfTheHelpIsKnown) {
  tFileFixWorld world;
  ASSERT_EQ(world.ReadConfig(FileFixSections()), 0);
  std::vector<std::string> commands;
  for (const std::string& line : ResponseBody(*world.Run().Config, nullptr, frHelp, "")) {
    if (line.empty() || line.front() != '%') continue;
    // Keeps the command word and gives it a parameter: a help line "%LIST text" becomes "%LIST
    // NEWPW". Where a line has no blank, find returns npos and substr keeps all of it.
    commands.push_back(line.substr(0, line.find(' ')) + " NEWPW");
  }
  // Without a fixed count the loops below would pass on an empty list if the help's layout
  // changed. A command added to the help or removed from it needs this number adjusted.
  ASSERT_EQ(commands.size(), 21u);
  for (size_t i = 0; i < commands.size(); ++i) {
    tRequest request = RequestFrom("Nora");
    request.Lines = {commands[i]};
    world.PutRequest(static_cast<int>(i) + 1, request);
  }
  ASSERT_EQ(world.Scan(), 0);
  for (const tStoredMsg& msg : world.MessagesAfter(static_cast<int>(commands.size()))) {
    ASSERT_FALSE(msg.Body().empty());
    EXPECT_THAT(msg.Body().front(), Not(StartsWith("Unknown command"))) << msg.Body().front();
  }
}

}  // namespace
}  // namespace kv::test
