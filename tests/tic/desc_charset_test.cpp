/*
 * Checks which character set a TIC's App lines name and when list text is recoded with it. The
 * fixture keeps a log in an in-memory file system, so a test can see whether a lookup complained.
 * The lookup is tested by itself first, then through the text converter that also depends on the
 * configuration.
 */
#include "tic/desc_charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/mem_platform.h"
#include "tic/log_lines.h"

namespace kv {
namespace {

class DescCharsetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mem_.MakeDirs("/log"));
    ASSERT_TRUE(log_.OpenLog("/log/kv.log", "T", "test"));
  }
  std::vector<std::string> Log() { return test::LogLines(mem_, "/log/kv.log", "T"); }

  // Declared before log_, which is built on it and is destroyed first.
  tMemPlatform mem_;
  tLog log_{mem_};
};

TEST_F(DescCharsetTest, TheFirstCharsetLineNamesTheSet) {
  struct {
    std::vector<std::string> App;
    tCharset Expected;
  } cases[] = {
      {{}, csCp437},
      {{"Charset CP866 2"}, csCp866},
      {{"CHARSET:UTF-8 4"}, csUtf8},
      {{"Foo bar", "charset  latin-1 2", "Charset CP850 2"}, csLatin1},
      {{"CharsetX CP866 2", "Charset\tCP866"}, csCp437},  // no keyword of its own
  };
  for (const auto& c : cases) {
    tTic tic;
    tic.App = c.App;
    EXPECT_EQ(TicCharset(tic, log_), c.Expected) << (c.App.empty() ? "" : c.App.front());
  }
  EXPECT_TRUE(Log().empty());
}

TEST_F(DescCharsetTest, AnUnknownSetIsLoggedAndReadAsCp437) {
  tTic tic;
  tic.App = {"Charset KOI8-R 2"};
  EXPECT_EQ(TicCharset(tic, log_), csCp437);
  EXPECT_EQ(Log(), std::vector<std::string>{"3 Unknown charset \"KOI8-R 2\", taken as CP437"});
}

TEST_F(DescCharsetTest, RecodesOnlyWithDescCharsetUtf8) {
  tTic tic;
  tic.App = {"Charset CP866 2", "Charset BOGUS"};
  tConfig config;
  EXPECT_EQ(tListText(config, tic, log_)("\x8F\xE0\xA8"), "\x8F\xE0\xA8");
  config.DescUtf8 = true;
  // In CP866 the bytes 8F E0 A8 are При and A2 is в; the CR LF between them passes through.
  EXPECT_EQ(tListText(config, tic, log_)("\x8F\xE0\xA8\r\n\xA2"), "При\r\nв");
  EXPECT_TRUE(Log().empty()) << "the TIC is looked at only for recoding, and its first line";
}

}  // namespace
}  // namespace kv
