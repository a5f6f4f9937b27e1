// Archives named by ARCNAMES are unpacked into the inbound with a real
// archiver before the TICs are tossed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(Unpack, ReceivedArchiveIsUnpackedAndItsTicTossed) {
  if (!HaveProgram("zip") || !HaveProgram("unzip")) GTEST_SKIP() << "zip/unzip are not installed";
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

// The ARCNAMES section of the sample configuration, as a sysop starts with it.
std::string SampleArcNames() {
  std::string cfg = SampleConfig();
  size_t start = cfg.find("[ARCNAMES]");
  size_t end = cfg.find("\n[", start);
  return start == std::string::npos ? std::string() : cfg.substr(start, end - start + 1);
}

// Zips the files of the stage directory into the archive (a host path).
bool Zip(const tScratchNode& node, const std::string& archive, const std::string& files) {
  std::string cmd = "cd " + node.At("stage").string() + " && zip -q -j " + archive + " " + files;
  return std::system(cmd.c_str()) == 0;
}

TEST(Unpack, ArchivesThatTicsNameAreTossedWhilePackedMailIsUnpacked) {
  if (!HaveProgram("zip") || !HaveProgram("unzip")) GTEST_SKIP() << "zip/unzip are not installed";
  tScratchNode node;
  // What PACK makes first, then every ZIP: the ZIPs a packed archive brings
  // with their TICs must stay files too.
  ASSERT_THAT(SampleArcNames(), HasSubstr("ARCNAME="));
  node.Write("fido/kelvane.cfg", TossConfig() +
                                     "[UNPACKER]\nUNPACKER=1,ZIP,unzip -o -j -qq %A -d %D\n" +
                                     SampleArcNames() + "ARCNAME=*.ZIP,1\n");
  node.Write("stage/inner.txt", "inside a payload\r\n");
  ASSERT_TRUE(Zip(node, "payload.zip", "inner.txt"));
  ASSERT_TRUE(Zip(node, "packed.zip", "inner.txt"));
  const std::string payload = node.Read("stage/payload.zip");
  const std::string packed = node.Read("stage/packed.zip");
  // A file echo's ZIP with its TIC, straight in the inbound.
  DropTic(node, {.Name = "payload.tic", .File = "payload.zip", .Content = payload});
  // A link's packed mail, named as PACK names archives for 2:240/500: a ZIP
  // payload and a text file, each with its TIC.
  tTicDrop packedDrop{.Name = "kv0a1b2c.tic", .File = "packed.zip", .Content = packed};
  tTicDrop noteDrop{.Name = "kv0a1b2d.tic", .File = "note.txt", .Content = "a note\r\n"};
  for (const tTicDrop& drop : {packedDrop, noteDrop}) {
    node.Write("stage/" + drop.Name, TicText(drop));
    node.Write("stage/" + drop.File, drop.Content);
  }
  ASSERT_TRUE(Zip(node, node.At("fido/inbound/00f001f4.c00").string(),
                  "kv0a1b2c.tic packed.zip kv0a1b2d.tic note.txt"));

  tRunResult run = node.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  std::string log = node.Read("fido/KELVANE.LOG");
  EXPECT_EQ(node.Read("fido/FILES/FILES/payload.zip"), payload) << log;
  EXPECT_EQ(node.Read("fido/FILES/FILES/packed.zip"), packed) << log;
  EXPECT_EQ(node.Read("fido/FILES/FILES/note.txt"), "a note\r\n") << log;
  EXPECT_THAT(FilesIn(node, "fido/inbound"), IsEmpty()) << log;
  EXPECT_THAT(FilesIn(node, "fido/BAD"), IsEmpty()) << log;
  std::vector<tLogLine> lines = LogLines(log);
  EXPECT_THAT(lines, Contains(tLogLine{':', "Processing C:\\FIDO\\INBOUND\\00f001f4.c00"}));
  for (const char* name : {"payload.zip", "packed.zip"}) {
    EXPECT_THAT(lines, Contains(tLogLine{':', std::string("Leaving \"C:\\FIDO\\INBOUND\\") +
                                                   name + "\" for its TIC"}));
  }
}

}  // namespace
}  // namespace kv::test
