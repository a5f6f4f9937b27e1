// HATCH on the in-memory host: the questions on the console, how the file
// reaches the inbound, and the exact lines of the TIC written beside it.
#include "hatch/hatch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hatch/hatch_world.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;

// Runs Hatch against an in-memory platform and compares what it leaves behind: exit code, console
// text, log lines, the file at both ends and the TIC. Parameters arrive either as queued console
// lines or through Run.Options; with HatchFile set, no questions are expected. The table-driven
// tests build a new tHatchWorld for each row, so no file, option or log line carries over.
// Expected texts are compared exactly wherever they are predictable; TIC names are drawn at
// random, so they are read back or matched by pattern.
constexpr const char* kSource = "C:\\UP\\NEW.ZIP";
constexpr const char* kTarget = "C:\\FIDO\\INBOUND\\NEW.ZIP";
// Nine bytes, hence "Size 9" in the expected TICs. This is the customary check string for CRC-32,
// so the checksum can be confirmed with other tools.
constexpr const char* kContent = "123456789";  // CRC-32 cbf43926
// Last line of a TIC, kept apart from the tables because it carries the program version: a new
// version changes this one constant.
constexpr const char* kCreated = "Created by Kelvane/16 0.8beta13\r\n";

// HatchFile stays unset here, which is what makes Hatch ask. The answers are consumed strictly in
// the order of the questions.
TEST(Hatch, AsksForEveryParameterWhenNoFileWasGiven) {
  struct {
    const char* from;
    // Answers beyond the eight common ones. Just the row from the link 2:240/1 needs one, since
    // that is where a password is asked for.
    std::vector<const char*> moreInput;
    // The end of the console text. Where it lacks "Password: ", the row also proves that the
    // question was skipped.
    const char* lastQuestion;
    const char* tic;
  } cases[] = {
      // From us to us: LOCALPWD, no question for a password. No Origin
      // given: the file begins here, at the area's address.
      {"2:240/500",
       {},
       "Delete files after hatching? ",
       "File NEW.ZIP\r\nArea FILES\r\nFrom 2:240/500\r\nTo 2:240/501\r\nOrigin 2:240/500\r\n"
       "Desc Fresh file\r\nReplaces new*.zip\r\nSize 9\r\nCRC cbf43926\r\nPW LOCAL\r\n"},
      {"2:240/1",
       {"Secret"},
       "Delete files after hatching? Password: ",
       "File NEW.ZIP\r\nArea FILES\r\nFrom 2:240/1\r\nTo 2:240/501\r\nOrigin 2:240/500\r\n"
       "Desc Fresh file\r\nReplaces new*.zip\r\nSize 9\r\nCRC cbf43926\r\nPW Secret\r\n"},
      // No From: from the area's address, so from us to us again.
      {"",
       {},
       "Delete files after hatching? ",
       "File NEW.ZIP\r\nArea FILES\r\nFrom 2:240/500\r\nTo 2:240/501\r\nOrigin 2:240/500\r\n"
       "Desc Fresh file\r\nReplaces new*.zip\r\nSize 9\r\nCRC cbf43926\r\nPW LOCAL\r\n"},
  };
  for (const auto& c : cases) {
    tHatchWorld world;
    ASSERT_TRUE(world.Ready());
    (void)world.Mem.WriteFile(kSource, kContent);
    // One answer each for File, Area, From, To, Origin, Replaces, Desc and Delete. An empty answer
    // must be pushed too: without the "" for Origin, "new*.zip" would be taken as the Origin and
    // the later answers would shift by one.
    for (const char* line :
         {kSource, "FILES", c.from, "2:240/501", "", "new*.zip", "Fresh file", "Yes"}) {
      world.Mem.PushInput(line);
    }
    for (const char* line : c.moreInput) world.Mem.PushInput(line);
    EXPECT_EQ(Hatch(world.Run), kExitOk);
    // The questions run together on one line, because the answers typed in are not part of
    // ConsoleText.
    EXPECT_EQ(world.Mem.ConsoleText(),
              std::string("File: Area: From: To: Origin: Replaces: Desc: ") + c.lastQuestion)
        << c.from;
    EXPECT_EQ(world.OnlyTic(), std::string(c.tic) + kCreated) << c.from;
    EXPECT_FALSE(world.Mem.Exists(kSource)) << "Yes moves the file; " << c.from;
    EXPECT_EQ(world.Mem.ReadFile(kTarget), kContent) << c.from;
  }
}

// Letter case does not matter, and whatever is not a yes word, the empty answer included, means
// copy.
TEST(Hatch, DeleteQuestionTakesYesInEitherLanguageAndTheSwitchWords) {
  struct {
    const char* answer;
    bool moves;
  } cases[] = {{"yes", true}, {"Ja", true}, {"on", true}, {"1", true},      {"TRUE", true},
               {"no", false}, {"", false},  {"0", false}, {"false", false}, {"nein", false}};
  for (const auto& c : cases) {
    tHatchWorld world;
    (void)world.Mem.WriteFile(kSource, kContent);
    // The five empty lines after the area answer From, To, Origin, Replaces and Desc. The one
    // after c.answer is there in case a password is asked for.
    for (const char* line : {kSource, "FILES", "", "", "", "", "", c.answer, ""}) {
      world.Mem.PushInput(line);
    }
    (void)Hatch(world.Run);
    // Only the source tells a move from a copy; the inbound receives the same content either way.
    EXPECT_EQ(world.Mem.Exists(kSource), !c.moves) << c.answer;
    EXPECT_EQ(world.Mem.ReadFile(kTarget), kContent) << c.answer;
  }
}

// With a file given but no area, Hatch does not fall back to asking; it reports and stops.
TEST(Hatch, WithoutAnAreaNothingIsTouched) {
  tHatchWorld world;
  (void)world.Mem.WriteFile(kSource, kContent);
  world.Run.Options.HatchFile = kSource;
  // Asking for a move makes the check on kSource stricter: a transfer begun before the area was
  // checked would have removed the file.
  world.Run.Options.HatchMove = true;
  EXPECT_EQ(Hatch(world.Run), kExitNotHatched);
  EXPECT_EQ(world.Mem.ConsoleText(), "No Area specified\n");
  EXPECT_TRUE(world.Mem.Exists(kSource));
  EXPECT_FALSE(world.Mem.Exists(kTarget));
  EXPECT_THAT(world.Tics(), IsEmpty());
  // The complaint goes to the console alone; the log holds no more than the opening line.
  EXPECT_THAT(world.Log(), ElementsAre("3 Hatch"));
}

// The outcome columns are independent of each other. Moving onto an occupied inbound name logs an
// error and keeps the source, yet still hatches the file found there.
TEST(Hatch, FileReachesTheInboundByMoveOrCopy) {
  const std::string moveFailed =
      std::string("1 Couldn't move file \"") + kSource + "\" to \"" + kTarget + "\"";
  const std::string copyFailed = std::string("1 Couldn't copy file \"") + kSource + "\" to inbound";
  struct {
    const char* what;
    const char* file;
    bool move;
    // An unset optional means that the file does not exist, which is different from an empty file.
    std::optional<std::string> source;   // content of kSource before
    std::optional<std::string> inbound;  // content of kTarget before
    bool sourceAfter;
    // Copying compares sizes, not contents: "ABCDEFGHI" has the nine bytes of kContent and is
    // hatched in its place, while "ABC" has three and is refused.
    std::optional<std::string> inboundAfter;
    // Decides the expected exit code as well as the number of TICs.
    bool tic;
    std::string error;
  } cases[] = {
      {"copy", kSource, false, kContent, {}, true, kContent, true, ""},
      {"move", kSource, true, kContent, {}, false, kContent, true, ""},
      {"copy onto a file of the same size hatches that one", kSource, false, kContent, "ABCDEFGHI",
       true, "ABCDEFGHI", true, ""},
      {"copy onto a file of another size", kSource, false, kContent, "ABC", true, "ABC", false,
       "1 Another file named \"NEW.ZIP\" already in InBound"},
      {"move onto a file hatches the one in the inbound", kSource, true, kContent, "ABC", true,
       "ABC", true, moveFailed},
      {"copy of a missing file", kSource, false, {}, {}, false, {}, false, copyFailed},
      {"move of a missing file", kSource, true, {}, {}, false, {}, false, moveFailed},
      {"file already in the inbound", kTarget, true, {}, kContent, false, kContent, true, ""},
      {"missing file named in the inbound",
       kTarget,
       false,
       {},
       {},
       false,
       {},
       false,
       "1 Couldn't read \"C:\\FIDO\\INBOUND\\NEW.ZIP\" for its CRC: Error 2 (no such file); "
       "nothing hatched"},
      {"inbound written in another way",
       "c:/fido/inbound/NEW.ZIP",
       false,
       {},
       kContent,
       false,
       kContent,
       true,
       ""},
      {"a directory is no file",
       "C:\\UP\\",
       false,
       kContent,
       {},
       true,
       {},
       false,
       "1 Couldn't copy file \"C:\\UP\\\" to inbound"},
  };
  for (const auto& c : cases) {
    tHatchWorld world;
    if (c.source) (void)world.Mem.WriteFile(kSource, *c.source);
    if (c.inbound) (void)world.Mem.WriteFile(kTarget, *c.inbound);
    world.Run.Options.HatchFile = c.file;
    world.Run.Options.HatchArea = "FILES";
    world.Run.Options.HatchMove = c.move;
    // Success means that a TIC was written, not that the log is free of errors.
    EXPECT_EQ(Hatch(world.Run), c.tic ? kExitOk : kExitNotHatched) << c.what;
    EXPECT_EQ(world.Mem.Exists(kSource), c.sourceAfter) << c.what;
    EXPECT_EQ(world.Mem.ReadFile(kTarget), c.inboundAfter) << c.what;
    EXPECT_EQ(world.Tics().size(), c.tic ? 1u : 0u) << c.what;
    // The error, if any, then the line of the TIC written, if any.
    std::vector<std::string> log = world.Log();
    std::vector<std::string> want{"3 Hatch"};
    if (!c.error.empty()) want.push_back(c.error);
    if (c.tic) {
      // Stops the test here if there is no TIC, since front() on an empty vector is undefined
      // behaviour.
      ASSERT_EQ(world.Tics().size(), 1u) << c.what;
      want.push_back("2 Hatched \"" + std::string(kTarget) + "\" into FILES with \"" +
                     "C:\\FIDO\\INBOUND\\" + world.Tics().front() + "\", for the next toss");
    }
    // Comparing the whole log also catches extra lines and a wrong order.
    EXPECT_EQ(log, want) << c.what;
  }
}

// Each row breaks one step, opening, reading, writing or closing, and then repeats the same
// command in the same world.
TEST(Hatch, TicThatCannotBeWrittenWholeIsNotLeftAndTheHatchCanBeRepeated) {
  struct {
    tFaultOp op;
    int16_t code;
    const char* error;  // start of the level-1 line
    // Part of the path the fault applies to. Rows that leave it out hit the TIC and spare the file
    // being hatched.
    const char* pathPart = ".tic";
    // The file to hatch: a copy takes its CRC on the way, so only one that is
    // in the inbound already is read for it.
    const char* file = kSource;
  } cases[] = {
      {foOpen, kErrAccessDenied, "1 Couldn't create \"C:\\FIDO\\INBOUND\\kv"},
      // A file that does not read to its end has no CRC to send.
      {foRead, kErrDiskRead,
       "1 Couldn't read \"C:\\FIDO\\INBOUND\\NEW.ZIP\" for its CRC: Error 100 (read error); "
       "nothing hatched",
       "INBOUND\\NEW.ZIP", kTarget},
      {foWrite, kErrDiskWrite, "1 Error writing \"C:\\FIDO\\INBOUND\\kv"},
      {foClose, kErrDiskWrite, "1 Couldn't close \"C:\\FIDO\\INBOUND\\kv"},
  };
  for (const auto& c : cases) {
    tHatchWorld world;
    (void)world.Mem.WriteFile(c.file, kContent);
    world.Run.Options.HatchFile = c.file;
    world.Run.Options.HatchArea = "FILES";
    // The fault must be used up by the first Hatch, because the second one below is expected to
    // succeed with it still registered.
    world.Faulty.FailOn(c.op, c.code, 1, 1, c.pathPart);
    EXPECT_EQ(Hatch(world.Run), kExitNotHatched) << c.error;
    EXPECT_THAT(world.Tics(), IsEmpty()) << c.error;
    // Just the start is compared, as the rest of the line contains the random TIC name.
    EXPECT_THAT(world.Log(), ElementsAre("3 Hatch", ::testing::StartsWith(c.error)));
    // The repeat depends on this copy. HatchMove is off, so the kSource rows find the file at both
    // ends, and the equal size of nine bytes lets the inbound one be hatched.
    EXPECT_EQ(world.Mem.ReadFile(kTarget), kContent) << "the copy stays; " << c.error;

    // The same command again hatches the copy already in the inbound.
    EXPECT_EQ(Hatch(world.Run), kExitOk) << c.error;
    // Exactly one: the failed run left no partial TIC behind, and the repeat added its own.
    EXPECT_EQ(world.Tics().size(), 1u) << c.error;
  }
}

TEST(Hatch, TicLinesFollowTheParameters) {
  // Longer than the limit on purpose: 255 of the 300 characters are expected in Desc. No LDesc
  // follows, because the text has no line end.
  const std::string longDesc(300, 'd');
  const std::string kFromArea = "From 2:240/500\r\nOrigin 2:240/500\r\n";
  struct {
    const char* what;
    std::string content;
    const char* from;
    const char* to;
    const char* origin;
    // A text with line ends gives its first line twice, as Desc and as the first LDesc:
    // "a\r\nb\r\n" becomes Desc a, LDesc a, LDesc b.
    std::string desc;
    // Reaches the TIC only when From or To is a link, here 2:240/1. Between our own addresses
    // 2:240/500 and 2:240/501, or with To left empty and From ours, PW is LOCAL.
    const char* pw;
    std::string lines;    // after File and Area, before Created
    bool sha256 = false;  // TICSHA256=Yes
  } cases[] = {
      // Without From and Origin the TIC comes from the area's address, to
      // nobody in particular, so with LOCALPWD.
      {"file and area only, empty file: no Size line", "", "", "", "", "", "",
       kFromArea + "CRC 00000000\r\nPW LOCAL\r\n"},
      {"lines of a description end by CR LF", kContent, "", "", "", "a\r\nb\r\n", "",
       kFromArea + "Desc a\r\nLDesc a\r\nLDesc b\r\nSize 9\r\nCRC cbf43926\r\nPW LOCAL\r\n"},
      {"text after the last line end", kContent, "", "", "", "a\r\nb\r\nc", "",
       kFromArea + "Desc a\r\nLDesc a\r\nLDesc b\r\nLDesc c\r\nSize 9\r\nCRC cbf43926\r\n"
                   "PW LOCAL\r\n"},
      {"a long single line is cut", kContent, "", "", "", longDesc, "",
       kFromArea + "Desc " + longDesc.substr(0, 255) +
           "\r\nSize 9\r\nCRC cbf43926\r\n"
           "PW LOCAL\r\n"},
      {"from us to nobody: LOCALPWD whatever was given", kContent, "2:240/501", "", "", "", "GIVEN",
       "From 2:240/501\r\nOrigin 2:240/500\r\nSize 9\r\nCRC cbf43926\r\nPW LOCAL\r\n"},
      {"from a link: the given password, our Origin", kContent, "2:240/1", "", "", "", "GIVEN",
       "From 2:240/1\r\nOrigin 2:240/500\r\nSize 9\r\nCRC cbf43926\r\nPW GIVEN\r\n"},
      {"from us to us: LOCALPWD whatever was given", kContent, "2:240/500", "2:240/501",
       "2:240/500", "", "GIVEN",
       "From 2:240/500\r\nTo 2:240/501\r\nOrigin 2:240/500\r\nSize 9\r\nCRC cbf43926\r\n"
       "PW LOCAL\r\n"},
      {"to a link: the given password", kContent, "2:240/500", "2:240/1", "", "", "GIVEN",
       "From 2:240/500\r\nTo 2:240/1\r\nOrigin 2:240/500\r\nSize 9\r\nCRC cbf43926\r\n"
       "PW GIVEN\r\n"},
      {"an Origin given stays", kContent, "2:240/500", "2:240/1", "1:2/3", "", "GIVEN",
       "From 2:240/500\r\nTo 2:240/1\r\nOrigin 1:2/3\r\nSize 9\r\nCRC cbf43926\r\n"
       "PW GIVEN\r\n"},
      {"TICSHA256: the SHA-256 after the CRC", kContent, "", "", "", "", "",
       kFromArea + "Size 9\r\nCRC cbf43926\r\n"
                   "Sha256 15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225\r\n"
                   "PW LOCAL\r\n",
       true},
      {"TICSHA256, empty file", "", "", "", "", "", "",
       kFromArea + "CRC 00000000\r\n"
                   "Sha256 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\r\n"
                   "PW LOCAL\r\n",
       true},
  };
  for (const auto& c : cases) {
    tHatchWorld world;
    (void)world.Mem.WriteFile(kSource, c.content);
    tRunOptions& options = world.Run.Options;
    options.HatchFile = kSource;
    // Spelled unlike the configured FILES: the tag is matched without regard to case, but the TIC
    // repeats it as given.
    options.HatchArea = "Files";
    options.HatchFrom = ParseAddress(c.from);
    options.HatchTo = ParseAddress(c.to);
    options.HatchOrigin = ParseAddress(c.origin);
    options.HatchDesc = c.desc;
    options.HatchPassword = c.pw;
    world.Run.Config->TicSha256 = c.sha256;
    (void)Hatch(world.Run);
    EXPECT_EQ(world.OnlyTic(), "File NEW.ZIP\r\nArea Files\r\n" + c.lines + kCreated) << c.what;
    // The name is "kv", six lowercase hex digits and ".tic".
    EXPECT_THAT(world.Tics(), Contains(MatchesRegex("kv[0-9a-f]{6}\\.tic"))) << c.what;
  }
}

// The toss would put a TIC for an area it does not have into BAD: the hatch
// says so at once and leaves the file where it is.
TEST(Hatch, AreaTheTossDoesNotHaveIsRefusedBeforeTheFileIsTouched) {
  const std::string where =
      "the configured areas are the AREA lines of [FILEAREAS] in "
      "C:\\FIDO\\kelvane.cfg";
  struct {
    const char* area;
    bool asked;  // given on the console
    std::string hint;
  } cases[] = {
      {"NOSUCH", false, "1   hint: the tag is taken as given (letter case aside); " + where},
      {"NOSUCH", true, "1   hint: the tag is taken as given (letter case aside); " + where},
      {"AUTOCREATE:1", false,
       "1   hint: \"AUTOCREATE:1\" is the template for areas created on arrival, not an area; " +
           where},
      // The toss reads 30 characters of a tag: a longer one names no area.
      {"FILES_AND_THEN_SOME_MORE_LETTERS", false,
       "1   hint: the tag is taken as given (letter case aside); " + where},
  };
  for (const auto& c : cases) {
    // Both odd tags really are configured, so their refusal comes from the rules on tags and not
    // from a missing AREA line. The long one has 32 characters, two over the limit.
    tHatchWorld world(
        "AREA=FILES_AND_THEN_SOME_MORE_LETTERS\nPATH=C:\\F\\A\nADDR=2:240/500\n"
        "AREA=AUTOCREATE:1\nPATH=C:\\F\\AUTO\nADDR=2:240/500\n");
    ASSERT_TRUE(world.Ready());
    (void)world.Mem.WriteFile(kSource, kContent);
    // Only two answers are queued, because the refusal must come straight after the Area question.
    if (c.asked) {
      world.Mem.PushInput(kSource);
      world.Mem.PushInput(c.area);
    } else {
      world.Run.Options.HatchFile = kSource;
      world.Run.Options.HatchArea = c.area;
    }
    world.Run.Options.HatchMove = true;
    EXPECT_EQ(Hatch(world.Run), kExitNotHatched) << c.area;
    EXPECT_EQ(world.Mem.ConsoleText(), c.asked ? "File: Area: " : "") << "no more questions";
    EXPECT_TRUE(world.Mem.Exists(kSource)) << c.area;
    EXPECT_FALSE(world.Mem.Exists(kTarget)) << c.area;
    EXPECT_THAT(world.Tics(), IsEmpty()) << c.area;
    // The matcher wants exactly three lines, so neither a transfer nor a TIC may have been logged.
    EXPECT_THAT(
        world.Log(),
        ElementsAre("3 Hatch", "1 Unknown area \"" + std::string(c.area) + "\": nothing hatched",
                    c.hint));
  }
}

// A TIC without From would come from nobody, which the toss rejects: it
// comes from the address this system uses in the area.
TEST(Hatch, MissingFromAndOriginAreTheAreasAddress) {
  struct {
    // The area lines of the configuration; the rows differ in whether ADDR is present.
    const char* areas;
    const char* tag;
    const char* lines;  // after File and Area, before Size
  } cases[] = {
      {"AREA=FILES\nPATH=C:\\F\\A\nADDR=2:240/501\n", "files",
       "From 2:240/501\r\nOrigin 2:240/501\r\n"},
      // No ADDR: the main address, as the toss marks the area's TICs.
      {"AREA=FILES\nPATH=C:\\F\\A\n", "FILES", "From 2:240/500\r\nOrigin 2:240/500\r\n"},
  };
  for (const auto& c : cases) {
    tHatchWorld world(c.areas);
    ASSERT_TRUE(world.Ready()) << c.areas;
    (void)world.Mem.WriteFile(kSource, kContent);
    world.Run.Options.HatchFile = kSource;
    world.Run.Options.HatchArea = c.tag;
    EXPECT_EQ(Hatch(world.Run), kExitOk) << c.areas;
    EXPECT_EQ(world.OnlyTic(), "File NEW.ZIP\r\nArea " + std::string(c.tag) + "\r\n" + c.lines +
                                   "Size 9\r\nCRC cbf43926\r\nPW LOCAL\r\n" + kCreated)
        << c.areas;
  }
}

// Both hatches use the same file and differ only in area. The second copy finds a file of equal
// size in the inbound and goes ahead.
TEST(Hatch, TicNameInUseIsNotTakenAgain) {
  tHatchWorld world(
      "AREA=FILES\nPATH=C:\\FILES\\A\nADDR=2:240/500\n"
      "AREA=OTHER\nPATH=C:\\FILES\\B\nADDR=2:240/500\n");
  (void)world.Mem.WriteFile(kSource, kContent);
  tRunOptions& options = world.Run.Options;
  options.HatchFile = kSource;
  options.HatchArea = "FILES";
  // The same seed draws the name of the first TIC first again.
  world.Mem.SeedRandom(7);
  (void)Hatch(world.Run);
  // Without reseeding, the second run would most likely draw another name and the collision would
  // never be tried.
  world.Mem.SeedRandom(7);
  options.HatchArea = "OTHER";
  (void)Hatch(world.Run);
  std::vector<std::string> tics = world.Tics();
  // A reused name would have overwritten the first TIC and left one file.
  ASSERT_EQ(tics.size(), 2u);
  // The names do not tell which TIC belongs to which area, so the texts are joined and searched
  // together.
  std::string texts;
  for (const std::string& name : tics) {
    texts += world.Mem.ReadFile(std::string(kInbound) + "\\" + name).value_or("");
  }
  EXPECT_THAT(texts, ::testing::HasSubstr("Area FILES\r\n"));
  EXPECT_THAT(texts, ::testing::HasSubstr("Area OTHER\r\n"));
}

}  // namespace
}  // namespace kv::test
