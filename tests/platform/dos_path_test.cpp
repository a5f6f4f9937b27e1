/*
 * Checks the DOS path helpers against tables of cases: matching a name with a mask, joining and
 * splitting paths, and turning a DOS path into a host path. Each test walks its own table with
 * EXPECT, so one wrong row does not hide the rows after it. The host mapping takes its drives from
 * a lookup passed in, so its test answers from a map.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <map>

namespace kv {
namespace {

// A bare name is taken only for a final ".*": NODELIST fits NODELIST.* but not NODELIST.?, whose
// dot must be there. With abcbc and a*bc, the first bc leaves another bc over, so the star has to
// grow before mask and name end together.
TEST(MatchMask, FollowsDosWildcards) {
  struct {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"README", "*.*", true},  // "*.*" takes names without a dot too
      {"FILE.TIC", "*.*", true},
      {"a.b.c", "*.*", true},
      {"x.tic", "*.TIC", true},  // letter case does not count
      {"X.TIC", "*.tic", true},
      {"x.tics", "*.TIC", false},
      {"x.ti", "*.TIC", false},
      {"xtic", "*.TIC", false},
      {"FILE1.TIC", "FILE?.TIC", true},
      {"file9.tic", "FILE?.TIC", true},
      {"FILE.TIC", "FILE?.TIC", false},  // '?' is exactly one character
      {"FILE12.TIC", "FILE?.TIC", false},
      {"NODELIST", "NODELIST.*", true},  // a mask ending in ".*" takes a bare name
      {"NODELIST.123", "NODELIST.*", true},
      {"NODELIST.", "NODELIST.*", true},
      {"NODELISTX", "NODELIST.*", false},
      {"NODELIST", "NODELIST.?", false},
      {"abc", "a*c", true},
      {"abcbc", "a*bc", true},  // the star must give back what it took
      {"abcbd", "a*bc", false},
      {"", "*", true},
      {"anything", "*", true},
      {"A", "", false},
      {"0001ABCD.PKT", "????????.PKT", true},
      {"0001ABC.PKT", "????????.PKT", false},
      {"\x84\x94.TXT", "\x84*.TXT", true},  // bytes above 127 compare as they are
      {"\x8e\x94.TXT", "\x84*.TXT", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchMask(c.name, c.mask), c.match) << c.name << " vs " << c.mask;
  }
}

// AddBackslash and JoinPath differ where a separator would change the meaning: "" and "C:" join to
// X.TIC and C:X.TIC, which stay relative. The separator is a slash only when the directory has a
// slash and no backslash.
TEST(DosPath, JoinsInTheStyleOfTheDirectory) {
  struct {
    const char* dir;
    char sep;
    const char* withBackslash;
    const char* joined;
  } cases[] = {
      {"C:\\IN", '\\', "C:\\IN\\", "C:\\IN\\X.TIC"},
      {"C:\\IN\\", '\\', "C:\\IN\\", "C:\\IN\\X.TIC"},
      {"/srv/in", '/', "/srv/in/", "/srv/in/X.TIC"},
      {"/srv/in/", '/', "/srv/in/", "/srv/in/X.TIC"},
      {"", '\\', "\\", "X.TIC"},
      {"C:", '\\', "C:\\", "C:X.TIC"},
      {"IN", '\\', "IN\\", "IN\\X.TIC"},
      {"C:/srv\\in", '\\', "C:/srv\\in\\", "C:/srv\\in\\X.TIC"},  // mixed: backslash wins
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathSepFor(c.dir), c.sep) << c.dir;
    EXPECT_EQ(AddBackslash(c.dir), c.withBackslash) << c.dir;
    EXPECT_EQ(JoinPath(c.dir, "X.TIC"), c.joined) << c.dir;
  }
}

// The directory keeps its final separator or colon, so in each row directory plus name gives the
// path back.
TEST(DosPath, SplitsAtEitherSeparatorOrTheDriveColon) {
  struct {
    const char* path;
    const char* dir;
    const char* name;
  } cases[] = {
      {"C:\\FIDO\\IN\\FILE.TIC", "C:\\FIDO\\IN\\", "FILE.TIC"},
      {"/srv/in/file.tic", "/srv/in/", "file.tic"},
      {"C:\\FIDO/in\\x", "C:\\FIDO/in\\", "x"},
      {"C:FILE.TIC", "C:", "FILE.TIC"},
      {"C:", "C:", ""},
      {"FILE.TIC", "", "FILE.TIC"},
      {"\\", "\\", ""},
      {"/srv/in/", "/srv/in/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DirPart(c.path), c.dir) << c.path;
    EXPECT_EQ(NamePart(c.path), c.name) << c.path;
  }
}

TEST(MapToHost, ReplacesDriveAndSeparators) {
  std::map<std::string, std::string> env = {
      {"KV_DRIVE_C", "/srv/fido"}, {"KV_DRIVE_E", "/mnt/e/"}, {"KV_DRIVE_R", "/"}};
  // The map holds upper-case names only, so c:\in finds its drive only if the letter is raised
  // before the lookup.
  tEnvLookup lookup = [&](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  struct {
    const char* path;
    const char* host;
  } cases[] = {
      {"C:\\FIDO\\IN\\X.TIC", "/srv/fido/FIDO/IN/X.TIC"},
      {"c:\\in", "/srv/fido/in"},     // the drive letter in any case
      {"C:IN\\X", "/srv/fido/IN/X"},  // drive-relative
      {"C:", "/srv/fido"},
      {"C:\\", "/srv/fido/"},
      {"E:\\IN", "/mnt/e/IN"},  // no doubled slash after a drive ending in '/'
      {"E:IN", "/mnt/e/IN"},
      {"R:\\IN", "/IN"},
      {"D:\\FIDO\\X", "/FIDO/X"},  // unset drive: the host root
      {"D:X", "/X"},
      {"\\FIDO\\X", "/FIDO/X"},
      {"/srv/in/x.tic", "/srv/in/x.tic"},
      {"in\\x.tic", "in/x.tic"},
      {"1:\\X", "1:/X"},  // not a drive letter
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MapToHost(c.path, lookup), c.host) << c.path;
  }
  // A null lookup counts as every drive unset, so C:\IN lands under the host root.
  EXPECT_EQ(MapToHost("C:\\IN", nullptr), "/IN") << "without an environment";
}

}  // namespace
}  // namespace kv
