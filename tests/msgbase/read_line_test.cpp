// Display lines as every message base format returns them, over a text held
// in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/mem_platform.h"
#include "fakes/unavailable_msg.h"

namespace kv {
namespace {

// Only the text reader of a message base, over a string.
class tTextMsgBase : public tUnavailableMsgBase {
 public:
  tTextMsgBase(tPlatform& platform, std::string text)
      : tUnavailableMsgBase(platform, 0), text_(std::move(text)) {}
  char ReadChar() override {
    if (pos_ < static_cast<int32_t>(text_.size())) return text_[pos_++];
    endOfText_ = true;
    return 0;
  }
  int32_t GetTextPos() override { return pos_; }
  void SetTextPos(int32_t position) override { pos_ = position; }

 private:
  std::string text_;
  int32_t pos_ = 0;
};

// Lines until the first empty line after the end of the text.
std::vector<std::string> AllLines(tMsgBase& base) {
  std::vector<std::string> lines;
  for (int guard = 0; guard < 100; ++guard) {
    std::string line = base.ReadLine();
    if (line.empty() && base.EndOfText()) break;
    lines.push_back(line);
  }
  return lines;
}

std::string Letters(size_t n, char from = 'a') {
  std::string out;
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(from + i % 26));
  return out;
}

struct tLineCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

void PrintTo(const tLineCase& c, std::ostream* os) { *os << c.name; }

class ReadLine : public ::testing::TestWithParam<tLineCase> {
 protected:
  tMemPlatform fs_;
};

TEST_P(ReadLine, ReturnsDisplayLines) {
  tTextMsgBase base(fs_, GetParam().text);
  EXPECT_EQ(AllLines(base), GetParam().lines);
}

const std::string k100 = Letters(100);
// 74 letters, a space at position 75, 25 more letters.
const std::string kSpaceAt75 = Letters(74) + " " + Letters(25, 'A');
// 79 letters and three blanks: the first line ends with the first blank; of
// the two that begin the continuation only one is dropped.
const std::string kThreeBlanks = Letters(79) + "   " + Letters(5, 'A');

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLine,
    ::testing::Values(
        tLineCase{"Simple", "one\rtwo\r", {"one", "two"}},
        tLineCase{"LastLineWithoutCr", "one\rtwo", {"one", "two"}},
        tLineCase{"EmptyLinesKept", "a\r\rb\r", {"a", "", "b"}},
        tLineCase{"HundredWithoutSpaces", k100 + "\r", {k100.substr(0, 80), k100.substr(80)}},
        tLineCase{
            "SpaceAt75", kSpaceAt75 + "\r", {kSpaceAt75.substr(0, 75), kSpaceAt75.substr(75)}},
        tLineCase{"ContinuationLosesOneBlank",
                  kThreeBlanks + "\r",
                  {kThreeBlanks.substr(0, 80), " " + Letters(5, 'A')}},
        tLineCase{"LfNulSoftCrDropped",
                  std::string("a\nb\0c\x8D"
                              "d\r\ne\r",
                              11),
                  {"abcd", "e"}},
        tLineCase{"ControlLinesComeBack",
                  "\x01INTL 2:1/2 2:1/3\rtext\r",
                  {"\x01INTL 2:1/2 2:1/3", "text"}},
        tLineCase{"EightBitBytesKept", "\x84\x94\x81\xE1\r", {"\x84\x94\x81\xE1"}},
        tLineCase{"Empty", "", {}}),
    [](const ::testing::TestParamInfo<tLineCase>& test) { return test.param.name; });

TEST(ReadLineEnd, LastLineLeavesEndOfTextClearThenEmptyLinesSetIt) {
  tMemPlatform fs;
  tTextMsgBase base(fs, "only\r");
  EXPECT_EQ(base.ReadLine(), "only");
  EXPECT_FALSE(base.EndOfText());
  EXPECT_FALSE(base.LineOpen());
  EXPECT_EQ(base.ReadLine(), "");
  EXPECT_TRUE(base.EndOfText());
  EXPECT_EQ(base.ReadLine(), "");
  EXPECT_TRUE(base.EndOfText());
}

TEST(ReadLineEnd, WrappedLineLeavesLineOpen) {
  tMemPlatform fs;
  tTextMsgBase base(fs, k100 + "\r");
  EXPECT_EQ(base.ReadLine().size(), 80u);
  EXPECT_TRUE(base.LineOpen());
  EXPECT_EQ(base.GetTextPos(), 80);  // back on the character that did not fit
  EXPECT_EQ(base.ReadLine().size(), 20u);
  EXPECT_FALSE(base.LineOpen());
}

TEST(WriteHelpers, WriteLineEndsWithCr) {
  class tSink : public tUnavailableMsgBase {
   public:
    explicit tSink(tPlatform& p) : tUnavailableMsgBase(p, 0) {}
    int16_t WriteChar(char c) override {
      text.push_back(c);
      return 0;
    }
    std::string text;
  };
  tMemPlatform fs;
  tSink sink(fs);
  sink.WriteText("ab");
  sink.WriteLine("c");
  sink.WriteLine("\x01PID: x");
  EXPECT_EQ(sink.text, "abc\r\x01PID: x\r");
}

}  // namespace
}  // namespace kv
