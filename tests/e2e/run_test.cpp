// The program's command line, configuration search, busy semaphore and exit
// codes, seen from outside: console, log, files and exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "context/exit_codes.h"
#include "e2e/scratch_node.h"
#include "e2e/toss_node.h"
#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "run/run.h"

namespace kv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const char* const kUsageStart =
    "Syntax: Kelvane <Command> [options]\n"
    "\n"
    "Valid commands:\n"
    "TOSS                          - Process TICs\n";

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node_.Write("fido/kelvane.cfg", SampleConfig());
    PlaceSampleNeeds(node_);
  }
  tScratchNode node_;
};

TEST_F(RunTest, NoParametersPrintsUsageAndEndsWithOne) {
  tRunResult run = node_.Run({});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_THAT(run.Console, HasSubstr("Kelvane/16 0.8beta13\n"));
  EXPECT_THAT(run.Console, HasSubstr(kUsageStart));
  EXPECT_THAT(run.Console, HasSubstr("MemAvail: "));
  EXPECT_FALSE(node_.Exists("fido/KELVANE.LOG"));
}

// Asked for help or the version, the program says that alone and ends with
// 0, without reading a configuration.
TEST_F(RunTest, HelpAndVersionSayOnlyThatAndEndWithZero) {
  for (const char* param : {"--help", "-h", "--version", "-V"}) {
    tRunResult run = node_.Run({param});
    EXPECT_EQ(run.ExitCode, 0) << param;
    const bool help = param[1] == 'h' || param[2] == 'h';
    if (help) {
      EXPECT_EQ(run.Console.rfind(kUsageStart, 0), 0u) << param << ": " << run.Console;
    } else {
      EXPECT_EQ(run.Console, "Kelvane/16 0.8beta13\n") << param;
    }
    EXPECT_FALSE(node_.Exists("fido/KELVANE.LOG")) << param;
  }
}

TEST_F(RunTest, UnknownParameterIsNamedBeforeAnythingIsRead) {
  tRunResult run = node_.Run({"TOSS", "foo"});
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_THAT(run.Console, HasSubstr("Unknown command \"FOO\"\n" + std::string(kUsageStart)));
  EXPECT_FALSE(node_.Exists("fido/KELVANE.LOG"));
  EXPECT_FALSE(node_.Exists("fido/FLAGS"));
}

TEST_F(RunTest, OptionsOnlyReadTheConfigurationAndPrintUsage) {
  // Debug mode pauses after each section and at the end; feed enough lines.
  tRunResult run = node_.Run({"-D"}, "fido", std::string(40, '\n'));
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_THAT(run.Console, HasSubstr(kUsageStart));
  EXPECT_TRUE(node_.Exists("fido/KELVANE.LOG"));
  EXPECT_FALSE(node_.Exists("fido/FLAGS/kelvane.bsy"));
}

// The quoted first line is followed by where the search looked or why the
// file cannot be read, and by what to do.
TEST_F(RunTest, ConfigurationNotFound) {
  node_.Write("fido/adir/kelvane.cfg", "");
  const std::string looked =
      "  looked for kelvane.cfg, .\\kelvane.cfg, \\kelvane.cfg, c:\\fido\\kelvane.cfg (" +
      node_.At("nodrive").string() + "/fido/kelvane.cfg)\n";
  struct {
    std::vector<std::string> params;
    std::string cwd;
    std::string kv;
    std::string console;  // what follows the banner and its empty line
  } cases[] = {
      {{"CHECK", "-C"},
       "fido",
       "",
       "Could not locate config!\n" + looked +
           "  hint: give the file with -C<file>, or name its directory in the environment "
           "variable KV (not set); several directories are separated by ;\n"},
      {{"CHECK"},
       "",
       "/no/such;/nor/this",
       "Could not locate config!\n  looked for kelvane.cfg, .\\kelvane.cfg, "
       "/no/such/kelvane.cfg, /nor/this/kelvane.cfg, c:\\fido\\kelvane.cfg (" +
           node_.At("nodrive").string() +
           "/fido/kelvane.cfg)\n  hint: give the file with -C<file>, or name its directory in "
           "the environment variable KV; several directories are separated by ;\n"},
      {{"CHECK", "-Cnothere.cfg"},
       "fido",
       "",
       "Couldn't find \"nothere.cfg\"!\n  \"nothere.cfg\" does not exist\n  hint: correct the "
       "name given with -C, or give none to have kelvane.cfg searched\n"},
      {{"CHECK", "-Cadir"},
       "fido",
       "",
       "Couldn't find \"adir\"!\n  \"adir\" is a directory, not a file\n  hint: give the file "
       "itself with -C<file>\n"},
  };
  node_.SetEnv("KV_DRIVE_C", node_.At("nodrive").string());
  for (const auto& c : cases) {
    node_.SetEnv("KV", c.kv);
    tRunResult run = node_.Run(c.params, c.cwd);
    EXPECT_EQ(run.ExitCode, 4) << c.params.back();
    EXPECT_THAT(run.Console, HasSubstr("Kelvane/16 0.8beta13\n" + c.console)) << c.params.back();
  }
}

// A file that another user may read and this one may not, or one in a
// directory this user may not enter (which looks missing to its status).
// The real host lets a test run as root read anything, so the in-memory
// host refuses.
TEST(RunProgram, AnUnreadableConfigurationSaysWhy) {
  const std::string denied = "Error 5 (permission denied, or a read-only file system)";
  struct {
    bool statFails;
    std::vector<std::string> params;
    std::string kv;
    std::string console;
  } cases[] = {
      {false,
       {"TOSS", "-CC:\\FIDO\\kelvane.cfg"},
       "",
       "Couldn't find \"C:\\FIDO\\kelvane.cfg\"!\n"
       "  \"C:\\FIDO\\kelvane.cfg\" is there but cannot be read: " +
           denied +
           "\n"
           "  hint: let the user who runs Kelvane read it (owner, group and mode), or give another "
           "file with -C<file>\n"},
      {true,
       {"TOSS", "-CC:\\FIDO\\kelvane.cfg"},
       "",
       "Couldn't find \"C:\\FIDO\\kelvane.cfg\"!\n"
       "  \"C:\\FIDO\\kelvane.cfg\" cannot be reached: " +
           denied +
           "\n"
           "  hint: let the user who runs Kelvane enter its directory and read it (owner, group "
           "and mode), or give another file with -C<file>\n"},
      {true,
       {"TOSS"},
       "C:\\FIDO",
       "C:\\FIDO\\kelvane.cfg (/FIDO/kelvane.cfg) (may not be read: " + denied +
           "), "
           "c:\\fido\\kelvane.cfg (/FIDO/kelvane.cfg) (may not be read: " +
           denied +
           ")\n"
           "  hint: let the user who runs Kelvane enter that directory and read the file (its "
           "owner, group and mode), or give another file with -C<file>\n"},
  };
  for (const auto& c : cases) {
    tMemPlatform mem;
    tFaultyPlatform faulty(mem);
    ASSERT_TRUE(mem.WriteFile("C:\\FIDO\\kelvane.cfg", TossConfig()));
    if (!c.kv.empty()) mem.SetEnv("KV", c.kv);
    faulty.FailAlways(foOpen, kErrAccessDenied, "kelvane.cfg");
    if (c.statFails) faulty.FailAlways(foStat, kErrAccessDenied, "kelvane.cfg");
    EXPECT_EQ(RunProgram(faulty, c.params), kExitNoConfig) << c.console;
    EXPECT_THAT(mem.ConsoleText(), HasSubstr(c.console));
    EXPECT_FALSE(mem.Exists("C:\\FIDO\\KELVANE.LOG"));
  }
}

TEST_F(RunTest, ConfigurationSearchOrder) {
  // Found through KV (a list of directories), then through c:\fido.
  node_.Write("elsewhere/kelvane.cfg", SampleConfig());
  node_.SetEnv("KV", "/nonexistent;" + node_.At("elsewhere").string());
  tRunResult viaKv = node_.Run({"CHECK"}, "");
  EXPECT_EQ(viaKv.ExitCode, 0) << viaKv.Console;
  // HomeDir is the directory of the found file: the default lists go there.
  node_.SetEnv("KV", "");
  tRunResult viaFido = node_.Run({"CHECK"}, "");
  EXPECT_EQ(viaFido.ExitCode, 0) << viaFido.Console;
  tRunResult explicitFile =
      node_.Run({"check", "-c" + node_.At("elsewhere/kelvane.cfg").string()}, "");
  EXPECT_EQ(explicitFile.ExitCode, 0) << explicitFile.Console;
}

TEST_F(RunTest, BusySemaphoreOfAnotherRunBlocks) {
  node_.Write("fido/FLAGS/kelvane.bsy", "");
  std::string before = node_.Read("fido/kelvane.cfg");
  tRunResult run = node_.Run({"CHECK"});
  EXPECT_EQ(run.ExitCode, 7);
  EXPECT_THAT(run.Console, HasSubstr("kelvane.bsy found - aborting"));
  EXPECT_TRUE(node_.Exists("fido/FLAGS/kelvane.bsy"));
  // A run that does not hold the semaphore leaves the configuration alone.
  EXPECT_EQ(node_.Read("fido/kelvane.cfg"), before);
  std::vector<tLogLine> log = LogLines(node_.Read("fido/KELVANE.LOG"));
  EXPECT_THAT(log, ::testing::Contains(tLogLine{'!', "kelvane.bsy found - aborting"}));
}

TEST_F(RunTest, RunReleasesSemaphoreAndWritesBeginAndEndLines) {
  tRunResult run = node_.Run({"CHECK"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_FALSE(node_.Exists("fido/FLAGS/kelvane.bsy"));
  std::string log = node_.Read("fido/KELVANE.LOG");
  std::vector<tLogLine> lines = LogLines(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), (tLogLine{'+', "begin, Kelvane/16 0.8beta13"}));
  EXPECT_EQ(lines.back(), (tLogLine{'+', "end, Kelvane/16 0.8beta13"}));
  // The end line is followed by two empty lines before the next run's lines.
  EXPECT_THAT(log, ::testing::EndsWith("end, Kelvane/16 0.8beta13\n\n\r\n"));

  ASSERT_EQ(node_.Run({"CHECK"}).ExitCode, 0);
  std::string twice = node_.Read("fido/KELVANE.LOG");
  EXPECT_EQ(twice.substr(0, log.size()), log) << "the log is appended to";
}

// Each file below the node's root but the log, as the file system has it:
// a file written again, even with the same bytes, gets another inode (a
// rename into place) or another time.
std::map<std::string, std::string> FileIdentities(const tScratchNode& node) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(node.Root())) {
    struct stat st {};
    if (!entry.is_regular_file() || stat(entry.path().c_str(), &st) != 0) continue;
    const std::string name = entry.path().lexically_relative(node.Root()).string();
    if (name == "fido/KELVANE.LOG") continue;
    std::ostringstream id;
    id << "inode " << st.st_ino << ", links " << st.st_nlink << ", size " << st.st_size << ", mode "
       << std::oct << st.st_mode << std::dec << ", changed " << st.st_mtim.tv_sec << "."
       << st.st_mtim.tv_nsec << ", status " << st.st_ctim.tv_nsec;
    files[name] = id.str();
  }
  return files;
}

// A command with nothing to do writes nothing but its log: not the
// configuration (which a sysop may have open in an editor, and which has a
// hard link here), nor any list, base or counter of the node.
TEST_F(RunTest, ACommandWithNothingToDoWritesNothingButItsLog) {
  if (!HaveProgram("zip")) GTEST_SKIP() << "zip is not installed";
  for (const char* name : {"sample01.tic", "news2612.txt"}) {
    node_.Write(std::string("fido/INBOUND/") + name,
                ReadSource(std::string("examples/node/inbound/") + name));
  }
  // Work for each command first: the toss fills the lists and bases, PACK
  // packs what it queued, MAINT purges what was sent.
  for (const char* command : {"TOSS", "PACK", "MAINT"}) {
    const tRunResult run = node_.Run({command});
    ASSERT_EQ(run.ExitCode, 0) << command << run.Console;
  }
  std::filesystem::create_hard_link(node_.At("fido/kelvane.cfg"), node_.At("fido/sysop.cfg"));
  const auto before = FileIdentities(node_);
  ASSERT_TRUE(before.count("fido/kelvane.dup") && before.count("fido/msgid.dat"))
      << node_.Read("fido/KELVANE.LOG");
  for (const char* command : {"TOSS", "SCAN", "MAINT", "PACK", "CHECK"}) {
    const tRunResult run = node_.Run({command});
    ASSERT_EQ(run.ExitCode, 0) << command << run.Console;
    const auto after = FileIdentities(node_);
    for (const auto& [name, id] : after) {
      EXPECT_EQ(before.count(name) ? before.at(name) : "<none>", id) << command << ": " << name;
    }
    for (const auto& [name, id] : before) EXPECT_TRUE(after.count(name)) << command << ": " << name;
  }
}

// The free memory is shown once, before anything else; debug mode adds the
// figures before and after the run lets go of its memory, at the very end.
TEST_F(RunTest, MemAvailIsShownOnceAndAtTheEndOnlyInDebugMode) {
  struct {
    std::vector<std::string> params;
    size_t lines;
  } cases[] = {
      {{"CHECK"}, 1},
      {{}, 1},           // usage text, before the configuration
      {{"-NODUPE"}, 1},  // options only: usage text after the configuration
      {{"CHECK", "-Cnothere.cfg"}, 1},
      {{"CHECK", "-D"}, 3},
      {{"-D"}, 3},
  };
  for (const auto& c : cases) {
    const std::string what = c.params.empty() ? "no parameters" : c.params.back();
    tRunResult run = node_.Run(c.params, "fido", std::string(40, '\n'));
    EXPECT_EQ(run.Console.rfind("MemAvail: ", 0), 0u) << what << ": " << run.Console;
    size_t count = 0;
    for (size_t at = run.Console.find("MemAvail: "); at != std::string::npos;
         at = run.Console.find("MemAvail: ", at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, c.lines) << what << ": " << run.Console;
    if (c.lines > 1) {
      EXPECT_THAT(run.Console, ::testing::MatchesRegex("(.|\n)*\nMemAvail: [0-9]+\n"))
          << what << ": the last line";
    }
  }
}

TEST_F(RunTest, CommandWordsAreRecognised) {
  for (const char* word : {"toss", "Scan", "HATCH", "newfileshatch", "nfh", "maint", "pack"}) {
    tRunResult run = node_.Run({word});
    // HATCH without a file and without answers hatches nothing.
    EXPECT_EQ(run.ExitCode, std::string(word) == "HATCH" ? 9 : 0) << word;
    EXPECT_THAT(run.Console, Not(HasSubstr("Unknown command"))) << word;
    EXPECT_THAT(run.Console, Not(HasSubstr("Syntax:"))) << word;
  }
}

}  // namespace
}  // namespace kv::test
