// What one request may cost: the lines read and the answers given are
// bounded, a long line is cut, and the link is told in one more answer
// which lines were not done and why.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "filefix/filefix_world.h"

namespace kv::test {
namespace {

using ::testing::ElementsAreArray;

std::vector<std::string> Repeat(const std::string& line, size_t count) {
  return std::vector<std::string>(count, line);
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (std::vector<std::string>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const std::string kHelp = "available commands:";
const std::string kLinkedB = "NEWS.B linked.";

std::string NotDone(int line, const std::string& why) {
  return "Line " + std::to_string(line) + " and the lines after it were not done: " + why +
         "; send them in a new request.";
}
std::string Logged(int line, const std::string& why) {
  return "2 Msg #1: line " + std::to_string(line) + " and the lines after it not done: " + why;
}
const std::string kAnswersWhy = "a request gets at most 50 answers";
const std::string kLinesWhy = "FileFix reads at most 200 lines of a request";

struct tBoundCase {
  const char* Name;
  std::vector<std::string> Lines;
  std::vector<std::string> Firsts;  // first body line of each answer
  bool LinkedB;                     // the +NEWS.B line was carried out
  std::string Told = "";            // the log line about what was not done
};

void PrintTo(const tBoundCase& c, std::ostream* os) { *os << c.Name; }

// A line of %HELP 200,000 times: 1 MB without a line end.
const std::string kLongLine = [] {
  std::string line;
  for (int i = 0; i < 200000; ++i) line += "%HELP";
  return line;
}();

const tBoundCase kCases[] = {
    {"a flood of help gets 50 answers and one about the rest", Repeat("%HELP", 10000),
     Join({Repeat(kHelp, 50), {NotDone(51, kAnswersWhy)}}), false, Logged(51, kAnswersWhy)},
    {"lines past the 200th are not read",
     Join({Repeat("%RESCAN", 199), {"%HELP", "+NEWS.B", "%HELP"}}),
     {kHelp, NotDone(201, kLinesWhy)},
     false,
     Logged(201, kLinesWhy)},
    {"200 lines are all done",
     Join({Repeat("%RESCAN", 198), {"%HELP", "+NEWS.B"}}),
     {kHelp, kLinkedB, "Rescan not implemented yet."},
     true},
    {"empty lines and control lines are not counted",
     Join({Repeat("", 300), Repeat("\x01Via 2:240/1 @20240101.100000", 300), {"+NEWS.B"}}),
     {kLinkedB},
     true},
    {"a line that stops the request leaves nothing to tell",
     Join({Repeat("%HELP", 3), {"%QUIT"}, Repeat("%HELP", 1000)}), Repeat(kHelp, 3), false},
    // Its first 255 characters, as four display lines of 80, 80, 80 and 15.
    {"a 1 MB line is cut at 255 characters and the next line is read",
     {kLongLine, "+NEWS.B"},
     Join({Repeat(kHelp, 4), {kLinkedB}}),
     true},
    // Before, the wrapped rest of a long control line was a line to connect.
    {"a long control line is skipped whole",
     {"\x01PATH: 2:240/1" + std::string(300, 'X'), "+NEWS.B"},
     {kLinkedB},
     true},
    // A line is done whole, its answers all sent; no line is begun after.
    {"the line that reaches the bound is done whole", Join({Repeat("%HELP", 49), {"+*", "%HELP"}}),
     Join({Repeat(kHelp, 49),
           {kLinkedB, "LOCKED may not be (un)linked remotely.", "SECRET linked.",
            NotDone(51, kAnswersWhy)}}),
     true, Logged(51, kAnswersWhy)},
};

class RequestBounds : public ::testing::TestWithParam<tBoundCase> {};

TEST_P(RequestBounds, AreKeptAndTheRestIsToldInOneAnswer) {
  const tBoundCase& c = GetParam();
  tFileFixWorld world;
  ASSERT_EQ(world.ReadConfig(FileFixSections()), 0);
  tRequest request;
  request.Lines = c.Lines;
  world.PutRequest(1, request);

  EXPECT_EQ(world.Scan(), 0);

  EXPECT_THAT(world.FirstLinesAfter(1), ElementsAreArray(c.Firsts));
  EXPECT_EQ(world.UserSection().find("Area=NEWS.B") != std::string::npos, c.LinkedB);
  EXPECT_NE(world.Message(1).Attr & kAttrReceived, 0);
  std::vector<std::string> told;
  for (const std::string& line : world.Log()) {
    if (line.find("not done") != std::string::npos) told.push_back(line);
  }
  EXPECT_THAT(told, ElementsAreArray(c.Told.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{c.Told}));
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestBounds, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<tBoundCase>& test) {
                           return CaseName(test.param.Name);
                         });

}  // namespace
}  // namespace kv::test
