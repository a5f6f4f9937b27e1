/*
 * Runs short command lines through the parameter classifier and compares the resulting options, as
 * text, with the expected ones, then checks the help screen line by line. Each table row pairs a
 * line with a function that changes a fresh set of start options into the wanted result. The
 * classifier works on a second fresh set, so no row sees what another one did. Environment names
 * are looked up in a fixed map, which keeps the results apart from the machine the tests run on.
 */
#include "context/run_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kv {
namespace {

// Splits at runs of white space with no quoting, so a table line cannot hold a parameter with a
// blank inside or an empty one.
std::vector<std::string> SplitBlanks(const std::string& line) {
  std::vector<std::string> params;
  std::istringstream in(line);
  for (std::string word; in >> word;) params.push_back(word);
  return params;
}

// The lookup holds its own copy of the map, so it outlives the argument. Names must match in case:
// the row with %in% passes only if the classifier asks for IN.
tEnvLookup EnvOf(std::map<std::string, std::string> vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    // The map's default ordering offers no search by string_view, hence the temporary string.
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Writes zero and empty parts too, so 2:240/1 without a point or domain becomes "2:240/1.0@" and a
// wrong zero still shows.
std::string Describe(const tAddress& a) {
  return std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node) + "." +
         std::to_string(a.Point) + "@" + a.Domain;
}

// Every field, so that a case also catches a field changed by mistake.
std::string Describe(const tRunOptions& o) {
  // Both tables compare through this text. A field added to the options must be added here as
  // well, or a wrong value in it goes unseen.
  std::ostringstream out;
  out << "Command=" << o.Command << " Debug=" << o.Debug << " DupeCheck=" << o.DupeCheck
      << " ConfigFile=" << o.ConfigFile << " Area=" << o.HatchArea << " File=" << o.HatchFile
      << " Desc=" << o.HatchDesc << " Replace=" << o.HatchReplace << " Password=" << o.HatchPassword
      << " From=" << Describe(o.HatchFrom) << " To=" << Describe(o.HatchTo)
      << " Origin=" << Describe(o.HatchOrigin) << " Move=" << o.HatchMove
      << " StatsDays=" << o.StatsDays << " Json=" << o.Json << " Prometheus=" << o.StatsPrometheus
      << " DryRun=" << o.DryRun;
  return out.str();
}

// What the entry holds before classifying: the defaults and the result of
// the configuration search.
tRunOptions StartOptions() {
  tRunOptions o;
  // A name that is not empty, so the row with a bare -C can show that the option clears it.
  o.ConfigFile = "kelvane.cfg";
  return o;
}

// The mixed case in the path values shows that an expanded value reaches the option with its case
// kept.
const std::map<std::string, std::string> kEnv = {
    {"IN", "C:\\Fido\\In"}, {"CFG", "/etc/kv/My.cfg"}, {"SW", "on"}, {"CMD", "toss"}};

// A row states only what differs from the start options; a field it leaves out is expected to stay
// as it was.
struct tAcceptCase {
  const char* line;
  std::function<void(tRunOptions&)> expect;  // the changes to StartOptions()
};

// Several rows pin forms that are easy to break. After the key AREA exactly one character is
// dropped, whatever it is: AreaZX gives X and AREAS=X gives =X. When a command or key comes twice,
// the last one counts. Move=Yes Move=No shows that a false value clears the flag again instead of
// leaving it alone.
const tAcceptCase kAcceptCases[] = {
    {"maint -n",
     [](tRunOptions& o) {
       o.Command = "MAINT";
       // Accepted because MAINT comes first; "-n maint" is among the rejected lines.
       o.DryRun = true;
     }},
    {"nfh", [](tRunOptions& o) { o.Command = "NEWFILESHATCH"; }},
    {"NewFilesHatch", [](tRunOptions& o) { o.Command = "NEWFILESHATCH"; }},
    {"Toss -d",
     [](tRunOptions& o) {
       o.Command = "TOSS";
       o.Debug = true;
     }},
    {"scan -DEBUG",
     [](tRunOptions& o) {
       o.Command = "SCAN";
       o.Debug = true;
     }},
    {"-dx Maint",
     [](tRunOptions& o) {
       o.Command = "MAINT";
       // Letters after -d do not matter, and an option may stand before the command.
       o.Debug = true;
     }},
    {"hatch", [](tRunOptions& o) { o.Command = "HATCH"; }},
    {"pack", [](tRunOptions& o) { o.Command = "PACK"; }},
    {"check", [](tRunOptions& o) { o.Command = "CHECK"; }},
    {"stats 30 --Json",
     [](tRunOptions& o) {
       o.Command = "STATS";
       // The number and the format word may follow STATS in either order, as the next row shows.
       o.StatsDays = 30;
       o.Json = true;
     }},
    {"STATS --prometheus 3660",
     [](tRunOptions& o) {
       o.Command = "STATS";
       // The highest number of days taken; 3661 is rejected below.
       o.StatsDays = 3660;
       o.StatsPrometheus = true;
     }},
    {"TOSS HATCH", [](tRunOptions& o) { o.Command = "HATCH"; }},
    {"-D", [](tRunOptions& o) { o.Debug = true; }},
    {"Toss -NoDupe",
     [](tRunOptions& o) {
       o.Command = "TOSS";
       // Unlike -d this option must match as a whole: -NODUPEX is rejected.
       o.DupeCheck = false;
     }},
    {"-CX:\\KV\\MY.CFG", [](tRunOptions& o) { o.ConfigFile = "X:\\KV\\MY.CFG"; }},
    {"-cx:\\kv\\my.cfg", [](tRunOptions& o) { o.ConfigFile = "x:\\kv\\my.cfg"; }},
    {"-C", [](tRunOptions& o) { o.ConfigFile = ""; }},
    {"-C%CFG%", [](tRunOptions& o) { o.ConfigFile = "/etc/kv/My.cfg"; }},
    {"Area=MyFiles", [](tRunOptions& o) { o.HatchArea = "MyFiles"; }},
    {"area:X", [](tRunOptions& o) { o.HatchArea = "X"; }},
    {"AreaZX", [](tRunOptions& o) { o.HatchArea = "X"; }},
    {"AREAS=X", [](tRunOptions& o) { o.HatchArea = "=X"; }},
    {"Area", [](tRunOptions& o) { o.HatchArea = ""; }},
    {"Area=A Area=B", [](tRunOptions& o) { o.HatchArea = "B"; }},
    {"File=new.ZIP", [](tRunOptions& o) { o.HatchFile = "new.ZIP"; }},
    {"File=%IN%\\new.zip", [](tRunOptions& o) { o.HatchFile = "C:\\Fido\\In\\new.zip"; }},
    {"File=%in%\\x", [](tRunOptions& o) { o.HatchFile = "C:\\Fido\\In\\x"; }},
    {"Desc=New_version_2", [](tRunOptions& o) { o.HatchDesc = "New version 2"; }},
    {"Password=Secret", [](tRunOptions& o) { o.HatchPassword = "Secret"; }},
    {"Pwd=Secret", [](tRunOptions& o) { o.HatchPassword = "Secret"; }},
    {"PW=Secret", [](tRunOptions& o) { o.HatchPassword = "Secret"; }},
    {"Replace=*.Zip", [](tRunOptions& o) { o.HatchReplace = "*.Zip"; }},
    {"From=2:240/1",
     [](tRunOptions& o) {
       // An address without a point gets point 0, and one without a domain an empty domain.
       o.HatchFrom = tAddress{2, 240, 1, 0, ""};
     }},
    {"To=2:240/5.3",
     [](tRunOptions& o) {
       o.HatchTo = tAddress{2, 240, 5, 3, ""};
     }},
    {"Origin=1:2/3",
     [](tRunOptions& o) {
       o.HatchOrigin = tAddress{1, 2, 3, 0, ""};
     }},
    {"Move=Ja", [](tRunOptions& o) { o.HatchMove = true; }},
    {"Move=yes", [](tRunOptions& o) { o.HatchMove = true; }},
    {"Move=On", [](tRunOptions& o) { o.HatchMove = true; }},
    {"Move=1", [](tRunOptions& o) { o.HatchMove = true; }},
    {"move=true", [](tRunOptions& o) { o.HatchMove = true; }},
    {"Move=%SW%", [](tRunOptions& o) { o.HatchMove = true; }},
    {"Move=No", [](tRunOptions& o) { o.HatchMove = false; }},
    {"Move=0", [](tRunOptions& o) { o.HatchMove = false; }},
    {"Move=False", [](tRunOptions& o) { o.HatchMove = false; }},
    {"Move=", [](tRunOptions& o) { o.HatchMove = false; }},
    {"Move=Yes Move=No", [](tRunOptions& o) { o.HatchMove = false; }},
    {"Hatch Area=NEWS File=a.txt Desc=A_b Pw=x From=2:1/2 Move=y",
     [](tRunOptions& o) {
       o.Command = "HATCH";
       o.HatchArea = "NEWS";
       o.HatchFile = "a.txt";
       // Underscores in a description become blanks, the way to pass several words in one
       // parameter.
       o.HatchDesc = "A b";
       o.HatchPassword = "x";
       o.HatchFrom = tAddress{2, 1, 2, 0, ""};
       o.HatchMove = true;
     }},
};

TEST(ClassifyParameters, SetsTheFieldsEachParameterNames) {
  // All rows share one test, so the checks do not stop at a failure and each message carries the
  // row's line.
  for (const tAcceptCase& c : kAcceptCases) {
    tRunOptions got = StartOptions();
    const tClassifyResult result = ClassifyParameters(SplitBlanks(c.line), EnvOf(kEnv), got);
    tRunOptions want = StartOptions();
    c.expect(want);
    EXPECT_TRUE(result.Ok) << c.line << " -> unknown " << result.UnknownKey;
    EXPECT_EQ(Describe(got), Describe(want)) << c.line;
  }
}

struct tRejectCase {
  const char* line;
  // The parameter after upper-casing and then expansion, not as typed: foo is reported as FOO.
  const char* unknownKey;
  std::function<void(tRunOptions&)> expect;  // what was set before the stop
};

const tRejectCase kRejectCases[] = {
    {"TOSS FOO", "FOO", [](tRunOptions& o) { o.Command = "TOSS"; }},
    // The parameters after the unknown one are not looked at.
    {"Toss foo -D", "FOO", [](tRunOptions& o) { o.Command = "TOSS"; }},
    {"-NODUPEX", "-NODUPEX", [](tRunOptions&) {}},
    {"HatchX", "HATCHX", [](tRunOptions&) {}},
    {"Mov=1", "MOV=1", [](tRunOptions&) {}},
    // The STATS forms follow STATS only; days are 1 to 3660.
    {"toss --json", "--JSON", [](tRunOptions& o) { o.Command = "TOSS"; }},
    // -n follows MAINT only.
    {"-n maint", "-N", [](tRunOptions&) {}},
    {"toss -n", "-N", [](tRunOptions& o) { o.Command = "TOSS"; }},
    {"--json stats", "--JSON", [](tRunOptions&) {}},
    {"stats 0", "0", [](tRunOptions& o) { o.Command = "STATS"; }},
    {"stats 3661", "3661", [](tRunOptions& o) { o.Command = "STATS"; }},
    // The key form is upper-cased before it is expanded, so a command word
    // from the environment keeps the case of the variable's value.
    {"%CMD%", "toss", [](tRunOptions&) {}},
};

// A rejected line still leaves its mark: what came before the unknown parameter stays set in the
// options, and what comes after it has no effect.
TEST(ClassifyParameters, StopsAtTheFirstUnknownParameterAndNamesItsKeyForm) {
  for (const tRejectCase& c : kRejectCases) {
    tRunOptions got = StartOptions();
    const tClassifyResult result = ClassifyParameters(SplitBlanks(c.line), EnvOf(kEnv), got);
    tRunOptions want = StartOptions();
    c.expect(want);
    EXPECT_FALSE(result.Ok) << c.line;
    EXPECT_EQ(result.UnknownKey, c.unknownKey) << c.line;
    EXPECT_EQ(Describe(got), Describe(want)) << c.line;
  }
}

// Cuts the text at each line end without dropping empty lines: "a\n\n" gives "a" and "".
std::vector<std::string> UsageLines() {
  std::vector<std::string> lines;
  const std::string text = UsageText();
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // Catches a last line without its line end, which the loop would drop unnoticed. It cannot be an
  // ASSERT, since those need a function that returns void.
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

TEST(UsageText, HasTheTwentySixLinesOfTheHelpScreen) {
  const std::vector<std::string> lines = UsageLines();
  // Must stop the test here, as the checks below index the lines directly.
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], "Syntax: Kelvane <Command> [options]");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Valid commands:");
  EXPECT_EQ(lines[3], "TOSS                          - Process TICs");
  EXPECT_EQ(lines[6], "NEWFILESHATCH / NFH           - Hatch new files");
  EXPECT_EQ(lines[9], "CHECK                         - check config");
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(lines[11], "Valid options:");
  EXPECT_EQ(lines[13], "-C<Config>                    - use <Config> as config");
  EXPECT_EQ(lines[14], "-nodupe                       - do not perform dupechecking");
  EXPECT_EQ(lines[21], "Replace=<FileMask>            - [H] files to replace");
  EXPECT_EQ(lines[22], "Move=<Yes|No|0|1|True|False>  - [H] delete files after hatching");
  EXPECT_EQ(lines[23], "PW=<PassWord>                 - [H] password");
  EXPECT_EQ(lines[24], "H = Hatch");
  // The text ends with two line ends in a row, so the screen closes with an empty line.
  EXPECT_EQ(lines[25], "");
}

TEST(UsageText, StartsEveryDescriptionInColumn31) {
  const std::vector<std::string> lines = UsageLines();
  ASSERT_EQ(lines.size(), 26u);
  // The command and option rows; the headings, the empty lines and the legend have no description.
  for (size_t i : {3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}) {
    const std::string& line = lines[i];
    // Leaves at least one character after the separator and keeps substr within the line.
    ASSERT_GT(line.size(), 32u) << "line " << i + 1;
    // The blank at index 29 puts the dash at index 30, which is column 31 counted from one.
    EXPECT_EQ(line.substr(29, 3), " - ") << "line " << i + 1 << ": " << line;
  }
}

}  // namespace
}  // namespace kv
