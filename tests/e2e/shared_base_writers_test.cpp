// Writers of one message base at the same time on the real host: two objects
// of this process (as SCAN has its request and answer bases) and a second
// process, each writing its messages into every area of the base in turn,
// while this process marks messages received (the writer its own, the other
// object the writer's) and, where a deletion rewrites the chain of the base,
// deletes some. The format's lock must serialise them: afterwards every
// message is there once and whole, in its writer's order, each number once,
// and the counters and the format's own records agree. A format joins with a
// sharing record below. A *.MSG area has no lock: a writer takes the next
// free file name, and one that lost the name to another writer takes the
// next one, however often it loses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "msgbase/msgbase_worlds.h"
#include "msgbase/open_area.h"
#include "msgbase/squish_layout.h"
#include "platform/host_platform.h"
#include "util/files.h"

namespace kv {
namespace {

constexpr int kPerWriter = 150;
constexpr const char* kWriters[] = {"a", "b", "child"};

// The little-endian word at `at`, 0xDEAD past the end.
uint32_t LeAt(std::string_view bytes, size_t at, size_t width) {
  if (bytes.size() < at + width) return 0xDEAD;
  uint32_t v = 0;
  for (size_t i = width; i-- > 0;) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

std::string FileBytes(tPlatform& platform, const std::string& path) {
  std::string bytes;
  EXPECT_EQ(ReadWholeFile(platform, path, bytes), 0) << path;
  return bytes;
}

// Message n of a writer: texts of different lengths, some over a block of
// the formats that store text in blocks, so that a misplaced offset shows.
tModelMsg Numbered(const std::string& writer, int n) {
  tModelMsg m;
  m.Header.From = writer;
  m.Header.To = "FileFix";
  m.Header.Subject = writer + " " + std::to_string(n);
  m.Header.Orig = ParseAddress("2:240/1");
  m.Header.Dest = ParseAddress("2:240/500");
  m.Lines = {writer + " message " + std::to_string(n),
             std::string(static_cast<size_t>(n % 61), 'x')};
  for (int line = 0; line < n % 8; ++line) {
    m.Lines.push_back(std::string(70, static_cast<char>('a' + line)));
  }
  return m;
}

// What each area of the base holds after the writers: per message its number
// and what reads back.
struct tStored {
  int32_t Number = 0;
  tModelMsg Msg;
};

// What was written into one area, and by whom.
struct tAreaTally {
  std::set<std::pair<std::string, int>> Marked, Killed;
  std::vector<int32_t> KilledNumbers;
};

// How each format shares its base: the areas the writers write into, which
// numbers run together, and the checks of its own records.
template <class Format>
struct tSharing;

// One file per message: numbers start at 2 (1.msg is never written), and
// an object knows the files of its last look at the directory, so the one
// that marks another's message looks again.
template <>
struct tSharing<tFidoFormat> {
  static constexpr const char* kAreas[] = {"T:\\MAIL\\NET"};
  static constexpr bool kOneNumbering = false;
  static constexpr bool kKillRelinks = false;
  static constexpr int32_t kFirstNumber = 2;
  static constexpr bool kSeesNewOnOpen = true;
  static void Normalize(tModelMsg&, const tModelMsg&) {}
  static void CheckRecords(tPlatform&, const std::vector<std::vector<tStored>>&) {}
};

template <>
struct tSharing<tJamFormat> {
  static constexpr const char* kAreas[] = {"T:\\MAIL\\JAM\\NETMAIL"};
  static constexpr bool kOneNumbering = false;
  static constexpr bool kKillRelinks = false;  // a deletion sets a header bit
  static constexpr int32_t kFirstNumber = 1;
  static constexpr bool kSeesNewOnOpen = false;
  static void Normalize(tModelMsg&, const tModelMsg&) {}
  static void CheckRecords(tPlatform&, const std::vector<std::vector<tStored>>&) {}
};

// Deleting a message takes its frame out of the chain and its record out of
// the index, under the same lock as the writes.
template <>
struct tSharing<tSquishFormat> {
  static constexpr const char* kAreas[] = {"T:\\MAIL\\SQ\\NETMAIL"};
  static constexpr bool kOneNumbering = false;
  static constexpr bool kKillRelinks = true;
  static constexpr int32_t kFirstNumber = 1;
  static constexpr bool kSeesNewOnOpen = false;
  static void Normalize(tModelMsg&, const tModelMsg&) {}
  // The frame chain from the header's first frame holds the indexed frames
  // in order, and no journal is left.
  static void CheckRecords(tPlatform& platform, const std::vector<std::vector<tStored>>& stored) {
    const std::string sqd = FileBytes(platform, "T:\\MAIL\\SQ\\NETMAIL.sqd");
    const std::string sqi = FileBytes(platform, "T:\\MAIL\\SQ\\NETMAIL.sqi");
    std::vector<uint32_t> chain, indexed;
    for (uint32_t ofs = LeAt(sqd, 104, 4); ofs != 0 && ofs != 0xDEAD && chain.size() < 10000;
         ofs = LeAt(sqd, ofs + 4, 4)) {
      chain.push_back(ofs);
    }
    for (size_t at = 0; at + kSqIndexRecSize <= sqi.size(); at += kSqIndexRecSize) {
      indexed.push_back(LeAt(sqi, at, 4));
    }
    EXPECT_EQ(chain, indexed) << "the frame chain holds the indexed frames in order";
    EXPECT_EQ(indexed.size(), stored[0].size());
    EXPECT_FALSE(FileExists(platform, "T:\\MAIL\\SQ\\NETMAIL.sqj"));
  }
};

// Two boards of one base: numbers run through the whole base.
template <>
struct tSharing<tHudsonFormat> {
  static constexpr const char* kAreas[] = {"001T:\\MAIL\\HUDSON", "002T:\\MAIL\\HUDSON"};
  static constexpr bool kOneNumbering = true;
  static constexpr bool kKillRelinks = false;
  static constexpr int32_t kFirstNumber = 1;
  static constexpr bool kSeesNewOnOpen = false;
  // Not compared: the date and time, and the destination (no point involved).
  static void Normalize(tModelMsg& got, const tModelMsg& want) {
    got.Header.Date = want.Header.Date;
    got.Header.Time = want.Header.Time;
    got.Header.Dest = want.Header.Dest;
  }
  static void CheckRecords(tPlatform&, const std::vector<std::vector<tStored>>&) {}
};

// Two areas of one root: each numbers its own, the root keeps a count per
// area and a fast record (8 bytes: area at 4, number at 6) per message.
template <>
struct tSharing<tEzycomFormat> {
  static constexpr const char* kAreas[] = {"0001T:\\MAIL\\EZY", "0002T:\\MAIL\\EZY"};
  static constexpr bool kOneNumbering = false;
  static constexpr bool kKillRelinks = false;
  static constexpr int32_t kFirstNumber = 1;
  static constexpr bool kSeesNewOnOpen = false;
  static void Normalize(tModelMsg&, const tModelMsg&) {}
  static void CheckRecords(tPlatform& platform, const std::vector<std::vector<tStored>>& stored) {
    const std::string counts = FileBytes(platform, "T:\\MAIL\\EZY\\MsgCount.Bbs");
    const std::string fast = FileBytes(platform, "T:\\MAIL\\EZY\\MsgFast.Bbs");
    size_t total = 0;
    for (const std::vector<tStored>& area : stored) total += area.size();
    ASSERT_EQ(fast.size(), size_t{8} * total) << "one fast record per message";
    std::map<uint32_t, std::set<uint32_t>> fastNumbers;
    for (size_t at = 0; at + 8 <= fast.size(); at += 8) {
      fastNumbers[LeAt(fast, at + 4, 2)].insert(LeAt(fast, at + 6, 2));
    }
    for (uint32_t area = 1; area <= stored.size(); ++area) {
      EXPECT_EQ(LeAt(counts, (area - 1) * 2, 2), stored[area - 1].size())
          << "no count lost in area " << area;
      EXPECT_EQ(fastNumbers[area].size(), stored[area - 1].size()) << "each number once";
    }
  }
};

template <class W>
class SharedBaseWriters : public ::testing::Test {
 protected:
  using tFormat = typename W::tFormat;
  using tShare = tSharing<tFormat>;
  static constexpr size_t kAreaCount = std::size(tShare::kAreas);
  using tBase = typename tFormat::tBase;
  using tObjects = std::vector<std::unique_ptr<tBase>>;

  void SetUp() override { ASSERT_FALSE(world_.HostWorld.Root().empty()) << "no scratch root"; }
  tPlatform& P() { return world_.HostWorld.Platform(); }

  // --- The message base calls of this suite, all here.

  // One object per area, each opened as another program opens it.
  static tObjects OpenAll(tPlatform& platform) {
    tObjects bases;
    for (const char* path : tShare::kAreas) {
      auto base = std::make_unique<tBase>(platform);
      base->SetAreaPath(path);
      if (base->OpenArea() != 0) return {};
      base->SetAreaKind(akNetmail);
      bases.push_back(std::move(base));
    }
    return bases;
  }
  void CreateAll() {
    for (const char* path : tShare::kAreas) {
      auto base = std::make_unique<tBase>(P());
      base->SetAreaPath(path);
      if (!base->AreaExists()) {
        ASSERT_EQ(base->CreateArea(0, 0), 0) << path;
      }
    }
  }
  // Writes the message; its number, or -1 when the write failed.
  static int32_t Write(tMsgBase& base, const tModelMsg& msg) {
    return WriteModel(base, msg) == 0 ? base.GetMsgNumber() : -1;
  }
  // Marks message `number` received through `base`, or deletes it.
  static int16_t Mark(tMsgBase& base, int32_t number, bool kill) {
    if (tShare::kSeesNewOnOpen && base.OpenArea() != 0) return -1;
    base.SeekFirst(number);
    if (!base.SeekFound() || base.GetMsgNumber() != number) return -1;
    tMsgHeader header = base.ReadHeader();
    if (kill) return base.KillMessage();
    header.Attrs |= maReceived;
    return base.UpdateHeader(header);
  }
  static std::vector<tStored> ReadAll(tMsgBase& base) {
    std::vector<tStored> out;
    for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
      out.push_back({base.GetMsgNumber(), ReadModel(base, maReceived)});
    }
    return out;
  }
  static int32_t Count(tBase& base) { return base.GetMessageCount(); }
  static int32_t Highest(tBase& base) { return base.GetHighestNumber(); }

  // --- The harness.

  // The child's writer: its own platform and objects, so its own locks.
  static int WriteAsChild() {
    std::unique_ptr<tPlatform> own = MakeHostPlatform();
    tObjects bases = OpenAll(*own);
    int failures = bases.empty() ? 1 : 0;
    for (int n = 0; !bases.empty() && n < kPerWriter; ++n) {
      for (auto& base : bases) failures += Write(*base, Numbered("child", n)) < 0;
    }
    return failures;
  }
  // Writers a and b in this process while the child writes; what was marked
  // and deleted in each area.
  std::vector<tAreaTally> WriteHere() {
    std::vector<tAreaTally> tally(kAreaCount);
    tObjects a = OpenAll(P()), b = OpenAll(P());
    EXPECT_TRUE(!a.empty() && !b.empty());
    if (a.empty() || b.empty()) return tally;
    for (int n = 0; n < kPerWriter; ++n) {
      for (size_t area = 0; area < kAreaCount; ++area) {
        const int32_t number = Write(*a[area], Numbered("a", n));
        EXPECT_GT(number, 0) << "a " << n;
        EXPECT_GT(Write(*b[area], Numbered("b", n)), 0) << "b " << n;
        if (area != 0) continue;
        // SCAN marks a request received while others write: the writer's own
        // object, and the other one.
        const bool kill = tShare::kKillRelinks && n % 20 == 19;
        if (n % 10 == 0 || n % 10 == 9) {
          tMsgBase& by = n % 10 == 0 ? *a[area] : *b[area];
          EXPECT_EQ(Mark(by, number, kill), 0) << n;
          (kill ? tally[area].Killed : tally[area].Marked).insert({"a", n});
          if (kill) tally[area].KilledNumbers.push_back(number);
        }
      }
    }
    return tally;
  }

  // Every message whole and as written, each writer's in its order.
  void CheckArea(const std::vector<tStored>& stored, const tAreaTally& tally, size_t area) {
    std::map<std::string, std::vector<int>> seen;
    int32_t last = 0;
    for (const tStored& s : stored) {
      EXPECT_GT(s.Number, last) << "numbers rise in the order of the area";
      last = s.Number;
      const size_t blank = s.Msg.Header.Subject.find(' ');
      ASSERT_NE(blank, std::string::npos) << s.Msg.Header.Subject;
      const std::string writer = s.Msg.Header.Subject.substr(0, blank);
      const int n = std::stoi(s.Msg.Header.Subject.substr(blank + 1));
      tModelMsg want = Numbered(writer, n);
      if (tally.Marked.contains({writer, n})) want.Header.Attrs = maReceived;
      tModelMsg got = s.Msg;
      tShare::Normalize(got, want);
      EXPECT_EQ(Describe(got), Describe(want)) << s.Msg.Header.Subject;
      seen[writer].push_back(n);
    }
    for (const char* writer : kWriters) {
      std::vector<int> all;
      for (int n = 0; n < kPerWriter; ++n) {
        if (!tally.Killed.contains({writer, n})) all.push_back(n);
      }
      EXPECT_EQ(seen[writer], all)
          << writer << " in area " << area << ": every message, in its writer's order";
    }
  }
  // The numbers of each numbering, those of deleted messages included, are
  // 1 to the number of messages written into it: no gaps, no repeats.
  static void CheckNumbers(const std::vector<std::vector<tStored>>& stored,
                           const std::vector<tAreaTally>& tally) {
    std::vector<std::vector<int32_t>> numberings(tShare::kOneNumbering ? 1 : kAreaCount);
    for (size_t area = 0; area < kAreaCount; ++area) {
      std::vector<int32_t>& numbers = numberings[tShare::kOneNumbering ? 0 : area];
      for (const tStored& s : stored[area]) numbers.push_back(s.Number);
      numbers.insert(numbers.end(), tally[area].KilledNumbers.begin(),
                     tally[area].KilledNumbers.end());
    }
    for (std::vector<int32_t>& numbers : numberings) {
      std::sort(numbers.begin(), numbers.end());
      for (size_t i = 0; i < numbers.size(); ++i) {
        ASSERT_EQ(numbers[i], static_cast<int32_t>(i) + tShare::kFirstNumber)
            << "no gaps, no repeats";
      }
    }
  }

  W world_;
};

using tSharedWorlds =
    ::testing::Types<tMsgWorld<tFidoFormat, tHostWorld>, tMsgWorld<tJamFormat, tHostWorld>,
                     tMsgWorld<tSquishFormat, tHostWorld>, tMsgWorld<tHudsonFormat, tHostWorld>,
                     tMsgWorld<tEzycomFormat, tHostWorld>>;
TYPED_TEST_SUITE(SharedBaseWriters, tSharedWorlds, tMsgWorldNames);

TYPED_TEST(SharedBaseWriters, TwoObjectsAndAnotherProcessLoseNothing) {
  this->CreateAll();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(TestFixture::WriteAsChild() == 0 ? 0 : 1);
  std::vector<tAreaTally> tally = this->WriteHere();
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's writes failed";

  typename TestFixture::tObjects check = TestFixture::OpenAll(this->P());
  ASSERT_EQ(check.size(), TestFixture::kAreaCount);
  std::vector<std::vector<tStored>> stored;
  for (auto& base : check) stored.push_back(TestFixture::ReadAll(*base));
  int32_t written = 0;
  for (size_t area = 0; area < check.size(); ++area) {
    this->CheckArea(stored[area], tally[area], area);
    EXPECT_EQ(TestFixture::Count(*check[area]), static_cast<int32_t>(stored[area].size()))
        << "no counter update lost in area " << area;
    const int32_t here = static_cast<int32_t>(std::size(kWriters)) * kPerWriter;
    written += here;
    if (!TestFixture::tShare::kOneNumbering) {
      EXPECT_EQ(TestFixture::Highest(*check[area]), here + TestFixture::tShare::kFirstNumber - 1)
          << "the highest number is the last written";
    }
  }
  if (TestFixture::tShare::kOneNumbering) {
    for (auto& base : check) EXPECT_EQ(TestFixture::Highest(*base), written);
  }
  TestFixture::CheckNumbers(stored, tally);
  TestFixture::tShare::CheckRecords(this->P(), stored);
}

}  // namespace
}  // namespace kv
