// Damaged *.MSG files are read without reading past what they hold, and the
// scan goes on with the next message.
#include <gtest/gtest.h>

#include <random>

#include "fido_fixture.h"

namespace kv {
namespace {

using namespace std::string_literals;

// Feeds tFidoMsgBase a table of short, unterminated, overlong and random files and checks what it
// returns for each. A case is stored as 1.msg beside an intact 2.msg; the loop reads the first,
// steps to the second, and finally compares the first with what was put there. The fixed seeds
// make the random bytes the same on every run.
std::string Garbage(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

std::string Filled(char c, size_t n) { return std::string(n, c); }

struct tDamaged {
  const char* name;
  std::string content;
  std::string from, to, subject;
  std::vector<std::string> lines;  // empty with checkLines false: not checked
  // False for random contents, whose fields cannot be foretold: the loop then checks length limits
  // and forbidden bytes instead.
  bool checkLines = true;
};

TEST_F(FidoArea, DamagedMessagesAreReadSafely) {
  tHandHeader good;
  good.From = "Good";
  std::string goodFile = good.Bytes() + "fine\r"s + '\0';
  tHandHeader garbageAfterNul;
  garbageAfterNul.From = "Sysop\0junk"s;
  garbageAfterNul.Subject = "pw\0\xFF\xFE"s;
  tHandHeader plain;
  plain.From = "A";

  // A name field has 36 bytes and the subject 72, the last one kept for the NUL, so full fields
  // read as 35 and 71 characters. The 200-byte subject ends at 72 + 200 = 272, which is 82 past
  // the 190-byte header, and those 82 read as text lines of 80 and 2. In "shorter than header",
  // "To" lands at offset 58, behind the NUL at 36 that already ends the recipient.
  const tDamaged cases[] = {
      {"empty file", "", "", "", "", {}},
      {"shorter than header", "Somebody"s + Filled('\0', 50) + "To", "Somebody", "", "", {}},
      {"header cut in the subject", Filled('\0', 72) + "Subj", "", "", "Subj", {}},
      {"no terminators",
       Filled('F', 36) + Filled('T', 36) + Filled('S', 72) + Filled('\0', 46),
       Filled('F', 35),
       Filled('T', 35),
       Filled('S', 71),
       {}},
      {"subject of 200 bytes",
       Filled('\0', 72) + Filled('S', 200),
       "",
       "",
       Filled('S', 71),
       {Filled('S', 80), Filled('S', 2)}},
      {"garbage after nul", garbageAfterNul.Bytes() + "x\r"s, "Sysop", "", "pw", {"x"}},
      {"text without cr or nul", plain.Bytes() + "abc", "A", "", "", {"abc"}},
      {"only a nul", plain.Bytes() + '\0', "A", "", "", {}},
      {"long text without cr",
       plain.Bytes() + Filled('w', 300),
       "A",
       "",
       "",
       {Filled('w', 80), Filled('w', 80), Filled('w', 80), Filled('w', 60)}},
      {"binary garbage", Garbage(5000, 7), "", "", "", {}, false},
      {"garbage text", plain.Bytes() + Garbage(3000, 11), "A", "", "", {}, false},
  };
  for (const tDamaged& c : cases) {
    Put("1.msg", c.content);
    Put("2.msg", goodFile);
    auto base = Open();
    base->SeekFirst(1);
    ASSERT_EQ(base->GetMsgNumber(), 1) << c.name;
    base->ReadHeader();
    if (c.checkLines) {
      EXPECT_EQ(base->GetFrom(), c.from) << c.name;
      EXPECT_EQ(base->GetTo(), c.to) << c.name;
      EXPECT_EQ(base->GetSubject(), c.subject) << c.name;
      EXPECT_EQ(Lines(*base), c.lines) << c.name;
    } else {
      EXPECT_LE(base->GetFrom().size(), 35u) << c.name;
      EXPECT_LE(base->GetSubject().size(), 71u) << c.name;
      for (const std::string& line : Lines(*base)) {
        EXPECT_LE(line.size(), 80u) << c.name;
        // The s suffix matters: without it the search set would end at its NUL, and neither NUL
        // nor 0x8D would be looked for.
        EXPECT_EQ(line.find_first_of("\r\n\0\x8D"s), std::string::npos) << c.name;
      }
    }
    (void)base->GetDate();
    (void)base->GetOrig();
    // The text starts at 190, so a file shorter than the header is measured as if it had that
    // size.
    EXPECT_LE(base->GetTextPos(), static_cast<int32_t>(std::max<size_t>(c.content.size(), 190)))
        << c.name;
    base->SeekNext();
    ASSERT_EQ(base->GetMsgNumber(), 2) << c.name;
    base->ReadHeader();
    EXPECT_EQ(base->GetFrom(), "Good") << c.name;
    EXPECT_EQ(Lines(*base), std::vector<std::string>{"fine"}) << c.name;
    // The object goes first, so the comparison also covers anything written while it closes.
    base.reset();
    EXPECT_EQ(Content("1.msg"), c.content) << c.name << ": reading changed the file";
  }
}

}  // namespace
}  // namespace kv
