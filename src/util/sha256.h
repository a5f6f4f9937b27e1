// SHA-256 (FIPS 180-4): the digest that some processors add to their TICs
// beside the CRC.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kv {

using tSha256Digest = std::array<uint8_t, 32>;

// A running digest: Update any number of times, then Final once.
class tSha256 {
 public:
  tSha256();
  void Update(const char* data, size_t length);
  void Update(std::string_view data) { Update(data.data(), data.size()); }
  [[nodiscard]] tSha256Digest Final();

 private:
  void Block(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> pending_{};
  size_t pendingLength_ = 0;
  uint64_t totalLength_ = 0;
};

[[nodiscard]] tSha256Digest Sha256(std::string_view data);
// The digest as 64 lower-case hexadecimal digits.
[[nodiscard]] std::string Sha256Hex(const tSha256Digest& digest);
// 64 hexadecimal digits of either letter case; nullopt for anything else.
[[nodiscard]] std::optional<tSha256Digest> ParseSha256Hex(std::string_view text);

// The SHA-256 of a whole file into `digest`: 0, or the code of the open or
// read that failed (`digest` is then untouched).
[[nodiscard]] int16_t FileSha256(tPlatform& platform, std::string_view path, tSha256Digest& digest);

}  // namespace kv
