/*
 * Checks how a file area's tag becomes a directory path below a template directory. A table
 * combines splitting at separators with long or short directory names, and a last check uses a
 * template with forward slashes. The function gets what it needs as arguments, so there is no
 * fixture.
 */
#include "tic/auto_create.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(AutoAreaPath, TagBecomesDirectoryLevelsBelowTheTemplate) {
  struct {
    const char* tag;
    bool splitDirs, longDirNames;
    const char* expected;
  } cases[] = {
      {"PC.UTIL.DISK", true, false, "C:\\FILES\\pc\\util\\disk"},
      {"VERYLONGTAGNAME", true, false, "C:\\FILES\\verylong\\tagname"},
      {"MY AREA", false, false, "C:\\FILES\\my_area"},
      {"MY AREA", true, false, "C:\\FILES\\my\\area"},
      {"A_B-C/D", true, false, "C:\\FILES\\a\\b\\c\\d"},
      // A level of eight goes on in a new one; the rest keeps its separator.
      {"COMP.LANGUAGES.PASCAL", true, false, "C:\\FILES\\comp\\language\\s\\pascal"},
      {"EXACTLY8", true, false, "C:\\FILES\\exactly8"},
      {"PC.UTIL.DISK", false, false, "C:\\FILES\\pc.util.\\disk"},
      {"VERYLONGTAGNAME", true, true, "C:\\FILES\\verylongtagname"},
      {"PC.UTIL.DISK", false, true, "C:\\FILES\\pc.util.disk"},
      {"PC.UTIL.DISK", true, true, "C:\\FILES\\pc\\util\\disk"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AutoAreaPath("C:\\FILES", c.tag, c.splitDirs, c.longDirNames), c.expected)
        << c.tag << " split " << c.splitDirs << " long " << c.longDirNames;
  }
  // The separator follows the template: with forward slashes there, the added levels get them too.
  EXPECT_EQ(AutoAreaPath("/srv/files", "PC.UTIL", true, false), "/srv/files/pc/util");
}

}  // namespace
}  // namespace kv
