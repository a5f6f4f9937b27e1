// CHECK on written configurations: fatal errors with their messages and
// exit codes, errors and warnings with where they stand, the normalised
// write-back, directory creation and the debug echo.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/scratch_node.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The number of the first line of the text that starts with `prefix`.
size_t LineOf(const std::string& text, const std::string& prefix) {
  // Line numbers count from 1, as the log gives them, so 0 can only mean that no line matched.
  // With several matches the first wins, so the prefix must be long enough to single out the line
  // meant.
  std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    // rfind with position 0 can only match at the start of the line, which makes this a
    // starts-with test that doesn't scan the rest.
    if (lines[i].rfind(prefix, 0) == 0) return i + 1;
  }
  return 0;
}

// Writes a configuration into a scratch node, runs Kelvane's CHECK on it and reads back the log.
// gtest builds a new fixture, and so a new node, for each test. Within one test, though, the node
// is shared by all runs: a loop over cases has to remove KELVANE.LOG itself, or lines of an
// earlier run could satisfy a later check.
class CheckTest : public ::testing::Test {
 protected:
  tRunResult Check(const std::string& config, const std::vector<std::string>& extra = {},
                   const std::string& input = "") {
    // The file is written anew on every call, so whatever an earlier run wrote back to kelvane.cfg
    // can't leak into this one. Directories and the log of earlier runs are left as they are.
    node_.Write("fido/kelvane.cfg", config);
    PlaceSampleNeeds(node_);
    std::vector<std::string> params = {"CHECK"};
    params.insert(params.end(), extra.begin(), extra.end());
    return node_.Run(params, "fido", input);
  }
  // Each call reads the file again and returns a new vector. A test that looks at the neighbours
  // of a line must keep one copy, since iterators from two calls can't be compared.
  std::vector<tLogLine> Log() { return LogLines(node_.Read("fido/KELVANE.LOG")); }
  tScratchNode node_;
};

TEST_F(CheckTest, SampleConfigurationIsValid) {
  tRunResult run = Check(SampleConfig());
  EXPECT_EQ(run.ExitCode, 0) << run.Console;
  // Only '!' lines are errors. Lines marked '+' are expected here, because the first run on a new
  // node reports the directories it creates.
  for (const tLogLine& line : Log()) EXPECT_NE(line.Mark, '!') << line.Text;
  EXPECT_TRUE(node_.Exists("fido/INBOUND"));
  EXPECT_TRUE(node_.Exists("fido/FILES/NODELIST"));
  EXPECT_THAT(Log(), Contains(tLogLine{'+', "created inbound-directory \"C:\\FIDO\\INBOUND\""}));
}

// Each case edits one line of the valid sample, so the message can only come from that edit. All
// of them end with exit code 3, except the one with an empty message, which must pass.
TEST_F(CheckTest, FatalErrorsEndWithTheirMessage) {
  // Where the message stands: the file only (a keyword or section that is
  // missing), the replaced line, or the line after it.
  enum { kFile, kLine, kNextLine };
  // A row with three values leaves `where` at 0 (kFile) and `advice` empty. Only the valid case
  // does so, and the loop leaves it before either is used.
  struct {
    std::string prefix;       // line of the sample to replace
    std::string replacement;  // empty: the line is removed
    std::string message;
    int where;
    std::string advice;  // part of the hint: what to add or set
  } cases[] = {
      {"FLAGDIR=", "", "No Semaphore directory defined!", kFile,
       "set FLAGDIR=<directory> in [GENERAL]"},
      {"INBOUND=", "INBOUND=", "No InBound defined!", kLine,
       "set INBOUND=<directory> in [GENERAL]"},
      {"OBTYPE=", "", "invalid outbound-type \"\"!", kFile, "OBTYPE=BT"},
      {"OBTYPE=", "OBTYPE=xy", "invalid outbound-type \"XY\"!", kLine, "OBTYPE=FD"},
      {"OUTBOUND=", "", "No OutBound defined!", kFile, "set OUTBOUND=<directory> in [GENERAL]"},
      {"NETMAIL=", "", "No NetMail area defined!", kFile,
       "set NETMAIL=<format letter><path> in [GENERAL]"},
      {"BAD=", "", "No BadFiles directory defined!", kFile, "set BAD=<directory> in [GENERAL]"},
      {"PASSTHROUGH=", "", "No Passthrough directory defined!", kFile,
       "set PASSTHROUGH=<directory> in [GENERAL]"},
      {"ADDDLCOUNT=", "ADDDLCOUNT=Ja", "Invalid DLCountDigits!", kLine, "DLCOUNTDIGITS=<digits>"},
      {"MAXDUPEAGE=", "MAXDUPEAGE=sixty", "Invalid MaxDupeAge!", kLine, "set MAXDUPEAGE=<days>"},
      {"LOCALPWD=", "", "No LocalPwd defined!", kFile, "set LOCALPWD=<password> in [GENERAL]"},
      {"SYSOP=", "", "No SysOp name defined!", kFile, "set SYSOP=<name> in [GENERAL]"},
      {"BBS=", "", "No BBS name defined!", kFile, "set BBS=<name> in [GENERAL]"},
      {"[ADDRESSES]", "[SPARE]", "No Addresses defined", kFile, "to [ADDRESSES]"},
      {"[GROUPS]", "[SPARE]", "No Groups defined", kFile, "to [GROUPS]"},
      {"[FILEAREAS]", "[FILEAREAS]\nDESC=before any area", "No FileAreas defined", kNextLine,
       "[FILEAREAS] must start with a line AREA="},
      {"[USER]", "[SPARE]", "No Users defined", kFile, "to [USER]"},
      {"MGRNAME=FileFix", "NAME=FileFix", ""},  // one MGRNAME is left: valid
      {"[MGRNAMES]", "[SPARE]", "No MgrNames defined", kFile, "add MGRNAME=<name> to [MGRNAMES]"},
      // A header that misspells the missing section: the message stands there.
      {"[ADDRESSES]", "[ADRESSES]", "No Addresses defined", kLine,
       "[ADRESSES] is no section name: write [ADDRESSES]"},
      {"[GROUPS]", "[GROUP]", "No Groups defined", kLine,
       "[GROUP] is no section name: write [GROUPS]"},
      {"[FILEAREAS]", "[FILEAREA]", "No FileAreas defined", kLine,
       "[FILEAREA] is no section name: write [FILEAREAS]"},
      {"[USER]", "[USERS]", "No Users defined", kLine, "[USERS] is no section name: write [USER]"},
      {"[MGRNAMES]", "[MGRNAME]", "No MgrNames defined", kLine,
       "[MGRNAME] is no section name: write [MGRNAMES]"},
  };
  for (const auto& c : cases) {
    tRunResult run = Check(ReplaceLine(SampleConfig(), c.prefix, c.replacement));
    if (c.message.empty()) {
      // This path skips the removal of the log at the end of the loop. The next case is not
      // disturbed, because it counts its lines from the end of the log.
      EXPECT_EQ(run.ExitCode, 0) << c.replacement << run.Console;
      continue;
    }
    EXPECT_EQ(run.ExitCode, 3) << c.message;
    std::vector<tLogLine> log = Log();
    // The size is unsigned: with fewer than four lines, log.size() - 4 would wrap round to a huge
    // index, so the case must stop here.
    ASSERT_GE(log.size(), 4u) << c.message;
    // The message, where it stands, what to do; then the end line.
    EXPECT_EQ(log[log.size() - 4], (tLogLine{'!', c.message}));
    const size_t line = LineOf(SampleConfig(), c.prefix) + (c.where == kNextLine ? 1 : 0);
    const std::string where =
        c.where == kFile ? "  in kelvane.cfg" : "  at kelvane.cfg, line " + std::to_string(line);
    EXPECT_EQ(log[log.size() - 3], (tLogLine{'!', where})) << c.message;
    EXPECT_EQ(log[log.size() - 2].Mark, '!') << c.message;
    EXPECT_THAT(log[log.size() - 2].Text, ::testing::StartsWith("  hint: ")) << c.message;
    EXPECT_THAT(log[log.size() - 2].Text, HasSubstr(c.advice)) << c.message;
    EXPECT_THAT(run.Console, HasSubstr(where + "\n")) << c.message;
    // A run that ends with a fatal error must not leave its semaphore behind, or a later run would
    // take the node for busy.
    EXPECT_FALSE(node_.Exists("fido/FLAGS/kelvane.bsy")) << c.message;
    std::filesystem::remove(node_.At("fido/KELVANE.LOG"));
  }
}

// Errors give exit code 10 and warnings alone 0, while a fatal error keeps its 3 even when an
// ordinary error is in the same file. Each message is searched for in the log instead of being
// expected at a fixed place.
TEST_F(CheckTest, ErrorsEndWithTenAndEachMessageIsFollowedByWhereItStands) {
  struct tEdit {
    std::string prefix;  // line of the sample to replace
    std::string replacement;
  };
  // The edits are applied in order. For a located case the first one must be the edit that causes
  // the message, as its line is the one expected in the log.
  struct {
    std::vector<tEdit> edits;
    int exitCode;
    tLogLine message;
    bool located;  // the location of the first edit follows the message
  } cases[] = {
      {{{"ADDR=2:240/1", "ADDR=2:240/x"}}, 10, {'!', "Invalid address \"2:240/x\""}, true},
      {{{"AKA=", "AKA=2:240/70000"}}, 10, {'!', "Invalid address \"2:240/70000\""}, true},
      {{{"FROM=", "FROM=Kelvane,2:240/500.x"}}, 10, {'!', "Invalid address \"2:240/500.x\""}, true},
      {{{"DESC=Network news", "DSEC=Network news"}},
       10,
       {'!', "Unknown or out of sequence keyword: \"DSEC=Network news\""},
       true},
      {{{"CONFMGR=", "CONFMRG=FileFix"}},
       10,
       {'!', "Unknown or out of sequence keyword: CONFMRG"},
       true},
      // A misspelt password key: the log shows stars, not the password.
      {{{"PWD=POINTPWD", "PASWORD=POINTPWD"}},
       10,
       {'!', "Unknown or out of sequence keyword: \"PASWORD=********\""},
       true},
      {{{"AREA=NODELIST,RS", "AREA=NODELIZT,RS"}},
       10,
       {'!', "Area NODELIZT for User Harry Hub not found"},
       true},
      {{{"LEVEL=100", "LEVEL=high"}}, 10, {'!', "Illegal Level: \"high\""}, true},
      // Warnings alone leave the exit code at 0.
      {{{"AREA=LOCAL.UPLOADS", "AREA=Nodelist"}},
       0,
       {'+', "Duplicate area tag \"Nodelist\" (only the first is used)"},
       true},
      {{{"SPLITDIRS=", "SPLITDIR=Yes"}},
       0,
       {'+', "Unknown keyword \"SPLITDIR\" in [GENERAL]"},
       true},
      // A fatal error keeps its code and names its keyword itself.
      {{{"AREA=NODELIST,RS", "AREA=NODELIZT,RS"}, {"[MGRNAMES]", "[SPARE]"}},
       3,
       {'!', "No MgrNames defined"},
       false},
  };
  for (const auto& c : cases) {
    std::string config = SampleConfig();
    // Each edit puts one line in place of one line, so line numbers of the sample stay valid for
    // the edited file.
    for (const tEdit& edit : c.edits) config = ReplaceLine(config, edit.prefix, edit.replacement);
    // Removing the log before the run, not after it, also covers the case that leaves the loop
    // body early. In the first round there is no log yet, and remove then just returns false.
    std::filesystem::remove(node_.At("fido/KELVANE.LOG"));
    tRunResult run = Check(config);
    EXPECT_EQ(run.ExitCode, c.exitCode) << c.message.Text << run.Console;
    std::vector<tLogLine> log = Log();
    auto found = std::find(log.begin(), log.end(), c.message);
    ASSERT_NE(found, log.end()) << c.message.Text;
    // The line after the message is read below, so the message must not be the last one in the
    // log.
    ASSERT_NE(found + 1, log.end()) << c.message.Text;
    if (!c.located) {
      // [SPARE] is not taken for a misspelt [MGRNAMES], so there is no line number to give: the
      // message is followed by the file name only.
      EXPECT_THAT((found + 1)->Text, Not(HasSubstr("  at "))) << c.message.Text;
      continue;
    }
    const std::string at =
        "  at kelvane.cfg, line " + std::to_string(LineOf(SampleConfig(), c.edits.front().prefix));
    // The location carries the mark of its message, '!' below an error and '+' below a warning.
    EXPECT_EQ(*(found + 1), (tLogLine{c.message.Mark, at})) << c.message.Text;
    EXPECT_THAT(run.Console, HasSubstr(c.message.Text + "\n")) << c.message.Text;
    EXPECT_THAT(run.Console, HasSubstr("KELVANE " + at + "\n")) << c.message.Text;
  }
}

// "No FileAreas defined" alone would send the sysop looking for areas that
// are all there, under a header spelt wrong.
TEST_F(CheckTest, AMisspeltSectionIsNamedBeforeTheErrorItCauses) {
  // The misspelt header takes the place of the right one, so its line number is that of
  // [FILEAREAS] in the sample.
  const std::string config = ReplaceLine(SampleConfig(), "[FILEAREAS]", "[FILEAREA]");
  const std::string at =
      "  at kelvane.cfg, line " + std::to_string(LineOf(SampleConfig(), "[FILEAREAS]"));
  tRunResult run = Check(config);
  EXPECT_EQ(run.ExitCode, 3) << run.Console;
  std::vector<tLogLine> log = Log();
  auto unknown = std::find(log.begin(), log.end(), tLogLine{'!', "Unknown section [FILEAREA]"});
  auto fatal = std::find(log.begin(), log.end(), tLogLine{'!', "No FileAreas defined"});
  // This checks order and presence at once: if the unknown section were not logged, `unknown`
  // would be log.end(), which is never below `fatal`.
  ASSERT_LT(unknown, fatal) << run.Console;
  EXPECT_EQ(unknown[1], (tLogLine{'!', at}));
  ASSERT_LT(fatal + 2, log.end());
  EXPECT_EQ(fatal[1], (tLogLine{'!', at}));
  EXPECT_EQ(fatal[2], (tLogLine{'!', "  hint: [FILEAREA] is no section name: write [FILEAREAS]"}));
  // Any other command gives the fatal error alone, with the same hint.
  std::filesystem::remove(node_.At("fido/KELVANE.LOG"));
  // TOSS reads the kelvane.cfg that is still in place from the CHECK above. The old log had to go
  // first, since it holds the very line that must be absent now.
  EXPECT_EQ(node_.Run({"TOSS"}).ExitCode, 3);
  log = Log();
  EXPECT_THAT(log, Not(Contains(tLogLine{'!', "Unknown section [FILEAREA]"})));
  fatal = std::find(log.begin(), log.end(), tLogLine{'!', "No FileAreas defined"});
  ASSERT_LT(fatal + 2, log.end());
  EXPECT_EQ(fatal[2].Text, "  hint: [FILEAREA] is no section name: write [FILEAREAS]");
}

// The exit code must follow from the errors found, not from the messages shown: with both levels
// at 0 nothing about MAIL=SLOW reaches the console, yet the run ends with 10.
TEST_F(CheckTest, ErrorsCountWhereTheThresholdsHideThem) {
  std::string config = ReplaceLine(SampleConfig(), "LogLevel=", "LogLevel=0");
  config = ReplaceLine(config, "DispLevel=", "DispLevel=0");
  tRunResult run = Check(ReplaceLine(config, "MAIL=HOLD", "MAIL=SLOW"));
  EXPECT_EQ(run.ExitCode, 10) << run.Console;
  EXPECT_THAT(run.Console, Not(HasSubstr("SLOW")));
  // The counter-check: the same levels without the bad value give 0, so the 10 above comes from
  // the error and not from the changed levels.
  EXPECT_EQ(Check(config).ExitCode, 0);
}

// The file has three faults. PACK meets the misspelt DESC while reading and logs it with place and
// hint, but the bad address and the unknown [GENERAL] keyword are reported by CHECK alone.
TEST_F(CheckTest, OtherCommandsLocateTooButCheckNoFurther) {
  std::string config = ReplaceLine(SampleConfig(), "DESC=Network news", "DSEC=Network news");
  config = ReplaceLine(config, "ADDR=2:240/1", "ADDR=2:240/x");
  node_.Write("fido/kelvane.cfg", ReplaceLine(config, "SPLITDIRS=", "SPLITDIR=Yes"));
  tRunResult run = node_.Run({"PACK"});
  // The misspelt keyword is logged as an error and the run still ends with 0, where CHECK would
  // end with 10.
  EXPECT_EQ(run.ExitCode, 0) << run.Console;
  std::vector<tLogLine> log = Log();
  auto found =
      std::find(log.begin(), log.end(),
                tLogLine{'!', "Unknown or out of sequence keyword: \"DSEC=Network news\""});
  ASSERT_NE(found, log.end());
  // The last element used is found[2], so found + 3 may be equal to log.end() but not beyond it.
  ASSERT_LE(found + 3, log.end());
  EXPECT_EQ(found[1],
            (tLogLine{'!', "  at kelvane.cfg, line " +
                               std::to_string(LineOf(SampleConfig(), "DESC=Network news"))}));
  EXPECT_EQ(found[2], (tLogLine{'!',
                                "  hint: DSEC is no keyword of [FILEAREAS]: correct its "
                                "spelling or remove the line"}));
  for (const tLogLine& line : log) {
    EXPECT_THAT(line.Text, Not(HasSubstr("Invalid address"))) << line.Text;
    EXPECT_THAT(line.Text, Not(HasSubstr("Unknown keyword"))) << line.Text;
  }
}

// Without a usable log the message can only be looked for on the console. The sample lets Kelvane
// create directories, but the second case shows that this doesn't extend to the directory of the
// log.
TEST_F(CheckTest, LogProblemsEndWithFive) {
  tRunResult noLog = Check(ReplaceLine(SampleConfig(), "LOG=", ""));
  EXPECT_EQ(noLog.ExitCode, 5);
  EXPECT_THAT(noLog.Console, HasSubstr("No Log defined!\n"));
  tRunResult badLog = Check(ReplaceLine(SampleConfig(), "LOG=", "LOG=C:\\NO\\SUCH\\DIR\\K.LOG"));
  EXPECT_EQ(badLog.ExitCode, 5);
  EXPECT_THAT(badLog.Console, HasSubstr("Couldn't open Log!\n"));
}

// TMAIL is a known type, so reading does not stop with 3 as it does for OBTYPE=xy; the run is
// refused afterwards, with a code of its own.
TEST_F(CheckTest, TmailOutboundIsReadButNotUsable) {
  std::string config = ReplaceLine(SampleConfig(), "OBTYPE=", "OBTYPE=TMAIL");
  tRunResult run = Check(ReplaceLine(config, "OUTBOUND=", "TICOUT=C:\\FIDO\\TICOUT"));
  EXPECT_EQ(run.ExitCode, 250);
  EXPECT_THAT(Log(), Contains(tLogLine{'!', "Invalid outbound type!"}));
}

TEST_F(CheckTest, WritesTheNormalisedFormBack) {
  // A hand-written head replaces all that the sample has before FLAGDIR=. It mixes what the
  // write-back has to tidy: a blank line, a section name in lower case, spaces around "=" and
  // before keywords, a comment behind a value, and a keyword with no "=" at all.
  std::string config =
      "; head comment\n"
      "\n"
      "[general]  \n"
      "LOG = C:\\FIDO\\KELVANE.LOG ; where it goes\n"
      "  CREATEDIRS = ja\n"
      "DELREQ\n" +
      SampleConfig().substr(SampleConfig().find("FLAGDIR="));
  tRunResult run = Check(config);
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  std::string written = node_.Read("fido/kelvane.cfg");
  // Only the layout changes: the value "ja" keeps its spelling, the comment moves to two spaces
  // and ";", and DELREQ gains its "=".
  EXPECT_EQ(written.substr(0, written.find("FLAGDIR=")),
            "; head comment\r\n[GENERAL]\r\nLOG=C:\\FIDO\\KELVANE.LOG  ;where it goes\r\n"
            "CREATEDIRS=ja\r\nDELREQ=\r\n");
  EXPECT_THAT(written, HasSubstr("\r\n[ADDRESSES]\r\nADDRESS=2:240/500@fidonet\r\n"));
  EXPECT_THAT(written, Not(HasSubstr("\r\n\r\n")));
  // Once the CR LF pairs are plain line feeds, any CR still there would be a stray or doubled one,
  // as when CR LF is added to a line that already ends in CR.
  EXPECT_THAT(Unix(written), Not(HasSubstr("\r")));
}

// A kelvane.cfg that links to the sysop's file stays a link: the file it
// leads to is the one written back, keeping its mode, so later edits there
// still count. Relative and absolute links, and a chain of two.
TEST_F(CheckTest, TheWriteBackGoesThroughALink) {
  namespace fs = std::filesystem;
  const std::string config = "; the sysop's file\n\n" + SampleConfig();
  for (bool chain : {false, true}) {
    // Each round needs its own node, because create_symlink fails where the name already exists.
    tScratchNode node;
    node.Write("etc/kv/kelvane.cfg", config);
    PlaceSampleNeeds(node);
    // A mode that differs from the usual default for new files, so that a file created afresh in
    // place of the old one would be noticed.
    fs::permissions(node.At("etc/kv/kelvane.cfg"), fs::perms(0640));
    const fs::path link = node.At("fido/kelvane.cfg");
    // A relative target counts from the directory of the link, so fido/kelvane.cfg leads to
    // fido/../etc/kv/kelvane.cfg.
    fs::path first = "../etc/kv/kelvane.cfg";
    if (chain) {
      // The chain runs from fido/kelvane.cfg to etc/current.cfg and on to etc/kv/kelvane.cfg, with
      // absolute targets in both steps.
      fs::create_symlink(node.At("etc/kv/kelvane.cfg"), node.At("etc/current.cfg"));
      first = node.At("etc/current.cfg");
    }
    fs::create_symlink(first, link);

    tRunResult run = node.Run({"CHECK"});
    ASSERT_EQ(run.ExitCode, 0) << chain << run.Console;
    ASSERT_TRUE(fs::is_symlink(link)) << chain;
    // read_symlink gives the stored target itself, so a link that was replaced by another one to
    // the same file would fail here.
    EXPECT_EQ(fs::read_symlink(link), first) << chain;
    if (chain) {
      EXPECT_TRUE(fs::is_symlink(node.At("etc/current.cfg")));
    }
    const std::string written = node.Read("etc/kv/kelvane.cfg");
    // Normalised: line ends CR LF, the blank line gone.
    EXPECT_EQ(written.rfind("; the sysop's file\r\n;", 0), 0u) << chain;
    EXPECT_THAT(written, HasSubstr("\r\n[GENERAL]\r\n")) << chain;
    EXPECT_EQ(fs::status(node.At("etc/kv/kelvane.cfg")).permissions() & fs::perms::all,
              fs::perms(0640))
        << chain;
    EXPECT_FALSE(node.Exists("etc/kv/kelvane.cfg$")) << chain;
    // symlink_status doesn't follow links: a leftover that is itself a dangling link is found too,
    // where a plain exists would report nothing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(node.At("fido/kelvane.cfg$")))) << chain;
  }
}

TEST_F(CheckTest, MissingDirectoriesAreReportedWithoutCreateDirs) {
  // The value "true" does not switch the creation on, so this run may only report what is missing.
  tRunResult run = Check(ReplaceLine(SampleConfig(), "CREATEDIRS=", "CREATEDIRS=true"));
  EXPECT_EQ(run.ExitCode, 11) << "the semaphore directory does not exist";
  // A missing inbound or area directory is just a warning; the exit code 11 comes from the
  // semaphore, which can't be created without its directory.
  EXPECT_THAT(Log(),
              Contains(tLogLine{'+', "inbound-directory \"C:\\FIDO\\INBOUND\" does not exist!"}));
  EXPECT_THAT(
      Log(),
      Contains(tLogLine{
          '+', "directory \"C:\\FIDO\\FILES\\NEWS\" of area \"FILES.NEWS\" does not exist!"}));
  EXPECT_THAT(Log(), Contains(tLogLine{'!', "Couldn't create C:\\FIDO\\FLAGS\\kelvane.bsy!"}));
  // No busy run: the reason follows.
  EXPECT_THAT(Log(), Contains(tLogLine{'!',
                                       "  Error 3 (no such directory): the semaphore directory "
                                       "\"C:\\FIDO\\FLAGS\" does not exist; no other run "
                                       "holds the semaphore"}));
  EXPECT_THAT(run.Console, Not(HasSubstr("found - aborting")));
  EXPECT_FALSE(node_.Exists("fido/INBOUND"));
}

TEST_F(CheckTest, DebugEchoShowsValuesAndPausesWithoutPasswords) {
  // Every pause takes a line of input. Forty are more than the 13 pauses expected, so the run
  // doesn't come up short.
  tRunResult run = Check(SampleConfig(), {"-debug"}, std::string(40, '\n'));
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_THAT(run.Console, HasSubstr("Addr = 2:240/500@FIDONET\n"));
  EXPECT_THAT(run.Console, HasSubstr("Area \"FILES.NEWS\"\nDesc: Network news\n"));
  EXPECT_THAT(run.Console, HasSubstr("User \"Harry Hub\"\nAddr: 2:240/1\n"));
  EXPECT_THAT(run.Console, HasSubstr("Area FILES.NEWS: Send Receive \n"));
  EXPECT_THAT(run.Console, HasSubstr("Groups: 1 2 \n"));
  // Nine stars, as many as HUBSECRET has letters; the next check makes sure that the word itself
  // appears nowhere in the output.
  EXPECT_THAT(run.Console, HasSubstr("Pwd: *********\n"));
  EXPECT_THAT(run.Console, Not(HasSubstr("HUBSECRET")));
  EXPECT_THAT(run.Console, HasSubstr("Unconditional: FALSE\n"));
  EXPECT_THAT(run.Console, HasSubstr("MgrName: \"Kelvane\"\n"));
  // One pause per section read, one at the end of the reading, one in Shutdown.
  size_t pauses = 0;
  for (size_t at = run.Console.find("<Return>"); at != std::string::npos;
       at = run.Console.find("<Return>", at + 1)) {
    ++pauses;
  }
  // Two of the 13 pauses belong to the end of the reading and to Shutdown, which leaves 11 for
  // sections. A section added to the sample would change this number.
  EXPECT_EQ(pauses, 13u);
}

}  // namespace
}  // namespace kv::test
