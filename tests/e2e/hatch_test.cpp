// HATCH and NEWFILESHATCH in a scratch node: the file and its TIC land in the
// inbound, and the next TOSS places the file and sends it to the links.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// Runs the HATCH, NFH and TOSS commands in a scratch node and checks the files they leave behind.
// A hatch puts a copy of the file and a TIC into the inbound, and a later TOSS run consumes both,
// so the tests inspect the inbound between the two runs. All state lives on the node's disk:
// configuration, upload directory, inbound, file areas, outbound and log. The TIC texts are
// compared byte for byte, so a change in field order, line ends or the closing program line breaks
// several tests at once.
constexpr const char* kContent = "123456789";  // CRC-32 cbf43926

// googletest builds a new fixture for every test, so no test sees the inbound, log or
// configuration of another.
class HatchE2e : public ::testing::Test {
 protected:
  // The placeholder makes the inbound exist before the first run or listing. Its name does not end
  // in .tic, so InboundTics passes over it.
  void SetUp() override { node_.Write("fido/inbound/.keep", ""); }
  // The TICs in the inbound.
  std::vector<std::string> InboundTics() {
    std::vector<std::string> tics;
    for (const std::string& name : FilesIn(node_, "fido/inbound")) {
      // The length test comes first because size() - 4 would wrap around for a shorter name. The
      // comparison is case-sensitive, so a TIC named in capitals would not be counted.
      if (name.size() > 4 && name.substr(name.size() - 4) == ".tic") tics.push_back(name);
    }
    return tics;
  }
  tScratchNode node_;
};

TEST_F(HatchE2e, HatchedFileIsDistributedByTheNextToss) {
  node_.Write("fido/kelvane.cfg", TossConfig());
  node_.Write("upload/NEW.ZIP", kContent);
  // Desc is given with an underscore and comes out as "Some words" in the TIC. The PW value goes
  // nowhere: the TIC carries LOCAL instead.
  tRunResult hatch =
      node_.Run({"HATCH", "File=C:\\UPLOAD\\NEW.ZIP", "Area=FILES", "From=2:240/500",
                 "To=2:240/500", "Origin=2:240/500", "Desc=Some_words", "PW=ignored"});
  ASSERT_EQ(hatch.ExitCode, 0) << hatch.Console;

  std::vector<std::string> tics = InboundTics();
  ASSERT_EQ(tics.size(), 1u);
  EXPECT_THAT(tics[0], MatchesRegex("kv[0-9a-f]{6}\\.tic"));
  EXPECT_EQ(node_.Read("fido/inbound/" + tics[0]),
            "File NEW.ZIP\r\nArea FILES\r\nFrom 2:240/500\r\nTo 2:240/500\r\n"
            "Origin 2:240/500\r\nDesc Some words\r\nSize 9\r\nCRC cbf43926\r\nPW LOCAL\r\n"
            "Created by Kelvane/16 0.8beta13\r\n");
  EXPECT_EQ(node_.Read("fido/inbound/NEW.ZIP"), kContent);
  EXPECT_EQ(node_.Read("upload/NEW.ZIP"), kContent) << "Move=No by default";

  tRunResult toss = node_.Run({"TOSS"});
  ASSERT_EQ(toss.ExitCode, 0) << toss.Console;
  EXPECT_THAT(InboundTics(), IsEmpty());
  // The file is stored in lower case, while its files.bbs entry keeps the spelling of the TIC,
  // NEW.ZIP.
  EXPECT_EQ(node_.Read("fido/FILES/FILES/new.zip"), kContent);
  EXPECT_EQ(node_.Read("fido/FILES/FILES/files.bbs"), "NEW.ZIP Some words\r\n");
  // From us, so every link of the area gets it: Harry and Paula with a TIC,
  // Otto (no SENDTIC) the file only.
  std::vector<std::string> out = FilesIn(node_, "fido/TICOUT");
  ASSERT_EQ(out.size(), 2u);
  const std::string file = "C:\\FIDO\\FILES\\FILES\\new.zip";
  // The listing does not tell which TIC belongs to which link, so either name is accepted. In a
  // flow file a leading ^ means delete after sending; the file itself is listed without it, since
  // it has to stay in the area.
  auto aTic = AnyOf("^C:\\FIDO\\TICOUT\\" + out[0], "^C:\\FIDO\\TICOUT\\" + out[1]);
  // Outbound names are net and node in hexadecimal: 00f00001 is 240/1. The point below has its own
  // directory, 00f001f4.pnt for 240/500, with 00000007 for point 7.
  EXPECT_THAT(Lines(node_.Read("fido/OUTBOUND/00f00001.flo")), ElementsAre(file, aTic));
  EXPECT_THAT(Lines(node_.Read("fido/OUTBOUND/00f001f4.pnt/00000007.hlo")),
              ElementsAre(file, aTic));
  EXPECT_THAT(Lines(node_.Read("fido/OUTBOUND/00f00002.flo")), ElementsAre(file));
}

// A HATCH run again while its TIC waits for the toss (a sysop who does not
// know whether a cut-off hatch got through) hatches nothing: the second TIC
// would find the file gone with the first and end in BAD. After the toss
// the same HATCH is a new one. Neither leaves a journal or a temporary file.
TEST_F(HatchE2e, TheSameHatchAgainBeforeTheTossHatchesOnce) {
  node_.Write("fido/kelvane.cfg", TossConfig());
  for (const char* move : {"Move=No", "Move=Yes"}) {
    // The content differs per round, so the second round does not offer the toss the same bytes
    // again.
    node_.Write("upload/NEW.ZIP", std::string(kContent) + move);
    const std::vector<std::string> hatch = {"HATCH", "File=C:\\UPLOAD\\NEW.ZIP", "Area=FILES",
                                            move};
    ASSERT_EQ(node_.Run(hatch).ExitCode, 0) << move;
    // With Move=Yes the first run has already taken the source away, yet the repeat must still end
    // with 0.
    tRunResult again = node_.Run(hatch);
    EXPECT_EQ(again.ExitCode, 0) << move << again.Console;
    EXPECT_EQ(InboundTics().size(), 1u) << move;
    EXPECT_THAT(node_.Read("fido/KELVANE.LOG"),
                HasSubstr("which waits for the toss: not hatched again"));
    for (const std::string& name : FilesIn(node_, "fido/inbound")) {
      EXPECT_FALSE(name.ends_with("$")) << name;
    }
    EXPECT_FALSE(node_.Exists("fido/hatch.jnl")) << move;
    // The toss has to empty the inbound here, or the next round would start with a waiting TIC.
    ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0) << move;
    EXPECT_THAT(FilesIn(node_, "fido/BAD"), IsEmpty()) << move;
  }
  // The Move=Yes round removed the upload, so it is written afresh.
  node_.Write("upload/NEW.ZIP", kContent);
  ASSERT_EQ(node_.Run({"HATCH", "File=C:\\UPLOAD\\NEW.ZIP", "Area=FILES"}).ExitCode, 0);
  EXPECT_EQ(InboundTics().size(), 1u) << "hatched anew once the toss took the first";
}

// File and Area are enough: the TIC comes from the area's address, with
// LOCALPWD and our Origin, and the toss takes it and passes the Origin on.
TEST_F(HatchE2e, TicWithFileAndAreaOnlyIsTossedAndKeepsItsOrigin) {
  node_.Write("fido/kelvane.cfg", TossConfig());
  node_.Write("upload/new.zip", kContent);
  tRunResult hatch = node_.Run({"HATCH", "File=C:\\UPLOAD\\new.zip", "Area=files", "Move=Yes"});
  ASSERT_EQ(hatch.ExitCode, 0) << hatch.Console;
  std::vector<std::string> tics = InboundTics();
  ASSERT_EQ(tics.size(), 1u);
  // The area name is copied as typed, "files", whereas the TICs passed on below say FILES. To and
  // Desc were not given and have no line at all.
  EXPECT_EQ(node_.Read("fido/inbound/" + tics[0]),
            "File new.zip\r\nArea files\r\nFrom 2:240/500\r\nOrigin 2:240/500\r\nSize 9\r\n"
            "CRC cbf43926\r\nPW LOCAL\r\nCreated by Kelvane/16 0.8beta13\r\n");
  EXPECT_FALSE(node_.Exists("upload/new.zip")) << "Move=Yes";

  tRunResult toss = node_.Run({"TOSS"});
  ASSERT_EQ(toss.ExitCode, 0) << toss.Console;
  EXPECT_THAT(InboundTics(), IsEmpty());
  EXPECT_FALSE(node_.Exists("fido/BAD/" + tics[0]));
  EXPECT_EQ(node_.Read("fido/FILES/FILES/new.zip"), kContent);
  std::vector<std::string> out = FilesIn(node_, "fido/TICOUT");
  ASSERT_EQ(out.size(), 2u) << "Harry and Paula";
  for (const std::string& name : out) {
    EXPECT_THAT(node_.Read("fido/TICOUT/" + name),
                ::testing::StartsWith("Area FILES\r\nOrigin 2:240/500\r\nFrom 2:240/500\r\n"))
        << name;
  }
}

TEST_F(HatchE2e, QuestionsAreAnsweredFromStandardInput) {
  node_.Write("fido/kelvane.cfg", TossConfig());
  node_.Write("upload/new.zip", kContent);
  // One input line answers one question, in the order of the prompts below. The two empty lines
  // are for Origin and Replaces: Origin falls back to 2:240/500, and Replaces leaves no line in
  // the TIC.
  tRunResult hatch = node_.Run({"HATCH"}, "fido",
                               "C:\\UPLOAD\\new.zip\nFILES\n2:240/500\n2:240/501\n\n\n"
                               "Asked for\nno\n");
  ASSERT_EQ(hatch.ExitCode, 0) << hatch.Console;
  EXPECT_THAT(hatch.Console, HasSubstr("File: Area: From: To: Origin: Replaces: Desc: "
                                       "Delete files after hatching? "));
  std::vector<std::string> tics = InboundTics();
  ASSERT_EQ(tics.size(), 1u);
  EXPECT_EQ(node_.Read("fido/inbound/" + tics[0]),
            "File new.zip\r\nArea FILES\r\nFrom 2:240/500\r\nTo 2:240/501\r\n"
            "Origin 2:240/500\r\nDesc Asked for\r\nSize 9\r\nCRC cbf43926\r\nPW LOCAL\r\n"
            "Created by Kelvane/16 0.8beta13\r\n");
}

TEST_F(HatchE2e, HatchThatWritesNoTicEndsWithNine) {
  node_.Write("fido/kelvane.cfg", TossConfig());
  node_.Write("upload/NEW.ZIP", kContent);
  node_.Write("upload/SAME.ZIP", kContent);
  // Same name but other content than the upload, which provokes the name clash in the table below.
  node_.Write("fido/inbound/SAME.ZIP", "another file");
  // Every case fills either error or console; the empty one is not checked.
  struct {
    std::vector<std::string> params;
    std::string error;    // level-1 line of the log
    std::string console;  // or what the console shows
  } cases[] = {
      {{"File=/nonexistent", "Area=FILES"}, "Couldn't copy file \"/nonexistent\" to inbound", ""},
      {{"File=/nonexistent", "Area=FILES", "Move=Yes"},
       "Couldn't move file \"/nonexistent\" to \"C:\\FIDO\\INBOUND\\nonexistent\"",
       ""},
      {{"File=C:\\UPLOAD", "Area=FILES"}, "Couldn't copy file \"C:\\UPLOAD\" to inbound", ""},
      {{"File=C:\\UPLOAD\\SAME.ZIP", "Area=FILES"},
       "Another file named \"SAME.ZIP\" already in InBound",
       ""},
      {{"File=C:\\UPLOAD\\NEW.ZIP"}, "", "No Area specified\n"},
      {{"File=C:\\UPLOAD\\NEW.ZIP", "Area=NOSUCH", "Move=Yes"},
       "Unknown area \"NOSUCH\": nothing hatched",
       ""},
      {{},
       "",
       "File: Area: From: To: Origin: Replaces: Desc: Delete files after hatching? "
       "Password: No Area specified\n"},  // standard input closed
  };
  for (const auto& c : cases) {
    std::vector<std::string> params = {"HATCH"};
    params.insert(params.end(), c.params.begin(), c.params.end());
    // Clears the log so that a line found afterwards comes from this run. remove() does not throw
    // when there is no log yet.
    std::filesystem::remove(node_.At("fido/KELVANE.LOG"));
    tRunResult run = node_.Run(params);
    const std::string what = c.error + c.console;
    EXPECT_EQ(run.ExitCode, 9) << what << run.Console;
    EXPECT_THAT(InboundTics(), IsEmpty()) << what;
    if (!c.error.empty()) {
      EXPECT_THAT(LogLines(node_.Read("fido/KELVANE.LOG")),
                  ::testing::Contains(tLogLine{'!', c.error}));
    }
    if (!c.console.empty()) {
      EXPECT_THAT(run.Console, HasSubstr(c.console)) << what;
    }
  }
  // The source must survive even the unknown-area case, which asked for Move=Yes.
  EXPECT_EQ(node_.Read("upload/NEW.ZIP"), kContent);
  EXPECT_FALSE(node_.Exists("fido/inbound/NEW.ZIP"));
}

TEST_F(HatchE2e, NewFilesHatchHatchesEachNewFileOnce) {
  // The template's flag is for the areas made from it; LAST, at the end of
  // the section, hatches.
  node_.Write("fido/kelvane.cfg",
              ReplaceLine(ReplaceLine(TossConfig(), "FLAGS=CRC,DUPE", "FLAGS=CRC,DUPE,HATCH"),
                          "FLAGS=DUPE,NEW",
                          "FLAGS=DUPE,NEW\nAREA=LAST\nPATH=C:\\FIDO\\FILES\\LAST\nFLAGS=NEW"));
  node_.Write("fido/FILES/AUTO/stray.zip", "of no area");
  node_.Write("fido/FILES/FILES/new.zip", kContent);
  node_.Write("fido/FILES/FILES/files.bbs", "NEW.ZIP A new file\r\n");

  tRunResult nfh = node_.Run({"NFH"});
  ASSERT_EQ(nfh.ExitCode, 0) << nfh.Console;
  std::string cfg = node_.Read("fido/kelvane.cfg");
  // MatchesRegex has to match the whole text, hence the .* at both ends. LastHatch is a stamp of
  // eight hex digits that NFH writes into the area's block.
  EXPECT_THAT(cfg, MatchesRegex(".*\r\nFLAGS=CRC,DUPE,HATCH\r\nLastHatch=[0-9a-f]{8}\r\n"
                                "AREA=PTAREA\r\n.*"));
  // The last area of the section has the flag as well.
  EXPECT_THAT(cfg, MatchesRegex(".*\r\nAREA=AUTOCREATE:1\r\nPATH=C:\\\\FIDO\\\\FILES\\\\AUTO\r\n"
                                "ADDR=2:240/500\r\nFLAGS=DUPE,NEW\r\nAREA=LAST\r\n"
                                "PATH=C:\\\\FIDO\\\\FILES\\\\LAST\r\nLastHatch=[0-9a-f]{8}\r\n"
                                "FLAGS=NEW\r\n\\[USER\\].*"));
  EXPECT_EQ(node_.Read("fido/FILES/AUTO/stray.zip"), "of no area");
  std::vector<std::string> tics = InboundTics();
  // LAST is stamped too but holds no files, so the one TIC comes from FILES.
  ASSERT_EQ(tics.size(), 1u);
  // The description comes from files.bbs, where NEW.ZIP is matched to new.zip despite the case,
  // and fills both Desc and LDesc.
  EXPECT_EQ(node_.Read("fido/inbound/" + tics[0]),
            "File new.zip\r\nArea FILES\r\nFrom 2:240/500\r\nTo 2:240/500\r\n"
            "Origin 2:240/500\r\nDesc A new file\r\nLDesc A new file\r\nSize 9\r\n"
            "CRC cbf43926\r\nPW LOCAL\r\nCreated by Kelvane/16 0.8beta13\r\n");
  // The file has left the area for the inbound; the toss below brings it back without doubling its
  // files.bbs line.
  EXPECT_THAT(FilesIn(node_, "fido/FILES/FILES"), ElementsAre("files.bbs"));

  ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0);
  EXPECT_EQ(node_.Read("fido/FILES/FILES/new.zip"), kContent);
  EXPECT_EQ(node_.Read("fido/FILES/FILES/files.bbs"), "NEW.ZIP A new file\r\n");

  // Were the returned file taken as new, every NFH and TOSS pair would send it to the links again.
  ASSERT_EQ(node_.Run({"NFH"}).ExitCode, 0);
  EXPECT_THAT(InboundTics(), IsEmpty()) << "the tossed file is older than LastHatch";
}

}  // namespace
}  // namespace kv::test
