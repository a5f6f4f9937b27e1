/*
 * Exercises tConfigFile, which parses configuration text into sections of entries, edits them
 * through a cursor and renders them in one normalised form. Most tests load text straight into the
 * model, move the cursor with FirstEntry, NextEntry and PrevEntry, change something and compare
 * the whole of Render, so a change in the wrong place shows as well. The later ones go through
 * OpenConfig, SaveConfig and CloseConfig on an in-memory platform and check when the file is
 * written and when it is left alone. Many expectations depend on where the previous call left the
 * cursor, so the order of calls within a test matters.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/mem_platform.h"

namespace kv {
namespace {

class ConfigFileTest : public ::testing::Test {
 protected:
  // Each load replaces the model of the one before, so a test can go through many inputs with the
  // same cfg_. Returning it allows Load(...).Render() in one expression.
  tConfigFile& Load(std::string_view text) {
    cfg_.LoadText(text);
    return cfg_;
  }
  // Keys of the walk from FirstEntry on, the first one included.
  std::vector<std::string> WalkKeys(std::string_view section) {
    std::vector<std::string> keys;
    // A missing section would be appended by this call, so walk only sections that the test has
    // loaded. The cursor is left where the last NextEntry failed.
    cfg_.FirstEntry(section);
    // The key is taken unchecked: a section holding nothing but comments would give ";" here.
    keys.push_back(cfg_.EntryKey());
    while (cfg_.NextEntry()) keys.push_back(cfg_.EntryKey());
    return keys;
  }

  // Must stay declared before cfg_: members are initialised in this order, and cfg_ is built from
  // it.
  tMemPlatform platform_;
  tConfigFile cfg_{platform_};
};

using Lines = std::vector<std::string>;

// One input and the text that Render must give for it; the name is there to identify the case when
// it fails.
struct tNormaliseCase {
  const char* name;
  std::string input;
  std::string written;
};

// Longer than the 80 characters a value keeps, but exactly the 100 a comment keeps, which is why
// the comment cases add "xyz" to get something cut. It has to stand above the table, whose
// initialisers use it.
const std::string kLong100(100, 'v');

// The equals sign and the semicolon are looked for independently. In "KEY ; remark = 5" the first
// "=" ends the key, giving "KEY ; remark", and the first ";" starts the comment, giving "remark =
// 5"; the words between them are therefore written twice and the value is empty.
const tNormaliseCase kNormaliseCases[] = {
    {"empty file", "", ""},
    {"only blank lines", "\r\n \t \r\n\r\n", ""},
    {"blank and tab lines vanish", "[A]\r\n\r\n \t \r\nK=V\r\n", "[A]\r\nK=V\r\n"},
    {"bare keyword gets an equals sign", "[GENERAL]\r\nCREATEDIRS\r\n",
     "[GENERAL]\r\nCREATEDIRS=\r\n"},
    {"blanks around parts and a comment", "[G]\r\n  Key = Value ; note \r\n",
     "[G]\r\nKey=Value  ;note\r\n"},
    {"tabs are trimmed like blanks", "[G]\r\n\tKey\t=\tValue\t;\tnote\t\r\n",
     "[G]\r\nKey=Value  ;note\r\n"},
    {"semicolon before equals sign", "[G]\r\nKEY ; remark = 5\r\n",
     "[G]\r\nKEY ; remark=  ;remark = 5\r\n"},
    {"comment without equals sign", "[G]\r\nKEY ;note\r\n", "[G]\r\nKEY=  ;note\r\n"},
    {"empty value before comment", "[G]\r\nK=;c\r\n", "[G]\r\nK=  ;c\r\n"},
    {"only the first equals sign splits", "[G]\r\nK=a=b\r\n", "[G]\r\nK=a=b\r\n"},
    {"empty key", "[G]\r\n=V\r\n", "[G]\r\n=V\r\n"},
    {"comment line keeps its inner blanks", "[G]\r\n   ;  two blanks \r\n",
     "[G]\r\n;  two blanks\r\n"},
    {"empty comment line", "[G]\r\n;\r\n", "[G]\r\n;\r\n"},
    {"header name trimmed and upper-cased", "[ fileAreas ]  junk\r\n", "[FILEAREAS]\r\n"},
    {"header without closing bracket", "[general\r\nK=1\r\n", "[GENERAL]\r\nK=1\r\n"},
    {"header name cut to 20", "[ABCDEFGHIJKLMNOPQRSTUVWXYZ]\r\n", "[ABCDEFGHIJKLMNOPQRST]\r\n"},
    {"same header twice gives two sections", "[A]\r\nK=1\r\n[a]\r\nK=2\r\n",
     "[A]\r\nK=1\r\n[A]\r\nK=2\r\n"},
    {"empty section keeps its header", "[A]\r\n[B]\r\nK=V\r\n", "[A]\r\n[B]\r\nK=V\r\n"},
    {"lines before the first header", ";top\r\nA=1\r\n[X]\r\nB=2\r\n",
     ";top\r\nA=1\r\n[X]\r\nB=2\r\n"},
    {"LF line ends", "[A]\nK=V\nL=W", "[A]\r\nK=V\r\nL=W\r\n"},
    {"value cut to 80", "[A]\r\nK=" + kLong100 + "\r\n",
     "[A]\r\nK=" + std::string(80, 'v') + "\r\n"},
    {"key cut to 20", "[A]\r\nABCDEFGHIJKLMNOPQRSTUVWXYZ=1\r\n",
     "[A]\r\nABCDEFGHIJKLMNOPQRST=1\r\n"},
    {"comment cut to 100", "[A]\r\nK=1;" + kLong100 + "xyz\r\n",
     "[A]\r\nK=1  ;" + kLong100 + "\r\n"},
    {"comment line cut to 100", "[A]\r\n;" + kLong100 + "xyz\r\n", "[A]\r\n;" + kLong100 + "\r\n"},
    // Only the first 255 characters of a line count: the "=" after them is lost,
    // and the rest of the long line does not become a line of its own.
    {"long line cut to 255", "[A]\r\nK" + std::string(260, ' ') + "=V\r\nL=W\r\n",
     "[A]\r\nK=\r\nL=W\r\n"},
};

TEST_F(ConfigFileTest, LoadingAndWritingNormaliseTheFile) {
  for (const tNormaliseCase& c : kNormaliseCases) {
    EXPECT_EQ(Load(c.input).Render(), c.written) << c.name;
  }
}

TEST_F(ConfigFileTest, SplitsEntryLinesIntoKeyValueAndComment) {
  Load("[G]\r\nKEY ; remark = 5\r\nCREATEDIRS\r\n; note\r\n");
  // A reference into the model, valid here because nothing is loaded or edited while it is in use.
  const auto& entries = cfg_.Sections().front().Entries;
  ASSERT_EQ(entries.size(), 3u);
  auto it = entries.begin();
  EXPECT_EQ(it->Key, "KEY ; remark");
  EXPECT_EQ(it->Value, "");
  EXPECT_EQ(it->Comment, "remark = 5");
  ++it;
  EXPECT_EQ(it->Key, "CREATEDIRS");
  EXPECT_EQ(it->Value, "");
  EXPECT_EQ(it->Comment, "");
  ++it;
  EXPECT_TRUE(it->IsComment());
  // A line that is all comment keeps the blank after its semicolon, whereas the comment behind an
  // entry, as in "remark = 5" above, is trimmed on both sides.
  EXPECT_EQ(it->Comment, " note");
  EXPECT_EQ(cfg_.Sections().front().Name, "G");
}

TEST_F(ConfigFileTest, EntriesRememberTheLineTheyWereReadFrom) {
  // Blank, comment and header lines count; so do lines of any line end.
  Load("Top=0\r\n\r\n[A]\n; note\r\n  X = 1\r\n\t\r\n[B]\r\nY=2\r\n");
  struct {
    std::string section;
    std::string key;
    size_t line;
  } cases[] = {{"", "Top", 1}, {"A", ";", 4}, {"A", "X", 5}, {"B", "Y", 8}};
  for (const auto& c : cases) {
    // Without this flag an entry that was not found at all would pass, since the comparison inside
    // the loops would not run.
    bool seen = false;
    for (const tConfigSection& section : cfg_.Sections()) {
      if (section.Name != c.section) continue;
      for (const tConfigEntry& entry : section.Entries) {
        if (entry.Key != c.key) continue;
        EXPECT_EQ(entry.Line, c.line) << c.key;
        seen = true;
      }
    }
    EXPECT_TRUE(seen) << c.key;
  }
  cfg_.FirstEntry("A");
  EXPECT_EQ(cfg_.EntryLine(), 5u) << "the line of the cursor entry";
  // The new entry goes behind X and the cursor stays on X, so one NextEntry is needed to reach it.
  cfg_.InsertCurrent("NEW", "v");
  ASSERT_TRUE(cfg_.NextEntry());
  EXPECT_EQ(cfg_.EntryLine(), 0u) << "an entry added since was read from no line";
  // Zero therefore has two meanings, an added entry and no entry under the cursor; the line number
  // alone does not tell them apart.
  cfg_.DeleteCurrent();
  EXPECT_EQ(cfg_.EntryLine(), 0u) << "no cursor entry";
}

// Y is one step back from Z, which shows that the cursor stands in the last section after loading
// and not at the start of the file.
TEST_F(ConfigFileTest, CursorRestsOnTheLastEntryLoaded) {
  Load("[A]\r\nX=1\r\n[B]\r\nY=2\r\nZ=3\r\n");
  EXPECT_EQ(cfg_.EntryKey(), "Z");
  EXPECT_EQ(cfg_.EntryValue(), "3");
  EXPECT_TRUE(cfg_.PrevEntry());
  EXPECT_EQ(cfg_.EntryKey(), "Y");
}

TEST_F(ConfigFileTest, GetValueFindsKeysAndSectionsInAnyCase) {
  // The closing [USER] section takes the cursor out of both GENERAL sections, so the lookups below
  // start from elsewhere and find the first one, with C:\In and not "second".
  Load(
      "Top=0\r\n[General]\r\nInbound=C:\\In\r\nLog=kv.log ; the log\r\n"
      "[GENERAL]\r\nInbound=second\r\n[USER]\r\nU=1\r\n");
  EXPECT_EQ(cfg_.GetValue("general", "INBOUND"), "C:\\In");
  EXPECT_EQ(cfg_.GetValue("GENERAL", "log"), "kv.log");
  EXPECT_EQ(cfg_.GetValue("", "TOP"), "0");
  // A missing key and a missing section both give an empty string, the same as an entry whose
  // value is empty.
  EXPECT_EQ(cfg_.GetValue("GENERAL", "MISSING"), "");
  EXPECT_EQ(cfg_.GetValue("NOSUCH", "Inbound"), "");
}

TEST_F(ConfigFileTest, LookupFromAnotherSectionFindsTheFirstOfTwoSameNamedSections) {
  // [X] is there to hold the cursor after loading; without it the lookup would start inside the
  // second [G].
  Load("[G]\r\nK=first\r\n[G]\r\nK=second\r\n[X]\r\nY=1\r\n");
  EXPECT_EQ(cfg_.GetValue("G", "K"), "first");
}

TEST_F(ConfigFileTest, CountEntriesIgnoresCommentLines) {
  Load("[A]\r\n;one\r\nK1=1\r\n;two\r\nK2=2\r\n;three\r\n[B]\r\nX=1\r\n");
  EXPECT_EQ(cfg_.CountEntries("a"), 2u);
  EXPECT_EQ(cfg_.CountEntries("B"), 1u);
  EXPECT_EQ(cfg_.CountEntries("NOSUCH"), 0u);
  // Asking for NOSUCH did not create it, unlike FirstEntry, which appends a section it cannot
  // find.
  EXPECT_EQ(cfg_.Render(), "[A]\r\n;one\r\nK1=1\r\n;two\r\nK2=2\r\n;three\r\n[B]\r\nX=1\r\n");
}

TEST_F(ConfigFileTest, CountEntriesMakesTheCountedSectionCurrent) {
  Load("[A]\r\nK=1\r\n[B]\r\nX=1\r\n");
  EXPECT_EQ(cfg_.CountEntries("A"), 1u);
  // Loading left the cursor in [B]; that NEW lands in [A] is the effect of the count before it.
  cfg_.AppendCurrent("NEW", "2");
  EXPECT_EQ(cfg_.Render(), "[A]\r\nK=1\r\nNEW=2\r\n[B]\r\nX=1\r\n");
}

TEST_F(ConfigFileTest, WalkSkipsCommentsAndStaysInsideTheSection) {
  Load("[A]\r\n;c1\r\nK1=1\r\n;c2\r\nK2=2\r\n;c3\r\n[B]\r\nX=1\r\n");
  EXPECT_EQ(WalkKeys("A"), (Lines{"K1", "K2"}));
  // The forward walk ended on the last line of the section, a comment.
  EXPECT_EQ(cfg_.EntryKey(), ";");
  EXPECT_FALSE(cfg_.NextEntry());
  // A step that fails at the very end leaves the cursor where it is.
  EXPECT_EQ(cfg_.EntryKey(), ";");
  EXPECT_TRUE(cfg_.PrevEntry());
  EXPECT_EQ(cfg_.EntryKey(), "K2");
  EXPECT_TRUE(cfg_.PrevEntry());
  EXPECT_EQ(cfg_.EntryKey(), "K1");
  // A failed step can still move the cursor: with no entry before K1 it goes on to the comment at
  // the edge of the section. After a false result the cursor must not be taken to be on the last
  // entry found.
  EXPECT_FALSE(cfg_.PrevEntry());
  EXPECT_EQ(cfg_.EntryKey(), ";");  // the first line, ";c1"
  EXPECT_TRUE(cfg_.NextEntry());
  EXPECT_EQ(cfg_.EntryKey(), "K1");
}

TEST_F(ConfigFileTest, FirstEntryOfACommentOnlySectionRestsOnItsLastLine) {
  Load("[A]\r\n;c1\r\n;c2\r\n[B]\r\nX=1\r\n");
  // Both lines have the key ";", so the key cannot show which one the cursor is on; the position
  // of the inserted entry does.
  cfg_.FirstEntry("A");
  EXPECT_EQ(cfg_.EntryKey(), ";");
  EXPECT_FALSE(cfg_.NextEntry());
  cfg_.InsertCurrent("K", "V");  // after the cursor, so after ";c2"
  EXPECT_EQ(cfg_.Render(), "[A]\r\n;c1\r\n;c2\r\nK=V\r\n[B]\r\nX=1\r\n");
}

TEST_F(ConfigFileTest, FirstEntryOfAMissingSectionAppendsItWithAnEmptyCommentLine) {
  Load("[A]\r\nK=1\r\n");
  // The call changes the model: it adds the header, upper-cased, and a comment line for the cursor
  // to rest on. That line does not count as an entry, hence the 0 below.
  cfg_.FirstEntry("Uplinks");
  EXPECT_EQ(cfg_.EntryKey(), ";");
  EXPECT_EQ(cfg_.CountEntries("UPLINKS"), 0u);
  EXPECT_EQ(cfg_.Render(), "[A]\r\nK=1\r\n[UPLINKS]\r\n;\r\n");
}

// Two areas, each with its own LastHatch line, as the new-files hatch sees them.
constexpr std::string_view kTwoAreas =
    "[FILEAREAS]\r\nAREA=ONE\r\nLastHatch=100\r\nAREA=TWO\r\nLastHatch=200\r\n"
    "[USER]\r\nUSER=2:1/2\r\n";

TEST_F(ConfigFileTest, SetCurrentChangesTheEntryUnderTheCursorNotTheFirstOfItsKey) {
  Load(kTwoAreas);
  cfg_.FirstEntry("FILEAREAS");
  while (cfg_.EntryValue() != "TWO") ASSERT_TRUE(cfg_.NextEntry());
  // One step beyond AREA=TWO is its own LastHatch. The key is then given in capitals and still
  // matches, and the spelling in the file is kept.
  ASSERT_TRUE(cfg_.NextEntry());
  cfg_.SetCurrent("LASTHATCH", "300");
  EXPECT_EQ(cfg_.Render(),
            "[FILEAREAS]\r\nAREA=ONE\r\nLastHatch=100\r\nAREA=TWO\r\nLastHatch=300\r\n"
            "[USER]\r\nUSER=2:1/2\r\n");
  EXPECT_EQ(cfg_.EntryValue(), "300");
  EXPECT_TRUE(cfg_.PrevEntry());
  EXPECT_EQ(cfg_.EntryValue(), "TWO");
}

TEST_F(ConfigFileTest, SetCurrentWithANewKeyAppendsAndLeavesTheCursor) {
  Load(kTwoAreas);
  cfg_.FirstEntry("FILEAREAS");
  // When the cursor entry has another key, the first entry of that key in the section is changed.
  // To reach the line of a later area, the cursor has to be moved onto it first.
  cfg_.SetCurrent("LastHatch", "1");  // cursor on AREA=ONE: the first LastHatch changes
  // No Group exists, so it is added at the end of the section, behind LastHatch=200, and not
  // behind AREA=ONE where the cursor is.
  cfg_.SetCurrent("Group", "5");
  EXPECT_EQ(cfg_.EntryValue(), "ONE");
  EXPECT_EQ(cfg_.Render(),
            "[FILEAREAS]\r\nAREA=ONE\r\nLastHatch=1\r\nAREA=TWO\r\nLastHatch=200\r\n"
            "Group=5\r\n[USER]\r\nUSER=2:1/2\r\n");
}

TEST_F(ConfigFileTest, InsertCurrentPutsTheEntryWhereNextEntryFindsIt) {
  Load(kTwoAreas);
  cfg_.FirstEntry("FILEAREAS");
  // In contrast to AppendCurrent, this places the entry directly behind the cursor, so LINK comes
  // between AREA=ONE and its LastHatch.
  cfg_.InsertCurrent("LINK", "2:240/5");
  EXPECT_EQ(cfg_.EntryValue(), "ONE");
  ASSERT_TRUE(cfg_.NextEntry());
  EXPECT_EQ(cfg_.EntryKey(), "LINK");
  EXPECT_EQ(cfg_.EntryValue(), "2:240/5");
  EXPECT_EQ(WalkKeys("FILEAREAS"), (Lines{"AREA", "LINK", "LastHatch", "AREA", "LastHatch"}));
}

TEST_F(ConfigFileTest, DeleteCurrentRemovesTheEntryAndFirstEntryFindsTheRest) {
  Load(kTwoAreas);
  cfg_.FirstEntry("FILEAREAS");
  ASSERT_TRUE(cfg_.NextEntry());
  // Leaves no entry under the cursor, so the walk has to begin again with FirstEntry.
  cfg_.DeleteCurrent();
  EXPECT_EQ(WalkKeys("FILEAREAS"), (Lines{"AREA", "AREA", "LastHatch"}));
  cfg_.FirstEntry("USER");
  cfg_.DeleteCurrent();
  EXPECT_EQ(cfg_.EntryKey(), "");
  // The emptied section keeps its header.
  EXPECT_EQ(cfg_.Render(), "[FILEAREAS]\r\nAREA=ONE\r\nAREA=TWO\r\nLastHatch=200\r\n[USER]\r\n");
  EXPECT_EQ(cfg_.CountEntries("USER"), 0u);
}

TEST_F(ConfigFileTest, AppendCurrentAddsAtTheEndEvenForAnExistingKey) {
  Load(kTwoAreas);
  cfg_.FirstEntry("USER");
  // No search for the key is made, so USER now occurs twice, and the cursor stays on the first.
  cfg_.AppendCurrent("USER", "2:1/3");
  cfg_.AppendCurrent(";", "");
  EXPECT_EQ(cfg_.EntryValue(), "2:1/2");
  // kTwoAreas is already in normalised form and ends with [USER], so the rendered text begins with
  // the same bytes and the remainder is what was appended.
  EXPECT_EQ(cfg_.Render().substr(kTwoAreas.size()), "USER=2:1/3\r\n;\r\n");
}

TEST_F(ConfigFileTest, SetValueReplacesAppendsOrCreatesTheSection) {
  Load("[GENERAL]\r\nInbound=old ; keep me\r\nLog=kv.log\r\n");
  // An empty comment argument means keep the one there, so ";keep me" survives; a comment that is
  // given, as for LOG, is stored. The key keeps its spelling from the file, and the cursor moves
  // to the entry that was set.
  cfg_.SetValue("general", "INBOUND", "new", "");
  EXPECT_EQ(cfg_.EntryKey(), "Inbound");
  cfg_.SetValue("GENERAL", "LOG", "other.log", "changed");
  cfg_.SetValue("GENERAL", "Outbound", "C:\\Out", "added");
  EXPECT_EQ(cfg_.EntryKey(), "Outbound");
  // The new section name is upper-cased like a header that is read, while the new key keeps the
  // spelling given.
  cfg_.SetValue("newSect", "Key", "v", "");
  EXPECT_EQ(cfg_.EntryKey(), "Key");
  EXPECT_EQ(cfg_.Render(),
            "[GENERAL]\r\nInbound=new  ;keep me\r\nLog=other.log  ;changed\r\n"
            "Outbound=C:\\Out  ;added\r\n[NEWSECT]\r\nKey=v\r\n");
}

TEST_F(ConfigFileTest, SetValueCutsWhatItStores) {
  Load("[A]\r\nK=1\r\n");
  cfg_.SetValue("A", "K", kLong100, "");
  // The limits are the same as when reading: 20 characters of the key and 100 of the comment are
  // kept, and 80 of the value in the call above.
  cfg_.SetValue("A", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "1", kLong100 + "xyz");
  EXPECT_EQ(cfg_.Render(), "[A]\r\nK=" + std::string(80, 'v') + "\r\nABCDEFGHIJKLMNOPQRST=1  ;" +
                               kLong100 + "\r\n");
}

// These calls work on the current section, and here there is none, so even appending adds nothing.
// FirstEntry and SetValue are the calls that create a section.
TEST_F(ConfigFileTest, CursorOperationsOnAnEmptyModelDoNothing) {
  Load("");
  cfg_.SetCurrent("K", "V");
  cfg_.AppendCurrent("K", "V");
  cfg_.InsertCurrent("K", "V");
  cfg_.DeleteCurrent();
  EXPECT_FALSE(cfg_.NextEntry());
  EXPECT_FALSE(cfg_.PrevEntry());
  EXPECT_EQ(cfg_.EntryKey(), "");
  EXPECT_EQ(cfg_.EntryValue(), "");
  EXPECT_TRUE(cfg_.Sections().empty());
}

constexpr std::string_view kCfgPath = "C:\\FIDO\\KELVANE.CFG";

TEST_F(ConfigFileTest, SaveConfigWritesTheNormalisedFormInPlace) {
  ASSERT_TRUE(platform_.WriteFile(kCfgPath,
                                  "; my setup\r\n\r\n[general]\r\n  Inbound = C:\\In\r\n"
                                  "CREATEDIRS\r\n[FileAreas]\r\nAREA=ONE ; first\r\n"));
  cfg_.OpenConfig(kCfgPath);
  EXPECT_EQ(cfg_.GetValue("GENERAL", "INBOUND"), "C:\\In");
  cfg_.SetValue("FILEAREAS", "LastHatch", "123", "");
  EXPECT_EQ(cfg_.SaveConfig(), kErrOk);
  EXPECT_EQ(platform_.ReadFile(kCfgPath),
            "; my setup\r\n[GENERAL]\r\nInbound=C:\\In\r\nCREATEDIRS=\r\n[FILEAREAS]\r\n"
            "AREA=ONE  ;first\r\nLastHatch=123\r\n");
  // Nothing but the file itself is left in its directory.
  EXPECT_EQ(platform_.FindFiles("C:\\FIDO\\*.*", saFiles | saHidden).size(), 1u);
}

// A model that is what the file holds (as read, or as last saved) is not
// written again: a sysop's edit made meanwhile, which stands in here for a
// new inode and time, stays. A model that differs is written, also when
// only the normalisation changes it.
TEST_F(ConfigFileTest, SaveConfigWritesOnlyWhatDiffersFromTheFile) {
  // Already in normalised form, so an unedited model renders to exactly these bytes and any
  // difference comes from the edit.
  constexpr std::string_view kNormal = "[A]\r\nK=1\r\n[B]\r\n;note\r\n";
  // Has a SYSOP line that none of the models contains, so the file shows whether it was
  // overwritten.
  constexpr std::string_view kEdited = "[A]\r\nK=1\r\nSYSOP=edit\r\n";
  const struct {
    const char* what;
    std::string_view file;
    void (*edit)(tConfigFile&);
    bool written;
  } cases[] = {
      {"nothing changed", kNormal, [](tConfigFile&) {}, false},
      {"the same value set again", kNormal, [](tConfigFile& c) { c.SetValue("A", "K", "1", ""); },
       false},
      {"a section walked", kNormal, [](tConfigFile& c) { c.FirstEntry("b"); }, false},
      {"a value changed", kNormal, [](tConfigFile& c) { c.SetValue("A", "K", "2", ""); }, true},
      {"a missing section walked", kNormal, [](tConfigFile& c) { c.FirstEntry("C"); }, true},
      {"not in normalised form", "[a]\nK = 1\n\n[B]\n;note\n", [](tConfigFile&) {}, true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(platform_.WriteFile(kCfgPath, c.file));
    cfg_.OpenConfig(kCfgPath);
    c.edit(cfg_);
    // Replaces the file after it was read. SaveConfig compares with what it read, not with what is
    // on disk now, so this text survives unless the model itself was changed.
    ASSERT_TRUE(platform_.WriteFile(kCfgPath, kEdited));
    EXPECT_EQ(cfg_.SaveConfig(), kErrOk) << c.what;
    EXPECT_EQ(platform_.ReadFile(kCfgPath), c.written ? cfg_.Render() : kEdited) << c.what;
    // Once saved, the model is what the file holds.
    ASSERT_TRUE(platform_.WriteFile(kCfgPath, kEdited));
    // Also covers the cases that did write: the first save made the model count as unchanged, so
    // the second one writes nothing.
    EXPECT_EQ(cfg_.SaveConfig(), kErrOk) << c.what;
    EXPECT_EQ(platform_.ReadFile(kCfgPath), kEdited) << c.what;
  }
}

TEST_F(ConfigFileTest, AnEmptyModelLeavesTheFileUntouched) {
  ASSERT_TRUE(platform_.WriteFile(kCfgPath, " \r\n\t\r\n"));
  cfg_.OpenConfig(kCfgPath);
  // Closing also saves, and the empty model would render to an empty text; the blank lines still
  // in the file show that nothing was written.
  cfg_.CloseConfig();
  EXPECT_EQ(platform_.ReadFile(kCfgPath), " \r\n\t\r\n");
}

TEST_F(ConfigFileTest, AnUnreadableFileGivesAnEmptyModelAndNoFile) {
  // The directory exists, so a write could succeed; that no file appears is due to the empty model
  // and not to a failing write.
  ASSERT_TRUE(platform_.MakeDirs("C:\\FIDO"));
  cfg_.OpenConfig(kCfgPath);
  EXPECT_TRUE(cfg_.Sections().empty());
  EXPECT_EQ(cfg_.GetValue("GENERAL", "LOG"), "");
  EXPECT_EQ(cfg_.SaveConfig(), kErrOk);
  EXPECT_FALSE(platform_.Exists(kCfgPath));
}

TEST_F(ConfigFileTest, CloseConfigSavesAndReleasesTheModel) {
  ASSERT_TRUE(platform_.WriteFile(kCfgPath, "[A]\r\nK=1\r\n"));
  cfg_.OpenConfig(kCfgPath);
  cfg_.SetValue("A", "K", "2", "");
  cfg_.CloseConfig();
  EXPECT_EQ(platform_.ReadFile(kCfgPath), "[A]\r\nK=2\r\n");
  // The entries are gone after closing, so a file must be opened again before its values can be
  // read.
  EXPECT_TRUE(cfg_.Sections().empty());
}

TEST_F(ConfigFileTest, FileNameIsCutTo128) {
  // 3 characters of drive and 130 of name make 133, so the last 5 are dropped. The name is kept
  // even though no such file exists.
  const std::string name = "C:\\" + std::string(130, 'n');
  cfg_.OpenConfig(name);
  EXPECT_EQ(cfg_.FileName(), name.substr(0, 128));
}

}  // namespace
}  // namespace kv
