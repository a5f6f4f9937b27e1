/*
 * Checks how a file's description is taken from the FILE_ID.DIZ inside its archive. Cleaning the
 * text into lines and choosing an unpacker, by the archive's first bytes or its extension, are
 * tested by themselves. The fixture then covers the whole run, from unpacking into a scratch
 * directory to filling the TIC. There a command handler plays the external program, so a test sets
 * what it unpacks and what it returns.
 */
#include "tic/file_id.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/mem_platform.h"
#include "tic/log_lines.h"

namespace kv {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using tLines = std::vector<std::string>;

TEST(DizLines, FollowTheFileIdDizConvention) {
  const std::string longLine(60, 'x');
  // Some literals are split after a hex escape because the next letter would be read as part of
  // it, as with \x7F before c. In the case of 44 letters, two blanks and bcd, the cut at 45 keeps
  // one blank, which then goes too, leaving 44 characters.
  const struct {
    std::string text;
    tLines lines;
  } cases[] = {
      {"", {}},
      {"\r\n \r\n\t\r\n", {}},
      {"One\r\nTwo\r\n", {"One", "Two"}},
      {"LF\nonly\n", {"LF", "only"}},
      {"CR\ronly", {"CR", "only"}},
      // Blank lines: the leading and trailing ones go, those between stay.
      {"\r\n\r\nTitle  \r\n\r\nbody\r\n\r\n  \r\n", {"Title", "", "body"}},
      // A line is cut to 45 characters, and loses the blanks the cut leaves.
      {longLine + "\r\n", {std::string(45, 'x')}},
      {std::string(44, 'a') + "  bcd", {std::string(44, 'a')}},
      // Ten lines at most.
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      // Ctrl-Z ends the text.
      {"Text\r\n\x1A"
       "garbage\r\n",
       {"Text"}},
      {"Text\x1A", {"Text"}},
      // Control characters go (a tab becomes a blank); CP437 bytes stay.
      {"\x1B[1;33mColour\x1B[0m\x07\r\n", {"[1;33mColour[0m"}},
      {"a\tb\x7F"
       "c\x01\r\n",
       {"a bc"}},
      {"\xC9\xCD\xBB \x84pfel \xDB\xDB", {"\xC9\xCD\xBB \x84pfel \xDB\xDB"}},
  };
  for (const auto& c : cases) EXPECT_EQ(DizLines(c.text), c.lines) << c.text;
}

TEST(DizUnpacker, TheArchiveSignatureComesBeforeTheExtension) {
  tConfig config;
  // ZIP is listed twice to pin that the first entry wins. A known signature decides over the name;
  // the extension counts where the head is empty or unknown, as with foo.Zip and junk.
  config.Unpackers = {{1, "ZIP", "unzip %A -d %D"},
                      {2, "ARJ", "arj e %A %D"},
                      {3, "lzh", "lha x %A %D"},
                      {4, "ZIP", "second zip"}};
  const struct {
    std::string_view name, head;
    const char* cmd;  // null: none
  } cases[] = {
      {"C:\\IN\\FOO.ZIP", "PK\x03\x04rest", "unzip %A -d %D"},
      {"foo.zip", "", "unzip %A -d %D"},  // by the extension
      {"foo.Zip", "junk", "unzip %A -d %D"},
      {"foo.zip",
       "\x60\xEA"
       "arj",
       "arj e %A %D"},                              // an ARJ under another name
      {"foo.dat", "\x1A\x33-lh5-", "lha x %A %D"},  // an LHA header
      {"foo.rar", "Rar!\x1A\x07\x00", nullptr},     // no unpacker of its format
      {"foo.txt", "text", nullptr},
      {"noext", "PK\x03\x04", "unzip %A -d %D"},
      {"noext", "", nullptr},
  };
  for (const auto& c : cases) {
    const tPacker* entry = DizUnpacker(config, c.name, c.head);
    if (c.cmd == nullptr) {
      EXPECT_EQ(entry, nullptr) << c.name;
    } else {
      ASSERT_NE(entry, nullptr) << c.name;
      EXPECT_EQ(entry->CmdLine, c.cmd) << c.name;
    }
  }
}

// The unpacker is played by the in-memory host: it writes what `unpacked`
// holds into the directory the command line names, and returns `code`.
class ReadFileIdDizTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kLog = "C:\\LOG\\KV.LOG";
  static constexpr std::string_view kArchive = "C:\\FILES\\FOO.ZIP";

  void SetUp() override {
    ASSERT_TRUE(platform_.MakeDirs("C:\\LOG"));
    ASSERT_TRUE(platform_.MakeDirs("C:\\TMP"));
    ASSERT_TRUE(platform_.WriteFile(kArchive, "PK\x03\x04 an archive"));
    // Scratch directories are made below TMPDIR, which is where ScratchEmpty looks.
    platform_.SetEnv("TMPDIR", "C:\\TMP");
    ASSERT_TRUE(log_.OpenLog(kLog, "KV", "test"));
    config_.FileIdDiz = true;
    config_.Unpackers = {{1, "ZIP", "fake %D"}};
    platform_.SetCommandHandler([this](std::string_view cmd, tMemPlatform& fs) {
      // fake '<dir>'
      std::string dir(cmd.substr(6, cmd.size() - 7));
      // A name ending in a slash stands for a directory. Entries are made in the listed order, so
      // a directory goes before what lies in it.
      for (const auto& [name, content] : unpacked_) {
        if (name.back() == '/') {
          EXPECT_TRUE(fs.MakeDirs(dir + "/" + name));
        } else {
          EXPECT_TRUE(fs.WriteFile(dir + "/" + name, content));
        }
      }
      // Runs after the entries are written, since it changes the kind of an entry by name.
      for (const auto& [name, kind] : kinds_) EXPECT_TRUE(fs.SetKind(dir + "/" + name, kind));
      return code_;
    });
  }

  tLines Read() { return ReadFileIdDiz(platform_, log_, config_, kArchive); }
  std::vector<std::string> Logged() {
    // Flushed first, so that lines the log may still hold are in the file when it is read.
    log_.Flush();
    return test::LogLines(platform_, kLog);
  }
  bool ScratchEmpty() {
    return platform_.FindFiles("C:\\TMP\\*", saFiles | saDirs | saHidden).empty();
  }

  tMemPlatform platform_;
  tLog log_{platform_};
  tConfig config_;
  std::vector<std::pair<std::string, std::string>> unpacked_;
  std::vector<std::pair<std::string, tEntryKind>> kinds_;
  int code_ = 0;
};

TEST_F(ReadFileIdDizTest, ReadsTheDizInAnyLetterCaseAndRemovesTheDirectory) {
  // The extra file and the subdirectory make the clean-up remove a whole tree, not just the
  // description.
  unpacked_ = {{"File_Id.Diz", "Foo 1.0\r\nA tool\r\n\x1A"},
               {"foo.exe", "MZ"},
               {"sub/", ""},
               {"sub/deep.txt", "x"}};
  EXPECT_THAT(Read(), ElementsAre("Foo 1.0", "A tool"));
  EXPECT_TRUE(ScratchEmpty());
}

TEST_F(ReadFileIdDizTest, AFailingUnpackerOrABadDizLeavesNoDescriptionAndNoDirectory) {
  // The first two cases do unpack a good FILE_ID.DIZ, yet the exit code 9, or -1 for a command
  // that could not be run, rules it out. A link or a directory of that name is refused although
  // the unpacker returned 0.
  const struct {
    std::vector<std::pair<std::string, std::string>> unpacked;
    std::vector<std::pair<std::string, tEntryKind>> kinds;
    int code;
    std::string logged;
  } cases[] = {
      {{{"FILE_ID.DIZ", "text"}}, {}, 9, "2 No FILE_ID.DIZ from \"C:\\FILES\\FOO.ZIP\": \"fake "},
      {{{"FILE_ID.DIZ", "text"}}, {}, -1, "could not be run"},
      {{{"FILE_ID.DIZ", "text"}},
       {{"FILE_ID.DIZ", ekLink}},
       0,
       "2 FILE_ID.DIZ of \"C:\\FILES\\FOO.ZIP\" is a symbolic link, ignored"},
      {{{"FILE_ID.DIZ/", ""}}, {}, 0, "is a directory, ignored"},
      {{{"readme.txt", "text"}}, {}, 0, "3 No FILE_ID.DIZ in \"C:\\FILES\\FOO.ZIP\""},
  };
  for (const auto& c : cases) {
    unpacked_ = c.unpacked;
    kinds_ = c.kinds;
    code_ = c.code;
    EXPECT_THAT(Read(), IsEmpty()) << c.logged;
    // Looks for the message anywhere, because the log keeps the lines of earlier cases.
    EXPECT_THAT(Logged(), Contains(HasSubstr(c.logged)));
    EXPECT_TRUE(ScratchEmpty()) << c.logged;
  }
}

TEST_F(ReadFileIdDizTest, OnlyATicWithoutAnyDescriptionTakesTheDiz) {
  unpacked_ = {{"FILE_ID.DIZ", "First\r\nSecond\r\nThird\r\n"}};
  tTic tic;
  DescribeFromFileIdDiz(platform_, log_, config_, kArchive, tic);
  EXPECT_EQ(tic.Desc, "First");
  EXPECT_THAT(tic.LDesc, ElementsAre("Second", "Third"));
  tTic described;
  // One long line is enough for the TIC to count as described, so Desc stays empty too.
  described.LDesc = {"given"};
  DescribeFromFileIdDiz(platform_, log_, config_, kArchive, described);
  EXPECT_EQ(described.Desc, "");
  config_.FileIdDiz = false;
  tTic off;
  DescribeFromFileIdDiz(platform_, log_, config_, kArchive, off);
  EXPECT_EQ(off.Desc, "");
  EXPECT_EQ(FileIdDizText(platform_, log_, config_, kArchive), "");
  config_.FileIdDiz = true;
  // The lines are joined with CR LF, with none after the last.
  EXPECT_EQ(FileIdDizText(platform_, log_, config_, kArchive), "First\r\nSecond\r\nThird");
}

}  // namespace
}  // namespace kv
