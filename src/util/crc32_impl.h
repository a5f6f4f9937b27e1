// The two block routines behind Crc32Update, for the tests and benchmarks
// that compare them. Both continue a running value (no initial value, no final
// inversion).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

// Slicing by 16: sixteen table look-ups per 16 bytes.
[[nodiscard]] uint32_t Crc32UpdateSlicing(uint32_t crc, const char* data, size_t length);

// True when this CPU has carry-less multiplication (PCLMULQDQ with SSE4.1).
[[nodiscard]] bool Crc32HasClmul();

// Folding with carry-less multiplication; only when Crc32HasClmul(). Short
// blocks and the tail go through the slicing routine.
[[nodiscard]] uint32_t Crc32UpdateClmul(uint32_t crc, const char* data, size_t length);

// Below this length the folding does not pay for its set-up.
constexpr size_t kCrc32ClmulMin = 64;

}  // namespace kv
