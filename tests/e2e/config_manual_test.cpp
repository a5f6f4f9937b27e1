// The configuration manual page, kelvane.cfg(5), names every word the
// configuration reader knows, and renders without a warning and within 80
// columns, so what a sysop reads is complete and readable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "e2e/scratch_node.h"

namespace kv::test {
namespace {

using ::testing::HasSubstr;

const std::string kPage = std::string(KV_SOURCE_DIR) + "/docs/kelvane.cfg.5";

// Upper-case literals of the reader that are no words of the file: the
// fragments by which a misspelt password key is recognised, so that its value
// is logged as stars.
const std::set<std::string> kNotKeywords = {"PW", "PAS", "PSW"};

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// All upper case (LEVEL, TMAIL), or mixed case with a capital after the first
// letter (LogLevel); plain capitalised words such as "Level" are log labels.
bool IsKeywordShape(const std::string& word) {
  bool allUpper = true;
  bool laterCapital = false;
  for (size_t i = 0; i < word.size(); ++i) {
    allUpper = allUpper && (IsUpper(word[i]) || (i > 0 && IsDigit(word[i])));
    laterCapital = laterCapital || (i > 0 && IsUpper(word[i]));
  }
  return allUpper || laterCapital;
}

// Every string literal of src/config/*.cpp that is one word of keyword shape:
// keywords, section names, flag and permission words, OBTYPE, MAIL and TYPE
// values, switch words.
std::set<std::string> ReaderWords() {
  std::set<std::string> words;
  const std::filesystem::path dir = std::filesystem::path(KV_SOURCE_DIR) / "src" / "config";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string source = FileText(entry.path());
    for (size_t open = source.find('"'); open != std::string::npos;
         open = source.find('"', open + 1)) {
      size_t end = open + 1;
      while (end < source.size() && (IsUpper(source[end]) || IsLower(source[end]) ||
                                     (end > open + 1 && IsDigit(source[end])))) {
        ++end;
      }
      if (end == open + 1 || end >= source.size() || source[end] != '"') continue;
      const std::string word = source.substr(open + 1, end - open - 1);
      if (IsKeywordShape(word) && kNotKeywords.count(word) == 0) words.insert(word);
      open = end;  // the closing quote opens nothing
    }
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
  // The scan itself works: these stand in the reader for certain.
  for (const char* known : {"FILEAREAS", "REMOTECHANGE", "NMANNOUNCE", "TMAIL", "LogLevel"}) {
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
