#include "util/crc32.h"

#include <array>
#include <memory>

#include "util/crc32_impl.h"

namespace kv {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;  // reflected form of 04C11DB7
constexpr size_t kSlices = 16;
using tCrcTables = std::array<std::array<uint32_t, 256>, kSlices>;

// Table 0 is the classic byte table; table k gives the effect of a byte that
// is followed by k zero bytes, so sixteen bytes need sixteen independent
// look-ups instead of a chain of sixteen.
constexpr tCrcTables MakeTables() {
  tCrcTables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ ((value & 1) != 0 ? kPolynomial : 0);
    tables[0][i] = value;
  }
  for (size_t k = 1; k < kSlices; ++k) {
    for (size_t i = 0; i < 256; ++i) {
      uint32_t prev = tables[k - 1][i];
      tables[k][i] = (prev >> 8) ^ tables[0][prev & 0xFF];
    }
  }
  return tables;
}

constexpr tCrcTables kTables = MakeTables();

constexpr int kSharingRetries = 10;
constexpr uint32_t kSharingWaitMs = 1000;
constexpr size_t kFileBlock = 256 * 1024;

inline uint32_t Byte(const char* p, size_t i) { return static_cast<uint8_t>(p[i]); }

inline uint32_t Le32(const char* p) {
  return Byte(p, 0) | Byte(p, 1) << 8 | Byte(p, 2) << 16 | Byte(p, 3) << 24;
}

// The four table look-ups of one 32-bit word, table `first` for its lowest byte.
inline uint32_t Word(uint32_t word, size_t first) {
  return kTables[first][word & 0xFF] ^ kTables[first - 1][(word >> 8) & 0xFF] ^
         kTables[first - 2][(word >> 16) & 0xFF] ^ kTables[first - 3][word >> 24];
}

}  // namespace

uint32_t Crc32UpdateSlicing(uint32_t crc, const char* data, size_t length) {
  while (length >= kSlices) {
    crc = Word(Le32(data) ^ crc, 15) ^ Word(Le32(data + 4), 11) ^ Word(Le32(data + 8), 7) ^
          Word(Le32(data + 12), 3);
    data += kSlices;
    length -= kSlices;
  }
  for (size_t i = 0; i < length; ++i) crc = Crc32UpdateByte(crc, static_cast<uint8_t>(data[i]));
  return crc;
}

uint32_t Crc32UpdateByte(uint32_t crc, uint8_t byte) {
  return kTables[0][(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

uint32_t Crc32Update(uint32_t crc, const char* data, size_t length) {
  static const bool kClmul = Crc32HasClmul();
  if (kClmul && length >= kCrc32ClmulMin) return Crc32UpdateClmul(crc, data, length);
  return Crc32UpdateSlicing(crc, data, length);
}

uint32_t Crc32(std::string_view data) {
  return ~Crc32Update(0xFFFFFFFFu, data.data(), data.size());
}

int16_t FileCrc32(tPlatform& platform, std::string_view path, uint32_t& crc) {
  std::unique_ptr<tFile> file;
  int16_t rc = platform.Open(path, omRead, file);
  // The mailer may still be receiving the file; give it about ten seconds.
  for (int retry = 0; rc == kErrSharing && retry < kSharingRetries; ++retry) {
    platform.SleepMs(kSharingWaitMs);
    rc = platform.Open(path, omRead, file);
  }
  if (rc != kErrOk) return rc;

  rc = FileCrc32(*file, crc);
  (void)file->Close();
  return rc;
}

int16_t FileCrc32(tFile& file, uint32_t& result) {
  // Large blocks keep the folding routine busy and the number of reads small.
  static thread_local const std::unique_ptr<char[]> buf =
      std::make_unique_for_overwrite<char[]>(kFileBlock);
  uint32_t crc = 0xFFFFFFFFu;
  for (;;) {
    size_t got = 0;
    const int16_t rc = file.Read(buf.get(), kFileBlock, got);
    if (rc != kErrOk) return rc;
    if (got == 0) break;
    crc = Crc32Update(crc, buf.get(), got);
    if (got < kFileBlock) break;  // the end of the file
  }
  result = ~crc;
  return kErrOk;
}

}  // namespace kv
