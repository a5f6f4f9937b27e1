// Damaged Squish files: a refused base, or messages that read as empty,
// never a crash or a hang; a new message written into a damaged base leaves
// every sound message as it was. And a change that fails half way is undone.
#include "fakes/faulty_platform.h"
#include "squish_fixture.h"

namespace kv {
namespace {

constexpr size_t kFrame2 = 256 + 28 + 238 + 6;  // after "first" and its NUL

class SquishDamaged : public SquishArea {
 protected:
  // Two messages: "first" at 256, "second" right after it.
  void SetUp() override {
    Create();
    auto base = Open();
    ASSERT_EQ(Write(*base, "A", "first"), 0);
    ASSERT_EQ(Write(*base, "B", "second"), 0);
    ASSERT_EQ(U32At(File(".sqi"), 12), kFrame2);
  }
};

TEST_F(SquishDamaged, BrokenFilesAreRefusedOrReadAsEmptyAndWritesSpareTheRest) {
  struct {
    const char* what;
    std::string ext;
    size_t at;                       // where the damage goes
    uint32_t value;                  // written there as 32 bits
    size_t cutTo;                    // instead: the file cut to this length (0: no cut)
    int16_t open;                    // OpenArea's result
    std::vector<std::string> sound;  // the first lines of the messages that stay readable
  } cases[] = {
      {"header length 357", ".sqd", 0, 357, 0, kSqErrHeaderLen},
      {"header length 100", ".sqd", 0, 100, 0, kSqErrDamaged},
      {"frame header size 3", ".sqd", 128, 3u << 16, 0, kSqErrDamaged},
      {"data file cut in the header", ".sqd", 0, 0, 100, kSqErrDamaged},
      {"data file cut in the second message", ".sqd", 0, 0, kFrame2 + 100, 0, {"first"}},
      {"index offset beyond the file", ".sqi", 12, 0x7FFFFFF0, 0, 0, {"first"}},
      {"index offset into the base header", ".sqi", 0, 8, 0, 0, {"second"}},
      {"wrong frame id", ".sqd", 256, 0x12345678, 0, 0, {"second"}},
      {"message length beyond the frame",
       ".sqd",
       kFrame2 + 16,
       0xFFFFFF00,
       0,
       0,
       {"first", "second"}},
      {"last frame beyond the file", ".sqd", 108, 0x7FFFFFF0, 0, 0, {"first", "second"}},
      {"free chain into a message", ".sqd", 112, 256, 0, 0, {"first", "second"}},
      {"num_msg far beyond the index", ".sqd", 4, 0x7FFFFFFF, 0, 0, {"first", "second"}},
      {"index cut in a record", ".sqi", 0, 0, 18, 0, {"first"}},
  };
  const std::string sqd = File(".sqd"), sqi = File(".sqi");
  for (const auto& c : cases) {
    PutFile(".sqd", sqd);
    PutFile(".sqi", sqi);
    std::string bytes = File(c.ext);
    if (c.cutTo != 0) {
      bytes.resize(c.cutTo);
    } else {
      PutU32At(bytes, c.at, c.value);
    }
    PutFile(c.ext, bytes);
    tSquishMsgBase base(fs_);
    base.SetAreaPath(kPath);
    ASSERT_EQ(base.OpenArea(), c.open) << c.what;
    if (c.open != 0) continue;
    auto firstLines = [&](tMsgBase& b) {
      std::vector<std::string> out;
      for (const auto& [id, lines] : All(b)) {
        if (!lines.empty() && !lines[0].empty()) out.push_back(lines[0]);
      }
      return out;
    };
    EXPECT_EQ(firstLines(base), c.sound) << c.what;
    EXPECT_EQ(Write(base, "C", "third"), 0) << c.what;
    std::vector<std::string> after = c.sound;
    after.push_back("third");
    EXPECT_EQ(firstLines(*Open()), after) << c.what;
  }
}

TEST_F(SquishDamaged, FreeChainThatLoopsEndsTheSearch) {
  auto base = Open();
  base->SeekFirst(1);
  base->ReadHeader();
  ASSERT_EQ(base->KillMessage(), 0);  // "first" is now the only free frame
  std::string sqd = File(".sqd");
  PutU32At(sqd, 256 + 4, 256);  // its next_frame: itself
  PutFile(".sqd", sqd);
  auto writer = Open();
  EXPECT_EQ(Write(*writer, "C", "x"), 0) << "smaller than the free frame: would reuse it";
  EXPECT_EQ(Write(*writer, "C", std::string(400, 'y')), 0);
  std::vector<std::string> texts;
  for (const auto& [id, lines] : All(*Open())) texts.push_back(lines.at(0).substr(0, 6));
  EXPECT_EQ(texts, (std::vector<std::string>{"second", "x", "yyyyyy"}));
}

// Disk full in the middle of a change: the files go back to what they were.
// When even that fails, the next writer puts the old bytes back before it
// writes.
TEST_F(SquishDamaged, ChangeThatFailsHalfWayIsUndone) {
  const std::string sqd = File(".sqd"), sqi = File(".sqi");
  tFaultyPlatform faulty(fs_);
  auto base = Open(faulty);
  faulty.FailOn(foWrite, kErrDiskWrite, 3, 1);  // the journal and the first byte went out
  EXPECT_EQ(Write(*base, "C", "lost"), kErrDiskWrite);
  faulty.ClearFaults();
  EXPECT_EQ(File(".sqd"), sqd);
  EXPECT_EQ(File(".sqi"), sqi);
  EXPECT_FALSE(fs_.Exists(std::string(kPath) + ".sqj"));

  faulty.FailOn(foWrite, kErrDiskWrite, 3, 0);  // and every write after it: no rollback either
  EXPECT_EQ(Write(*base, "C", "lost"), kErrDiskWrite);
  faulty.ClearFaults();
  EXPECT_TRUE(fs_.Exists(std::string(kPath) + ".sqj"));
  auto next = Open();
  ASSERT_EQ(Write(*next, "D", "kept"), 0);
  EXPECT_FALSE(fs_.Exists(std::string(kPath) + ".sqj"));
  std::vector<std::string> texts;
  for (const auto& [id, lines] : All(*Open())) texts.push_back(lines.at(0));
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "second", "kept"}));
}

}  // namespace
}  // namespace kv
