// Archives named by ARCNAMES are unpacked into the inbound with a real
// archiver before the TICs are tossed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::HasSubstr;

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(Unpack, ReceivedArchiveIsUnpackedAndItsTicTossed) {
  if (!Have("zip") || !Have("unzip")) GTEST_SKIP() << "zip/unzip are not installed";
  tScratchNode node;
  node.Write("fido/kelvane.cfg", TossConfig() +
                                     "[UNPACKER]\nUNPACKER=1,ZIP,unzip -o -j -qq %A -d %D\n"
                                     "[ARCNAMES]\nARCNAME=BUNDLE*.ZIP,1\nARCNAME=BROKEN*.ZIP,1\n");
  tTicDrop drop{.Name = "inzip.tic", .File = "payload.txt"};
  node.Write("stage/inzip.tic", TicText(drop));
  node.Write("stage/payload.txt", drop.Content);
  node.Write("fido/inbound/.keep", "");
  // A name with a blank and a quote: the command line must keep it one word.
  std::string zip = "cd " + node.At("stage").string() + " && zip -q \"" +
                    node.At("fido/inbound/bundle it's.zip").string() +
                    "\" inzip.tic payload.txt";
  ASSERT_EQ(std::system(zip.c_str()), 0);
  node.Write("fido/inbound/broken1.zip", "this is no archive");

  tRunResult run = node.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  std::string log = node.Read("fido/KELVANE.LOG");
  EXPECT_EQ(node.Read("fido/FILES/FILES/payload.txt"), drop.Content) << log;
  EXPECT_FALSE(node.Exists("fido/inbound/bundle it's.zip")) << "an unpacked archive is deleted";
  EXPECT_TRUE(node.Exists("fido/inbound/broken1.zip")) << "a failed one stays";
  EXPECT_THAT(log, HasSubstr("Could not unpack \"C:\\FIDO\\INBOUND\\broken1.zip\"!"));
  EXPECT_THAT(log, HasSubstr("UnPacker returned error (errorlevel 9)"));
}

}  // namespace
}  // namespace kv::test
