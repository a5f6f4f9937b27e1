/*
 * Checks what happens to the files and lists of an area when a new file arrives, on the in-memory
 * host. ReplaceOldFiles moves, archives or deletes the old files and returns the names that are
 * gone; AddFileEntry takes such names and drops their entries from files.bbs and files.lng while
 * it writes the new entry. SetLongName fills files.lng first and LONGNAME.LST after it, and
 * ReadFileEntry and tFileEntries read descriptions back. Tests of failures put the faulty platform
 * under the store, and the results are read from the in-memory host below it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "tic/area_store.h"
#include "tic/log_lines.h"

namespace kv {
namespace {

using ::testing::Contains;

constexpr std::string_view kLogFile = "C:\\KV\\KV.LOG";
constexpr std::string_view kBbs = "C:\\FILES\\NEW\\files.bbs";
constexpr std::string_view kLng = "C:\\FILES\\NEW\\files.lng";
constexpr std::string_view kLongNameLst = "C:\\KV\\LONGNAME.LST";

class AreaFiles : public ::testing::Test {
 protected:
  // Fatal assertions return from the function they stand in, which a constructor does not allow,
  // so failures here are only recorded.
  AreaFiles() {
    EXPECT_TRUE(mem_.MakeDirs("C:\\KV"));
    EXPECT_TRUE(mem_.MakeDirs("C:\\FILES\\NEW"));
    EXPECT_TRUE(log_.OpenLog(kLogFile, "KV", "test"));
    config_.LongNameLst = kLongNameLst;
    area_.Path = "C:\\FILES\\NEW";
  }
  std::vector<std::string> LogLines() { return test::LogLines(mem_, kLogFile); }
  // The marker keeps a file that is not there apart from an empty one.
  std::string Content(std::string_view path) { return mem_.ReadFile(path).value_or("<missing>"); }
  // A failed ASSERT leaves this helper only; the calling test is marked as failed but goes on.
  void Write(std::string_view path, std::string_view content) {
    ASSERT_TRUE(mem_.WriteFile(path, content)) << path;
  }

  // Must stay the first member: the faulty platform and the log are built on it, and members are
  // constructed in the order of their declaration.
  tMemPlatform mem_;
  tFaultyPlatform faulty_{mem_};
  // The log writes past the faulty platform, so an injected fault cannot swallow the line that
  // reports it.
  tLog log_{mem_};
  tConfig config_;
  tFileArea area_;
};

TEST_F(AreaFiles, ReplacedFilesGoToMoveToWhereOldCopiesMakeWay) {
  for (std::string_view name : {"OLD1.ZIP", "OLD2.ARJ", "older.txt", "NEW.ZIP", "OLD"}) {
    // Each file carries its own name as content, which shows after the move that no two were mixed
    // up and that the stale copy of OLD1.ZIP was overwritten.
    Write("C:\\FILES\\NEW\\" + std::string(name), "new " + std::string(name));
  }
  Write(kBbs, "OLD1.ZIP x\r\n");
  Write("C:\\MOVED\\OLD1.ZIP", "stale copy");
  area_.MoveTo = "C:\\MOVED";
  tAreaStore store(mem_, log_, config_);
  std::vector<std::string> replaced = store.ReplaceOldFiles(area_, "C:\\FILES\\NEW\\OLD*");
  for (std::string_view name : {"OLD1.ZIP", "OLD2.ARJ", "older.txt", "OLD"}) {
    EXPECT_FALSE(mem_.Exists("C:\\FILES\\NEW\\" + std::string(name))) << name;
    EXPECT_EQ(Content("C:\\MOVED\\" + std::string(name)), "new " + std::string(name)) << name;
  }
  EXPECT_TRUE(mem_.Exists("C:\\FILES\\NEW\\NEW.ZIP"));
  // The entries go with the entry of the new file (AddFileEntry), not here.
  EXPECT_EQ(Content(kBbs), "OLD1.ZIP x\r\n");
  // The names come back spelled as in the directory, older.txt in lower case, although the mask is
  // in capitals.
  std::sort(replaced.begin(), replaced.end());
  EXPECT_EQ(replaced, (std::vector<std::string>{"OLD", "OLD1.ZIP", "OLD2.ARJ", "older.txt"}));
  // Directory order is the file system's.
  std::vector<std::string> lines = LogLines();
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> expected;
  // Already in sorted order: after OLD comes a quote, which sorts before the digits, and the
  // lower-case name sorts last.
  for (std::string_view name : {"OLD", "OLD1.ZIP", "OLD2.ARJ", "older.txt"}) {
    std::string n(name);
    expected.push_back("2 Replaced \"C:\\FILES\\NEW\\" + n + "\" (moved to \"C:\\MOVED\\" + n +
                       "\")");
  }
  EXPECT_EQ(lines, expected);
}

// ARCHIVEDIR keeps every replaced copy: a name kept already gets the first
// free number behind it, and MOVETO beside it is not used.
TEST_F(AreaFiles, ReplacedFilesAreKeptNumberedInTheArchive) {
  area_.MoveTo = "C:\\MOVED";
  area_.ArchiveDir = "C:\\KEPT";
  ASSERT_TRUE(mem_.MakeDirs("C:\\KEPT"));
  Write("C:\\KEPT\\OLD1.ZIP", "first copy");
  Write("C:\\KEPT\\OLD1.ZIP.2", "third copy");
  // With the plain name and .2 taken, the first round gets .1, the second skips .2 and gets .3,
  // and the third gets .4.
  const char* kept[] = {"C:\\KEPT\\OLD1.ZIP.1", "C:\\KEPT\\OLD1.ZIP.3", "C:\\KEPT\\OLD1.ZIP.4"};
  for (const char* path : kept) {
    Write("C:\\FILES\\NEW\\OLD1.ZIP", std::string("copy for ") + path);
    // A new store in each round has nothing to remember, so the free number has to come from the
    // directory itself.
    tAreaStore store(mem_, log_, config_);
    EXPECT_EQ(store.ReplaceOldFiles(area_, "C:\\FILES\\NEW\\OLD1.ZIP"),
              std::vector<std::string>{"OLD1.ZIP"});
    EXPECT_EQ(Content(path), std::string("copy for ") + path);
    EXPECT_THAT(LogLines(), Contains("2 Replaced \"C:\\FILES\\NEW\\OLD1.ZIP\" (kept as \"" +
                                     std::string(path) + "\")"));
  }
  EXPECT_EQ(Content("C:\\KEPT\\OLD1.ZIP"), "first copy");
  EXPECT_EQ(Content("C:\\KEPT\\OLD1.ZIP.2"), "third copy");
  EXPECT_FALSE(mem_.Exists("C:\\MOVED\\OLD1.ZIP"));
  EXPECT_FALSE(mem_.Exists("C:\\FILES\\NEW\\OLD1.ZIP"));
}

TEST_F(AreaFiles, ReplacedFilesAreDeletedWithoutMoveTo) {
  // A mask without a dot takes the name with any extension or none, but not longer names: foo
  // takes FOO, FOO.ZIP and foo.arj and leaves FOOBAR.ZIP. With an extension, just that one counts.
  // Upper and lower case are the same.
  struct {
    std::string_view mask;
    std::vector<std::string_view> gone, kept;
  } cases[] = {
      {"C:\\FILES\\NEW\\foo", {"FOO.ZIP", "FOO", "foo.arj"}, {"FOOBAR.ZIP", "BAR.ZIP"}},
      {"C:\\FILES\\NEW\\FOO.ZIP", {"FOO.ZIP"}, {"FOO", "foo.arj", "FOOBAR.ZIP", "BAR.ZIP"}},
      {"C:\\FILES\\NEW\\*.ZIP", {"FOO.ZIP", "FOOBAR.ZIP", "BAR.ZIP"}, {"FOO", "foo.arj"}},
  };
  for (const auto& c : cases) {
    for (std::string_view name : {"FOO.ZIP", "FOO", "foo.arj", "FOOBAR.ZIP", "BAR.ZIP"}) {
      // All five files are written again for each mask, since the round before deleted some of
      // them.
      Write("C:\\FILES\\NEW\\" + std::string(name), "x");
    }
    tAreaStore store(mem_, log_, config_);
    // The log grows over the rounds, and FOO.ZIP is deleted in all three, so an old line could
    // satisfy the Contains below. The count shows that this round added one line for each file.
    const size_t logged = LogLines().size();
    std::vector<std::string> replaced = store.ReplaceOldFiles(area_, c.mask);
    EXPECT_EQ(replaced.size(), c.gone.size()) << c.mask;
    EXPECT_EQ(LogLines().size(), logged + c.gone.size()) << c.mask;
    for (std::string_view name : c.gone) {
      EXPECT_FALSE(mem_.Exists("C:\\FILES\\NEW\\" + std::string(name))) << c.mask << " " << name;
      EXPECT_NE(std::find(replaced.begin(), replaced.end(), name), replaced.end()) << name;
      EXPECT_THAT(LogLines(),
                  Contains("2 Replaced \"C:\\FILES\\NEW\\" + std::string(name) + "\" (deleted)"));
    }
    for (std::string_view name : c.kept) {
      EXPECT_TRUE(mem_.Exists("C:\\FILES\\NEW\\" + std::string(name))) << c.mask << " " << name;
    }
  }
  // A dot in the directory's name leaves the name's rule as it is.
  ASSERT_TRUE(mem_.MakeDirs("C:\\FIDO.D\\NEW"));
  Write("C:\\FIDO.D\\NEW\\FOO.ZIP", "x");
  Write("C:\\FIDO.D\\NEW\\FOO", "x");
  // The area's Path still names C:\FILES\NEW, so the directory is taken from the mask. If the dot
  // in FIDO.D counted as that of an extension, FOO.ZIP would stay.
  tAreaStore(mem_, log_, config_).ReplaceOldFiles(area_, "C:\\FIDO.D\\NEW\\foo");
  EXPECT_FALSE(mem_.Exists("C:\\FIDO.D\\NEW\\FOO.ZIP"));
  EXPECT_FALSE(mem_.Exists("C:\\FIDO.D\\NEW\\FOO"));
}

TEST_F(AreaFiles, FailuresToMoveOrDeleteAreLogged) {
  Write("C:\\FILES\\NEW\\OLD1.ZIP", "x");
  tAreaStore store(faulty_, log_, config_);
  faulty_.FailAlways(foRemove, kErrAccessDenied);
  // Only files that are really gone are returned. A name given back here and passed on to
  // AddFileEntry would cost a file still present its entry.
  EXPECT_TRUE(store.ReplaceOldFiles(area_, "C:\\FILES\\NEW\\OLD1.ZIP").empty());
  // The file is still there after the failed delete and serves for the move too, which now has to
  // fail on the missing directory alone.
  faulty_.ClearFaults();
  // The hint in the log names the area by its tag, which the fixture leaves empty.
  area_.Area = "NEW";
  area_.MoveTo = "C:\\NOWHERE";  // no such directory
  EXPECT_TRUE(store.ReplaceOldFiles(area_, "C:\\FILES\\NEW\\OLD1.ZIP").empty());
  // A move says why it failed, and what to do.
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{
                "1 Couldn't delete \"C:\\FILES\\NEW\\OLD1.ZIP\"!",
                "1 Couldn't move \"C:\\FILES\\NEW\\OLD1.ZIP\" to \"C:\\NOWHERE\\OLD1.ZIP\"!",
                "1   Error 3 (no such directory)",
                "1   hint: MOVETO of NEW in [FILEAREAS] names \"C:\\NOWHERE\\\": create the "
                "directory, or set CREATEDIRS=Yes in [GENERAL] to have it created",
            }));
  EXPECT_TRUE(mem_.Exists("C:\\FILES\\NEW\\OLD1.ZIP"));
}

// A mask from a link's TIC ("*", "FILES*") never takes the area's lists.
TEST_F(AreaFiles, AreaListsAreNeverReplaced) {
  for (std::string_view mask : {"C:\\FILES\\NEW\\*", "C:\\FILES\\NEW\\FILES*"}) {
    for (std::string_view name :
         {"files.bbs", "FILES.LNG", "files.tmp", "files.lng$", "FILES.ZIP"}) {
      Write("C:\\FILES\\NEW\\" + std::string(name), "x");
    }
    tAreaStore store(mem_, log_, config_);
    // FILES.ZIP fits both masks and goes, which proves that the masks do match and that the lists
    // are spared by their names, in either case.
    EXPECT_EQ(store.ReplaceOldFiles(area_, mask), std::vector<std::string>{"FILES.ZIP"}) << mask;
    for (std::string_view name : {"files.bbs", "FILES.LNG", "files.tmp", "files.lng$"}) {
      EXPECT_EQ(Content("C:\\FILES\\NEW\\" + std::string(name)), "x") << mask << " " << name;
    }
  }
}

// The long names of replaced files leave "files.lng" with their entries;
// the file sent again under its own name keeps the long name it just got.
TEST_F(AreaFiles, ReplacedFilesLeaveFilesLng) {
  // OLD1.ZIP stands here twice, in different case, and both lines have to go.
  Write(kLng, "OLD1.ZIP Old long one\r\nFOO.ZIP Foo long\r\nKEEP.ZIP Kept\r\nold1.zip again\r\n");
  Write(kBbs, "OLD1.ZIP o\r\nFOO.ZIP f\r\nKEEP.ZIP k\r\n");
  tAreaStore store(mem_, log_, config_);
  store.SetLongName("C:\\FILES\\NEW", "foo.zip", "Foo new long");
  // The new file is in its own list of replaced names, as when it is sent again. Its files.lng
  // line must survive that, so SetLongName has to come before this call and its text is what
  // stays.
  store.AddFileEntry("C:\\FILES\\NEW\\foo.zip", "New", {"foo.zip", "old1.zip"});
  // OLD1.ZIP is dropped, FOO.ZIP gets its new text in its old place, and KEEP.ZIP is not touched.
  EXPECT_EQ(Content(kBbs), "FOO.ZIP New\r\nKEEP.ZIP k\r\n");
  EXPECT_EQ(Content(kLng), "FOO.ZIP Foo new long\r\nKEEP.ZIP Kept\r\n");
  for (std::string_view left : {"C:\\FILES\\NEW\\files.tmp", "C:\\FILES\\NEW\\files.lng$"}) {
    EXPECT_FALSE(mem_.Exists(left)) << left;
  }
  EXPECT_EQ(LogLines(), std::vector<std::string>{"4 Longname: Foo new long"});

  // An area without "files.lng" gets none.
  (void)mem_.Remove(kLng);
  // KEEP.ZIP leaves files.bbs as usual; its long name has no list to leave, and none is created
  // for that.
  store.AddFileEntry("C:\\FILES\\NEW\\BAR.ZIP", "Bar", {"KEEP.ZIP"});
  EXPECT_EQ(Content(kBbs), "FOO.ZIP New\r\nBAR.ZIP Bar\r\n");
  EXPECT_FALSE(mem_.Exists(kLng));
}

TEST_F(AreaFiles, FailedFilesLngRewriteLeavesItWhole) {
  const std::string lng = "OLD1.ZIP Old long one\r\nKEEP.ZIP Kept\r\n";
  Write(kLng, lng);
  tAreaStore store(faulty_, log_, config_);
  // The fault is limited to files.lng, so files.bbs can still be written.
  faulty_.FailAlways(foWrite, kErrDiskWrite, "files.lng");
  store.AddFileEntry("C:\\FILES\\NEW\\NEW.ZIP", "New", {"OLD1.ZIP"});
  faulty_.ClearFaults();
  EXPECT_EQ(Content(kLng), lng);
  // The two lists are rewritten separately: the new entry is in files.bbs although OLD1.ZIP could
  // not be taken out of files.lng.
  EXPECT_EQ(Content(kBbs), "NEW.ZIP New\r\n");
  EXPECT_EQ(LogLines(),
            std::vector<std::string>{"1 Couldn't replace \"C:\\FILES\\NEW\\files.lng\"!"});
}

TEST_F(AreaFiles, ReadFileEntryGivesTheDescription) {
  // An entry starts with the file name and goes on over the lines that begin with a blank. A
  // leading counter counts only as digits in closed brackets: [00] and [12] go, while [x] and an
  // unclosed [12 stay as text. Lines are trimmed and end in CR LF whatever the list used, the
  // first of two entries wins, and no entry gives an empty text.
  struct {
    const char* what;
    std::string_view bbs, file, expected;
  } cases[] = {
      {"counter removed",
       "AAA.ZIP a\r\nFOO.ZIP [00]Description\r\n  second\r\n   third\r\nBAR.ZIP b\r\n", "FOO.ZIP",
       "Description\r\nsecond\r\nthird\r\n"},
      {"no counter, trimmed", "FOO.ZIP  Plain text \t\r\n", "foo.zip", "Plain text\r\n"},
      {"tab after the name", "FOO.ZIP\tTabbed\r\n", "FOO.ZIP", "Tabbed\r\n"},
      {"blanks after the counter", "FOO.ZIP [12]  Text\r\n", "FOO.ZIP", "Text\r\n"},
      {"bracket without digit", "FOO.ZIP [x]Text\r\n", "FOO.ZIP", "[x]Text\r\n"},
      {"counter without end", "FOO.ZIP [12 Text\r\n", "FOO.ZIP", "[12 Text\r\n"},
      {"lower case, LF lines", "foo.zip lower\n  more\n", "FOO.ZIP", "lower\r\nmore\r\n"},
      // The layout written with DESCPOS 0: the text right behind one blank.
      {"one leading blank continues", "FOO.ZIP a\r\n b\r\nBAR.ZIP c\r\n", "FOO.ZIP", "a\r\nb\r\n"},
      {"a one-character name ends it", "FOO.ZIP a\r\n+ b\r\nB c\r\n", "FOO.ZIP", "a\r\n+ b\r\n"},
      {"the blank alone is an empty line", "FOO.ZIP a\r\n \r\n b\r\nBAR.ZIP c\r\n", "FOO.ZIP",
       "a\r\n\r\nb\r\n"},
      {"no entry", "AAA.ZIP a\r\n", "FOO.ZIP", ""},
      {"the first of two entries", "FOO.ZIP first\r\nFOO.ZIP second\r\n", "FOO.ZIP", "first\r\n"},
      {"a long name only its own", "\"long name.zipx\" a\r\n\"long name.zip\" b\r\n",
       "long name.zip", "b\r\n"},
  };
  for (const auto& c : cases) {
    Write(kBbs, c.bbs);
    EXPECT_EQ(ReadFileEntry(mem_, log_, "C:\\FILES\\NEW\\" + std::string(c.file)), c.expected)
        << c.what;
    // Read once for many lookups, the list answers the same.
    const tFileEntries entries(mem_, log_, "C:\\FILES\\NEW");
    // The table has no expected text for AAA.ZIP, so the two readers are compared with each other.
    // In most cases the name is not listed, and both have to give the same empty answer.
    EXPECT_EQ(entries.Find("AAA.ZIP"), ReadFileEntry(mem_, log_, "C:\\FILES\\NEW\\AAA.ZIP"));
    EXPECT_EQ(entries.Find(c.file), c.expected) << c.what;
  }
  // Continuation lines start with the given character instead of a blank; blanks behind it are
  // dropped as well, so the last line reads back as a bare c.
  Write(kBbs, "FOO.ZIP a\r\n|b\r\n|   c\r\n");
  EXPECT_EQ(ReadFileEntry(mem_, log_, "C:\\FILES\\NEW\\FOO.ZIP", '|'), "a\r\nb\r\nc\r\n")
      << "the LDESCCHAR lead is not part of the description";
  (void)mem_.Remove(kBbs);
  // A missing list is the same as a list without the entry: an empty text and no log line.
  EXPECT_EQ(ReadFileEntry(mem_, log_, "C:\\FILES\\NEW\\FOO.ZIP"), "");
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(AreaFiles, EntryWrittenWithCounterReadsBackWithout) {
  config_.AddDlCount = true;
  config_.DlCountDigits = 3;
  config_.DescPos = 20;
  tAreaStore store(mem_, log_, config_);
  store.AddFileEntry("C:\\FILES\\NEW\\foo.zip", "First line\r\nSecond line\r\n");
  // Three digits give [000]. The first line is not padded: its text starts after 13 characters,
  // the 8 of the name and its blank and the 5 of the counter. Only the second line is moved to
  // DescPos, behind 20 blanks.
  EXPECT_EQ(Content(kBbs),
            "FOO.ZIP [000]First line\r\n" + std::string(20, ' ') + "Second line\r\n");
  EXPECT_EQ(ReadFileEntry(mem_, log_, "C:\\FILES\\NEW\\FOO.ZIP"), "First line\r\nSecond line\r\n");
}

TEST_F(AreaFiles, LongNameGoesToFilesLngAndTheList) {
  // Both lines of foo.zip get the new long name, even the one without a text. FOO.ZIPX only begins
  // like it and stays, since the whole name has to match.
  Write(kLng, "BAR.ZIP Bar\r\nfoo.zip Old name\r\nFOO.ZIP\r\nFOO.ZIPX other\r\n");
  tAreaStore store(mem_, log_, config_);
  store.SetLongName("C:\\FILES\\NEW", "foo.zip", "A Long File Name.zip");
  EXPECT_EQ(Content(kLng),
            "BAR.ZIP Bar\r\nFOO.ZIP A Long File Name.zip\r\nFOO.ZIP A Long File Name.zip\r\n"
            "FOO.ZIPX other\r\n");
  // A name not yet listed is added at the end, in capitals.
  store.SetLongName("C:\\FILES\\NEW", "new.arj", "Another one");
  EXPECT_EQ(Content(kLng),
            "BAR.ZIP Bar\r\nFOO.ZIP A Long File Name.zip\r\nFOO.ZIP A Long File Name.zip\r\n"
            "FOO.ZIPX other\r\nNEW.ARJ Another one\r\n");
  // LONGNAME.LST is a running list: each call adds a line with directory, name and long name, and
  // the file name keeps the case it was passed in.
  EXPECT_EQ(
      Content(kLongNameLst),
      "C:\\FILES\\NEW,foo.zip,A Long File Name.zip\r\nC:\\FILES\\NEW,new.arj,Another one\r\n");
  EXPECT_FALSE(mem_.Exists("C:\\FILES\\NEW\\files.tmp"));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"4 Longname: A Long File Name.zip",
                                                  "4 Longname: Another one"}));
}

TEST_F(AreaFiles, LongNameTextsAreCut) {
  ASSERT_TRUE(mem_.MakeDirs("/srv/files/new"));
  tAreaStore store(mem_, log_, config_);
  // 50 characters are cut to 40, in files.lng and in LONGNAME.LST alike.
  store.SetLongName("/srv/files/new", "verylong.zip", std::string(50, 'L'));
  EXPECT_EQ(Content("/srv/files/new/files.lng"), "VERYLONG.ZIP " + std::string(40, 'L') + "\r\n");
  EXPECT_EQ(Content(kLongNameLst), "/srv/files/new,verylong.zip," + std::string(40, 'L') + "\r\n");
  // A file stored under a long name already has no 8.3 name for files.lng,
  // and its name is never cut into another's.
  store.SetLongName("/srv/files/new", "verylongname.zip", std::string(50, 'M'));
  // The 12 characters before the dot are too many for an 8.3 name. Cut to 8 they would give
  // VERYLONG.ZIP and overwrite the line written above, so files.lng stays as it is and only
  // LONGNAME.LST gets a line.
  EXPECT_EQ(Content("/srv/files/new/files.lng"), "VERYLONG.ZIP " + std::string(40, 'L') + "\r\n");
  EXPECT_THAT(Content(kLongNameLst), ::testing::EndsWith("/srv/files/new,verylongname.zip," +
                                                         std::string(40, 'M') + "\r\n"));
}

TEST_F(AreaFiles, LongNameFailuresAreLogged) {
  const std::string listBefore = "C:\\OLD,old.zip,Old\r\n";
  Write(kLng, "BAR.ZIP Bar\r\n");
  Write(kLongNameLst, listBefore);
  tAreaStore store(faulty_, log_, config_);
  // A files.lng that cannot be written is told to the caller, which leaves
  // the TIC for the next toss; the list line waits for it, so that it is
  // written once.
  for (tFaultOp op : {foOpen, foWrite, foSync, foReplace}) {
    // The new list is written as files.lng$ and then put in the place of files.lng. The loop fails
    // each step in turn: opening, writing, syncing and replacing.
    faulty_.FailOn(op, kErrDiskWrite, 1, 1, "files.lng$");
    EXPECT_EQ(store.SetLongName("C:\\FILES\\NEW", "foo.zip", "Long"), kErrDiskWrite)
        << static_cast<int>(op);
    faulty_.ClearFaults();
    // An incomplete new list never replaces the old one.
    EXPECT_EQ(Content(kLng), "BAR.ZIP Bar\r\n") << static_cast<int>(op);
    EXPECT_FALSE(mem_.Exists("C:\\FILES\\NEW\\files.lng$")) << static_cast<int>(op);
    EXPECT_EQ(Content(kLongNameLst), listBefore) << static_cast<int>(op);
  }
  // The list line is logged only; a line that fails part way is cut back.
  faulty_.FailOn(foOpen, kErrAccessDenied, 1, 1, "LONGNAME.LST");
  // files.lng was written this time, so the call succeeds although the line for LONGNAME.LST is
  // lost.
  EXPECT_EQ(store.SetLongName("C:\\FILES\\NEW", "foo.zip", "Long"), kErrOk);
  faulty_.ClearFaults();
  // Short writes split the line into pieces, so part of it can already be in the file when a write
  // fails.
  faulty_.ShortWrites(5);
  faulty_.FailOn(foWrite, kErrDiskWrite, 1, 1, "LONGNAME.LST");
  EXPECT_EQ(store.SetLongName("C:\\FILES\\NEW", "foo.zip", "Long"), kErrOk);
  faulty_.ShortWrites(0);
  faulty_.ClearFaults();
  std::vector<std::string> expected;
  // One pair for each of the four failed steps. The long name is logged before anything is
  // written, so its line is there even when the write fails.
  for (int i = 0; i < 4; ++i) {
    expected.insert(expected.end(),
                    {"4 Longname: Long", "1 Couldn't replace \"C:\\FILES\\NEW\\files.lng\"!"});
  }
  expected.insert(expected.end(),
                  {"4 Longname: Long", "1 Couldn't open \"C:\\KV\\LONGNAME.LST\"!",
                   "4 Longname: Long", "1 Error writing to \"C:\\KV\\LONGNAME.LST\"!"});
  EXPECT_EQ(LogLines(), expected);
  // Two calls reached files.lng, but there is one line for FOO.ZIP: the second call replaced the
  // line of the first.
  EXPECT_EQ(Content(kLng), "BAR.ZIP Bar\r\nFOO.ZIP Long\r\n");
  EXPECT_EQ(Content(kLongNameLst), listBefore);
}

}  // namespace
}  // namespace kv
