// The texts of FileFix responses, checked against the wording links read.
#include "filefix/response_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "filefix/filefix_world.h"

namespace kv::test {
namespace {

using ::testing::ElementsAre;

// One call of ResponseBody per row: Code and Text go in, and Line is the whole answer expected
// back. Text is what the response quotes or names, and stays empty where the wording is fixed.
struct tLineCase {
  tResponseCode Code;
  const char* Text;
  const char* Line;
};

// Punctuation counts, since lines are compared whole: GUESS must come back as Wrong
// password:"GUESS" with no blank after the colon, while an unknown command or area has one.
const tLineCase kLineCases[] = {
    {frUnlisted, "", "You are not listed in the configuration. Did you use the right AKA?"},
    {frWrongPassword, "GUESS", "Wrong password:\"GUESS\""},
    {frUnknownCommand, "FOO BAR", "Unknown command: \"FOO BAR\""},
    {frMayNotDisconnect, "", "You are not allowed to disconnect areas."},
    {frMayNotConnect, "", "You are not allowed to connect areas."},
    {frMayNotRescan, "", "You are not allowed to rescan areas."},
    {frUnknownArea, "NOPE*", "Unknown area: \"NOPE*\""},
    {frAlreadyConnected, "NEWS.A", "Area \"NEWS.A\" already connected."},
    {frNotConnected, "NEWS.B", "Area \"NEWS.B\" not connected."},
    {frMayNotPause, "", "You are not allowed to pause."},
    {frMayNotCompress, "", "You are not allowed to change compression."},
    {frUnknownPacker, "RAR", "Unknown packer: \"RAR\""},
    {frNotImplemented, "Rescan", "Rescan not implemented yet."},
    {frParameterNeeded, "set compression", "set compression: parameter needed"},
    {frLinked, "NEWS.B", "NEWS.B linked."},
    {frUnlinked, "NEWS.A", "NEWS.A unlinked."},
    {frPaused, "", "Paused."},
    {frResumed, "", "Resumed."},
    {frPackFiles, "On", "PackFiles: On"},
    {frPackTics, "Off", "PackTICs: Off"},
    {frPacker, "ZIP", "Packer: ZIP"},
    {frNoRemoteChange, "LOCKED", "LOCKED may not be (un)linked remotely."},
    {frMandatory, "MUST", "MUST is mandatory."},
};

TEST(ResponseBody, OneLineResponsesReadAsLinksExpect) {
  tConfig config;
  tUser link;
  for (const tLineCase& c : kLineCases) {
    // ElementsAre with a single element also pins the count, so an added blank or second line
    // fails the row.
    EXPECT_THAT(ResponseBody(config, &link, c.Code, c.Text), ElementsAre(c.Line))
        << "code " << int(c.Code);
  }
}

TEST(ResponseBody, HelpListsEveryCommandInItsColumn) {
  tConfig config;
  // The link is null here, so the help text has to be built without reading a user.
  std::vector<std::string> help = ResponseBody(config, nullptr, frHelp, "");
  // Fatal on a mismatch, because the checks below index up to 29. The 31 lines are a heading and a
  // blank, 26 command lines (2 to 27), a blank and two closing lines.
  ASSERT_EQ(help.size(), 31u);
  EXPECT_EQ(help[0], "available commands:");
  EXPECT_EQ(help[1], "");
  EXPECT_EQ(help[2], "%HELP           this help :)");
  EXPECT_EQ(help[5], "%LINKED         the same as %QUERY");
  EXPECT_EQ(help[7], "%AVAIL          list of areas you may request from our uplinks");
  EXPECT_EQ(help[8], "%PACK           \\ on = pack all, off = pack none, files = pack files,");
  EXPECT_EQ(help[9], "%COMPRESS       | tics = pack tics, Extension = set packer to use");
  EXPECT_EQ(help[10], "%COMPRESSION    / examples: \"%PACK ON\", \"%PACK ZIP\"");
  EXPECT_EQ(help[13], "%PAUSE <Area>   stop sending the files of that area only");
  EXPECT_EQ(help[15], "%PASSWORD <new> change your password, for requests and TICs alike");
  EXPECT_EQ(help[19],
            "%RESCAN <A> <N> only its last N files; \"%RESCAN <A> <N>d\": those of N days");
  EXPECT_EQ(help[22], "%NOTE           everything below is ignored, message will NOT be deleted");
  EXPECT_EQ(help[27], "-<Area>         disconnect area");
  EXPECT_EQ(help[28], "");
  EXPECT_EQ(help[29],
            "Connecting with a rescan sends no file again; %RESCAN and %RESEND do, up to");
  // The command lines: the word padded to 16 columns, then its text.
  for (size_t i = 2; i < 28; ++i) {
    // Index 15 is the last column of the word field: "%PASSWORD <new>" fills 15 characters and
    // leaves exactly this one blank, so a longer word would break the layout.
    EXPECT_EQ(help[i][15], ' ') << help[i];
    EXPECT_NE(help[i][16], ' ') << help[i];
  }
}

class AreaLists : public ::testing::Test {
 protected:
  void SetUp() override {
    auto sections = FileFixSections();
    // A second name for group 1. The available list must still be headed "Group Files", and show
    // the group once.
    sections["GROUPS"] += "G=1,Other name of group 1\n";
    // Assigned, not appended, so Harry is the only user. Group 7 has no name, and SECRET and PROGS
    // are connected although the available list must leave them out.
    sections["USER"] =
        "USER=Harry Hub\nADDR=2:240/1\nLEVEL=10\nGROUPS=1,7\nAREA=NEWS.A\nAREA=SECRET\n"
        "AREA=PROGS\nAREA=AUTOCREATE:1\n";
    ASSERT_EQ(world_.ReadConfig(sections), 0);
  }
  std::vector<std::string> Body(tResponseCode code) {
    return ResponseBody(*world_.Run().Config, &world_.User("Harry Hub"), code, "");
  }
  // Takes the tag by value because resize changes it. Resize would also cut a tag longer than 30,
  // so this suits short tags only; with an empty description the padding stays, as in MUST plus 26
  // blanks.
  static std::string Line(std::string tag, const std::string& desc) {
    tag.resize(30, ' ');
    return tag + desc;
  }
  tFileFixWorld world_;
};

// The auto-create template AUTOCREATE:1 of group 1, which Harry is connected
// to, is in none of the lists.
TEST_F(AreaLists, AvailableListShowsEachGroupOfTheLinkWithoutHiddenOrTooHighAreas) {
  // Each group is a heading, its areas and a blank line. Group 7 has nothing to show but still
  // gets its heading, as "<unknown>".
  EXPECT_THAT(Body(frAreaList), ElementsAre("List of areas available to you:", "", "Group Files",
                                            Line("NEWS.A", "News A"), Line("NEWS.B", "News B"),
                                            Line("LOCKED", "No remote change"), Line("MUST", ""),
                                            "", "Group <unknown>", ""));
}

TEST_F(AreaLists, ConnectedListIgnoresGroupsLevelsAndHidden) {
  EXPECT_THAT(Body(frConnectedList),
              ElementsAre("List of connected areas:", Line("NEWS.A", "News A"), Line("SECRET", ""),
                          Line("PROGS", ""), ""));
}

TEST_F(AreaLists, DisconnectedListShowsOnlyVisibleAreasNotConnected) {
  // The available list less NEWS.A, which Harry has, and without group headings.
  EXPECT_THAT(Body(frDisconnectedList),
              ElementsAre("List of disconnected areas:", Line("NEWS.B", "News B"),
                          Line("LOCKED", "No remote change"), Line("MUST", ""), ""));
}

TEST(AreaLine, PadsTheTagToThirtyCharacters) {
  tFileArea area;
  area.Desc = "Desc";
  area.Area = std::string(29, 'A');
  EXPECT_EQ(AreaLine(area), std::string(29, 'A') + " Desc");
  // From 30 characters on there is no padding left, so the description follows the tag directly;
  // the 35-character tag below must come out uncut.
  area.Area = std::string(30, 'B');
  EXPECT_EQ(AreaLine(area), std::string(30, 'B') + "Desc");
  area.Area = std::string(35, 'C');
  EXPECT_EQ(AreaLine(area), std::string(35, 'C') + "Desc");
}

}  // namespace
}  // namespace kv::test
