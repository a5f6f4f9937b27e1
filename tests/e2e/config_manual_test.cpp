// The configuration manual page, kelvane.cfg(5), names every word of the
// configuration's keyword table, and renders without a warning and within 80
// columns, so what a sysop reads is complete and readable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "config/keywords.h"
#include "e2e/scratch_node.h"

namespace kv::test {
namespace {

using ::testing::HasSubstr;

const std::string kPage = std::string(KV_SOURCE_DIR) + "/docs/kelvane.cfg.5";

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// Every word of the keyword table: the sections, the keywords of each, and
// the words of their flag lists and choices.
std::set<std::string> ReaderWords() {
  std::set<std::string> words;
  for (std::string_view section : SectionNames()) words.emplace(section);
  for (const tKeyword* keyword : Keywords()) {
    words.emplace(keyword->Key);
    for (const tFlagWord& word : keyword->Words) words.emplace(word.Word);
  }
  return words;
}

// The page's text without font changes and with its escapes as the
// characters they stand for, so that \fBAREA\fR reads as AREA.
std::string PageText(const std::string& roff) {
  std::string text;
  for (size_t i = 0; i < roff.size(); ++i) {
    if (roff[i] != '\\' || i + 1 == roff.size()) {
      text += roff[i];
      continue;
    }
    const char next = roff[++i];
    if (next == 'f') {  // \fB, \f(XY, \f[name]
      if (i + 1 < roff.size() && roff[i + 1] == '(') {
        i += 3;
      } else if (i + 1 < roff.size() && roff[i + 1] == '[') {
        i = roff.find(']', i);
        if (i == std::string::npos) break;
      } else {
        ++i;
      }
    } else if (next == '(') {  // \(em and other named characters
      i += 2;
      text += ' ';
    } else if (next == '~' || next == ' ') {
      text += ' ';
    } else if (next == '-') {
      text += '-';
    } else if (next == 'e') {
      text += '\\';
    }  // \&, \|, \^ and the rest stand for nothing
  }
  return text;
}

bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The word stands on its own somewhere in the text; mixed-case keywords are
// matched in any case, as the reader compares keys.
bool HasWord(const std::string& text, const std::string& word) {
  bool anyCase = false;
  for (char ch : word) anyCase = anyCase || IsLower(ch);
  std::string hay = text;
  std::string needle = word;
  if (anyCase) {
    for (char& c : hay) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : needle) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) {
    const size_t end = at + needle.size();
    if ((at == 0 || !IsWordChar(hay[at - 1])) && (end == hay.size() || !IsWordChar(hay[end]))) {
      return true;
    }
  }
  return false;
}

TEST(ConfigManual, NamesEveryWordTheReaderKnows) {
  const std::set<std::string> words = ReaderWords();
  // The table has every kind of word: a section, a flag of an area and of a
  // link, a choice, a mixed-case keyword, a bound, a permission.
  for (const char* known : {"FILEAREAS", "REMOTECHANGE", "NMANNOUNCE", "TMAIL", "LogLevel",
                            "UNPACKMAXMB", "RESCAN", "CRASH", "NETMAIL", "ARCNAME"}) {
    ASSERT_EQ(words.count(known), 1U) << known;
  }
  const std::string text = PageText(FileText(kPage));
  ASSERT_FALSE(text.empty()) << kPage;
  std::string missing;
  for (const std::string& word : words) {
    if (!HasWord(text, word)) missing += " " + word;
  }
  EXPECT_EQ(missing, "") << "kelvane.cfg.5 does not name:" << missing;
}

TEST(ConfigManual, RendersWithoutWarningsWithin80Columns) {
  if (!HaveProgram("man")) GTEST_SKIP() << "man is not installed";
  // Warnings go to standard error; the page itself is thrown away.
  const std::string warnings =
      CommandOutput("MANWIDTH=80 man --warnings -l '" + kPage + "' 2>&1 >/dev/null");
  EXPECT_EQ(warnings, "");
  const std::string text = CommandOutput("MANWIDTH=80 man -l '" + kPage + "' 2>/dev/null");
  EXPECT_THAT(text, HasSubstr("SEE ALSO"));
  for (const std::string& line : Lines(text)) {
    // Columns, not bytes: the page has a few UTF-8 characters (quotes, dashes).
    size_t columns = 0;
    for (char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    EXPECT_LE(columns, 80U) << line;
  }
}

}  // namespace
}  // namespace kv::test
