// Area patterns and manager names: which texts select which areas and
// messages.
#include "filefix/area_rules.h"

#include <gtest/gtest.h>

#include "filefix/scan.h"

namespace kv {
namespace {

struct tPatternCase {
  const char* Pattern;
  const char* Tag;
  bool Matches;
};

// The rows for "FILE?" show that a "?" at the end of the pattern also accepts a longer tag, though
// it still needs a character in its place, while a plain last letter must end the tag. An empty
// pattern selects nothing, and an empty tag is not matched even by "*".
const tPatternCase kPatternCases[] = {
    {"FILES", "FILES", true},     {"FILES", "FILESX", false}, {"FILES", "FILE", false},
    {"FILE?", "FILES", true},     {"FILE?", "FILESX", true},  {"FILE?", "FILE", false},
    {"*", "ANYTHING", true},      {"NEWS*", "NEWS", true},    {"NEWS*", "NEWS.A", true},
    {"NEWS*", "NEW", false},      {"?EWS", "NEWS", true},     {"?EWS", "VIEWS", false},
    {"N?W*", "NOWHERE", true},    {"", "FILES", false},       {"*", "", false},
    {"FILES*X", "FILESAB", true},  // "*" ends the comparison
    {"../*", "../ETC", true},      // only compared, never a path
};

TEST(AreaPattern, MatchesTagsPositionByPosition) {
  for (const tPatternCase& c : kPatternCases) {
    EXPECT_EQ(AreaPatternMatches(c.Pattern, c.Tag), c.Matches)
        << "pattern " << c.Pattern << " tag " << c.Tag;
  }
}

struct tManagerCase {
  const char* To;
  bool Selected;
};

// Case does not count, and text may stand directly before the name, but only a blank or the end
// may follow it. "FileFixer FileFix" shows that the search goes on after a first hit that fails.
const tManagerCase kManagerCases[] = {
    {"FileFix", true},        {"filefix", true},    {"FILEMGR", true},
    {"FileFixes", false},     {"FileFixer", false}, {"My FileFix", true},
    {"FileFix please", true}, {"AFileFix", true},   {"FileFixer FileFix", true},
    {"File Fix", false},      {"", false},          {"FileFix.", false},
};

TEST(ManagerName, SelectsNamesThatEndOrAreFollowedByABlank) {
  tConfig config;
  config.MgrNames = {"FILEMGR", "FileFix"};
  for (const tManagerCase& c : kManagerCases) {
    EXPECT_EQ(IsForManager(config, c.To), c.Selected) << "to " << c.To;
  }
}

}  // namespace
}  // namespace kv
