// Message areas opened from their identifiers.
#include "msgbase/open_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/mem_platform.h"
#include "msgbase/fido_msg.h"

namespace kv {
namespace {

// Both cases of a letter must give the same format, and any other character, NUL and a byte above
// 127 included, must give a null pointer.
TEST(MakeMsgBase, FormatByLetter) {
  tMemPlatform fs;
  struct {
    char letter;
    int code;  // FormatCode; 0 = no object
  } cases[] = {{'F', kFmtFido},   {'f', kFmtFido},   {'S', kFmtSquish}, {'s', kFmtSquish},
               {'J', kFmtJam},    {'j', kFmtJam},    {'H', kFmtHudson}, {'h', kFmtHudson},
               {'E', kFmtEzycom}, {'e', kFmtEzycom}, {'X', 0},          {'M', 0},
               {'1', 0},          {'\0', 0},         {'\x8E', 0}};
  for (const auto& c : cases) {
    std::unique_ptr<tMsgBase> base = MakeMsgBase(fs, c.letter);
    if (c.code == 0) {
      EXPECT_EQ(base, nullptr) << c.letter;
    } else {
      // ASSERT rather than EXPECT, since the next line dereferences the pointer; a failure here
      // ends the test and leaves the remaining letters unchecked.
      ASSERT_NE(base, nullptr) << c.letter;
      EXPECT_EQ(base->FormatCode(), c.code) << c.letter;
    }
  }
}

TEST(OpenMsgArea, OpensTheNamedArea) {
  tMemPlatform fs;
  ASSERT_TRUE(fs.MakeDirs("C:\\MAIL"));
  ASSERT_TRUE(fs.WriteFile("C:\\MAIL\\4.MSG", std::string(190, '\0')));
  // The first character picks the format and the rest is the path. The letter comes back as it was
  // typed, 'f', though the format code is the same as for 'F', and FilesDir adds the closing
  // backslash.
  tOpenedArea opened = OpenMsgArea(fs, "fC:\\MAIL");
  ASSERT_EQ(opened.Result, oaOpened);
  ASSERT_NE(opened.Base, nullptr);
  EXPECT_EQ(opened.Letter, 'f');
  EXPECT_EQ(opened.Base->FormatCode(), kFmtFido);
  EXPECT_EQ(opened.Base->FilesDir(), "C:\\MAIL\\");
  // The number comes from the file name: 4.MSG is the only message, so the highest is 4, not the
  // count of 1.
  EXPECT_EQ(opened.Base->GetHighestNumber(), 4);
}

// A letter that names no format gives oaInvalidLetter with code 0; a known letter whose area fails
// to open gives oaOpenFailed with the format's own error code. Letter is filled in either way, NUL
// for an empty identifier, and Base is null in every case. C:\FILE is a plain file, so no
// directory can be made beneath it.
TEST(OpenMsgArea, ReportsWhyAnAreaCannotBeUsed) {
  tMemPlatform fs;
  ASSERT_TRUE(fs.MakeDirs("C:\\JAM"));
  ASSERT_TRUE(fs.WriteFile("C:\\FILE", "a file where a directory should be"));
  struct {
    std::string_view identifier;
    tOpenAreaResult result;
    char letter;
    int16_t code;
  } cases[] = {
      {"FC:\\NONE", oaOpenFailed, 'F', kErrAreaMissing},
      {"JC:\\FILE\\FILEANN", oaOpenFailed, 'J', kErrPathNotFound},  // cannot be made
      {"SC:\\FILE\\NET", oaOpenFailed, 'S', kErrPathNotFound},      // cannot be made
      {"H201C:\\HUDSON", oaOpenFailed, 'H', kHudErrBoard},          // boards are 1-200
      {"E0001C:\\EZY", oaOpenFailed, 'E', kErrPathNotFound},        // no AREA1 directory
      {"E0000C:\\EZY", oaOpenFailed, 'E', kEzErrAreaNumber},        // areas are 1 and up
      {"QC:\\MAIL", oaInvalidLetter, 'Q', 0},
      {"", oaInvalidLetter, '\0', 0},
  };
  for (const auto& c : cases) {
    tOpenedArea opened = OpenMsgArea(fs, c.identifier);
    EXPECT_EQ(opened.Result, c.result) << c.identifier;
    EXPECT_EQ(opened.Letter, c.letter) << c.identifier;
    EXPECT_EQ(opened.Code, c.code) << c.identifier;
    EXPECT_EQ(opened.Base, nullptr) << c.identifier;
  }
}

// A JAM or Squish base that does not exist is made by its first use, with
// its directories; one whose making stopped before its last file is made
// again; message data without the file that makes it a base is left alone.
TEST(OpenMsgArea, MakesAMissingJamOrSquishBase) {
  // An empty file list marks a case that must be refused. The same leftover decides both ways: a
  // zero-length .jdt lets the base be made again, while a .jdt holding "data" must stop it.
  struct {
    std::string_view identifier;
    std::vector<std::string> files;  // the base's files, the last one written last
    std::string_view left;           // a file present beforehand ("" none), with "data" or empty
    bool dataLeft;
  } cases[] = {
      {"JC:\\NEW\\DIR\\ANN", {".jdt", ".jdx", ".jlr", ".jhr"}, "", false},
      {"SC:\\NEW\\DIR\\ANN", {".sqi", ".sql", ".sqd"}, "", false},
      {"JC:\\NEW\\DIR\\ANN", {".jdt", ".jdx", ".jlr", ".jhr"}, ".jdt", false},
      {"SC:\\NEW\\DIR\\ANN", {".sqi", ".sql", ".sqd"}, ".sqi", false},
      {"JC:\\NEW\\DIR\\ANN", {}, ".jdt", true},
      {"SC:\\NEW\\DIR\\ANN", {}, ".sqi", true},
  };
  for (const auto& c : cases) {
    // A new platform for each case, because the cases share one path and a base made by an earlier
    // one would be found by the next.
    tMemPlatform fs;
    const std::string base = "C:\\NEW\\DIR\\ANN";
    const std::string what = std::string(c.identifier) + " with " + std::string(c.left);
    if (!c.left.empty()) {
      ASSERT_TRUE(fs.MakeDirs("C:\\NEW\\DIR"));
      ASSERT_TRUE(fs.WriteFile(base + std::string(c.left), c.dataLeft ? "data" : ""));
    }
    tOpenedArea opened = OpenMsgArea(fs, c.identifier);
    if (c.files.empty()) {
      EXPECT_EQ(opened.Result, oaOpenFailed) << what;
      // Refusing is not enough: the leftover must keep its bytes, and the file written last, .jhr
      // for JAM or .sqd for Squish, must not appear, or the remains would pass for a base at the
      // next opening.
      EXPECT_EQ(fs.ReadFile(base + std::string(c.left)), "data") << what;
      EXPECT_FALSE(fs.Exists(base + ".jhr") || fs.Exists(base + ".sqd")) << what;
      continue;
    }
    ASSERT_EQ(opened.Result, oaOpened) << what;
    EXPECT_TRUE(opened.Created) << what;
    for (const std::string& ext : c.files) EXPECT_TRUE(fs.Exists(base + ext)) << what << ext;
    EXPECT_EQ(opened.Base->GetHighestNumber(), 0) << what;
    // Closed before the second opening, because the old object in opened lives on until the call
    // on the right of the assignment has returned.
    EXPECT_EQ(opened.Base->CloseArea(), 0) << what;
    opened = OpenMsgArea(fs, c.identifier);
    ASSERT_EQ(opened.Result, oaOpened) << what;
    // The second opening must find the finished base and report it as not created.
    EXPECT_FALSE(opened.Created) << what << ": made once";
  }
}

// Area number 0000 is out of range and OpenArea is not called, so each call meets an object with
// no area behind it. Writing must report an error, while seeking, reading and closing end quietly.
TEST(OpenMsgArea, AnUnusableAreaIsInertAndCreatesNothing) {
  tMemPlatform fs;
  std::unique_ptr<tMsgBase> base = MakeMsgBase(fs, 'E');
  base->SetAreaPath("0000C:\\EZY");
  EXPECT_NE(base->WriteMessage(tMsgHeader(), "text\r"), 0);
  base->SeekFirst(1);
  EXPECT_FALSE(base->SeekFound());
  // An empty line together with EndOfText is what read loops stop on, so a caller that reads
  // without an open area finishes at once.
  EXPECT_EQ(base->ReadLine(), "");
  EXPECT_TRUE(base->EndOfText());
  EXPECT_EQ(base->CloseArea(), 0);
  // Checked last, so that it covers all the calls above, the failed write and the close included.
  EXPECT_TRUE(fs.Created().empty());
}

}  // namespace
}  // namespace kv
