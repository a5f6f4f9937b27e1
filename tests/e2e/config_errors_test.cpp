// What a sysop is told about a wrong configuration, by every command that
// reads it: each message is followed by the file and line it is about and,
// where there is something to do, a hint. The busy semaphore that cannot be
// created says why, and does not read like a busy run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/scratch_node.h"
#include "e2e/toss_node.h"
#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "run/run.h"
#include "tic/log_lines.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The number of the first line of the text that starts with `prefix`.
size_t LineOf(const std::string& text, const std::string& prefix) {
  // Line numbers count from 1 here, as an editor shows them and as the program reports them, while
  // the index i counts from 0; hence the i + 1 below.
  std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    // rfind with start position 0 can match only at the very beginning, so this is a starts-with
    // test, and a case-sensitive one: "AREA=Nodelist" and "AREA=NODELIST" are different prefixes.
    // The first match wins, so a prefix that several lines share must be made longer, as in
    // "AREA=NODELIST,RS", to reach a later one.
    if (lines[i].rfind(prefix, 0) == 0) return i + 1;
  }
  return 0;
}

// One change to the sample configuration. The replacement may hold line breaks, so one edit can
// also insert lines: "[ARCNAMES]\nARCNAME=*.ZIP,257" keeps the section heading and adds an entry
// below it.
struct tEdit {
  std::string prefix;  // line of the sample to replace
  std::string replacement;
};

// Applies the edits in order, each to the result of the one before, so a later prefix is looked up
// in text that earlier edits have already changed. An empty list gives the sample as it is.
std::string Edited(const std::vector<tEdit>& edits) {
  std::string config = SampleConfig();
  for (const tEdit& edit : edits) config = ReplaceLine(config, edit.prefix, edit.replacement);
  return config;
}

// Builds the location line that is expected after a message. Pass the edited configuration, not
// the sample: the edit that puts a four-line [fileArea] block in place of the [USER] line moves
// everything below it down by three.
std::string At(const std::string& config, const std::string& prefix) {
  // The number is computed from the text instead of being written into the cases, so lines can be
  // added to the sample without touching the expectations.
  return "  at kelvane.cfg, line " + std::to_string(LineOf(config, prefix));
}

// Runs every case under both CHECK and TOSS. The message has to be in the log with its location
// and hint directly behind it, and the same three lines have to be on the console; a case marked
// checkOnly must instead leave no such message in the log of TOSS.
TEST(ConfigErrors, EachMessageNamesFileAndLineAndSaysWhatToDo) {
  struct {
    std::vector<tEdit> edits;
    // The mark matters as well as the text: under CHECK a '!' message makes the run exit with 10,
    // while a '+' message leaves the exit code at 0.
    tLogLine message;
    // A prefix for LineOf, and not necessarily the line that was edited: with CREATEDIRS=No the
    // message about the missing inbound directory points at INBOUND=, the line that names the
    // directory.
    std::string locatedAt;   // the line (of the edited file) the message is about
    // Compared for equality, so it includes the two leading spaces and the full wording.
    std::string hint;        // the whole hint line
    // Cases that leave this out get false from aggregate initialization, which means that CHECK
    // and TOSS must both report the message.
    bool checkOnly;          // a further check of CHECK: TOSS does not make it
    bool areaError = false;  // the area it names is also one CHECK reports as an error
  } cases[] = {
      {{{"SPLITDIRS=", "SPLITDIR=Yes"}},
       {'+', "Unknown keyword \"SPLITDIR\" in [GENERAL]"},
       "SPLITDIR=",
       "  hint: correct its spelling or remove the line: [GENERAL] ignores it",
       true},
      {{{"SPLITDIRS=", "DESCCHARSET=KOI8-R"}},
       {'+', "Unknown DescCharset \"KOI8-R\", CP437 is kept"},
       "DESCCHARSET=",
       "  hint: set DESCCHARSET=CP437 or DESCCHARSET=UTF-8 in [GENERAL]"},
      {{{"SPLITDIRS=", "DISKSYNC=ALWAYS"}},
       {'!', "Unknown DiskSync \"ALWAYS\", RUN is kept"},
       "DISKSYNC=",
       "  hint: set DISKSYNC=NONE, DISKSYNC=RUN or DISKSYNC=TIC in [GENERAL]"},
      {{{"DESC=Network news", "DSEC=Network news"}},
       {'!', "Unknown or out of sequence keyword: \"DSEC=Network news\""},
       "DSEC=",
       "  hint: DSEC is no keyword of [FILEAREAS]: correct its spelling or remove the line"},
      {{{"PWD=POINTPWD", "PASWORD=POINTPWD"}},
       {'!', "Unknown or out of sequence keyword: \"PASWORD=********\""},
       "PASWORD=",
       "  hint: PASWORD is no keyword of [USER]: correct its spelling or remove the line"},
      {{{"ADDR=2:240/1", "ADDR=2:240/x"}},
       {'!', "Invalid address \"2:240/x\""},
       "ADDR=2:240/x",
       "  hint: write an address as zone:net/node[.point][@domain], e.g. 2:240/500",
       true},
      {{{"CREATEDIRS=", "CREATEDIRS=No"}},
       {'+', "inbound-directory \"C:\\FIDO\\INBOUND\" does not exist!"},
       "INBOUND=",
       "  hint: INBOUND in [GENERAL] names it: create the directory, or set CREATEDIRS=Yes in "
       "[GENERAL] to have it created"},
      {{{"CREATEDIRS=", "CREATEDIRS=No"}},
       {'+', "directory \"C:\\FIDO\\FILES\\NEWS\" of area \"FILES.NEWS\" does not exist!"},
       "PATH=C:\\FIDO\\FILES\\NEWS",
       "  hint: PATH of area \"FILES.NEWS\" in [FILEAREAS] names it: create the directory, or "
       "set CREATEDIRS=Yes in [GENERAL] to have it created"},
      {{{"AREA=LOCAL.UPLOADS", "AREA=Nodelist"}},
       {'+', "Duplicate area tag \"Nodelist\" (only the first is used)"},
       "AREA=Nodelist",
       "  hint: the first area of this tag stands at line " +
           std::to_string(LineOf(SampleConfig(), "AREA=NODELIST")) +
           ": rename or remove one of the two",
       true},
      // CREATEDIRS could not make it: never reported as made.
      {{{"PATH=C:\\FIDO\\FILES\\NEWS", "PATH=C:\\FIDO\\kelvane.cfg\\NEWS"}},
       {'!', "directory \"C:\\FIDO\\kelvane.cfg\\NEWS\" of area \"FILES.NEWS\" does not exist!"},
       "PATH=C:\\FIDO\\kelvane.cfg\\NEWS",
       "  hint: PATH of area \"FILES.NEWS\" in [FILEAREAS] names it: CREATEDIRS could not make "
       "it (a part of the path is a file, or may not be written): correct the path or make the "
       "directory yourself"},
      // A file where the directory should be: no directory, and none can be made there.
      {{{"PATH=C:\\FIDO\\FILES\\NEWS", "PATH=C:\\FIDO\\kelvane.cfg"}},
       {'!', "directory \"C:\\FIDO\\kelvane.cfg\" of area \"FILES.NEWS\" does not exist!"},
       "PATH=C:\\FIDO\\kelvane.cfg",
       "  hint: PATH of area \"FILES.NEWS\" in [FILEAREAS] names it: CREATEDIRS could not make "
       "it (a part of the path is a file, or may not be written): correct the path or make the "
       "directory yourself"},
      {{{"AREA=NODELIST,RS", "AREA=NODELIZT,RS"}},
       {'!', "Area NODELIZT for User Harry Hub not found"},
       "AREA=NODELIZT,RS",
       "  hint: no AREA=NODELIZT in [FILEAREAS]: correct the tag or add the area; this line "
       "connects nothing"},
      {{{"AREA=FC:\\FIDO\\MAIL\\FILES", "AREA=FC:\\FIDO\\MAIL\\NONE"}},
       {'!',
        "Couldn't open announce area \"FC:\\FIDO\\MAIL\\NONE\": its directory "
        "\"C:\\FIDO\\MAIL\\NONE\" does not exist!"},
       "AREA=FC:\\FIDO\\MAIL\\NONE",
       "  hint: AREA of group 1 in [ANNOUNCEGROUPS] names it: create the directory: *.MSG areas "
       "are not made by their first use",
       true},
      // Message areas that no run could open or make: CHECK makes no base.
      {{{"NETMAIL=", "NETMAIL=FC:\\X"}},
       {'!', "Couldn't open netmail area \"FC:\\X\": its directory \"C:\\X\" does not exist!"},
       "NETMAIL=",
       "  hint: NETMAIL in [GENERAL] names it: create the directory: *.MSG areas are not made "
       "by their first use",
       true},
      {{{"AREA=FC:\\FIDO\\MAIL\\FILES", "AREA=JC:\\FIDO\\kelvane.cfg\\ANN"}},
       {'!',
        "Couldn't open announce area \"JC:\\FIDO\\kelvane.cfg\\ANN\": "
        "\"C:\\FIDO\\kelvane.cfg\" is a file, not a directory!"},
       "AREA=JC:\\FIDO\\kelvane.cfg\\ANN",
       "  hint: AREA of group 1 in [ANNOUNCEGROUPS] names it: correct the path, or move that "
       "file out of the way",
       true},
      {{{"AREA=FC:\\FIDO\\MAIL\\FILES", "AREA=JC:\\FIDO\\kelvane.cfg\\JAM\\ANN"}},
       {'!',
        "Couldn't open announce area \"JC:\\FIDO\\kelvane.cfg\\JAM\\ANN\": "
        "\"C:\\FIDO\\kelvane.cfg\" is not a directory, so \"C:\\FIDO\\kelvane.cfg\\JAM\" "
        "cannot be made!"},
       "AREA=JC:\\FIDO\\kelvane.cfg\\JAM\\ANN",
       "  hint: AREA of group 1 in [ANNOUNCEGROUPS] names it: correct the path, or move that "
       "file out of the way",
       true},
      // The root files of an Ezycom base hold 1,536 areas.
      {{{"AREA=FC:\\FIDO\\MAIL\\FILES", "AREA=E9999C:\\FIDO\\EZY"}},
       {'!',
        "Couldn't open announce area \"E9999C:\\FIDO\\EZY\": the format has no place for the "
        "area it names: Error 1102!"},
       "AREA=E9999C:\\FIDO\\EZY",
       "  hint: AREA of group 1 in [ANNOUNCEGROUPS] names it: use a number the format holds: "
       "Hudson boards 001 to 200, Ezycom areas 0001 to 1536",
       true},
      {{{"AREA=FC:\\FIDO\\MAIL\\FILES", "AREA=QC:\\FIDO\\MAIL\\FILES"}},
       {'!',
        "Couldn't open announce area \"QC:\\FIDO\\MAIL\\FILES\": no message base format "
        "has the letter \"Q\"!"},
       "AREA=QC:\\FIDO\\MAIL\\FILES",
       "  hint: AREA of group 1 in [ANNOUNCEGROUPS] names it: begin the area with its format "
       "letter (S Squish, J JAM, F *.MSG, H Hudson, E Ezycom), e.g. JC:\\FIDO\\JAM\\ANNOUNCE",
       true},
      // Configurations that leave a part of the node without a word at run
      // time: CHECK calls them errors.
      {{{"[UPLINKS]", "[UPLINK]"}},
       {'!', "Unknown section [UPLINK]"},
       "[UPLINK]",
       "  hint: [UPLINK] is no section name: write [UPLINKS], or remove the section; nothing "
       "reads its lines",
       true},
      // Section names are read in upper case.
      {{{"[USER]", "[fileArea]\nAREA=MORE.FILES\nPATH=C:\\FIDO\\FILES\\MORE\n[USER]"}},
       {'!', "Unknown section [FILEAREA]"},
       "[fileArea]",
       "  hint: [FILEAREA] is no section name: write [FILEAREAS], or remove the section; "
       "nothing reads its lines",
       true},
      {{{"[ARCNAMES]", "[ARCHIVES]"}},
       {'!', "Unknown section [ARCHIVES]"},
       "[ARCHIVES]",
       "  hint: the sections are [GENERAL], [ADDRESSES], [DOMAINS], [PACKER], [UNPACKER], "
       "[GROUPS], [ANNOUNCEGROUPS], [FILEAREAS], [USER], [UPLINKS], [ARCNAMES], [MGRNAMES], "
       "or remove the section; nothing reads its lines",
       true},
      {{{"ANNOUNCE=1,2", "ANNOUNCE=1,9"}},
       {'!', "Announce group 9 of area \"FILES.NEWS\" does not exist!"},
       "ANNOUNCE=1,9",
       "  hint: add GROUP=9,<name> to [ANNOUNCEGROUPS] or correct the number; files of this "
       "area are not announced there",
       true},
      // Numbers beyond the field that stores them: never cut to its bits,
      // where 287 would act as 31 and PACKER 257 as PACKER 1.
      {{{"DESCPOS=", "DESCPOS=287"}},
       {'!', "Number out of range: \"DESCPOS=287\""},
       "DESCPOS=",
       "  hint: DESCPOS takes 0 to 255; 0 is taken"},
      {{{"LogLevel=", "LogLevel=261"}},
       {'!', "Number out of range: \"LogLevel=261\""},
       "LogLevel=",
       "  hint: LogLevel takes 0 to 255; 5 is taken"},
      {{{"PACKER=1,ZIP", "PACKER=257,ZIP,zip -j -q %A -@ < %F"}},
       {'!', "Number out of range: \"PACKER=257,ZIP,zip -j -q %A -@ < %F\""},
       "PACKER=257",
       "  hint: PACKER takes 0 to 255; the entry is ignored"},
      {{{"GROUP=2,Local", "GROUP=258,Local areas"}},
       {'!', "Number out of range: \"GROUP=258,Local areas\""},
       "GROUP=258",
       "  hint: GROUP takes 0 to 255; the entry is ignored"},
      {{{"[ARCNAMES]", "[ARCNAMES]\nARCNAME=*.ZIP,257"}},
       {'!', "Number out of range: \"ARCNAME=*.ZIP,257\""},
       "ARCNAME=",
       "  hint: ARCNAME takes 0 to 255; the entry is ignored"},
      {{{"LEVEL=10", "LEVEL=4294967306"}},
       {'!', "Number out of range: \"LEVEL=4294967306\""},
       "LEVEL=4294967306",
       "  hint: LEVEL takes -2147483648 to 2147483647; 0 is taken"},
      {{{"PACKFILES=Yes", "PACKFILES=Yes\nPACKER=257"}},
       {'!', "Number out of range: \"PACKER=257\""},
       "PACKER=257",
       "  hint: PACKER takes 0 to 255; 0 is taken"},
      {{{"AUTOCREATE=1", "AUTOCREATE=256"}},
       {'!', "Number out of range: \"AUTOCREATE=256\""},
       "AUTOCREATE=256",
       "  hint: AUTOCREATE takes 0 to 255; 0 is taken"},
      // Hours beyond 32 bits were taken as no wait, without a word.
      {{{"TICWAIT=", "TICWAIT=4294967296"}},
       {'!', "Number out of range: \"TICWAIT=4294967296\""},
       "TICWAIT=",
       "  hint: TICWAIT takes 0 to 4294967295; 0 is taken"},
      {{{"GROUPS=1,2", "GROUPS=1,2,300"}},
       {'!', "Number out of range: \"GROUPS=300\""},
       "GROUPS=1,2,300",
       "  hint: GROUPS takes 0 to 255; the group is skipped"},
      {{{"ANNOUNCE=1,2", "ANNOUNCE=1,258"}},
       {'!', "Number out of range: \"ANNOUNCE=258\""},
       "ANNOUNCE=1,258",
       "  hint: ANNOUNCE takes 0 to 255; the group is skipped"},
      {{{"CONFMGR=FileFix", "CONFMGR=FileFix\nGROUP=257"}},
       {'!', "Number out of range: \"GROUP=257\""},
       "GROUP=257",
       "  hint: GROUP takes 0 to 255; the group stays 0"},
      {{{"AREALIST=", "AREALIST=C:\\FIDO\\NOSUCH.LST"}},
       {'!', "AreaList \"C:\\FIDO\\NOSUCH.LST\" of uplink \"Harry Hub\" does not exist!"},
       "AREALIST=",
       "  hint: AREALIST of this uplink in [UPLINKS] names it: put the uplink's list of areas "
       "there (a tag at the start of each line) or correct the path",
       true},
  };
  for (const auto& c : cases) {
    const std::string config = Edited(c.edits);
    // Taken from the edited text, because an edit that inserts lines shifts the numbers below it.
    const std::string at = At(config, c.locatedAt);
    for (const char* command : {"CHECK", "TOSS"}) {
      // Labels each failure with command and message, such as "TOSS: Unknown section [UPLINK]".
      // All cases share the same assertions, so the source line alone would not tell which case
      // failed.
      const std::string what = std::string(command) + ": " + c.message.Text;
      // A new node for each command: if TOSS ran in the node that CHECK had used, the message in
      // the log left by CHECK could be taken for one from TOSS.
      tScratchNode node;
      node.Write("fido/kelvane.cfg", config);
      PlaceSampleNeeds(node);
      // Without CREATEDIRS the run still gets its semaphore.
      node.Write("fido/FLAGS/.keep", "");
      tRunResult run = node.Run({command});
      // One side has to be a std::string for the text to be compared; two const char pointers
      // would compare addresses.
      const bool check = command == std::string("CHECK");
      // Only CHECK turns a reported error into an exit code. "Unknown section [UPLINK]" with '!'
      // gives 10 under CHECK and 0 under TOSS; "Unknown keyword" with '+' gives 0 under both.
      const int errors = check && (c.message.Mark == '!' || c.areaError) ? 10 : 0;
      EXPECT_EQ(run.ExitCode, errors) << what << run.Console;
      std::vector<tLogLine> log = LogLines(node.Read("fido/KELVANE.LOG"));
      auto found = std::find(log.begin(), log.end(), c.message);
      // The exit code has been checked by now. For TOSS the message must be absent, and continue
      // skips the checks below, which need an entry to look at. The CHECK pass of the same case
      // still goes through all of them.
      if (c.checkOnly && command != std::string("CHECK")) {
        EXPECT_EQ(found, log.end()) << what;
        continue;
      }
      // ASSERT rather than EXPECT, because the lines below index from found, which must not be
      // end(). A failure here leaves the whole test, so the cases after it do not run.
      ASSERT_NE(found, log.end()) << what << run.Console;
      // Message, location and hint take three entries. In a log of 10 entries the message may
      // stand at index 7 at the latest, since 7 + 3 = 10.
      ASSERT_LE(found + 3, log.end()) << what;
      // The location and the hint carry the mark of their message, so a '+' message is followed by
      // two '+' lines.
      EXPECT_EQ(found[1], (tLogLine{c.message.Mark, at})) << what;
      EXPECT_EQ(found[2], (tLogLine{c.message.Mark, c.hint})) << what;
      // The console echo carries the same lines.
      EXPECT_THAT(run.Console, HasSubstr("KELVANE " + c.message.Text + "\n")) << what;
      EXPECT_THAT(run.Console, HasSubstr("KELVANE " + at + "\n")) << what;
      EXPECT_THAT(run.Console, HasSubstr("KELVANE " + c.hint + "\n")) << what;
    }
  }
}

TEST(ConfigErrors, AFatalErrorOfAnyCommandNamesWhatToAddWhere) {
  // Two faults at once: LOCALPWD is gone and MAXDUPEAGE is 0. Which of them gets reported shows
  // the order in which the program checks them.
  const std::string config = Edited({{"LOCALPWD=", ""}, {"MAXDUPEAGE=", "MAXDUPEAGE=0"}});
  for (const char* command : {"TOSS", "SCAN", "HATCH", "NFH", "MAINT", "PACK", "CHECK"}) {
    tScratchNode node;
    node.Write("fido/kelvane.cfg", config);
    tRunResult run = node.Run({command});
    // A fatal configuration error gives 3 for every command in the list, CHECK included, which
    // does not count it among the errors that make it exit with 10.
    EXPECT_EQ(run.ExitCode, 3) << command << run.Console;
    std::vector<tLogLine> log = LogLines(node.Read("fido/KELVANE.LOG"));
    // size() is unsigned, so with fewer than four entries size() - 4 would wrap round to a huge
    // index. The assertion has to stand before the first access.
    ASSERT_GE(log.size(), 4u) << command;
    // MAXDUPEAGE comes first; the keyword after it is not read.
    EXPECT_EQ(log[log.size() - 4], (tLogLine{'!', "Invalid MaxDupeAge!"})) << command;
    // The entries are counted from the end of the log: message at -4, location at -3, hint at -2.
    // One more entry follows them, which this test does not look at.
    EXPECT_EQ(log[log.size() - 3], (tLogLine{'!', At(config, "MAXDUPEAGE=")})) << command;
    EXPECT_EQ(log[log.size() - 2],
              (tLogLine{'!', "  hint: set MAXDUPEAGE=<days> (a number above 0) in [GENERAL]"}))
        << command;
    EXPECT_THAT(run.Console, HasSubstr("KELVANE " + At(config, "MAXDUPEAGE=") + "\n")) << command;
  }
  // 65566 days would act as 30: a dupe resent after a month would pass.
  {
    // 65566 is 65536 + 30, so a 16-bit field would keep just the 30. The value has to be refused
    // before it is stored.
    const std::string wrapping = ReplaceLine(SampleConfig(), "MAXDUPEAGE=", "MAXDUPEAGE=65566");
    tScratchNode node;
    node.Write("fido/kelvane.cfg", wrapping);
    // The same exit code as for MAXDUPEAGE=0: a value that is too large is fatal too, and not
    // replaced by a default.
    EXPECT_EQ(node.Run({"CHECK"}).ExitCode, 3);
    std::vector<tLogLine> log = LogLines(node.Read("fido/KELVANE.LOG"));
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[log.size() - 4], (tLogLine{'!', "Invalid MaxDupeAge!"}));
    EXPECT_EQ(log[log.size() - 3], (tLogLine{'!', At(wrapping, "MAXDUPEAGE=")}));
    // The hint depends on the fault: a value that is too large is answered with the full range, 1
    // to 65535, while 0 above is answered with "a number above 0".
    EXPECT_EQ(log[log.size() - 2],
              (tLogLine{'!', "  hint: set MAXDUPEAGE=<days> (1 to 65535) in [GENERAL]"}));
  }
  tScratchNode node;
  // Starts from the configuration with both faults and corrects MAXDUPEAGE alone, so the missing
  // LOCALPWD, hidden behind it until now, is the error that remains.
  node.Write("fido/kelvane.cfg", ReplaceLine(config, "MAXDUPEAGE=", "MAXDUPEAGE=60"));
  EXPECT_EQ(node.Run({"TOSS"}).ExitCode, 3);
  std::vector<tLogLine> log = LogLines(node.Read("fido/KELVANE.LOG"));
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[log.size() - 4], (tLogLine{'!', "No LocalPwd defined!"}));
  // A keyword that is missing has no line to point at, so the location names the file without a
  // number.
  EXPECT_EQ(log[log.size() - 3], (tLogLine{'!', "  in kelvane.cfg"}));
  EXPECT_EQ(log[log.size() - 2], (tLogLine{'!', "  hint: set LOCALPWD=<password> in [GENERAL]"}));
}

// Not exit code 7, which a hook retries: the semaphore directory is missing
// or is a file. The reason, FLAGDIR's line and what to do follow the message.
TEST(ConfigErrors, ASemaphoreThatCannotBeCreatedSaysWhyAndIsNoBusyRun) {
  struct {
    std::vector<tEdit> edits;
    // Puts a plain file where the semaphore directory belongs. When false, nothing creates FLAGS,
    // and with CREATEDIRS=No the run does not make it either.
    bool flagsIsFile;
    // The reason line, which stands between the message and the location. Both cases give error 3,
    // but the text tells a missing directory from a file in its place.
    std::string error;
    std::string hint;
  } cases[] = {
      {{{"CREATEDIRS=", "CREATEDIRS=No"}},
       false,
       "  Error 3 (no such directory): the semaphore directory \"C:\\FIDO\\FLAGS\" does not "
       "exist; no other run holds the semaphore",
       "  hint: FLAGDIR in [GENERAL] names it: create the directory, or set CREATEDIRS=Yes in "
       "[GENERAL] to have it created"},
      {{},
       true,
       "  Error 3 (no such directory): the semaphore directory \"C:\\FIDO\\FLAGS\" is a file, "
       "not a directory; no other run holds the semaphore",
       "  hint: FLAGDIR in [GENERAL] names it: correct FLAGDIR or make that a directory"},
  };
  for (const auto& c : cases) {
    const std::string config = Edited(c.edits);
    tScratchNode node;
    node.Write("fido/kelvane.cfg", config);
    // This case keeps the sample's settings unedited; the file that occupies the name is what
    // keeps the directory from being there.
    if (c.flagsIsFile) node.Write("fido/FLAGS", "not a directory");
    tRunResult run = node.Run({"TOSS"});
    // 11 stands for a semaphore that could not be created, as opposed to the 7 of a busy run.
    EXPECT_EQ(run.ExitCode, 11) << run.Console;
    std::vector<tLogLine> log = LogLines(node.Read("fido/KELVANE.LOG"));
    auto found = std::find(log.begin(), log.end(),
                           tLogLine{'!', "Couldn't create C:\\FIDO\\FLAGS\\kelvane.bsy!"});
    ASSERT_NE(found, log.end()) << c.error << run.Console;
    // Four entries are needed here, one more than for the other messages, because the reason comes
    // before the location and the hint.
    ASSERT_LE(found + 4, log.end());
    EXPECT_EQ(found[1], (tLogLine{'!', c.error}));
    // The location is the FLAGDIR line even in the case that edits CREATEDIRS, since FLAGDIR is
    // what names the directory.
    EXPECT_EQ(found[2], (tLogLine{'!', At(config, "FLAGDIR=")}));
    EXPECT_EQ(found[3], (tLogLine{'!', c.hint}));
    EXPECT_THAT(run.Console, HasSubstr("KELVANE " + c.error + "\n"));
    // "found - aborting" is the end of the message for a busy semaphore, so this output must not
    // contain it.
    EXPECT_THAT(run.Console, Not(HasSubstr("found - aborting")));
  }
}

// A directory the run may not write to. The real host gives no such
// directory to a test run as root, so the in-memory host refuses instead.
TEST(ConfigErrors, ASemaphoreDirectoryWithoutWriteAccessIsNamed) {
  constexpr const char* kCfg = "C:\\FIDO\\kelvane.cfg";
  // Runs with and without REMOVESTALEBSY. The expected lines are the same both times: a refused
  // open must not be taken for a stale semaphore that could be removed.
  for (bool removeStale : {false, true}) {
    tMemPlatform mem;
    // The faulty platform works on top of mem, so mem is declared first and is destroyed last. The
    // test fills and reads mem directly and hands only the faulty one to the program.
    tFaultyPlatform faulty(mem);
    std::string config = TossConfig();
    // The replacement has two lines, so the lines after CREATEDIRS move down by one. The FLAGDIR
    // number is therefore looked up after this edit.
    if (removeStale) config = ReplaceLine(config, "CREATEDIRS=", "CREATEDIRS=Y\nREMOVESTALEBSY=Y");
    ASSERT_TRUE(mem.WriteFile(kCfg, config));
    // The refusal is tied to the semaphore's name. The configuration must still open and the log
    // must still be written, or there would be nothing to examine afterwards.
    faulty.FailAlways(foOpen, kErrAccessDenied, "kelvane.bsy");
    EXPECT_EQ(RunProgram(faulty, {"TOSS", "-C" + std::string(kCfg)}), kExitBusyNotCreated);
    // At() does not fit here: it writes the bare "kelvane.cfg", while this run reports the full
    // path that it was given with -C.
    const std::string at =
        "  at C:\\FIDO\\kelvane.cfg, line " + std::to_string(LineOf(config, "FLAGDIR="));
    // This form of LogLines gives plain strings with the level in front, so the expected texts
    // begin with "1 " where the other tests compare a mark of '!'.
    std::vector<std::string> log = LogLines(mem, "C:\\FIDO\\KELVANE.LOG", "KELVANE");
    auto found =
        std::find(log.begin(), log.end(), "1 Couldn't create C:\\FIDO\\FLAGS\\kelvane.bsy!");
    ASSERT_NE(found, log.end()) << removeStale;
    ASSERT_LE(found + 4, log.end());
    EXPECT_EQ(found[1],
              "1   Error 5 (permission denied, or a read-only file system): no file can be created "
              "in the "
              "semaphore directory \"C:\\FIDO\\FLAGS\"; no other run holds the semaphore")
        << removeStale;
    // The order is the same as for a missing directory: message, reason, location of FLAGDIR,
    // hint.
    EXPECT_EQ(found[2], "1 " + at);
    EXPECT_EQ(found[3],
              "1   hint: let the run write there, or point FLAGDIR in [GENERAL] at a "
              "writable directory");
    // DispLevel=0: the lines reach the console all the same.
    EXPECT_THAT(mem.ConsoleText(),
                HasSubstr("Couldn't create C:\\FIDO\\FLAGS\\kelvane.bsy!\n  Error 5 "));
  }
}

// The counterpart of the two tests above: a semaphore that does exist gives exit code 7 and the
// busy message, and nothing about a failed creation.
TEST(ConfigErrors, OnlyARealBusySemaphoreSaysSo) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg", SampleConfig());
  // An empty file is enough, as its presence alone marks the node as busy. Its path also brings
  // the FLAGS directory into being, so the run cannot fail for want of that.
  node.Write("fido/FLAGS/kelvane.bsy", "");
  tRunResult run = node.Run({"TOSS"});
  EXPECT_EQ(run.ExitCode, 7);
  std::vector<tLogLine> log = LogLines(node.Read("fido/KELVANE.LOG"));
  auto found = std::find(log.begin(), log.end(), tLogLine{'!', "kelvane.bsy found - aborting"});
  ASSERT_NE(found, log.end()) << run.Console;
  // Just two entries, message and hint: no line of the configuration is at fault, so no location
  // stands between them.
  ASSERT_LE(found + 2, log.end());
  EXPECT_EQ(found[1], (tLogLine{'!',
                                "  hint: another run holds C:\\FIDO\\FLAGS\\kelvane.bsy; if "
                                "none is running, a crashed run left it: delete it"}));
  // Searches the whole log, not only the lines next to the message, so a creation error reported
  // earlier or later would fail the test as well.
  EXPECT_THAT(log, Not(Contains(tLogLine{'!', "Couldn't create C:\\FIDO\\FLAGS\\kelvane.bsy!"})));
}

}  // namespace
}  // namespace kv::test
