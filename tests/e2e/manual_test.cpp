// The manual page renders without a warning from man and groff, so what a
// sysop reads is what was written; the pages' footers name the version of
// the package that installs them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e/scratch_node.h"

namespace kv::test {
namespace {

using ::testing::HasSubstr;

TEST(Manual, PagesRenderWithoutWarnings) {
  if (!HaveProgram("man")) GTEST_SKIP() << "man is not installed";
  for (const char* page : {"docs/kelvane.1"}) {
    const std::string path = std::string(KV_SOURCE_DIR) + "/" + page;
    // Warnings go to standard error; the page itself is thrown away.
    const std::string warnings =
        CommandOutput("MANWIDTH=80 man --warnings -l '" + path + "' 2>&1 >/dev/null");
    EXPECT_EQ(warnings, "") << page;
    const std::string text = CommandOutput("MANWIDTH=80 man -l '" + path + "' 2>/dev/null");
    EXPECT_THAT(text, HasSubstr("EXIT STATUS")) << page;
  }
}

TEST(Manual, FootersNameThePackageVersion) {
  for (const char* page : {"docs/kelvane.1", "docs/kelvane.cfg.5"}) {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/" + page);
    std::string title;
    std::getline(in, title);
    EXPECT_THAT(title, ::testing::StartsWith(".TH ")) << page;
    EXPECT_THAT(title, HasSubstr(" \"Kelvane " KV_PACKAGE_VERSION "\" ")) << page;
  }
}

}  // namespace
}  // namespace kv::test
