/*
 * Checks how tAreaStore keeps the "files.bbs" list of a directory: the layout of an entry, which
 * old lines it replaces, and what is on disk when reads or writes fail. The tests run on an
 * in-memory platform, some through a wrapper that counts calls and injects faults, and compare the
 * list byte for byte. Expected bytes come from tables of cases or from a simple model that
 * rewrites the whole list for each entry. In the model tests one store handles a long sequence of
 * entries while the list is also changed behind its back, so stale knowledge in the store shows up
 * as a difference.
 */
#include "tic/area_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "tic/log_lines.h"
#include "tic/tic_file.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr std::string_view kLogFile = "C:\\KV\\KV.LOG";
// Ends in a backslash because the tests append bare file names to it.
constexpr std::string_view kDir = "C:\\FILES\\NEW\\";
constexpr std::string_view kBbs = "C:\\FILES\\NEW\\files.bbs";

// The plain algorithm: read every line of the list, copy it to a new list
// up to the old entry, write the entry, copy the lines after the old entry.
// The store must always leave the same bytes.
std::string ReferenceEntry(const tConfig& config, const std::string& name, std::string_view desc) {
  // With no NUL, find gives npos and substr keeps the whole text. The cut comes before the test
  // for an empty description, so a text that begins with NUL counts as no description.
  desc = desc.substr(0, desc.find('\0'));
  std::string first = name + " ";
  if (config.AddDlCount) {
    // The width is capped at 10, so DlCountDigits 12 gives ten zeros. No blank follows the
    // bracket: the text starts right after it, as in "FOO.ZIP [00]Description".
    first += "[" + std::string(std::min<size_t>(config.DlCountDigits, 10), '0') + "]";
  }
  if (desc.empty()) return first + "<no description available>\r\n";
  std::vector<std::string> pieces;
  size_t pos = 0;
  // Splits at CR LF only; a bare LF stays inside its piece. "One\r\n\r\nThree" gives "One", "" and
  // "Three", while a final line end adds no empty piece because pos then equals the size.
  for (size_t at; (at = desc.find("\r\n", pos)) != std::string_view::npos; pos = at + 2) {
    pieces.emplace_back(desc.substr(pos, at - pos));
  }
  if (pos < desc.size()) pieces.emplace_back(desc.substr(pos));
  std::string cont(1, config.LDescChar);
  // The mark itself fills the first column, so DescPos 30 adds 29 blanks and DescPos 2 adds none.
  // From DescPos 87 on the padding stays at 86.
  if (config.DescPos > 2) cont += std::string(std::min(config.DescPos - 1, 86), ' ');
  // pieces[0] exists here: the description is not empty, so either the loop found a line end or
  // the rest was added as one piece. For "\r\n" alone it is an empty string, and the entry is the
  // name and a blank.
  std::string out = first + pieces[0];
  for (size_t i = 1; i < pieces.size(); ++i) {
    // SingleDescLine joins the pieces with one blank each and leaves out the mark and the indent.
    out += config.SingleDescLine ? " " + pieces[i] : "\r\n" + cont + pieces[i];
  }
  return out + "\r\n";
}

// Returns void because ASSERT_TRUE needs that. A failed write ends only this helper, not the test
// that called it.
void ReferenceAddFileEntry(tMemPlatform& fs, const tConfig& config, std::string_view path,
                           std::string_view desc) {
  std::string dir(DirPart(path));
  // An 8.3 name in upper case finds the first line that starts with it; a
  // long name, as given and quoted when it holds a blank, only its own entry.
  std::string_view file = NamePart(path);
  const bool dos = IsShortName(file);
  std::string name = dos                                        ? UpperCase(file)
                     : file.find(' ') == std::string_view::npos ? std::string(file)
                                                                : "\"" + std::string(file) + "\"";
  // A short name matches as a bare prefix, so FOO finds "FOOBAR.ZIP x" as well as "FOO.ZIP x". A
  // long name must be followed by a blank or the end of the line. The index is in range: the
  // prefix matched and the sizes differ, so the line is longer than the name.
  auto starts = [&](const std::string& line) {
    if (!UpperCase(line).starts_with(UpperCase(name))) return false;
    return dos || line.size() == name.size() || line[name.size()] == ' ';
  };
  std::optional<std::string> old = fs.ReadFile(dir + "files.bbs");
  // A missing list is treated as an empty one, so the first entry creates the file.
  std::vector<std::string> lines = old ? SplitTextLines(*old) : std::vector<std::string>{};
  std::string out;
  size_t i = 0;
  // Stops at the first match; later lines with the same name are copied unchanged further down.
  // Each copied line gets CR LF, whatever line end it had before.
  for (; i < lines.size() && !starts(lines[i]); ++i) out += lines[i] + "\r\n";
  // Without a match i has reached the end of the list, so the same statement that replaces an
  // entry also appends a new one.
  out += ReferenceEntry(config, name, desc);
  if (i < lines.size()) {
    auto continues = [&config](const std::string& line) {
      if (line.size() == 1) return line[0] == config.LDescChar;
      return line.size() >= 2 && (line[1] == ' ' || line[0] == ' ' || line[0] == config.LDescChar);
    };
    // Starts one past the matched line and only moves i on, which drops the old entry together
    // with its continuation lines.
    for (++i; i < lines.size() && continues(lines[i]); ++i) {
    }
    for (; i < lines.size(); ++i) out += lines[i] + "\r\n";
  }
  ASSERT_TRUE(fs.WriteFile(dir + "files.bbs", out));
}

class AreaStore : public ::testing::Test {
 protected:
  // gtest does not allow ASSERT macros in a constructor, hence EXPECT. The directories are made
  // before the log is opened in one of them.
  AreaStore() {
    EXPECT_TRUE(mem_.MakeDirs("C:\\KV"));
    EXPECT_TRUE(mem_.MakeDirs(kDir));
    EXPECT_TRUE(log_.OpenLog(kLogFile, "KV", "test"));
  }
  std::vector<std::string> LogLines() { return test::LogLines(mem_, kLogFile); }
  // The marker text keeps a list that does not exist apart from one that is empty.
  std::string Bbs() { return mem_.ReadFile(kBbs).value_or("<missing>"); }
  // Compares only the last part of each created path and ignores case, so a temporary file is
  // found whatever spelling of the directory was used.
  bool Made(std::string_view name) {
    const std::vector<std::string>& made = mem_.Created();
    return std::any_of(made.begin(), made.end(),
                       [&](const std::string& p) { return EqualsNoCase(NamePart(p), name); });
  }

  // Must stay ahead of faulty_ and log_: both are constructed on it, and members are built in the
  // order of their declaration and destroyed in reverse.
  tMemPlatform mem_;
  // Stores under fault tests get this wrapper, while Bbs() and the log use mem_ directly. Checking
  // a result therefore neither adds to the counted calls nor runs into an injected fault.
  tFaultyPlatform faulty_{mem_};
  tLog log_{mem_};
  tConfig config_;
};

TEST_F(AreaStore, EntryFormats) {
  struct {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; nullptr means the
    // default settings.
    void (*setup)(tConfig&);
    std::string_view name, desc, expected;
  } cases[] = {
      {"one line", nullptr, "foo.zip", "A fine file", "FOO.ZIP A fine file\r\n"},
      {"no description", nullptr, "foo.zip", "", "FOO.ZIP <no description available>\r\n"},
      {"lines", nullptr, "foo.zip", "One\r\nTwo\r\nThree\r\n", "FOO.ZIP One\r\n Two\r\n Three\r\n"},
      {"no final line end", nullptr, "foo.zip", "One\r\nTwo", "FOO.ZIP One\r\n Two\r\n"},
      {"empty inner line", nullptr, "foo.zip", "One\r\n\r\nThree",
       "FOO.ZIP One\r\n \r\n Three\r\n"},
      {"only a line end", nullptr, "foo.zip", "\r\n", "FOO.ZIP \r\n"},
      {"NUL ends the text", nullptr, "foo.zip", std::string_view("Text\0junk", 9),
       "FOO.ZIP Text\r\n"},
      {"DESCPOS 30, LDESCCHAR |",
       [](tConfig& c) {
         c.DescPos = 30;
         c.LDescChar = '|';
       },
       "foo.zip", "One\r\nTwo", "FOO.ZIP One\r\n|                             Two\r\n"},
      {"DESCPOS 2 adds no blanks",
       [](tConfig& c) {
         c.DescPos = 2;
         c.LDescChar = '|';
       },
       "foo.zip", "One\r\nTwo", "FOO.ZIP One\r\n|Two\r\n"},
      {"DESCPOS 3", [](tConfig& c) { c.DescPos = 3; }, "foo.zip", "One\r\nTwo",
       "FOO.ZIP One\r\n   Two\r\n"},
      {"ADDDLCOUNT 2",
       [](tConfig& c) {
         c.AddDlCount = true;
         c.DlCountDigits = 2;
       },
       "foo.zip", "Description", "FOO.ZIP [00]Description\r\n"},
      {"ADDDLCOUNT 12 gives 10",
       [](tConfig& c) {
         c.AddDlCount = true;
         c.DlCountDigits = 12;
       },
       "foo.zip", "", "FOO.ZIP [0000000000]<no description available>\r\n"},
      {"SINGLEDESCLINE", [](tConfig& c) { c.SingleDescLine = true; }, "foo.zip",
       "One\r\nTwo\r\nThree\r\n", "FOO.ZIP One Two Three\r\n"},
  };
  for (const auto& c : cases) {
    // A fresh config for each case keeps the settings of one from leaking into the next.
    tConfig config;
    if (c.setup) c.setup(config);
    (void)mem_.Remove(kBbs);
    // The list was removed just before, so the entry is the whole content of the file and can be
    // compared as such.
    tAreaStore store(mem_, log_, config);
    store.AddFileEntry(std::string(kDir) + std::string(c.name), c.desc);
    EXPECT_EQ(Bbs(), c.expected) << c.what;
  }
  // DESCPOS above 87 still indents by 86.
  config_.DescPos = 200;
  (void)mem_.Remove(kBbs);
  tAreaStore(mem_, log_, config_).AddFileEntry("C:\\FILES\\NEW\\FOO.ZIP", "One\r\nTwo");
  // The single blank is the default mark; the 86 blanks after it are what is left of 200 - 1 =
  // 199.
  EXPECT_EQ(Bbs(), "FOO.ZIP One\r\n " + std::string(86, ' ') + "Two\r\n");
  EXPECT_TRUE(LogLines().empty());
}

// Covers where an entry begins and ends. The rewrite also puts CR LF on lines it merely copies, as
// the cases with LF lines and with an unfinished last line show.
TEST_F(AreaStore, EntryTakesThePlaceOfTheOldOne) {
  struct {
    const char* what;
    std::string_view before, name, after;
  } cases[] = {
      {"in place, continuation lines go",
       "Header\r\nAAA.ZIP first\r\n  more\r\nFOO.ZIP old\r\n  old 2\r\n  | old 3\r\n"
       "ZZZ.ZIP last\r\n",
       "FOO.ZIP", "Header\r\nAAA.ZIP first\r\n  more\r\nFOO.ZIP New\r\nZZZ.ZIP last\r\n"},
      {"name without extension", "FOO.ZIP old\r\n  more\r\nBAR.ZIP x\r\n", "FOO",
       "FOO New\r\nBAR.ZIP x\r\n"},
      {"any case", "foo.zip old\r\n", "FOO.ZIP", "FOO.ZIP New\r\n"},
      {"first of two", "FOO.ZIP a\r\nFOO.ZIP b\r\n", "foo.zip", "FOO.ZIP New\r\nFOO.ZIP b\r\n"},
      // The continuation layout written with DESCPOS 0: one blank, then the text.
      {"written layout continues", "FOO.ZIP old\r\n more\r\nBAR.ZIP x\r\n", "FOO.ZIP",
       "FOO.ZIP New\r\nBAR.ZIP x\r\n"},
      // An empty description line written with DESCPOS 0 is the blank alone.
      {"empty line of the written layout", "FOO.ZIP old\r\n one\r\n \r\n two\r\nBAR.ZIP x\r\n",
       "FOO.ZIP", "FOO.ZIP New\r\nBAR.ZIP x\r\n"},
      // A name of one character is an entry, not the continuation of the
      // one above; a mark and a blank still continue.
      {"one-character names", "FOO.ZIP old\r\n| more\r\nA a\r\n1 one\r\nB b\r\n", "FOO.ZIP",
       "FOO.ZIP New\r\nA a\r\n1 one\r\nB b\r\n"},
      {"a one-character name sent again", "A old\r\n  old 2\r\nB b\r\n", "A", "A New\r\nB b\r\n"},
      {"appended", "AAA.ZIP x\r\n", "FOO.ZIP", "AAA.ZIP x\r\nFOO.ZIP New\r\n"},
      {"last line without end", "AAA.ZIP x", "FOO.ZIP", "AAA.ZIP x\r\nFOO.ZIP New\r\n"},
      {"LF lines", "AAA.ZIP x\n y\n", "FOO.ZIP", "AAA.ZIP x\r\n y\r\nFOO.ZIP New\r\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(mem_.WriteFile(kBbs, c.before));
    // A new store for each case, since the list was just overwritten and nothing learned from the
    // previous one applies.
    tAreaStore store(mem_, log_, config_);
    store.AddFileEntry(std::string(kDir) + std::string(c.name), "New");
    EXPECT_EQ(Bbs(), c.after) << c.what;
    EXPECT_FALSE(mem_.Exists("C:\\FILES\\NEW\\files.tmp")) << c.what;
  }
}

// The BBS may be allowed to read the list only through its group.
TEST_F(AreaStore, RewriteKeepsTheModeOfTheList) {
  ASSERT_TRUE(mem_.WriteFile(kBbs, "FOO.ZIP old\r\nBAR.ZIP x\r\n"));
  // The rewrite puts a new file in place of the list, so the mode has to be carried over to that
  // file or the group would lose its read access.
  ASSERT_TRUE(mem_.SetMode(kBbs, 0640));
  tAreaStore(mem_, log_, config_).AddFileEntry("C:\\FILES\\NEW\\FOO.ZIP", "New");
  EXPECT_EQ(Bbs(), "FOO.ZIP New\r\nBAR.ZIP x\r\n");
  EXPECT_EQ(mem_.Mode(kBbs), 0640u);
}

// The entries of the files a new file replaced leave the list in the
// rewrite that writes the new entry.
TEST_F(AreaStore, ReplacedEntriesLeaveWithTheNewEntry) {
  struct {
    const char* what;
    std::string_view before, name;
    std::vector<std::string> replaced;
    std::string_view after;
  } cases[] = {
      {"replaced entries go, the new one is appended",
       "Header\r\nOLD1.ZIP a\r\n  more\r\nKEEP.ZIP k\r\nOLD2.ARJ b\r\n",
       "NEW.ZIP",
       {"old1.zip", "OLD2.ARJ"},
       "Header\r\nKEEP.ZIP k\r\nNEW.ZIP New\r\n"},
      {"a file sent again keeps its place",
       "AAA.ZIP a\r\nFOO.ZIP old\r\n  x\r\nOLD.ZIP o\r\nZZZ.ZIP z\r\n",
       "foo.zip",
       {"FOO.ZIP", "old.zip"},
       "AAA.ZIP a\r\nFOO.ZIP New\r\nZZZ.ZIP z\r\n"},
      {"only that name, every entry of it",
       "OLD.ZIP a\r\nOLD.ZIPX b\r\nOLD c\r\nOLD.ZIP\r\nold.zip\tt\r\n  t2\r\nOLDER.ZIP d\r\n",
       "NEW.ZIP",
       {"OLD.ZIP"},
       "OLD.ZIPX b\r\nOLD c\r\nOLDER.ZIP d\r\nNEW.ZIP New\r\n"},
      {"a name without extension takes the first place, the others go",
       "FOO.ZIP a\r\n  a2\r\nFOO.ARJ b\r\nBAR.ZIP c\r\n",
       "FOO",
       {"FOO.ZIP", "foo.arj"},
       "FOO New\r\nBAR.ZIP c\r\n"},
      {"a name with a blank",
       "\"sp ace.zip\" s\r\nSP X\r\n",
       "NEW.ZIP",
       {"sp ace.zip"},
       "SP X\r\nNEW.ZIP New\r\n"},
      {"replaced files without entries",
       "AAA.ZIP a\r\n",
       "NEW.ZIP",
       {"GONE.ZIP"},
       "AAA.ZIP a\r\nNEW.ZIP New\r\n"},
      {"empty list", "", "NEW.ZIP", {"GONE.ZIP"}, "NEW.ZIP New\r\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(mem_.WriteFile(kBbs, c.before));
    tAreaStore store(faulty_, log_, config_);
    // The wrapper is shared by the cases and its counter keeps growing, so only the difference
    // counts. A plain append needs no replace at all, which is why the check below allows fewer
    // than one.
    const uint32_t replaces = faulty_.Calls(foReplace);
    store.AddFileEntry(std::string(kDir) + std::string(c.name), "New", c.replaced);
    EXPECT_EQ(Bbs(), c.after) << c.what;
    // One write puts the list in place: a kill can at worst leave an entry
    // of a file that is gone, never lose the new one.
    EXPECT_LE(faulty_.Calls(foReplace) - replaces, 1u) << c.what;
    EXPECT_FALSE(mem_.Exists("C:\\FILES\\NEW\\files.tmp")) << c.what;
    // What the store knows afterwards is what the disk holds.
    store.AddFileEntry("C:\\FILES\\NEW\\LATER.ZIP", "Later");
    store.AddFileEntry("C:\\FILES\\NEW\\NEW.ZIP", "Again");
    std::string expected(c.after);
    // Where the case itself wrote NEW.ZIP, the second call must replace that entry in place and
    // LATER.ZIP stays last. Otherwise both are appended in the order of the calls.
    size_t at = expected.find("NEW.ZIP New\r\n");
    if (at == std::string::npos) {
      expected += "LATER.ZIP Later\r\nNEW.ZIP Again\r\n";
    } else {
      // 13 is the length of "NEW.ZIP New" plus CR LF: 11 + 2.
      expected.replace(at, 13, "NEW.ZIP Again\r\n");
      expected += "LATER.ZIP Later\r\n";
    }
    EXPECT_EQ(Bbs(), expected) << c.what;
  }
  EXPECT_TRUE(LogLines().empty());
}

// When no new file takes their place, the entries of the files that went
// leave "files.bbs" and "files.lng" all the same.
TEST_F(AreaStore, DroppedEntriesLeaveBothLists) {
  const std::string lng = std::string(kDir) + "files.lng";
  ASSERT_TRUE(mem_.WriteFile(kBbs, "AAA.ZIP a\r\nFOO.ZIP f\r\n  f2\r\nZZZ.ZIP z\r\n"));
  ASSERT_TRUE(mem_.WriteFile(lng, "FOO.ZIP Foo long\r\nZZZ.ZIP Z long\r\n"));
  tAreaStore store(mem_, log_, config_);
  // The directory is given here without its final backslash. Neither an empty set of names nor a
  // name without an entry may cause a rewrite.
  store.DropFileEntries("C:\\FILES\\NEW", {});
  store.DropFileEntries("C:\\FILES\\NEW", {"NONE.ZIP"});
  EXPECT_FALSE(Made("files.tmp")) << "nothing to drop, nothing written";
  EXPECT_FALSE(Made("files.lng$")) << "nothing to drop, nothing written";
  // The lower-case name must still find FOO.ZIP, and its continuation line "  f2" has to go with
  // it.
  store.DropFileEntries("C:\\FILES\\NEW", {"foo.zip"});
  EXPECT_EQ(Bbs(), "AAA.ZIP a\r\nZZZ.ZIP z\r\n");
  EXPECT_EQ(mem_.ReadFile(lng), "ZZZ.ZIP Z long\r\n");
  EXPECT_TRUE(LogLines().empty());
}

// Every list and every sequence of entries gives the bytes of the plain
// algorithm, with the store's knowledge carried from entry to entry.
TEST_F(AreaStore, SameBytesAsRewritingTheWholeList) {
  const std::string longLine(300, 'L');
  const std::optional<std::string> lists[] = {
      std::nullopt,
      "",
      "AAA.ZIP a\r\n",
      "AAA.ZIP a",
      "AAA.ZIP a\n b\n",
      "AAA.ZIP a\r\r\n",
      "AAA.ZIP a\rb\r\n",
      "LONG.ZIP " + longLine + "\r\n",
      "Header\r\n\r\nFOO.ZIP old\r\n cont\r\nFOOBAR.ZIP x\r\n \r\n",
      "FOO.ZIP x\r\nnew1.zip y\r\n\x1A",
      "FOO.ZIP one\r\n  cont\r\nBAR.ZIP x\r\nfoo.zip two\r\nNEW1.ZIP y\r\n",
  };
  struct tStep {
    // These are views, so longLine has to be declared before the steps and outlive them.
    std::string_view path, desc;
  };
  const tStep steps[] = {
      {"C:\\FILES\\NEW\\new1.zip", "One"},
      {"C:\\FILES\\NEW\\FOO.ZIP", "Two\r\nlines"},
      {"c:\\files\\new\\foo", "Prefix of FOO.ZIP and FOOBAR.ZIP"},
      {"C:\\FILES\\NEW\\new1.zip", "Again\r\n"},
      {"C:/FILES/NEW/bar.zip", "bare\nLF inside"},
      {"C:\\FILES\\NEW\\bar.zip", "x"},
      {"C:\\FILES\\NEW\\long.zip", longLine},
      {"C:\\FILES\\NEW\\long.zip", "short"},
      {"C:\\FILES\\NEW\\aaa.zip", ""},
      {"C:\\FILES\\NEW\\sp ace.zip", "name with a blank"},
      {"C:\\FILES\\NEW\\SP ACE.ZIP", "again"},
      {"C:\\FILES\\NEW\\new2.zip", "Desc\r\n\r\n"},
      {"C:\\FILES\\NEW\\", "an empty name matches the first line"},
      {"C:\\FILES\\NEW\\new3.zip", "last"},
  };
  void (*configs[])(tConfig&) = {
      [](tConfig&) {},
      [](tConfig& c) {
        c.AddDlCount = true;
        c.DlCountDigits = 3;
        c.DescPos = 31;
        c.LDescChar = '+';
      },
      [](tConfig& c) { c.SingleDescLine = true; },
  };
  for (size_t conf = 0; conf < std::size(configs); ++conf) {
    tConfig config;
    configs[conf](config);
    for (size_t list = 0; list < std::size(lists); ++list) {
      // Model and store each work on a platform of their own, so a mistake of one cannot hide in
      // the file of the other.
      tMemPlatform ref;
      tMemPlatform fs;
      ASSERT_TRUE(ref.MakeDirs(kDir));
      ASSERT_TRUE(fs.MakeDirs(kDir));
      // nullopt writes nothing, which makes the first step start without a list; "" starts with an
      // existing empty one.
      if (lists[list]) {
        ASSERT_TRUE(ref.WriteFile(kBbs, *lists[list]));
        ASSERT_TRUE(fs.WriteFile(kBbs, *lists[list]));
      }
      tAreaStore store(fs, log_, config);
      for (size_t step = 0; step < std::size(steps); ++step) {
        ReferenceAddFileEntry(ref, config, steps[step].path, steps[step].desc);
        store.AddFileEntry(steps[step].path, steps[step].desc);
        // Compares optionals, so a missing file differs from an empty one. ASSERT stops at the
        // first difference because each later step builds on this list.
        ASSERT_EQ(fs.ReadFile(kBbs), ref.ReadFile(kBbs))
            << "config " << conf << ", list " << list << ", step " << step;
        // The next step sends long.zip again, with a short text. The store must then work from the
        // changed list, or the EXTRA.ZIP line would be lost.
        if (step == 6) {
          // Another program changes the list between two entries.
          const std::string changed = *ref.ReadFile(kBbs) + "EXTRA.ZIP from the BBS\r\n";
          ASSERT_TRUE(ref.WriteFile(kBbs, changed));
          ASSERT_TRUE(fs.WriteFile(kBbs, changed));
        }
        // The next step sends the name with a blank again, now without any list. The store must
        // create a new one with that entry alone and bring back none of the old lines.
        if (step == 9) {
          ASSERT_EQ(ref.Remove(kBbs), kErrOk);
          ASSERT_EQ(fs.Remove(kBbs), kErrOk);
        }
      }
      EXPECT_FALSE(fs.Exists("C:\\FILES\\NEW\\files.tmp"));
    }
  }
  EXPECT_TRUE(LogLines().empty());
}

// The first line that starts with the name takes the entry, whatever the
// order the entries came in, after rewrites, and after another program
// changed the list between two appends.
TEST_F(AreaStore, FirstLineStartingWithTheNameTakesTheEntry) {
  tMemPlatform ref;
  ASSERT_TRUE(ref.MakeDirs(kDir));
  const std::string list = "Header\r\nF150.ZIP old\r\n more\r\n";
  ASSERT_TRUE(ref.WriteFile(kBbs, list));
  ASSERT_TRUE(mem_.WriteFile(kBbs, list));
  int64_t now = 1700000000;
  // The test drives the clock itself and moves it on one second after each outside change below.
  mem_.SetNow(now);
  tAreaStore store(mem_, log_, config_);
  for (int i = 0; i < 700; ++i) {
    // 37 and 300 have no common factor, so 300 steps visit each number once in scattered order: 0,
    // 37, 74, 111. As 300 is divisible by 3, step i + 300 gets the same extension as step i and
    // sends the same name again.
    std::string name = "f" + std::to_string((i * 37) % 300) + (i % 3 == 0 ? ".zip" : ".arj");
    // A short prefix hits entries of other files. Step 99 gives F1, which takes the line of
    // F150.ZIP, the first in the list that starts with F1.
    if (i % 50 == 49) name = "F" + std::to_string(i % 7);  // the first of many
    if (i % 97 == 96) name = "F1 X";                       // a name with a blank
    const std::string path = std::string(kDir) + name;
    const std::string desc = "Text " + std::to_string(i);
    ReferenceAddFileEntry(ref, config_, path, desc);
    store.AddFileEntry(path, desc);
    ASSERT_EQ(mem_.ReadFile(kBbs), ref.ReadFile(kBbs)) << "step " << i << ", " << name;
    // First true at i = 127. The new line goes to the front, so every line the store knew has
    // moved.
    if (i % 128 == 127) {
      // The store sees the change once its clock second is over.
      const std::string changed = "F" + std::to_string(i) + ".ZIP BBS\r\n" + *ref.ReadFile(kBbs);
      ASSERT_TRUE(ref.WriteFile(kBbs, changed));
      ASSERT_TRUE(mem_.WriteFile(kBbs, changed));
      mem_.SetNow(++now);
    }
  }
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(AreaStore, ListIsReadOnceAndNewEntriesAreAppended) {
  std::string list = "Area header\r\n";
  for (int i = 0; i < 5000; ++i) list += "OLD" + std::to_string(i) + ".ZIP Old file\r\n   more\r\n";
  ASSERT_TRUE(mem_.WriteFile(kBbs, list));
  tAreaStore store(faulty_, log_, config_);
  store.AddFileEntry("C:\\FILES\\NEW\\NEW0.ZIP", "First");
  // Taken after the first entry, so it holds the cost of reading the list once. The 299 entries
  // that follow must not add to it.
  const uint32_t reads = faulty_.Calls(foRead);
  std::string expected = list + "NEW0.ZIP First\r\n";
  for (int i = 1; i < 300; ++i) {
    std::string name = "new" + std::to_string(i) + ".zip";
    // Two spellings of one directory share what the store knows.
    store.AddFileEntry((i % 2 != 0 ? "c:/files/new/" : "C:\\FILES\\NEW\\") + name, "Text");
    expected += UpperCase(name) + " Text\r\n";
  }
  EXPECT_EQ(Bbs(), expected);
  // Together with the absence of "files.tmp" this proves that the new entries were appended
  // without reading or rewriting the list.
  EXPECT_EQ(faulty_.Calls(foRead), reads);
  EXPECT_FALSE(Made("files.tmp"));

  // Replacing an entry reads the list back once: its lines are kept on disk
  // only.
  store.AddFileEntry("C:\\FILES\\NEW\\OLD2500.ZIP", "Replaced");
  std::string old = "OLD2500.ZIP Old file\r\n   more\r\n";
  // Both lines of the old entry give way to the one new line at the same place, with the appended
  // entries still at the end.
  expected.replace(expected.find(old), old.size(), "OLD2500.ZIP Replaced\r\n");
  EXPECT_EQ(Bbs(), expected);
  EXPECT_EQ(faulty_.Calls(foRead), 2 * reads);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(AreaStore, FailedRewriteLeavesTheListIntact) {
  const std::string list = "AAA.ZIP a\r\nFOO.ZIP old\r\n   old\r\nZZZ.ZIP z\r\n";
  struct {
    tFaultOp op;
    std::string_view path;
    std::string message;
  } cases[] = {
      {foOpen, "files.tmp", "1 Could not open \"C:\\FILES\\NEW\\files.tmp\" for writing!"},
      {foWrite, "files.tmp", "1 Couldn't replace \"C:\\FILES\\NEW\\files.bbs\"!"},
      {foSync, "files.tmp", "1 Couldn't replace \"C:\\FILES\\NEW\\files.bbs\"!"},
      {foReplace, "files.tmp", "1 Couldn't replace \"C:\\FILES\\NEW\\files.bbs\"!"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(mem_.WriteFile(kBbs, list));
    (void)mem_.Remove("C:\\FILES\\NEW\\files.tmp");
    // The log grows from case to case, so the lines already there are cut off before comparing.
    // What remains must be exactly one message.
    const size_t logged = LogLines().size();
    tAreaStore store(faulty_, log_, config_);
    // The fault is limited to the temporary file, so reading the list still works and only the
    // rewrite fails.
    faulty_.FailAlways(c.op, kErrDiskWrite, c.path);
    store.AddFileEntry("C:\\FILES\\NEW\\FOO.ZIP", "New");
    // Cleared before the second entry below, which has to succeed.
    faulty_.ClearFaults();
    EXPECT_EQ(Bbs(), list) << c.message;
    std::vector<std::string> lines = LogLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(logged));
    EXPECT_EQ(lines, std::vector<std::string>{c.message}) << c.message;
    // Nothing is left behind: the next rewrite writes the copy again.
    EXPECT_FALSE(mem_.Exists("C:\\FILES\\NEW\\files.tmp")) << c.message;
    // The next entry starts from what the disk holds.
    store.AddFileEntry("C:\\FILES\\NEW\\NEW.ZIP", "Next");
    // The entry that failed is not made up for later: FOO.ZIP keeps its old text and only NEW.ZIP
    // is added.
    EXPECT_EQ(Bbs(), list + "NEW.ZIP Next\r\n") << c.message;
  }
}

TEST_F(AreaStore, ListIsNeverWrittenInPlace) {
  // A rewrite goes through the temporary file only, so a kill at any moment
  // leaves the old list or the new one.
  ASSERT_TRUE(mem_.WriteFile(kBbs, "AAA.ZIP a\r\nFOO.ZIP old\r\nZZZ.ZIP z\r\n"));
  tAreaStore store(faulty_, log_, config_);
  // With writing and truncating of the list itself both failing, the entries can only arrive by
  // replacing the file with the temporary one.
  faulty_.FailAlways(foWrite, kErrDiskWrite, "files.bbs");
  faulty_.FailAlways(foTruncate, kErrDiskWrite, "files.bbs");
  store.AddFileEntry("C:\\FILES\\NEW\\FOO.ZIP", "New");
  EXPECT_EQ(Bbs(), "AAA.ZIP a\r\nFOO.ZIP New\r\nZZZ.ZIP z\r\n");
  // An append that fails is taken back and the rewrite adds the entry.
  store.AddFileEntry("C:\\FILES\\NEW\\BAR.ZIP", "Bar");
  EXPECT_EQ(Bbs(), "AAA.ZIP a\r\nFOO.ZIP New\r\nZZZ.ZIP z\r\nBAR.ZIP Bar\r\n");
  // The failed append is no error for the user, since the rewrite delivered the entry, so nothing
  // is logged.
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(AreaStore, UnreadableListIsLeftAlone) {
  ASSERT_TRUE(mem_.WriteFile(kBbs, "AAA.ZIP a\r\n"));
  tAreaStore store(faulty_, log_, config_);
  // Only one read fails; the second call below succeeds without clearing the fault.
  faulty_.FailOn(foRead, kErrDiskRead, 1, 1, "files.bbs");
  store.AddFileEntry("C:\\FILES\\NEW\\FOO.ZIP", "New");
  // A list that cannot be read must not pass for an empty one, or writing the entry would wipe out
  // AAA.ZIP.
  EXPECT_EQ(Bbs(), "AAA.ZIP a\r\n");
  EXPECT_EQ(LogLines(), std::vector<std::string>{"1 Error reading \"C:\\FILES\\NEW\\files.bbs\"!"});
  // The same store is used again, so it must not have kept the failed read as knowledge of the
  // list; it reads again and appends.
  store.AddFileEntry("C:\\FILES\\NEW\\FOO.ZIP", "New");
  EXPECT_EQ(Bbs(), "AAA.ZIP a\r\nFOO.ZIP New\r\n");
}

}  // namespace
}  // namespace kv
