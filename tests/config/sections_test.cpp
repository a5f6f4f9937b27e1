// The sections of the configuration: conversions, defaults, flags, links and
// the messages a sysop sees for values that are wrong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "config/config_fixture.h"
#include "config/config_reader.h"
#include "config/keywords.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The same word can be on for one kind of switch and off for the other: J is on for GeneralSwitch
// but off for UserSwitch, TRUE the other way round. UserSwitch even takes "any day" as on, so it
// does not ask for an exact keyword. Merging the two functions would change how existing
// configurations read.
TEST(ConfigValues, SwitchKindsDiffer) {
  struct {
    const char* value;
    bool general;  // with default off
    bool user;
  } cases[] = {
      {"ON", true, true},       {"y", true, true},    {"Yes", true, true},
      {"1", true, true},        {"J", true, false},   {"ja", true, false},
      {"TRUE", false, true},    {"no", false, false}, {"FALSE", false, false},
      {"any day", false, true}, {"0", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GeneralSwitch(c.value, false), c.general) << c.value;
    EXPECT_EQ(UserSwitch(c.value), c.user) << c.value;
  }
  // The default has to be true here: with false, an empty value that was wrongly read as off would
  // give the same result.
  EXPECT_TRUE(GeneralSwitch("", true)) << "an empty value keeps the default";
}

// CommaList keeps blanks and empty items, so "PT, DUPE,,x" gives four items, while an empty text
// gives none instead of one empty item. SplitPair cuts at the first comma only, which leaves
// further commas to the second half; without a comma the whole text is the second half and the
// first is empty.
TEST(ConfigValues, ListsAndPairs) {
  EXPECT_THAT(CommaList("PT, DUPE,,x"), ElementsAre("PT", " DUPE", "", "x"));
  EXPECT_THAT(CommaList(""), IsEmpty());
  EXPECT_EQ(SplitPair("1,ZIP,zip %A"), (std::pair<std::string, std::string>("1", "ZIP,zip %A")));
  EXPECT_EQ(SplitPair("abbrev"), (std::pair<std::string, std::string>("", "abbrev")));
  // Leading blanks go and letters become capitals, but the trailing blank stays. That is why "PT,
  // DUPE" works as a flag list while "PT ,DUPE" has its first flag refused in AreaFlagsAndNumbers.
  EXPECT_EQ(ListWord("  pt "), "PT ");
}

// Leading parts may be left out, and even the empty text passes, but each separator that is
// written needs a valid number behind it. 70000 is refused because it does not fit 16 bits, and a
// domain cannot stand without a node.
TEST(ConfigValues, AddressTextsThatReadAsAnAddress) {
  struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"2:240/500", true},       {"2:240/500.7@fidonet", true},
      {"240/500", true},         {"500", true},
      {"2:240/500@net.2", true}, {"", true},
      {"2::240/500", false},     {"2:240/x", false},
      {"2:240/", false},         {"2:240/500.", false},
      {"2:240/500.1.2", false},  {"2:240/70000", false},
      {"-2:240/500", false},     {"2:240/500 x", false},
      {"@fidonet", false},       {"fidonet", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsAddressText(c.text), c.valid) << c.text;
}

// A row added to the table must keep it readable: one row per keyword of a
// section, a range that holds something, a written spelling that reads back
// as its keyword, words only once per keyword.
TEST(KeywordTable, RowsAreUniqueAndConsistent) {
  std::set<std::string> keys;
  const std::span<const std::string_view> sections = SectionNames();
  for (const tKeyword* word : Keywords()) {
    // The key is put in capitals, so two rows that differ only in case count as one keyword twice.
    // The section is part of the id because the same key may appear in several sections, as AREA
    // does in FILEAREAS and USER.
    const std::string id = std::string(word->Section) + "/" + UpperCase(word->Key);
    EXPECT_TRUE(keys.insert(id).second) << id << " has two rows";
    EXPECT_NE(std::find(sections.begin(), sections.end(), word->Section), sections.end()) << id;
    EXPECT_LE(word->Min, word->Max) << id;
    if (!word->Written.empty()) {
      EXPECT_TRUE(EqualsNoCase(word->Written, word->Key)) << id;
    }
    // Made anew for each keyword: two keywords may share a flag word, one keyword may not list it
    // twice.
    std::set<std::string_view> words;
    for (const tFlagWord& flag : word->Words) {
      EXPECT_TRUE(words.insert(flag.Word).second) << id << " " << flag.Word;
    }
  }
  // Pointers are compared, so both lookups must lead to the same row of the table and not merely
  // to equal contents. The lower-case key shows that FindKeyword ignores case.
  EXPECT_EQ(FindKeyword("USER", "packtics"), &UserKeyword("PACKTICS"));
  EXPECT_EQ(FindKeyword("GENERAL", "NOSUCHKEY"), nullptr);
}

// The flags of a new area as written: the order of the table, NEW only in
// the lead, every bit once.
TEST(KeywordTable, AreaFlagsAreWrittenInTheirOrder) {
  // The text for kAreaNewFilesHatch depends on its place: behind Dupe it is written as Hatch, and
  // in the second row, where no flag comes before it, as New. The blank after each comma does no
  // harm on reading back, since ListWord drops leading blanks.
  struct {
    uint32_t flags;
    const char* text;
  } cases[] = {
      {kAreaDupe | kAreaNewFilesHatch, "Dupe, Hatch"},
      {kAreaNewFilesHatch | kAreaCostSharing, "New, CS"},
      {kAreaHidden | kAreaRemoteChange | kAreaPassthrough, "PT, Rem, Hid"},
      {kAreaCrc | kAreaTouch | kAreaMandatory | kAreaNoPause, "CRC, Touch, Man, NoPause"},
      {0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AreaFlagText(c.flags), c.text) << c.flags;
}

// googletest builds a new fixture object for each test, so each one starts with an empty host and
// configuration. Within a test, world_ keeps its files and its log from one Read to the next;
// tests that loop over independent cases therefore make a local tConfigWorld.
class SectionsTest : public ::testing::Test {
 protected:
  // Replaces the whole body of one section, or adds the section if the base has none. The body
  // must end with a line end, because the heading of the next section is put directly behind it.
  tReadOutcome Read(const std::string& section, const std::string& body) {
    auto sections = BaseSections();
    sections[section] = body;
    return world_.Read(sections);
  }
  tConfigWorld world_;
};

// Checks values that BaseSections leaves unset. The home directory matches the one that holds
// kelvane.cfg, and the area log, the list of new areas and the dupe file get their default names
// in it. The message id file instead goes below the directory that the environment variable MSGID
// names, which has to be set before Read.
TEST_F(SectionsTest, GeneralDefaults) {
  world_.Platform().SetEnv("MSGID", "/var/msgid");
  tReadOutcome out = world_.Read(BaseSections());
  ASSERT_EQ(out.ExitCode, 0) << out.Fatal;
  const tConfig& cfg = world_.Config();
  EXPECT_EQ(cfg.TicOut, "/fido/out") << "TICOUT defaults to OUTBOUND";
  EXPECT_EQ(cfg.HomeDir, "/fido/");
  EXPECT_EQ(cfg.AreasLog, "/fido/areas.log");
  EXPECT_EQ(cfg.NewAreasLst, "/fido/newareas.kv");
  EXPECT_EQ(cfg.DupeFile, "/fido/kelvane.dup");
  EXPECT_EQ(cfg.MsgIdFile, "/var/msgid/msgid.dat");
  EXPECT_TRUE(cfg.CheckDest);
  EXPECT_TRUE(cfg.SplitDirs);
  EXPECT_EQ(cfg.LDescChar, ' ');
  EXPECT_EQ(cfg.ObType, otBT);
}

// One value for each kind of conversion: %FIDO% is replaced from the environment, LDESCCHAR keeps
// only the first character of "|+", and $1F is hexadecimal, 1 * 16 + 15 = 31. LogLevel=abc is no
// number and acts as 0 without stopping the run.
TEST_F(SectionsTest, GeneralValuesAreExpanded) {
  world_.Platform().SetEnv("FIDO", "/srv/fido");
  auto sections = BaseSections();
  sections["GENERAL"] += "TICOUT=%FIDO%/tic\nLDESCCHAR=|+\nDESCPOS=$1F\nLogLevel=abc\n";
  tReadOutcome out = world_.Read(sections);
  ASSERT_EQ(out.ExitCode, 0) << out.Fatal;
  EXPECT_EQ(world_.Config().TicOut, "/srv/fido/tic");
  EXPECT_EQ(world_.Config().LDescChar, '|');
  EXPECT_EQ(world_.Config().DescPos, 31);
  // LogLevel 0: nothing reaches the file after the begin line.
  EXPECT_THAT(out.Log, IsEmpty());
}

// The bounds of commands, unpacking and the age of uplink requests:
// defaults, 0 for none, and a value that is no count reported with the
// default kept.
TEST_F(SectionsTest, CommandAndUnpackBounds) {
  // The megabyte limits are shifted by 20 bits into bytes: 5000 << 20 is 5242880000, more than 32
  // bits hold, so the field and the expected value need 64 bits. $3C is 60 and $10 is 16. In the
  // last row 4294967297 is 2^32 + 1, which would pass as 1 day if it were cut to 32 bits before
  // the range check.
  const struct {
    std::string lines;
    uint32_t timeout;
    uint64_t bytes, files;
    uint32_t uplinkDays;
    size_t reported;
  } cases[] = {
      {"", 600, uint64_t{2048} << 20, 10000, 30, 0},
      {"COMMANDTIMEOUT=0\nUNPACKMAXMB=0\nUNPACKMAXFILES=0\nUPLINKREQUESTDAYS=0\n", 0, 0, 0, 0, 0},
      {"COMMANDTIMEOUT=$3C\nUNPACKMAXMB=5000\nUNPACKMAXFILES=3\nUPLINKREQUESTDAYS=$10\n", 60,
       uint64_t{5000} << 20, 3, 16, 0},
      {"COMMANDTIMEOUT=ten\nUNPACKMAXMB=-1\nUNPACKMAXFILES=99999999999\n"
       "UPLINKREQUESTDAYS=4294967297\n",
       600, uint64_t{2048} << 20, 10000, 30, 4},
  };
  for (const auto& c : cases) {
    auto sections = BaseSections();
    // Level 5 lets lines of every level into the file, so the count below does not depend on the
    // level at which a bad value is reported.
    sections["GENERAL"] += "LogLevel=5\n" + c.lines;
    tReadOutcome out = world_.Read(sections);
    ASSERT_EQ(out.ExitCode, 0) << out.Fatal;
    EXPECT_EQ(world_.Config().CommandTimeout, c.timeout) << c.lines;
    EXPECT_EQ(world_.Config().UnpackMaxBytes, c.bytes) << c.lines;
    EXPECT_EQ(world_.Config().UnpackMaxFiles, c.files) << c.lines;
    EXPECT_EQ(world_.Config().UplinkRequestDays, c.uplinkDays) << c.lines;
    // The cases share world_ and its log file, and out.Log is split from the whole file. The row
    // with reports therefore stands last; a row after it could count its four lines again.
    size_t reported = 0;
    for (const std::string& line : out.Log) reported += line.starts_with("Invalid ") ? 1 : 0;
    EXPECT_EQ(reported, c.reported) << c.lines;
  }
  // The loop only counts reports. This read pins the wording: the keyword, the refused text in
  // quotes and the value that stays in force.
  EXPECT_THAT(world_
                  .Read([] {
                    auto sections = BaseSections();
                    sections["GENERAL"] += "LogLevel=5\nCOMMANDTIMEOUT=ten\n";
                    return sections;
                  }())
                  .Log,
              Contains("Invalid COMMANDTIMEOUT \"ten\", 600 is kept"));
}

// Bad items are dropped one by one and the rest of the line still counts. LASTHATCH is read as
// hexadecimal without a $ sign, and ANNOUNCE=1,x,3 sets groups 1 and 3. The list ends with
// AREA=FILES.NEWS because Harry in the base links to that area; without it a message about the
// missing area would join the expected errors.
TEST_F(SectionsTest, AreaFlagsAndNumbers) {
  tReadOutcome out = Read("FILEAREAS",
                          "AREA=A\nFLAGS=PT,DUPE\nLASTHATCH=3a2b1c00\nANNOUNCE=1,x,3\n"
                          "AREA=B\nFLAGS=PT, DUPE\nFLAGS=new,HID\nLEVEL=abc\nGROUP=7\n"
                          "AREA=C\nFLAGS=PT ,DUPE\nSIZE=12\nAREA=D\nFLAGS=\nAREA=FILES.NEWS\n");
  ASSERT_EQ(out.ExitCode, 0) << out.Fatal;
  EXPECT_EQ(world_.Area("A")->Flags, kAreaPassthrough | kAreaDupe);
  EXPECT_EQ(world_.Area("A")->LastHatch, 0x3A2B1C00u);
  EXPECT_TRUE(world_.Area("A")->Announce.test(1));
  EXPECT_TRUE(world_.Area("A")->Announce.test(3));
  EXPECT_EQ(world_.Area("A")->Announce.count(), 2u);
  // The two FLAGS lines of B add up: the second does not replace what the first one set.
  EXPECT_EQ(world_.Area("B")->Flags,
            kAreaPassthrough | kAreaDupe | kAreaNewFilesHatch | kAreaHidden);
  EXPECT_EQ(world_.Area("B")->Level, 0);
  // Group 7 is not declared in [GROUPS], yet it is kept and causes no error message.
  EXPECT_EQ(world_.Area("B")->Group, 7);
  EXPECT_EQ(world_.Area("C")->Flags, kAreaDupe);
  EXPECT_EQ(world_.Area("D")->Flags, 0u);
  // ElementsAre asks for exactly these messages in the order of the file, so it also proves that
  // the empty FLAGS= of area D and the missing PATH lines are no errors.
  EXPECT_THAT(out.Errors, ElementsAre("Invalid Announcegroup \"x\" for area \"A\"",
                                      "Illegal level \"abc\" for Area \"B\"",
                                      "Invalid flag \"PT \" for area \"C\"",
                                      "Unknown or out of sequence keyword: \"SIZE=12\""));
}

// What the writer of new areas writes is what the reader reads back: every
// setting of the area, with a "%" of a directory kept.
TEST_F(SectionsTest, WrittenAreaEntriesReadBackAsTheArea) {
  // The values are chosen to show a loss on the way: group 200 does not fit a signed byte, level
  // -7 needs a sign, announce group 255 is the highest that 8 bits can number, and 2048 << 20 is
  // 2147483648, one more than a signed 32-bit number holds. The single "%" at the end of the path
  // must not be taken for the start of an environment variable.
  tFileArea area;
  area.Area = "NEW.AREA";
  area.Desc = "New files";
  area.BBSArea = "Board 7";
  area.Path = "/fido/files/100%";
  area.MoveTo = "/fido/old";
  area.ReplaceExt = "ZIP";
  area.Group = 200;
  area.Level = -7;
  area.Addr = ParseAddress("2:240/500.1");
  area.LastHatch = 0x3A2B1C0F;
  area.CostPerMB = 12;
  area.Announce.set(2);
  area.Announce.set(255);
  area.Flags = kAreaDupe | kAreaNewFilesHatch | kAreaHidden | kAreaRemoteChange;
  area.Exec = "touch %1";
  area.ArchiveDir = "/fido/kept";
  area.PurgeDays = 90;
  area.PurgeFiles = 500;
  area.PurgeBytes = uint64_t{2048} << 20;
  std::string text;
  // AREA has to come first among the entries, since it opens the block that the other keywords
  // belong to. The text follows the base's FILES.NEWS, so without that line the settings would go
  // to the wrong area.
  for (const auto& [key, value] : AreaEntries(area)) text += std::string(key) + "=" + value + "\n";
  auto sections = BaseSections();
  sections["FILEAREAS"] += text;
  sections["ANNOUNCEGROUPS"] = "GROUP=2,Two\nGROUP=255,Last\n";
  tReadOutcome out = world_.Read(sections);
  ASSERT_EQ(out.ExitCode, 0) << out.Fatal;
  EXPECT_THAT(out.Errors, IsEmpty()) << text;
  const tFileArea* read = world_.Area("NEW.AREA");
  // Stops the test here if the area was not read, before the comparisons below go through the
  // pointer. A field added to tFileArea needs a value above and a comparison below, or its loss
  // stays unnoticed.
  ASSERT_NE(read, nullptr) << text;
  EXPECT_EQ(read->Desc, area.Desc);
  EXPECT_EQ(read->BBSArea, area.BBSArea);
  EXPECT_EQ(read->Path, area.Path);
  EXPECT_EQ(read->MoveTo, area.MoveTo);
  EXPECT_EQ(read->ArchiveDir, area.ArchiveDir);
  EXPECT_EQ(read->PurgeDays, area.PurgeDays);
  EXPECT_EQ(read->PurgeFiles, area.PurgeFiles);
  EXPECT_EQ(read->PurgeBytes, area.PurgeBytes);
  EXPECT_EQ(read->ReplaceExt, area.ReplaceExt);
  EXPECT_EQ(read->Group, area.Group);
  EXPECT_EQ(read->Level, area.Level);
  EXPECT_EQ(FormatAddress(read->Addr), FormatAddress(area.Addr));
  EXPECT_EQ(read->LastHatch, area.LastHatch);
  EXPECT_EQ(read->CostPerMB, area.CostPerMB);
  EXPECT_EQ(read->Announce, area.Announce);
  EXPECT_EQ(read->Flags, area.Flags);
  EXPECT_EQ(read->Exec, area.Exec);
}

// CREATEDIRS=Y of the base makes the reader create both directories, each with its own wording in
// the log. An area without PATH is accepted and keeps an empty path. Contains is used because the
// log also holds lines about the other directories.
TEST_F(SectionsTest, AreaDirectories) {
  auto sections = BaseSections();
  sections["FILEAREAS"] = "AREA=A\nPATH=/fido/a\nMOVETO=/fido/old\nAREA=NOPATH\n";
  tReadOutcome created = world_.Read(sections);
  EXPECT_THAT(created.Log, Contains("created directory \"/fido/a\" for area \"A\""));
  EXPECT_THAT(created.Log, Contains("created oldfiles-directory \"/fido/old\" for area \"A\""));
  EXPECT_TRUE(world_.Platform().Exists("/fido/a"));
  EXPECT_EQ(world_.Area("NOPATH")->Path, "");
}

// TRUE is not a word that switches on in [GENERAL] (see SwitchKindsDiffer), so with the Y line cut
// out nothing is created. The 13 bytes removed are "CREATEDIRS=Y" and its line end.
TEST_F(SectionsTest, MissingAreaDirectoryWithoutCreateDirs) {
  auto sections = BaseSections();
  sections["GENERAL"] += "CREATEDIRS=TRUE\n";  // the first CREATEDIRS line counts
  sections["GENERAL"].replace(sections["GENERAL"].find("CREATEDIRS=Y\n"), 13, "");
  tReadOutcome out = world_.Read(sections);
  EXPECT_THAT(out.Log, Contains("inbound-directory \"/fido/in\" does not exist!"));
  EXPECT_THAT(out.Log,
              Contains("directory \"/fido/files/news\" of area \"FILES.NEWS\" does not exist!"));
  EXPECT_FALSE(world_.Platform().Exists("/fido/in"));
  // Each is followed by where the keyword that names it stands, and what to do.
  auto at =
      std::find(out.Log.begin(), out.Log.end(), "inbound-directory \"/fido/in\" does not exist!");
  ASSERT_LE(at + 3, out.Log.end());
  EXPECT_EQ(at[1], "  at /fido/kelvane.cfg, line 5");
  EXPECT_EQ(at[2],
            "  hint: INBOUND in [GENERAL] names it: create the directory, or set "
            "CREATEDIRS=Yes in [GENERAL] to have it created");
  at = std::find(out.Log.begin(), out.Log.end(),
                 "directory \"/fido/files/news\" of area \"FILES.NEWS\" does not exist!");
  ASSERT_LE(at + 3, out.Log.end());
  EXPECT_EQ(at[1], "  at /fido/kelvane.cfg, line 22");
  EXPECT_EQ(at[2],
            "  hint: PATH of area \"FILES.NEWS\" in [FILEAREAS] names it: create the "
            "directory, or set CREATEDIRS=Yes in [GENERAL] to have it created");
}

TEST_F(SectionsTest, FatalErrorsSayWhereAndWhatToAdd) {
  const std::string file = "/fido/kelvane.cfg";
  struct {
    std::string section;
    std::string from, to;  // replaced in the section's text
    std::string message;
    std::vector<std::string> details;
  } cases[] = {
      // A missing keyword: the file, and which keyword to add where.
      {"GENERAL",
       "INBOUND=/fido/in\n",
       "",
       "No InBound defined!",
       {"  in " + file, "  hint: set INBOUND=<directory> in [GENERAL]"}},
      // An empty one: its line.
      {"GENERAL",
       "INBOUND=/fido/in",
       "INBOUND=",
       "No InBound defined!",
       {"  at " + file + ", line 6", "  hint: set INBOUND=<directory> in [GENERAL]"}},
      {"GENERAL",
       "MAXDUPEAGE=30",
       "MAXDUPEAGE=often",
       "Invalid MaxDupeAge!",
       {"  at " + file + ", line 12",
        "  hint: set MAXDUPEAGE=<days> (a number above 0) in [GENERAL]"}},
      {"GENERAL",
       "OBTYPE=BT",
       "OBTYPE=XX",
       "invalid outbound-type \"XX\"!",
       {"  at " + file + ", line 7",
        "  hint: set OBTYPE=BT (BinkleyTerm-style outbound) or OBTYPE=FD (FrontDoor-style "
        "queue) in [GENERAL]"}},
      // A section whose first entry opens no block: that entry.
      {"FILEAREAS",
       "AREA=FILES.NEWS\n",
       "DESC=News\n",
       "No FileAreas defined",
       {"  at " + file + ", line 21",
        "  hint: [FILEAREAS] must start with a line AREA=; this line stands before the first "
        "one"}},
      {"USER",
       "USER=Harry\nADDR=2:240/1\nAREA=FILES.NEWS\n",
       "",
       "No Users defined",
       {"  in " + file, "  hint: add a link (USER=<name> and its ADDR=<address>) to [USER]"}},
      {"MGRNAMES",
       "MGRNAME=",
       "NAME=",
       "No MgrNames defined",
       {"  in " + file, "  hint: add MGRNAME=<name> to [MGRNAMES], e.g. MGRNAME=FileFix"}},
  };
  for (const auto& c : cases) {
    auto sections = BaseSections();
    // A reference into the map, so the replacement below changes what Read gets. For a section
    // that the base lacks, operator[] would add an empty one; the check on the next line then
    // fails.
    std::string& text = sections[c.section];
    ASSERT_NE(text.find(c.from), std::string::npos) << c.from;
    text.replace(text.find(c.from), c.from.size(), c.to);
    // A world of its own for each case, so that no setting, directory or log line of the case
    // before can influence the result.
    tConfigWorld world;
    // The command is TOSS and not CHECK: fatal errors carry their place and hint in an ordinary
    // run too.
    tReadOutcome out = world.Read(sections, false, "TOSS");
    EXPECT_EQ(out.ExitCode, 3) << c.message;
    EXPECT_EQ(out.Fatal, c.message);
    EXPECT_EQ(out.FatalDetails, c.details) << c.message;
  }
}

TEST_F(SectionsTest, UserLinksAndSettings) {
  // Harry tests the order of keywords and the dropping of bad list items, Paula the link letters
  // and a repeated area, Otto unknown values. 300 modulo 256 is 44, so bit 44 would be set if the
  // number were cut to 8 bits before its range check.
  tReadOutcome out = Read("USER",
                          "USER=Harry\nARCADDR=2:240/99\nADDR=2:240/1\nAREA=files.news\n"
                          "ACTIVE=J\nGROUPS=1,x,300\nMAY=CONN,PWD,RESCAN\nFLAGS=TIC,NMANN,FOO\n"
                          "USER=Paula\nADDR=2:240/500.7\nAREA=FILES.NEWS,rs\nAREA=FILES.NEWS,\n"
                          "AREA=NOPE\nACTIVE=yes\nMAIL=crash\nPWD=secret\n"
                          "USER=Otto\nADDR=3:1/1\nMAIL=soon\nPACKER=zip\n");
  ASSERT_EQ(out.ExitCode, 0) << out.Fatal;
  tUser* harry = world_.User("Harry");
  tUser* paula = world_.User("Paula");
  EXPECT_EQ(FormatAddress(harry->ArcAddr), "2:240/1") << "ADDR overwrites ARCADDR";
  // ACTIVE is a user switch, for which J is off, while the "yes" of Paula is on.
  EXPECT_FALSE(harry->Active);
  EXPECT_TRUE(harry->Groups.test(1));
  EXPECT_FALSE(harry->Groups.test(44)) << "300 is no group, not 300 modulo 256";
  EXPECT_EQ(harry->May, kMayConnect | kMayPassword | kMayRescan);
  EXPECT_EQ(harry->Flags, kUserSendTic | kUserNmAnnounce);
  EXPECT_EQ(harry->Mail, mfNotSet);
  EXPECT_TRUE(paula->Active);
  EXPECT_EQ(paula->Mail, mfCrash);
  // The password of a user is stored in capitals; the one of an uplink keeps its case, see
  // SmallSections.
  EXPECT_EQ(paula->Pwd, "SECRET");

  // Three links for two users: "files.news" finds the area regardless of case, and each of Paula's
  // two lines for it adds a link. A tag alone means receive only, ",rs" means both directions, and
  // a comma with nothing behind it means neither. The links stand in the order of the lines, and
  // their User points to the same object that User() returns.
  const auto& links = world_.Area("FILES.NEWS")->Links;
  ASSERT_EQ(links.size(), 3u);
  auto it = links.begin();
  EXPECT_EQ(it->User, harry);
  EXPECT_TRUE(it->Receive && !it->Send);
  ++it;
  EXPECT_TRUE(it->User == paula && it->Receive && it->Send);
  ++it;
  EXPECT_TRUE(it->User == paula && !it->Receive && !it->Send);

  EXPECT_THAT(out.Errors,
              ElementsAre("Invalid group \"x\" for user Harry (2:240/1)",
                          "Number out of range: \"GROUPS=300\"",
                          "Invalid flag \"FOO\" for user Harry (2:240/1)",
                          "Area NOPE for User Paula not found",
                          "Invalid mail status \"soon\" for user Otto", "Illegal Packer: \"zip\""));
}

// Covers the sections that need only a few lines each. They are read in the order of the file,
// which gives the order of the expected messages. Numbers that do not fit 8 bits are used on
// purpose: 257 would turn into 1 and 300 into 44, both of which look like valid numbers.
TEST_F(SectionsTest, SmallSections) {
  auto sections = BaseSections();
  sections["ADDRESSES"] = "ADDRESS=2:240/500\nAKA=2:240/501@fidonet\n; comment\n";
  sections["DOMAINS"] =
      "DOMAIN=fidonet,fido\nDOMAIN=bare\nDOMAIN=fsxnet,fsx,21\nDOMAIN=amiga,am,zone\n";
  // 257 would be packer 1 in 8 bits, and replace it.
  sections["PACKER"] = "PACKER=1,ZIP,packer a %A %F,more\nPACKER=2,XYZ\nPACKER=257,ARJ,arj\n";
  sections["ANNOUNCEGROUPS"] =
      "GROUP=2,News\nTYPE=netmail\nTO=2:240/1\nFROM=Kelvane,2:240/500\nSUBJ=New\n"
      "GROUP=3,Other\nTYPE=mail\n";
  sections["UPLINKS"] = "UPLINK=Hub\nGROUP=x\nGROUP=300\nPWD=Secret\nUNCONDITIONAL=1\nFOO=bar\n";
  sections["ARCNAMES"] = "NAME=*.ZIP,1\nARCNAME=*.ARJ,257\n";
  tReadOutcome out = world_.Read(sections);
  ASSERT_EQ(out.ExitCode, 0) << out.Fatal;
  const tConfig& cfg = world_.Config();
  // The line that starts with a semicolon is a comment and adds no address.
  ASSERT_EQ(cfg.Addresses.size(), 2u);
  EXPECT_EQ(FormatAddress(cfg.Addresses[1]), "2:240/501@FIDONET");
  // Without a comma the text is taken as the abbreviation and the name stays empty, the same
  // result that SplitPair gives for "abbrev".
  EXPECT_EQ(cfg.Domains[1].Name, "");
  EXPECT_EQ(cfg.Domains[1].Abbrev, "bare");
  EXPECT_EQ(cfg.Domains[0].Zone, 0) << "no zone: our first address in the domain decides";
  EXPECT_EQ(cfg.Domains[2].Abbrev, "fsx");
  EXPECT_EQ(cfg.Domains[2].Zone, 21);
  EXPECT_EQ(cfg.Domains[3].Abbrev, "am");
  // "zone" is no number: it is reported and the zone stays 0, but the name and abbreviation of the
  // entry are kept.
  EXPECT_EQ(cfg.Domains[3].Zone, 0);
  // Only the first two commas separate fields, so a command line may contain commas itself.
  EXPECT_EQ(cfg.Packers[0].CmdLine, "packer a %A %F,more");
  EXPECT_EQ(cfg.Packers[1].Number, 2);
  // With a single comma there is no extension, and the rest of the line is the command.
  EXPECT_EQ(cfg.Packers[1].Extension, "");
  EXPECT_EQ(cfg.Packers[1].CmdLine, "XYZ");
  EXPECT_EQ(cfg.Packers.size(), 2u) << "no packer 257, and none in place of packer 1";
  const tAnnounceGroup& news = cfg.AnnounceGroups.front();
  EXPECT_EQ(news.Number, 2);
  EXPECT_EQ(news.Type, atNetmail);
  // A TO without a comma is taken as the address and leaves the name empty, whereas FROM gives
  // both.
  EXPECT_EQ(news.ToName, "");
  EXPECT_EQ(FormatAddress(news.To), "2:240/1");
  EXPECT_EQ(news.FromName, "Kelvane");
  // An unknown TYPE is reported and the group stays an echomail group.
  EXPECT_EQ(cfg.AnnounceGroups.back().Type, atEchomail);
  EXPECT_EQ(cfg.Uplinks.front().Pwd, "Secret");
  EXPECT_FALSE(cfg.Uplinks.front().Unconditional) << "1 is off for UNCONDITIONAL";
  EXPECT_EQ(cfg.Uplinks.front().Group, 0) << "300 is no group, not 44";
  // Neither line adds a name: NAME is not the keyword ARCNAME and is passed over without an error
  // message, and 257 is out of range.
  EXPECT_THAT(cfg.ArcNames, IsEmpty());
  EXPECT_THAT(
      out.Errors,
      ElementsAre("Illegal Zone: \"zone\"", "Number out of range: \"PACKER=257,ARJ,arj\"",
                  "Invalid announcegroup-type: \"mail\"!", "Illegal Group: \"x\"",
                  "Number out of range: \"GROUP=300\"", "Unknown or out of sequence keyword: FOO",
                  "Number out of range: \"ARCNAME=*.ARJ,257\""));
}

TEST_F(SectionsTest, CheckLocatesEachMessageAndReportsWhatOtherwiseGoesUnnoticed) {
  // "Inbund" and "INBUND" are the same unknown keyword in different case, and CHECK reports it
  // once, at the first of the two lines. DESCPOS is known and must cause no message. loglevel=5
  // makes sure that all messages reach the file.
  auto sections = BaseSections();
  // GENERAL takes lines 2 to 15; these follow from line 16 on.
  sections["GENERAL"] += "loglevel=5\nInbund=/x\nINBUND=/y\nDESCPOS=1 ; known\n";
  // [FILEAREAS] stands on line 24, [USER] on line 29.
  sections["FILEAREAS"] =
      "AREA=FILES.NEWS\nPATH=/fido/files/news\nFLAGS=PT,BOGUS\nAREA=files.news\n";
  sections["USER"] += "MAIL=SLOW\nOWNADDR=2:240/500.x\n";
  const std::string at = "  at /fido/kelvane.cfg, line ";
  const std::string flagHint =
      "  hint: the flags of an area are PASSTHROUGH, DUPE, CRC, TOUCH, MANDATORY, NOPAUSE, "
      "NEWFILESHATCH, COSTSHARING, HIDDEN, REMOTECHANGE";
  const std::string mailHint = "  hint: MAIL takes NORMAL, DIRECT, HOLD or CRASH";
  struct {
    std::string command;
    std::vector<std::string> log;  // without the lines about created directories
  } cases[] = {
      {"CHECK",
       {"Unknown keyword \"Inbund\" in [GENERAL]", at + "17",
        "  hint: correct its spelling or remove the line: [GENERAL] ignores it",
        "Invalid flag \"BOGUS\" for area \"FILES.NEWS\"", at + "27", flagHint,
        "Duplicate area tag \"files.news\" (only the first is used)", at + "28",
        "  hint: the first area of this tag stands at line 25: rename or remove one of the two",
        "Invalid mail status \"SLOW\" for user Harry", at + "33", mailHint,
        "Invalid address \"2:240/500.x\"", at + "34",
        "  hint: write an address as zone:net/node[.point][@domain], e.g. 2:240/500"}},
      // The other commands locate their messages too, but make none of the
      // further checks.
      {"TOSS",
       {"Invalid flag \"BOGUS\" for area \"FILES.NEWS\"", at + "27", flagHint,
        "Invalid mail status \"SLOW\" for user Harry", at + "33", mailHint}},
  };
  for (const auto& c : cases) {
    // A new world for each command: with a shared one, TOSS would find the directories already
    // created and the log would still hold the lines of CHECK.
    tConfigWorld world;
    tReadOutcome out = world.Read(sections, false, c.command);
    ASSERT_EQ(out.ExitCode, 0) << out.Fatal;
    std::vector<std::string> log;
    for (size_t i = 0; i < out.Log.size(); ++i) {
      // Lines about created directories are not the subject here. Each comes with one line that
      // gives its place, so both are skipped; otherwise a place would be left over without its
      // message.
      if (out.Log[i].rfind("created ", 0) != 0) {
        log.push_back(out.Log[i]);
      } else {
        ++i;  // and its location
      }
    }
    EXPECT_EQ(log, c.log) << c.command;
  }
}

// 105 entries meet a table of 100. The surplus is dropped with a message, and reading goes on and
// ends with exit code 0.
TEST_F(SectionsTest, TableCapacityIsKept) {
  std::string addresses;
  for (int node = 1; node <= 105; ++node) addresses += "A=2:240/" + std::to_string(node) + "\n";
  tReadOutcome out = Read("ADDRESSES", addresses);
  ASSERT_EQ(out.ExitCode, 0) << out.Fatal;
  EXPECT_EQ(world_.Config().Addresses.size(), kMaxAddresses);
  EXPECT_THAT(out.Log, Contains("Too many entries in section ADDRESSES, only 100 are used"));
}

TEST_F(SectionsTest, DebugEchoMasksPasswords) {
  auto sections = BaseSections();
  sections["USER"] += "PWD=Hidden1\n";
  // The debug output stops at <Return> prompts. The empty lines answer them and have to be queued
  // before Read starts.
  for (int i = 0; i < 20; ++i) world_.Platform().PushInput("");
  tReadOutcome out = world_.Read(sections, true);
  ASSERT_EQ(out.ExitCode, 0) << out.Fatal;
  const std::string& console = world_.Platform().ConsoleText();
  // The seven characters of the password appear as seven stars. The block also shows the link of
  // the base user, which is receive only.
  EXPECT_NE(
      console.find(
          "User \"Harry\"\nAddr: 2:240/1\nArea FILES.NEWS: Receive \nPwd: *******\n\n<Return>\n"),
      std::string::npos)
      << console;
  // The search is for capitals because that is how the reader stores the password of a user.
  EXPECT_EQ(console.find("HIDDEN1"), std::string::npos);
}

}  // namespace
}  // namespace kv::test
