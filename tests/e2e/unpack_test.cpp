// Archives named by ARCNAMES are unpacked into the inbound with a real
// archiver before the TICs are tossed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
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
                    node.At("fido/inbound/bundle it's.zip").string() + "\" inzip.tic payload.txt";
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
bool Zip(const tScratchNode& node, const std::string& archive, const std::string& files,
         const std::string& flags = "") {
  std::string cmd =
      "cd " + node.At("stage").string() + " && zip -q -j " + flags + " " + archive + " " + files;
  return std::system(cmd.c_str()) == 0;
}

// The UNPACKER section of the sample configuration.
std::string SampleUnpacker() {
  std::string cfg = SampleConfig();
  size_t start = cfg.find("[UNPACKER]");
  size_t end = cfg.find("\n[", start);
  return start == std::string::npos ? std::string() : cfg.substr(start, end - start + 1);
}

// The entries of a directory below the root, directories and hidden names
// included.
std::vector<std::string> EntriesIn(const tScratchNode& node, const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(node.At(dir))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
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
    EXPECT_THAT(lines, Contains(tLogLine{':', std::string("Leaving \"C:\\FIDO\\INBOUND\\") + name +
                                                  "\" for its TIC"}));
  }
}

// Packed mail from any sender, unpacked with the sample's unpacker: the
// uplink's nodelist.z12 and its TIC wait in the inbound. An archive that would
// replace it, that grows past the bounds or holds a link goes to BAD whole,
// and nothing of it reaches the inbound.
TEST(Unpack, AnArchiveNeverReplacesAWaitingFileAndStaysWithinTheBounds) {
  if (!HaveProgram("zip") || !HaveProgram("unzip")) GTEST_SKIP() << "zip/unzip are not installed";
  ASSERT_THAT(SampleUnpacker(), HasSubstr("UNPACKER="));
  const std::string arc = "C:\\FIDO\\INBOUND\\00f001f4.c00";
  const struct {
    std::string what, settings, members, flags, inboundName, logLine;
    bool refused;
  } cases[] = {
      {"the waiting name", "", "nodelist.z12 other.txt", "", "nodelist.z12",
       "Refused \"" + arc +
           "\": its \"nodelist.z12\" would replace "
           "\"C:\\FIDO\\INBOUND\\nodelist.z12\"",
       true},
      {"the waiting name in another case", "", "nodelist.z12 other.txt", "", "NODELIST.Z12",
       "Refused \"" + arc +
           "\": its \"nodelist.z12\" would replace "
           "\"C:\\FIDO\\INBOUND\\NODELIST.Z12\"",
       true},
      {"a zip bomb", "UNPACKMAXMB=1", "zeros.bin other.txt", "", "nodelist.z12",
       "Stopped unpacking \"" + arc + "\": it wrote more than 1 MB (UNPACKMAXMB)", true},
      {"too many files", "UNPACKMAXFILES=3", "f1 f2 f3 f4 f5 other.txt", "", "nodelist.z12",
       "Stopped unpacking \"" + arc + "\": it wrote more than 3 files (UNPACKMAXFILES)", true},
      {"a symbolic link", "", "link.txt other.txt", "-y", "nodelist.z12",
       "Refused \"" + arc + "\": its \"link.txt\" is a symbolic link", true},
      // What a killed run moved in already is no clash: the same bytes.
      {"a copy of what waits", "", "uplink/nodelist.z12 other.txt", "", "nodelist.z12",
       "\"C:\\FIDO\\INBOUND\\nodelist.z12\" is in the inbound already, as \"" + arc + "\" holds it",
       false},
  };
  for (const auto& c : cases) {
    tScratchNode node;
    std::string cfg = TossConfig() + SampleUnpacker() + SampleArcNames();
    if (!c.settings.empty()) cfg = ReplaceLine(cfg, "LOCALPWD=", "LOCALPWD=LOCAL\n" + c.settings);
    node.Write("fido/kelvane.cfg", cfg);
    const std::string uplinks = "the uplink's nodelist\r\n";
    DropTic(node, {.Name = "nodelist.tic", .File = c.inboundName, .Content = uplinks});
    node.Write("stage/uplink/nodelist.z12", uplinks);
    node.Write("stage/nodelist.z12", "the attacker's nodelist\r\n");
    node.Write("stage/other.txt", "more\r\n");
    node.Write("stage/zeros.bin", std::string(8 << 20, '\0'));
    for (const char* f : {"f1", "f2", "f3", "f4", "f5"}) node.Write(std::string("stage/") + f, f);
    std::filesystem::create_symlink("/etc/passwd", node.At("stage/link.txt"));
    ASSERT_TRUE(Zip(node, node.At("fido/inbound/00f001f4.c00").string(), c.members, c.flags));
    const std::string archive = node.Read("fido/inbound/00f001f4.c00");
    // A scratch directory that a killed run left.
    node.Write("fido/inbound/.kvunpack.4194305.0badf00d/x", "left");

    tRunResult run = node.Run({"TOSS"});
    ASSERT_EQ(run.ExitCode, 0) << c.what << run.Console;
    const std::string log = node.Read("fido/KELVANE.LOG");
    std::vector<tLogLine> lines = LogLines(log);
    EXPECT_THAT(lines, Contains(tLogLine{c.refused ? '!' : ':', c.logLine})) << c.what << log;
    EXPECT_THAT(lines, Contains(tLogLine{'+',
                                         "Removed \"C:\\FIDO\\INBOUND\\"
                                         ".kvunpack.4194305.0badf00d\", left by a run "
                                         "that was stopped"}));
    EXPECT_EQ(node.Read("fido/FILES/FILES/nodelist.z12"), uplinks) << c.what << log;
    if (c.refused) {
      EXPECT_EQ(node.Read("fido/BAD/00f001f4.c00"), archive) << c.what;
      EXPECT_THAT(EntriesIn(node, "fido/inbound"), IsEmpty()) << c.what << log;
    } else {
      EXPECT_THAT(EntriesIn(node, "fido/inbound"), ElementsAre("other.txt")) << c.what << log;
      EXPECT_THAT(EntriesIn(node, "fido/BAD"), IsEmpty()) << c.what << log;
    }
  }
}

}  // namespace
}  // namespace kv::test
