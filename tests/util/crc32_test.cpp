/*
 * Checks the CRC-32 routines against a slow reference and fixed answers, then the CRC of whole
 * files through a simulated platform. Paths lists the update functions this machine can run, and
 * tests feed them the same start values and bytes as BitwiseUpdate. The update functions pass on
 * the raw register, so a caller starts at 0xFFFFFFFF and inverts at the end, while Crc32 and
 * FileCrc32 give the finished value. In the file tests faulty_ stands in front of mem_: faults and
 * call counts belong to the first, file contents and slept time to the second.
 */
#include "util/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "util/crc32_impl.h"

namespace kv {
namespace {

// Bit by bit from the definition, no tables: the yardstick for every fast path.
uint32_t BitwiseUpdate(uint32_t crc, std::string_view data) {
  // The bytes must be unsigned: a negative char would be sign-extended and disturb the upper 24
  // bits of the register as well.
  for (unsigned char byte : data) {
    crc ^= byte;
    // The lowest bit leaves first, so this is the reflected form of the polynomial. With crc 0 and
    // byte 0x80, seven shifts leave 1 and the eighth gives 0xEDB88320, the value KnownAnswers
    // expects from the byte step.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320u : 0);
  }
  return crc;
}

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

using tUpdateFn = uint32_t (*)(uint32_t, const char*, size_t);

struct tPath {
  const char* Name;
  tUpdateFn Fn;
};

std::vector<tPath> Paths() {
  std::vector<tPath> paths = {{"dispatch", Crc32Update}, {"slicing", Crc32UpdateSlicing}};
  // Without the check the call could reach instructions the processor lacks. Where it says no, the
  // list has two entries and the tests pass without covering this path.
  if (Crc32HasClmul()) paths.push_back({"clmul", Crc32UpdateClmul});
  return paths;
}

TEST(Crc32, KnownAnswers) {
  struct {
    std::string_view text;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000},
      {"a", 0xE8B7BE43},
      {"abc", 0x352441C2},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
  };
  for (const auto& c : cases) EXPECT_EQ(Crc32(c.text), c.crc) << c.text;

  // The table entries of the byte step for one bit each.
  EXPECT_EQ(Crc32UpdateByte(0, 0x01), 0x77073096u);
  EXPECT_EQ(Crc32UpdateByte(0, 0x80), 0xEDB88320u);
  // The byte step neither presets nor inverts the register, so both are done by hand here.
  uint32_t crc = 0xFFFFFFFF;
  for (char c : std::string_view("123456789")) crc = Crc32UpdateByte(crc, static_cast<uint8_t>(c));
  EXPECT_EQ(~crc, 0xCBF43926u);
}

TEST(Crc32, EveryPathAgreesWithTheBitwiseDefinition) {
  // Lengths around the 16-byte steps and the 64-byte folding blocks, and a
  // few big ones; every start offset within a 16-byte line.
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {1023, 1024, 4096 + 7, 65536 + 15, 1000003}) lengths.push_back(n);
  // The 16 spare bytes keep the longest piece inside the buffer at offset 15.
  const std::string data = RandomBytes(1000003 + 16, 1);
  std::mt19937 gen(2);
  for (const tPath& path : Paths()) {
    for (size_t length : lengths) {
      // Long pieces take offsets 0, 5, 10 and 15 to save time; lengths up to 4096 take all
      // sixteen.
      for (size_t offset = 0; offset < 16; offset += (length > 4096 ? 5 : 1)) {
        std::string_view piece(data.data() + offset, length);
        // A random register shows that a path really mixes in the value it is given and does not
        // rely on the usual 0xFFFFFFFF.
        uint32_t start = gen();
        ASSERT_EQ(path.Fn(start, piece.data(), piece.size()), BitwiseUpdate(start, piece))
            << path.Name << " length " << length << " offset " << offset;
      }
    }
  }
}

TEST(Crc32, UpdatesInPiecesEqualOneUpdate) {
  const std::string data = RandomBytes(5000, 3);
  const uint32_t whole = Crc32Update(0xFFFFFFFF, data.data(), data.size());
  for (size_t cut : {1, 15, 63, 64, 65, 2500, 4999}) {
    // The register goes from one call to the next as it is. Inverting it between the pieces would
    // give another CRC.
    uint32_t crc = Crc32Update(0xFFFFFFFF, data.data(), cut);
    crc = Crc32Update(crc, data.data() + cut, data.size() - cut);
    EXPECT_EQ(crc, whole) << "cut at " << cut;
  }
}

TEST(Crc32, DataThatFoldsToZeroAndAllOnes) {
  for (char fill : {'\0', '\xFF'}) {
    for (size_t length : {64, 1000, 70000}) {
      std::string data(length, fill);
      for (const tPath& path : Paths()) {
        EXPECT_EQ(path.Fn(0xFFFFFFFF, data.data(), length), BitwiseUpdate(0xFFFFFFFF, data))
            << path.Name << " fill " << int(fill) << " length " << length;
        // With start 0 and zero bytes the register stays 0 throughout, a case in which a fast path
        // has nothing but zeros to fold.
        EXPECT_EQ(path.Fn(0, data.data(), length), BitwiseUpdate(0, data)) << path.Name;
      }
    }
  }
}

class FileCrc : public ::testing::Test {
 protected:
  // The CRC of the file, or the code of the call that failed.
  static std::variant<int16_t, uint32_t> Sum(tPlatform& platform, std::string_view path) {
    // A recognisable preset: if FileCrc32 reported success without storing a result, this value
    // would come back and match no expected CRC.
    uint32_t crc = 0x12345678u;
    const int16_t rc = FileCrc32(platform, path, crc);
    if (rc != kErrOk) return rc;
    return crc;
  }
  using tSum = std::variant<int16_t, uint32_t>;

  tMemPlatform mem_;
  // Must stay below mem_, because members are constructed in the order of their declaration and
  // this one is built on it.
  tFaultyPlatform faulty_{mem_};
};

TEST_F(FileCrc, WholeFileInSeveralBlocks) {
  // 614417 bytes, an odd number, so that the last block is a partial one for any even block size.
  const std::string content = RandomBytes(600 * 1024 + 17, 4);
  ASSERT_TRUE(mem_.WriteFile("C:\\IN\\BIG.ZIP", content));
  EXPECT_EQ(Sum(mem_, "C:\\IN\\BIG.ZIP"), tSum(~BitwiseUpdate(0xFFFFFFFF, content)));
  ASSERT_TRUE(mem_.WriteFile("C:\\IN\\ABC.TXT", "abc"));
  EXPECT_EQ(Sum(mem_, "c:\\in\\abc.txt"), tSum(0x352441C2u));
  ASSERT_TRUE(mem_.WriteFile("C:\\IN\\EMPTY", ""));
  EXPECT_EQ(Sum(mem_, "C:\\IN\\EMPTY"), tSum(0u));
}

TEST_F(FileCrc, MissingFileGivesItsCodeWithoutWaiting) {
  // Another file in the same directory makes the directory exist, so the code is the one for a
  // missing file and not for a missing path.
  ASSERT_TRUE(mem_.WriteFile("C:\\IN\\OTHER.ZIP", "x"));
  EXPECT_EQ(Sum(faulty_, "C:\\IN\\NONE.ZIP"), tSum(kErrFileNotFound));
  EXPECT_EQ(faulty_.Calls(foOpen), 1u);
  EXPECT_EQ(mem_.SleptMs(), 0u);
}

TEST_F(FileCrc, SharingViolationIsRetriedEverySecond) {
  ASSERT_TRUE(mem_.WriteFile("C:\\IN\\ABC.TXT", "abc"));
  // Opens one to three fail and the fourth succeeds, which makes four calls and three waits of
  // 1000 ms.
  faulty_.FailOn(foOpen, kErrSharing, 1, 3);
  EXPECT_EQ(Sum(faulty_, "C:\\IN\\ABC.TXT"), tSum(0x352441C2u));
  EXPECT_EQ(faulty_.Calls(foOpen), 4u);
  EXPECT_EQ(mem_.SleptMs(), 3000u);
}

TEST_F(FileCrc, GivesUpAfterTenRetries) {
  ASSERT_TRUE(mem_.WriteFile("C:\\IN\\ABC.TXT", "abc"));
  faulty_.FailAlways(foOpen, kErrSharing);
  EXPECT_EQ(Sum(faulty_, "C:\\IN\\ABC.TXT"), tSum(kErrSharing));
  // The first try and ten retries make 11 opens with 10 waits between them; there is no wait after
  // the last failure.
  EXPECT_EQ(faulty_.Calls(foOpen), 11u);
  EXPECT_EQ(mem_.SleptMs(), 10000u);
}

TEST_F(FileCrc, OnlyASharingViolationIsRetried) {
  ASSERT_TRUE(mem_.WriteFile("C:\\IN\\ABC.TXT", "abc"));
  faulty_.FailOn(foOpen, kErrAccessDenied);
  EXPECT_EQ(Sum(faulty_, "C:\\IN\\ABC.TXT"), tSum(kErrAccessDenied));
  EXPECT_EQ(faulty_.Calls(foOpen), 1u);
  EXPECT_EQ(mem_.SleptMs(), 0u);
}

TEST_F(FileCrc, ReadErrorGivesNoCrc) {
  // A read error is no CRC of anything: not of the bytes before it either,
  // in the first block or a later one.
  const std::string content = RandomBytes(600 * 1024, 5);
  ASSERT_TRUE(mem_.WriteFile("C:\\IN\\BIG.ZIP", content));
  for (int failing : {1, 2, 3}) {
    faulty_.FailOn(foRead, kErrDiskRead, failing);
    EXPECT_EQ(Sum(faulty_, "C:\\IN\\BIG.ZIP"), tSum(kErrDiskRead)) << "read " << failing;
    faulty_.ClearFaults();
  }
}

}  // namespace
}  // namespace kv
