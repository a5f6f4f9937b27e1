// %RESEND and %RESCAN: the answers of each request, and the files and TICs
// the link's flow file holds afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "filefix/filefix_world.h"
#include "outbound/binkley.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr int64_t kDay = 86400;
// The file name is the net and node of 2:240/1 in four hex digits each: 240 is 00f0 and 1 is 0001.
// It has to agree with Harry's address and with the outbound directory the tests pass.
constexpr const char* kFlow = "/fido/out/00f00001.flo";  // Harry's, from 2:240/500

// NEWS.A holds four files: old.zip (10 days), mid.zip (5 days), and
// zeta.zip and alpha.zip of one time (a day and a minute), zeta first in "files.bbs".
// Harry gets TICs; he sends into NEWS.B and does not receive it. A request gets at most
// three files again.
std::map<std::string, std::string> ResendSections() {
  // Edits the shared configuration as text: each replace takes out exactly the line it searched
  // for (12 and 10 are the lengths with the line break) and puts that line back with more behind
  // it. If a searched line is no longer there, find returns npos and replace throws.
  auto sections = FileFixSections();
  sections["GENERAL"] += "RESCANMAX=3\n";
  std::string& areas = sections["FILEAREAS"];
  areas.replace(areas.find("AREA=NEWS.A\n"), 12, "AREA=NEWS.A\nPATH=/fido/files/a\n");
  areas.replace(areas.find("AREA=NEWS.B\n"), 12, "AREA=NEWS.B\nPATH=/fido/files/b\n");
  std::string& users = sections["USER"];
  // The search stops at the first AREA=MUST line of the section, which has to be Harry's. The S
  // without an R connects him to NEWS.B as a sender only.
  users.replace(users.find("AREA=MUST\n"), 10, "AREA=MUST\nAREA=NEWS.B,S\nFLAGS=TIC\n");
  return sections;
}

// Returns void because the ASSERT macros need that. Times are counted back from the platform's own
// clock, so the ages hold whatever that clock says. The extra 60 seconds put alpha.zip and
// zeta.zip just outside "1D" and well inside "7d".
void PutAreaFiles(tMemPlatform& platform) {
  const int64_t now = platform.UnixNow();
  // alpha.zip is created before zeta.zip and also sorts before it, so the expected order of zeta,
  // then alpha, has to come from "files.bbs".
  const std::pair<const char*, int64_t> files[] = {
      {"old.zip", now - 10 * kDay},
      {"mid.zip", now - 5 * kDay},
      {"alpha.zip", now - kDay - 60},
      {"zeta.zip", now - kDay - 60},
  };
  for (const auto& [name, time] : files) {
    // The content is the name and one more character, which gives each file a known size:
    // "alpha.zip!" has 10 bytes, the Size the TIC test expects.
    ASSERT_TRUE(platform.WriteFile(std::string("/fido/files/a/") + name, std::string(name) + "!"));
    ASSERT_EQ(platform.SetFileTime(std::string("/fido/files/a/") + name, time), 0);
  }
  // The names are in upper case here and in lower case in the directory, so a file gets its
  // description and its place in the order only if case is ignored.
  ASSERT_TRUE(platform.WriteFile("/fido/files/a/files.bbs",
                                 "ZETA.ZIP Zeta\r\nOLD.ZIP Old one\r\nMID.ZIP Middle\r\n"
                                 "ALPHA.ZIP Alpha first line\r\n second line\r\n"));
  // With this, both lists really lie in the directory, so the answer "no such file" for them shows
  // that they are held back and not that they are missing.
  ASSERT_TRUE(platform.WriteFile("/fido/files/a/files.lng", "ZETA.ZIP zeta-long.zip\r\n"));
  ASSERT_TRUE(platform.MakeDirs("/fido/files/b"));
}

struct tResendCase {
  const char* Name;
  std::string Sender;  // Harry or Nora
  std::vector<std::string> Lines;
  std::vector<std::string> Firsts;  // first body line of each response
  std::vector<std::string> Sent;    // the files of the flow file, in order
};

void PrintTo(const tResendCase& c, std::ostream* os) {
  *os << c.Name << ": " << ::testing::PrintToString(c.Lines);
}

// A line that would pass the maximum of three sends nothing at all, not a part: asking for 4 files
// gives none. The count runs over the whole request: 1 and then 2 files make 3, and the next
// single file is refused with "3 sent already". A successful %RESEND answers with the name as
// stored (mid.zip), a refusal with the upper-case form (MID.ZIP).
const tResendCase kCases[] = {
    {"resend one file",
     "Harry",
     {"%RESEND mid.zip NEWS.A"},
     {"mid.zip of NEWS.A queued again."},
     {"mid.zip"}},
    {"rescan the last two, files.bbs order for one time",
     "Harry",
     {"%RESCAN news.a 2"},
     {"NEWS.A rescanned: 2 file(s) queued again."},
     {"zeta.zip", "alpha.zip"}},
    {"rescan the last seven days",
     "Harry",
     {"%RESCAN NEWS.A 7d"},
     {"NEWS.A rescanned: 3 file(s) queued again."},
     {"mid.zip", "zeta.zip", "alpha.zip"}},
    {"rescan a day with nothing in it",
     "Harry",
     {"%RESCAN NEWS.A 1D"},
     {"NEWS.A rescanned: 0 file(s) queued again."},
     {}},
    {"rescan all passes the maximum",
     "Harry",
     {"%RESCAN NEWS.A"},
     {"NEWS.A not rescanned: 4 file(s) asked for, a request gets 3 at most."},
     {}},
    {"the maximum counts the whole request",
     "Harry",
     {"%RESEND old.zip NEWS.A", "%RESCAN NEWS.A 2", "%RESEND mid.zip NEWS.A"},
     {"old.zip of NEWS.A queued again.", "NEWS.A rescanned: 2 file(s) queued again.",
      "MID.ZIP of NEWS.A not sent again: 1 file(s) asked for, a request gets 3 at most (3 sent "
      "already)."},
     {"old.zip", "zeta.zip", "alpha.zip"}},
    {"unknown area",
     "Harry",
     {"%RESEND mid.zip NOPE", "%RESCAN HIGH 1"},
     {"MID.ZIP of NOPE not sent again: unknown area.", "HIGH not rescanned: unknown area."},
     {}},
    {"not connected",
     "Harry",
     {"%RESCAN LOCKED 1"},
     {"LOCKED not rescanned: you are not connected to the area."},
     {}},
    {"connected without receiving",
     "Harry",
     {"%RESEND mid.zip NEWS.B"},
     {"MID.ZIP of NEWS.B not sent again: you do not receive the area."},
     {}},
    {"paused",
     "Harry",
     {"%PAUSE", "%RESEND mid.zip NEWS.A"},
     {"Paused.", "MID.ZIP of NEWS.A not sent again: you are paused."},
     {}},
    {"the area paused alone",
     "Harry",
     {"%PAUSE NEWS.A", "%RESEND mid.zip NEWS.A"},
     {"Area \"NEWS.A\" paused.", "MID.ZIP of NEWS.A not sent again: you have paused the area."},
     {}},
    {"no such file, and never the lists",
     "Harry",
     {"%RESEND gone.zip NEWS.A", "%RESEND files.bbs NEWS.A", "%RESEND files.lng NEWS.A"},
     {"GONE.ZIP of NEWS.A not sent again: the area has no such file.",
      "FILES.BBS of NEWS.A not sent again: the area has no such file.",
      "FILES.LNG of NEWS.A not sent again: the area has no such file."},
     {}},
    {"a count that is none",
     "Harry",
     {"%RESCAN NEWS.A x", "%RESCAN NEWS.A 0d"},
     {"NEWS.A not rescanned: \"X\" is no count of files (N) or of days (Nd).",
      "NEWS.A not rescanned: \"0D\" is no count of files (N) or of days (Nd)."},
     {}},
    {"resend without area",
     "Harry",
     {"%RESEND mid.zip"},
     {"%RESEND <file> <area>: parameter needed"},
     {}},
    {"no permission",
     "Nora",
     {"%RESEND mid.zip NEWS.A", "%RESCAN NEWS.A 1"},
     {"You are not allowed to rescan areas.", "You are not allowed to rescan areas."},
     {}},
};

// The file lines of the flow file (not the TICs), by name.
std::vector<std::string> SentFiles(tMemPlatform& platform) {
  // A flow file that was not written is read as empty text, so a refused request gives an empty
  // list. From "/fido/files/a/mid.zip" the part after the last slash is kept; without a slash npos
  // + 1 is 0 and the whole line stays.
  std::vector<std::string> sent;
  for (const std::string& line : SplitTextLines(platform.ReadFile(kFlow).value_or(""))) {
    if (line.empty() || line.find(".tic") != std::string::npos) continue;
    sent.push_back(line.substr(line.rfind('/') + 1));
  }
  return sent;
}

// The parameterized tests are registered as "Requests/Resend", so the plain tests named Resend
// below form a suite of their own and do not use this class.
class Resend : public ::testing::TestWithParam<tResendCase> {};

TEST_P(Resend, AnswersAndQueuesTheFilesWithNewTics) {
  const tResendCase& c = GetParam();
  tFileFixWorld world;
  ASSERT_EQ(world.ReadConfig(ResendSections()), 0);
  PutAreaFiles(world.Platform());
  tRun& run = world.Run();
  // The outbound takes the configuration, so it can be created only after ReadConfig, and it has
  // to be there before Scan queues files. The directory given here is the one kFlow lies in.
  run.Outbound = std::make_unique<tBTOutbound>(run.Platform, *run.Config, run.Log, "/fido/out",
                                               run.Config->Addresses.front());
  tRequest request;
  if (c.Sender == "Nora") {
    request.From = "Nora Nobody";
    request.Orig = "2:240/2";
    request.Subject = "NORA";
  }
  request.Lines = c.Lines;
  world.PutRequest(1, request);

  EXPECT_EQ(world.Scan(), 0);

  EXPECT_THAT(world.FirstLinesAfter(1), ElementsAreArray(c.Firsts));
  EXPECT_THAT(SentFiles(world.Platform()), ElementsAreArray(c.Sent));
  const std::vector<tDirEntry> tics = world.Platform().FindFiles("/fido/out/*.tic", saFiles);
  // One TIC is expected for each file queued, and none where the request was refused.
  EXPECT_EQ(tics.size(), c.Sent.size());
}

INSTANTIATE_TEST_SUITE_P(Requests, Resend, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<tResendCase>& test) {
                           return CaseName(test.param.Name);
                         });

// The TIC made for a file sent again: the area's description, this system
// as origin and in Path and SeenBy, the link in SeenBy, its password, and
// the description of "files.bbs" with its second line.
TEST(Resend, TheNewTicDescribesTheFileAsTheAreaHoldsIt) {
  tFileFixWorld world;
  ASSERT_EQ(world.ReadConfig(ResendSections()), 0);
  PutAreaFiles(world.Platform());
  tRun& run = world.Run();
  run.Outbound = std::make_unique<tBTOutbound>(run.Platform, *run.Config, run.Log, "/fido/out",
                                               run.Config->Addresses.front());
  tRequest request;
  request.Lines = {"%RESEND alpha.zip NEWS.A"};
  world.PutRequest(1, request);
  ASSERT_EQ(world.Scan(), 0);

  const std::string flow = world.Platform().ReadFile(kFlow).value_or("");
  ASSERT_THAT(flow, HasSubstr("/fido/files/a/alpha.zip\r\n"));
  const size_t caret = flow.find('^');
  // The caret leads the line of the TIC, whose path runs from behind it to the carriage return.
  // Without this check a missing caret would make caret + 1 wrap to 0, and the start of the flow
  // file would be taken as the path.
  ASSERT_NE(caret, std::string::npos) << flow;
  const std::string ticPath = flow.substr(caret + 1, flow.find('\r', caret) - caret - 1);
  const std::string tic = world.Platform().ReadFile(ticPath).value_or("");
  // Path is checked only up to the blank, as the rest of that line is not fixed here, and the CRC
  // below only by its presence. PW is Harry's PWD in upper case.
  for (const char* line :
       {"Area NEWS.A\r\n", "AreaDesc News A\r\n", "Origin 2:240/500\r\n", "From 2:240/500\r\n",
        "To Harry Hub, 2:240/1\r\n", "File alpha.zip\r\n", "Desc Alpha first line\r\n",
        "LDesc Alpha first line\r\n", "LDesc second line\r\n", "Path 2:240/500 ",
        "SeenBy 2:240/500\r\n", "SeenBy 2:240/1\r\n", "PW SECRET\r\n", "Size 10\r\n"}) {
    EXPECT_THAT(tic, HasSubstr(line));
  }
  EXPECT_THAT(tic, HasSubstr("CRC "));
  EXPECT_THAT(world.Log(), testing::Contains(HasSubstr("Sent \"/fido/files/a/alpha.zip\" of "
                                                       "NEWS.A again to Harry Hub (2:240/1)")));
}

// With LDESCCHAR set, the continuation lines of "files.bbs" are told by it,
// as the toss writes them, and its lead is not part of the description.
TEST(Resend, TheDescriptionIsReadWithTheLeadOfContinuationLines) {
  tFileFixWorld world;
  auto sections = ResendSections();
  sections["GENERAL"] += "LDESCCHAR=|\n";
  ASSERT_EQ(world.ReadConfig(sections), 0);
  PutAreaFiles(world.Platform());
  // Replaces the list PutAreaFiles has just written, so it has to come after that call.
  ASSERT_TRUE(world.Platform().WriteFile("/fido/files/a/files.bbs",
                                         "ALPHA.ZIP Alpha first line\r\n|second line\r\n"));
  tRun& run = world.Run();
  run.Outbound = std::make_unique<tBTOutbound>(run.Platform, *run.Config, run.Log, "/fido/out",
                                               run.Config->Addresses.front());
  tRequest request;
  request.Lines = {"%RESEND alpha.zip NEWS.A"};
  world.PutRequest(1, request);
  ASSERT_EQ(world.Scan(), 0);
  const std::vector<tDirEntry> tics = world.Platform().FindFiles("/fido/out/*.tic", saFiles);
  ASSERT_EQ(tics.size(), 1u);
  const std::string tic = world.Platform().ReadFile("/fido/out/" + tics[0].Name).value_or("");
  // Both lines are searched as one string, which shows that they follow each other directly and
  // that the "|" is gone.
  EXPECT_THAT(tic, HasSubstr("LDesc Alpha first line\r\nLDesc second line\r\n"));
}

// A link that packs gets the file and its TIC through the ArcList, as a
// tossed file: nothing goes into its flow file until PACK.
TEST(Resend, ALinkThatPacksGetsTheFileThroughTheArcList) {
  tFileFixWorld world;
  auto sections = ResendSections();
  std::string& users = sections["USER"];
  users.replace(users.find("FLAGS=TIC\n"), 10, "FLAGS=TIC\nPackFiles=Yes\nPackTICs=Yes\n");
  ASSERT_EQ(world.ReadConfig(sections), 0);
  PutAreaFiles(world.Platform());
  tRun& run = world.Run();
  run.Outbound = std::make_unique<tBTOutbound>(run.Platform, *run.Config, run.Log, "/fido/out",
                                               run.Config->Addresses.front());
  tRequest request;
  request.Lines = {"%RESEND mid.zip NEWS.A"};
  world.PutRequest(1, request);
  ASSERT_EQ(world.Scan(), 0);

  EXPECT_THAT(world.FirstLinesAfter(1), ElementsAreArray({"mid.zip of NEWS.A queued again."}));
  // There must be no flow file at all; an empty one would fail here too.
  EXPECT_FALSE(world.Platform().ReadFile(kFlow).has_value());
  const std::string arcList = world.Platform().ReadFile(run.Config->ArcLst).value_or("");
  EXPECT_THAT(arcList, HasSubstr("/fido/files/a/mid.zip"));
  EXPECT_THAT(arcList, HasSubstr(".tic"));
}

}  // namespace
}  // namespace kv::test
