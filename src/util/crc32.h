// CRC-32 of ISO 3309 / ITU-T V.42 (reflected polynomial EDB88320), the CRC of
// ZIP and of FidoNet TIC files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace kv {

// One step over a block: no initial value, no final inversion (the caller's).
[[nodiscard]] uint32_t Crc32Update(uint32_t crc, const char* data, size_t length);
// One byte, table driven.
[[nodiscard]] uint32_t Crc32UpdateByte(uint32_t crc, uint8_t byte);
// The complete CRC-32 of a text (initial FFFFFFFF, final inversion).
[[nodiscard]] uint32_t Crc32(std::string_view data);

// The CRC-32 of a whole file into `crc`. The result is the code of the open
// or read that failed (`crc` is then untouched): a file that cannot be read
// whole has no CRC. A file held by another program is retried for about ten
// seconds.
[[nodiscard]] int16_t FileCrc32(tPlatform& platform, std::string_view path, uint32_t& crc);
// The CRC of what is left to read of an open file into `result`.
[[nodiscard]] int16_t FileCrc32(tFile& file, uint32_t& result);

}  // namespace kv
