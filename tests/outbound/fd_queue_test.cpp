/*
 * Checks how the FrontDoor file queue is written and read back. Entries built in memory are
 * encoded and compared with handwritten bytes, or put behind a valid 1024-byte header and given to
 * the reader. The reader's cases add damaged or cut entries and check together the paths found,
 * the bytes left over as tail and the line logged. The log lies on an in-memory platform, so no
 * real disk is touched.
 */
#include "outbound/fd_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/mem_platform.h"

namespace kv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using namespace std::string_literals;

// 2:240/5.1, crash and truncate, queued at 01020304 hex.
const std::string kGoldenEntry =
    "\x20\x00"s
    "\x04\x03\x02\x01"s
    "\x08\x00\x20\x04"s
    "\x04\x03\x02\x01"s
    "\x09"
    "2:240/5.1"
    "\x08"
    "C:\\A.ZIP"
    "\x00"s;

// The signature is 22 bytes: 20 characters, 1A and a zero. Bytes 22 and 23 are the revision, two
// four-byte times follow with the low byte first, and zeros fill the rest up to 1024.
std::string GoldenHeader() {
  std::string header =
      "FrontDoor File Queue\x1a\x00"s
      "\x00\x01"s
      "\x00\x10\x5e\x5f"s
      "\x00\x10\x5e\x5f"s;
  header.append(1024 - header.size(), '\0');
  return header;
}

tFdEntry Entry(std::string_view path, uint32_t flags = kFdAlways) {
  tFdEntry entry;
  entry.Queued = entry.Second = 0x01020304;
  entry.Flags = flags;
  entry.Addr = "2:240/1";
  entry.Path = std::string(path);
  return entry;
}

std::string Encoded(const tFdEntry& entry) {
  std::string out;
  EncodeFdEntry(entry, out);
  return out;
}

TEST(FdQueueRecords, HeaderAndEntryHaveTheMailersBytes) {
  std::string header;
  EncodeFdHeader({0x5f5e1000, 0x5f5e1000, 0, 0}, header);
  EXPECT_EQ(header, GoldenHeader());

  // The length word counts what follows it: 12 bytes of numbers, 1 + 9 for the address, 1 + 8 for
  // the path and 1 for the empty last text make 32, hex 20.
  tFdEntry entry = Entry("C:\\A.ZIP", kFdAlways | kFdCrash | kFdTruncate);
  entry.Addr = "2:240/5.1";
  EXPECT_EQ(Encoded(entry), kGoldenEntry);
}

// The cases cut and change the header at its field borders. Forty bytes are enough, as the zeros
// behind are not needed. Byte 21 still belongs to the signature, and 23 bytes hold a whole
// signature but only half a revision.
TEST(FdQueueRecords, HeaderCheckNamesWhatIsWrong) {
  struct {
    std::string Bytes;
    tFdHeaderCheck Expected;
  } cases[] = {
      {GoldenHeader(), hcValid},
      {GoldenHeader().substr(0, 40), hcValid},
      {"Frontdoor" + GoldenHeader().substr(9), hcBadSignature},
      {GoldenHeader().substr(0, 21) + "\x01"s + GoldenHeader().substr(22), hcBadSignature},
      {GoldenHeader().substr(0, 22) + "\x01\x00"s + GoldenHeader().substr(24), hcBadRevision},
      {GoldenHeader().substr(0, 23), hcBadRevision},
      {"", hcBadSignature},
  };
  for (const auto& c : cases) {
    tFdHeader header;
    EXPECT_EQ(DecodeFdHeader(c.Bytes, header), c.Expected) << c.Bytes.size() << " bytes";
    if (c.Expected == hcValid) {
      EXPECT_EQ(header.Created, 0x5f5e1000u);
    }
  }
}

TEST(FdQueueRecords, TextsAreCutTo255Characters) {
  const std::string longPath(300, 'p');
  std::string out;
  EncodeFdEntry(Entry(longPath), out);
  // A text has one byte for its length, so 255 is the most it can say. The length word becomes 15
  // + 7 + 255 = 277, stored as 15 01 hex.
  ASSERT_EQ(out.size(), 2 + 15 + 7 + 255u);
  EXPECT_EQ(static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8, 15 + 7 + 255);

  tMemPlatform mem;
  tLog log(mem);
  tFdEntries read = ReadFdEntries(GoldenHeader() + out, &log);
  ASSERT_EQ(read.Entries.size(), 1u);
  EXPECT_EQ(read.Entries[0].Path, longPath.substr(0, 255));
}

// What the reader makes of the bytes after a valid header.
struct tReadCase {
  const char* Name;
  std::string After;
  std::vector<std::string> Paths;
  size_t Tail = 0;
  std::string LogText;  // a line the log must hold; empty: no line at all
};

class FdQueueRead : public ::testing::TestWithParam<tReadCase> {};

TEST_P(FdQueueRead, ReadsWholeEntriesAndNeverPastTheEnd) {
  const tReadCase& c = GetParam();
  tMemPlatform mem;
  ASSERT_TRUE(mem.MakeDirs("C:\\LOG"));
  tLog log(mem);
  ASSERT_TRUE(log.OpenLog("C:\\LOG\\KV.LOG", "KV", "test"));
  const std::string queue = GoldenHeader() + c.After;
  tFdEntries read = ReadFdEntries(queue, &log);
  log.CloseLog();

  std::vector<std::string> paths;
  for (const tFdEntry& entry : read.Entries) paths.push_back(entry.Path);
  EXPECT_EQ(paths, c.Paths);
  EXPECT_EQ(read.Tail, c.Tail);
  // End and Tail must together cover the queue, so that no byte is lost or counted twice.
  EXPECT_EQ(read.End + read.Tail, queue.size());
  std::string text = mem.ReadFile("C:\\LOG\\KV.LOG").value_or("");
  if (c.LogText.empty()) {
    EXPECT_THAT(text, Not(HasSubstr("tFDOutbound")));
  } else {
    EXPECT_THAT(text, HasSubstr(c.LogText));
  }
}

// Puts bytes inside the entry by raising its length word: for path "A" and three bytes of garbage
// it goes from 23 to 26. The reader must find the next entry right behind them.
std::string WithGarbage(const tFdEntry& entry, std::string_view garbage) {
  std::string out = Encoded(entry);
  const uint16_t len = static_cast<uint16_t>(out.size() - 2 + garbage.size());
  out[0] = static_cast<char>(len & 0xff);
  out[1] = static_cast<char>(len >> 8);
  return out + std::string(garbage);
}

// An entry of 10 bytes cannot hold the 15 fixed ones and is stepped over by its own length; length
// 0 moves on by just the length word. A length that runs past the end stops the reading: "last cut
// short" leaves 9 bytes, two of length and 7 of the 23 promised. In the last case the 17 bytes end
// in a text that claims 9 characters but has 2 left.
INSTANTIATE_TEST_SUITE_P(
    Cases, FdQueueRead,
    ::testing::Values(
        tReadCase{"empty", "", {}}, tReadCase{"golden", kGoldenEntry, {"C:\\A.ZIP"}},
        tReadCase{"two", Encoded(Entry("A")) + Encoded(Entry("B")), {"A", "B"}},
        tReadCase{"too small then whole",
                  "\x0a\x00"s + std::string(10, 'x') + Encoded(Entry("B")),
                  {"B"},
                  0,
                  "tFDOutbound: Entry too small => skipping 10 Bytes."},
        tReadCase{"length zero", "\x00\x00"s + Encoded(Entry("B")), {"B"}, 0, "skipping 0 Bytes."},
        tReadCase{"garbage",
                  WithGarbage(Entry("A"), "xyz") + Encoded(Entry("B")),
                  {"A", "B"},
                  0,
                  "tFDOutbound: skipped 3 Bytes of garbage."},
        tReadCase{"last cut short",
                  Encoded(Entry("A")) + Encoded(Entry("B")).substr(0, 9),
                  {"A"},
                  9,
                  "tFDOutbound: Entry runs past the end of the queue => ignoring 9 Bytes."},
        tReadCase{
            "odd byte at the end", Encoded(Entry("A")) + "\x05"s, {"A"}, 1, "ignoring 1 Bytes."},
        tReadCase{"length past the end",
                  "\xff\xff"s + Encoded(Entry("A")),
                  {},
                  2 + Encoded(Entry("A")).size(),
                  "runs past the end"},
        // A text longer than the entry says is empty, and so are those after it.
        tReadCase{"text past its entry",
                  "\x11\x00"s + std::string(12, '\0') +
                      "\x01"
                      "A"
                      "\x09"
                      "BC" +
                      Encoded(Entry("D")),
                  {"", "D"}}),
    [](const ::testing::TestParamInfo<tReadCase>& test) {
      std::string name;
      for (const char* p = test.param.Name; *p != 0; ++p) {
        // Test names may hold only letters, digits and underscores, so "length zero" becomes
        // "lengthzero". Two cases must not end up with the same name.
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

}  // namespace
}  // namespace kv
