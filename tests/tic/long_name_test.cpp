// Long file names: how a TIC gives them (File, Lfile, Fullname), which names
// a link may give, how "files.bbs" holds them, and how the fixed short
// fields of the dupe base and the PTList keep two long names apart. Whole
// tosses on the in-memory host show the file stored under its long name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/toss_node.h"
#include "fakes/mem_platform.h"
#include "outbound/arc_list.h"
#include "run/run.h"
#include "tic/area_store.h"
#include "tic/dupe_base.h"
#include "tic/log_lines.h"
#include "tic/run_lists.h"
#include "tic/tic_file.h"
#include "util/strings.h"

namespace kv {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string kLong = "My Long File Name 2026.zip";

TEST(LongNameTic, FileLfileAndFullnameGiveTheStoredAndTheInboundName) {
  const std::string tooLong(300, 'n');
  const struct {
    std::string content;
    std::string file;
    std::string alias;
  } cases[] = {
      {"File " + kLong + "\r\n", kLong, ""},
      {"File   " + kLong + "  \r\n", kLong, ""},  // blanks around the name are no part of it
      {"File MYLONG~1.ZIP\r\nLfile " + kLong + "\r\n", kLong, "mylong~1.zip"},
      {"Fullname " + kLong + "\r\nFile MYLONG~1.ZIP\r\n", kLong, "mylong~1.zip"},
      {"File A.ZIP\r\nFullname Other.zip name\r\nLfile " + kLong + "\r\n", kLong, "a.zip"},
      {"File " + kLong + "\r\nLfile " + UpperCase(kLong) + "\r\n", UpperCase(kLong), ""},
      {"File FOO.ZIP\r\n", "foo.zip", ""},  // an 8.3 name is lower case, as ever
      {"Lfile FOO.ZIP\r\n", "foo.zip", ""},
      {"File Foo.Tar.Gz\r\n", "Foo.Tar.Gz", ""},  // two dots: a long name
      {"File X.ZIP\r\nLfile " + tooLong + "\r\n", tooLong.substr(0, kTicFileMax + 1), "x.zip"},
  };
  tMemPlatform mem;
  tLog log(mem);
  for (const auto& c : cases) {
    tTic tic;
    ReadTic(c.content, tic, log, "t.tic");
    EXPECT_EQ(tic.File, c.file) << c.content;
    EXPECT_EQ(tic.InboundAlias, c.alias) << c.content;
    EXPECT_EQ(ReadTicFileName(c.content), c.file) << c.content;
    std::vector<std::string> names{c.file};
    if (!c.alias.empty()) names.push_back(c.alias);
    EXPECT_EQ(ReadTicInboundNames(c.content), names) << c.content;
  }
}

TEST(LongNameTic, OnlyPlainNamesOfAtMost255BytesComeFromALink) {
  const struct {
    std::string name;
    bool inbound;
    bool dos;
  } cases[] = {
      {kLong, true, false},
      {std::string(255, 'n'), true, false},
      {std::string(256, 'n'), false, false},
      {"FOO.ZIP", true, true},
      {"12345678.123", true, true},
      {"123456789.zip", true, false},
      {"a.b.c", true, false},
      {"..\\evil.zip", false, false},
      {"dir/evil.zip", false, true},
      {"c:evil.zip", false, true},
      {"..", false, false},
      {" lead.zip", false, false},
      {"trail.zip ", false, false},
      {"ctl\x01.zip", false, true},
      {"del\x7f.zip", false, true},
      {"tab\t.zip", false, true},
      {"mask*.zip", false, true},
      {"mask?.zip", false, true},
      {"quote\".zip", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsInboundName(c.name), c.inbound) << c.name;
    EXPECT_EQ(IsShortName(c.name), c.dos) << c.name;
  }
}

constexpr const char* kCfg = "C:\\FIDO\\kelvane.cfg";
constexpr const char* kInbound = "C:\\FIDO\\INBOUND\\";
constexpr const char* kFiles = "C:\\FIDO\\FILES\\FILES\\";
constexpr const char* kPt = "C:\\FIDO\\PASSTHRU\\";

class tNode {
 public:
  tNode() {
    (void)mem.WriteFile(kCfg, test::TossConfig());
    (void)mem.MakeDirs("C:\\FIDO\\INBOUND");
  }
  // The TIC, and its content under `stored` (the TIC's File when empty).
  void Drop(const test::tTicDrop& drop, const std::string& stored = "") {
    (void)mem.WriteFile(kInbound + drop.Name, test::TicText(drop));
    (void)mem.WriteFile(kInbound + (stored.empty() ? drop.File : stored), drop.Content);
  }
  int Run(const char* command) { return RunProgram(mem, {command, "-C" + std::string(kCfg)}); }
  std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const tDirEntry& e : mem.FindFiles(dir + "*.*", saFiles | saHidden))
      names.push_back(e.Name);
    return names;
  }
  std::vector<std::string> Log() { return test::LogLines(mem, "C:\\FIDO\\KELVANE.LOG", "KELVANE"); }
  std::string Text(const std::string& path) { return mem.ReadFile(path).value_or("<missing>"); }
  // The TICs written into TICOUT that name the file.
  std::vector<std::string> TicsFor(const std::string& file) {
    std::vector<std::string> tics;
    for (const std::string& name : Names("C:\\FIDO\\TICOUT\\")) {
      std::string path = "C:\\FIDO\\TICOUT\\" + name;
      if (Text(path).find("\r\nFile " + file + "\r\n") != std::string::npos) tics.push_back(path);
    }
    return tics;
  }

  tMemPlatform mem;
};

// Found under either name, stored under the long one, listed quoted, and
// forwarded with the long name in File and Lfile.
TEST(LongNameToss, TheFileIsStoredListedAndForwardedUnderItsLongName) {
  const struct {
    std::vector<std::string> extra;
    std::string file;       // the TIC's File line
    std::string delivered;  // the name the mailer gave the file
    std::string listLine;   // the line LONGNAMELST gets, empty for none
  } cases[] = {
      {{}, kLong, kLong, ""},
      {{"Lfile " + kLong},
       "MYLONG~1.ZIP",
       "MYLONG~1.ZIP",
       "C:\\FIDO\\FILES\\FILES,mylong~1.zip," + kLong},
      {{"Fullname " + kLong},
       "MYLONG~1.ZIP",
       kLong,
       "C:\\FIDO\\FILES\\FILES,mylong~1.zip," + kLong},
  };
  for (const auto& c : cases) {
    tNode node;
    node.Drop({.File = c.file, .Extra = c.extra}, c.delivered);
    ASSERT_EQ(node.Run("TOSS"), kExitOk);
    EXPECT_EQ(node.Text(kFiles + kLong), "file content\r\n") << c.file;
    EXPECT_EQ(node.Text(std::string(kFiles) + "files.bbs"), "\"" + kLong + "\" A test file\r\n");
    EXPECT_THAT(node.Names(kInbound), IsEmpty()) << c.file;
    EXPECT_FALSE(node.mem.Exists(std::string(kFiles) + "files.lng")) << c.file;
    std::string list = node.Text("C:\\FIDO\\longname.lst");
    if (c.listLine.empty()) {
      EXPECT_EQ(list, "<missing>") << c.file;
    } else {
      EXPECT_EQ(list, c.listLine + "\r\n") << c.file;
    }
    std::vector<std::string> tics = node.TicsFor(kLong);
    ASSERT_EQ(tics.size(), 1u) << c.file;  // Paula's
    EXPECT_THAT(node.Text(tics[0]), HasSubstr("\r\nFile " + kLong + "\r\nLfile " + kLong + "\r\n"));
  }
}

TEST(LongNameToss, HostileAndOverlongNamesAreRefused) {
  const std::string tooLong = std::string(256, 'n') + ".zip";
  const struct {
    std::string lfile;
    std::string logLine;
  } cases[] = {
      {tooLong, "1 File name of more than 255 characters, TIC refused"},
      {"..\\evil.zip", "1 File \"..\\evil.zip\" is no plain file name, TIC refused"},
      {"sub/evil.zip", "1 File \"sub/evil.zip\" is no plain file name, TIC refused"},
      {"evil*.zip", "1 File \"evil*.zip\" is no plain file name, TIC refused"},
      {"ev\"il.zip", "1 File \"ev\"il.zip\" is no plain file name, TIC refused"},
  };
  for (const auto& c : cases) {
    tNode node;
    node.Drop({.Name = "t.tic", .File = "SHORT.ZIP", .Extra = {"Lfile " + c.lfile}});
    ASSERT_EQ(node.Run("TOSS"), kExitOk);
    EXPECT_THAT(node.Log(), Contains(c.logLine)) << c.lfile;
    EXPECT_THAT(node.Text("C:\\FIDO\\BAD\\t.tic"),
                HasSubstr("ERROR #1: File locked or not in InBound\r\n"))
        << c.lfile;
    // The file the mailer delivered goes to BAD with its TIC.
    EXPECT_EQ(node.Text("C:\\FIDO\\BAD\\SHORT.ZIP"), "file content\r\n") << c.lfile;
    EXPECT_THAT(node.Names(kFiles), IsEmpty()) << c.lfile;
    EXPECT_THAT(node.Names("C:\\FIDO\\TICOUT\\"), IsEmpty()) << c.lfile;
  }
}

// Two long names that share their first 20 characters (the PTList's field)
// wait for their own links: MAINT deletes the one whose TIC has gone only.
TEST(LongNameToss, PassthroughFilesSharingTheirStartWaitEachForItsOwnTic) {
  const std::string one = "Long File Name Part One.zip";
  const std::string two = "Long File Name Part Two.zip";
  ASSERT_EQ(one.substr(0, 20), two.substr(0, 20));
  tNode node;
  node.Drop({.Name = "a.tic", .Area = "PTAREA", .File = one, .Content = "one"});
  node.Drop({.Name = "b.tic", .Area = "PTAREA", .File = two, .Content = "two"});
  ASSERT_EQ(node.Run("TOSS"), kExitOk);
  ASSERT_EQ(node.Text(kPt + one), "one");
  ASSERT_EQ(node.Text(kPt + two), "two");
  std::vector<std::string> tics = node.TicsFor(two);
  ASSERT_EQ(tics.size(), 1u);
  ASSERT_EQ(node.mem.Remove(tics[0]), kErrOk);  // the mailer sent it

  // Otto, who gets files without TICs, has had both.
  ASSERT_EQ(node.mem.Remove("C:\\FIDO\\OUTBOUND\\00f00002.flo"), kErrOk);
  ASSERT_EQ(node.Run("MAINT"), kExitOk);
  EXPECT_EQ(node.Text(kPt + one), "one") << "its TIC still waits";
  EXPECT_FALSE(node.mem.Exists(kPt + two));
}

// A path too long for an ArcList record goes to the link unpacked; its TIC
// is packed, and names the file as the PTList keeps it.
TEST(LongNameToss, APathLongerThanAnArcListRecordIsSentUnpacked) {
  const std::string name = std::string(140, 'n') + ".zip";
  ASSERT_GT(std::string(kPt).size() + name.size(), kArcListPathMax);
  tNode node;
  (void)node.mem.WriteFile(
      kCfg, test::ReplaceLine(test::TossConfig(), "PWD=PNT", "PWD=PNT\nPACKFILES=Y\nPACKTICS=Y"));
  node.Drop({.Area = "PTAREA", .File = name});
  node.Drop({.Name = "b.tic", .Area = "PTAREA", .File = "short.zip"});
  ASSERT_EQ(node.Run("TOSS"), kExitOk);
  EXPECT_THAT(node.Log(), Contains(std::string("2 Path of \"") + kPt + name +
                                   "\" too long for \"C:\\FIDO\\arc.lst\", sent to "
                                   "2:240/500.7 unpacked"));
  std::vector<std::string> files, ptNames;
  for (const tArcListRec& rec :
       DecodeArcListFile(node.mem.ReadFile("C:\\FIDO\\arc.lst").value_or(""))) {
    (rec.Kind == akFile ? files : ptNames).push_back(rec.Kind == akFile ? rec.Path : rec.PtName);
  }
  EXPECT_THAT(files, ::testing::ElementsAre(kPt + std::string("short.zip")));
  EXPECT_THAT(ptNames, ::testing::UnorderedElementsAre(PtListName(name), ""));
}

TEST(LongNameRecords, ShortFieldsKeepTwoLongNamesApart) {
  // Pairs that share their first 8, 12, 20 and 30 characters.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"Longname one.zip", "Longname two.zip"},
      {"Long name 12 one.zip", "Long name 12 two.zip"},
      {"Long File Name Part One.zip", "Long File Name Part Two.zip"},
      {"A long file name of thirty ch one.zip", "A long file name of thirty ch two.zip"},
  };
  for (const auto& [a, b] : pairs) {
    for (size_t max : {size_t{20}, size_t{30}}) {
      const std::string fa = FitName(a, max);
      EXPECT_LE(fa.size(), max) << a;
      EXPECT_NE(UpperCase(fa), UpperCase(FitName(b, max))) << a << ", " << max;
      EXPECT_EQ(UpperCase(fa), UpperCase(FitName(UpperCase(a), max))) << "any letter case";
    }
    // The PTList record keeps the fitted name, and the record's size.
    std::string bytes;
    EncodePtList({"C:\\TICOUT\\KV000001.TIC", a}, bytes);
    ASSERT_EQ(bytes.size(), kPtListRecSize);
    tPtListRec rec;
    ASSERT_TRUE(DecodePtList(bytes, rec));
    EXPECT_EQ(rec.Name, PtListName(a));
  }
  // Names that fit stay as they are, byte for byte.
  EXPECT_EQ(FitName("FOO.ZIP", 20), "FOO.ZIP");
  EXPECT_EQ(FitName(std::string(20, 'x'), 20), std::string(20, 'x'));

  tMemPlatform mem;
  ASSERT_TRUE(mem.MakeDirs("C:\\KV"));
  tLog log(mem);
  tConfig config;
  config.DupeFile = "C:\\KV\\KELVANE.DUP";
  tDupeBase dupes(mem, log, config);
  tTic one;
  one.Area = "FILES";
  one.File = pairs[3].first;
  one.Crc = 0x1234;
  tTic two = one;
  two.File = pairs[3].second;
  EXPECT_EQ(dupes.AddDupe(one), kErrOk);
  EXPECT_EQ(mem.ReadFile(config.DupeFile)->size(), kDupeRecSize);
  EXPECT_TRUE(dupes.IsDupe(one));
  tTic upper = one;
  upper.File = UpperCase(one.File);
  EXPECT_TRUE(dupes.IsDupe(upper));
  EXPECT_FALSE(dupes.IsDupe(two));
  tDupeBase again(mem, log, config);  // read back from the file
  EXPECT_TRUE(again.IsDupe(one));
  EXPECT_FALSE(again.IsDupe(two));
}

// The announcements name a file by its whole name.
TEST(LongNameRecords, NewFilesKeepTheWholeName) {
  const std::string name = "An announced file with a name of more than forty characters.zip";
  tMemPlatform mem;
  tRunLists lists;
  lists.AddNewFile(mem, tFileArea(), "FILES", name, "Desc", tAddress(), std::nullopt);
  ASSERT_EQ(lists.NewFiles().size(), 1u);
  ASSERT_EQ(lists.NewFiles()[0].Files.size(), 1u);
  EXPECT_EQ(lists.NewFiles()[0].Files[0].Name, name);
}

class LongNameFilesBbs : public ::testing::Test {
 protected:
  static constexpr const char* kDir = "C:\\FILES\\NEW\\";
  static constexpr const char* kBbs = "C:\\FILES\\NEW\\files.bbs";
  LongNameFilesBbs() { EXPECT_TRUE(mem_.MakeDirs(kDir)); }
  std::string Bbs() { return mem_.ReadFile(kBbs).value_or("<missing>"); }
  void Add(const std::string& name, const std::string& desc,
           const std::vector<std::string>& replaced = {}) {
    store_.AddFileEntry(kDir + name, desc, replaced);
  }
  std::string Entry(const std::string& name) { return ReadFileEntry(mem_, log_, kDir + name); }

  tMemPlatform mem_;
  tLog log_{mem_};
  tConfig config_;
  tAreaStore store_{mem_, log_, config_};
};

// Quoted when the name holds a blank, as given otherwise; a long name finds
// only its own entry, never one that merely starts with it.
TEST_F(LongNameFilesBbs, WrittenQuotedAndFoundByTheWholeName) {
  const std::string sig = kLong + ".sig";
  Add(kLong, "One\r\nmore");
  Add(sig, "Signature");
  Add("Long_Name_2026.zip", "Bare");
  Add("Long_Name_2026.zip.sig", "Bare sig");
  Add("foo.zip", "Short");
  EXPECT_EQ(Bbs(), "\"" + kLong + "\" One\r\n more\r\n\"" + sig +
                       "\" Signature\r\nLong_Name_2026.zip Bare\r\n"
                       "Long_Name_2026.zip.sig Bare sig\r\nFOO.ZIP Short\r\n");
  EXPECT_EQ(Entry(kLong), "One\r\nmore\r\n");
  EXPECT_EQ(Entry(UpperCase(sig)), "Signature\r\n");
  EXPECT_EQ(Entry("Long_Name_2026.zip.sig"), "Bare sig\r\n");
  EXPECT_EQ(Entry("My Long"), "");

  // Sent again: the entry is replaced where it stands; a Replaces takes the
  // quoted entry of the file it replaced.
  Add(sig, "Again", {kLong});
  Add("Long_Name_2026.zip", "Bare again");
  EXPECT_EQ(Bbs(), "\"" + sig +
                       "\" Again\r\nLong_Name_2026.zip Bare again\r\n"
                       "Long_Name_2026.zip.sig Bare sig\r\nFOO.ZIP Short\r\n");
  store_.DropFileEntries(kDir, {sig});
  EXPECT_EQ(Bbs(),
            "Long_Name_2026.zip Bare again\r\nLong_Name_2026.zip.sig Bare sig\r\n"
            "FOO.ZIP Short\r\n");
}

}  // namespace
}  // namespace kv
