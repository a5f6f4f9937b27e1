// CRC-32 by folding with carry-less multiplication (PCLMULQDQ).
//
// The message is a polynomial over GF(2); its CRC is the message times x^32
// modulo P. A 128-bit block whose end lies d bits before the end of the
// message contributes block * x^d; splitting the block into its two 64-bit
// lanes, that is lane_a * x^(d+64) + lane_b * x^d, and each power can be
// replaced by its remainder modulo P, a 32-bit constant. So a block is
// "folded" onto the block d bits further on with two multiplications and
// XORs, four blocks at a time in independent chains (d = 512), then onto
// each other (d = 128). The last 128 bits are reduced to 96 and 64 bits the
// same way and to the 32-bit remainder by Barrett reduction. The bit order is
// the reflected one of the byte-wise algorithm, which is why every constant
// is bit-reversed and shifted left by one.
#include "util/crc32_impl.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KV_CRC32_CLMUL 1
#include <immintrin.h>
#endif

namespace kv {

#ifdef KV_CRC32_CLMUL

namespace {

// x^e mod P (P = 104C11DB7), reflected in 32 bits and shifted left by one.
constexpr int64_t kFold512A = 0x154442BD4;  // e = 4 * 128 + 32, first lane of a block
constexpr int64_t kFold512B = 0x1C6E41596;  // e = 4 * 128 - 32, second lane
constexpr int64_t kFold128A = 0x1751997D0;  // e = 128 + 32
constexpr int64_t kFold128B = 0x0CCAA009E;  // e = 128 - 32
constexpr int64_t kFold64 = 0x163CD6124;    // e = 64
// floor(x^64 / P) and P itself, both reflected in 33 bits.
constexpr int64_t kBarrettMu = 0x1F7011641;
constexpr int64_t kBarrettPoly = 0x1DB710641;

#define KV_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

KV_CLMUL_TARGET inline __m128i Load(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x moved onto the block that `k` reaches, added to `next`.
KV_CLMUL_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  __m128i first = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i second = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(first, second), next);
}

// The running CRC value of a message whose last 128 bits are x.
KV_CLMUL_TARGET inline uint32_t Reduce(__m128i x) {
  const __m128i fold128 = _mm_set_epi64x(kFold128B, kFold128A);
  const __m128i low32 = _mm_setr_epi32(-1, 0, 0, 0);
  // 128 to 96 bits; this multiplies in the x^32 of the CRC's definition.
  x = _mm_xor_si128(_mm_clmulepi64_si128(x, fold128, 0x10), _mm_srli_si128(x, 8));
  // 96 to 64 bits.
  __m128i top = _mm_and_si128(x, low32);
  x = _mm_xor_si128(_mm_clmulepi64_si128(top, _mm_set_epi64x(0, kFold64), 0x00),
                    _mm_srli_si128(x, 4));
  // 64 to 32 bits: quotient estimate times mu, then the quotient times P.
  const __m128i barrett = _mm_set_epi64x(kBarrettPoly, kBarrettMu);
  __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x00);
  __m128i product = _mm_clmulepi64_si128(_mm_and_si128(quotient, low32), barrett, 0x10);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, product), 1));
}

// length >= 64 and a multiple of 16.
KV_CLMUL_TARGET uint32_t FoldBlocks(uint32_t crc, const char* data, size_t length) {
  // The running value enters as if it were XORed into the first four bytes.
  __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = Load(data + 16);
  __m128i x2 = Load(data + 32);
  __m128i x3 = Load(data + 48);
  data += 64;
  length -= 64;

  const __m128i fold512 = _mm_set_epi64x(kFold512B, kFold512A);
  while (length >= 64) {
    x0 = Fold(x0, fold512, Load(data));
    x1 = Fold(x1, fold512, Load(data + 16));
    x2 = Fold(x2, fold512, Load(data + 32));
    x3 = Fold(x3, fold512, Load(data + 48));
    data += 64;
    length -= 64;
  }

  const __m128i fold128 = _mm_set_epi64x(kFold128B, kFold128A);
  __m128i x = Fold(x0, fold128, x1);
  x = Fold(x, fold128, x2);
  x = Fold(x, fold128, x3);
  for (; length >= 16; data += 16, length -= 16) x = Fold(x, fold128, Load(data));
  return Reduce(x);
}

}  // namespace

bool Crc32HasClmul() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

uint32_t Crc32UpdateClmul(uint32_t crc, const char* data, size_t length) {
  if (length < kCrc32ClmulMin) return Crc32UpdateSlicing(crc, data, length);
  size_t folded = length & ~size_t{15};
  crc = FoldBlocks(crc, data, folded);
  return Crc32UpdateSlicing(crc, data + folded, length - folded);
}

#else

bool Crc32HasClmul() { return false; }

uint32_t Crc32UpdateClmul(uint32_t crc, const char* data, size_t length) {
  return Crc32UpdateSlicing(crc, data, length);
}

#endif

}  // namespace kv
