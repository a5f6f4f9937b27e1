/*
 * Computes SHA-256 digests of data that arrives in pieces, of a text in memory or of a whole file,
 * and converts digests to and from hexadecimal text. Update counts the bytes and cuts them into
 * 64-byte blocks, keeping an incomplete one in pending_; Block mixes a full one into state_. Final
 * sends the padding and the length through Update too, so it changes the running state and the
 * object holds no usable digest afterwards. Sha256 and FileSha256 each drive a fresh object
 * through that order.
 */
#include "util/sha256.h"

#include <algorithm>
#include <bit>
#include <memory>

namespace kv {

namespace {

// The first 32 bits of the fractional parts of the cube roots of the first
// 64 primes.
constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The first 32 bits of the fractional parts of the square roots of the
// first 8 primes.
constexpr std::array<uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// A multiple of the 64-byte block, so a full read goes straight to Block in 4096 steps and leaves
// nothing in pending_.
constexpr size_t kFileBlock = 256 * 1024;

// The value of a digit in either letter case; -1 lets ParseSha256Hex tell a foreign character from
// the digit 0.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

tSha256::tSha256() : state_(kInitial) {}

void tSha256::Block(const uint8_t* block) {
  std::array<uint32_t, 64> w{};
  for (size_t i = 0; i < 16; ++i) {
    // The standard reads words with the high byte first, whatever the byte order of the host.
    w[i] = (uint32_t{block[4 * i]} << 24) | (uint32_t{block[4 * i + 1]} << 16) |
           (uint32_t{block[4 * i + 2]} << 8) | uint32_t{block[4 * i + 3]};
  }
  // The sums here and in the rounds wrap modulo 2^32, which the algorithm relies on; the words
  // must stay uint32_t.
  for (size_t i = 16; i < 64; ++i) {
    const uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (size_t i = 0; i < 64; ++i) {
    const uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const uint32_t choose = (e & f) ^ (~e & g);
    const uint32_t t1 = h + s1 + choose + kRound[i] + w[i];
    const uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const uint32_t t2 = s0 + majority;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The result of the rounds is added to the old state, not stored over it; this chains each block
  // to those before it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void tSha256::Update(const char* data, size_t length) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  totalLength_ += length;
  if (pendingLength_ > 0) {
    const size_t take = std::min(length, pending_.size() - pendingLength_);
    std::copy_n(bytes, take, pending_.begin() + static_cast<ptrdiff_t>(pendingLength_));
    pendingLength_ += take;
    bytes += take;
    length -= take;
    // Still no full block. Going on would copy the tail to the front of pending_ and lose the
    // bytes gathered so far.
    if (pendingLength_ < pending_.size()) return;
    Block(pending_.data());
    pendingLength_ = 0;
  }
  // Nothing is pending at this point, so whole blocks are taken directly from the caller's data
  // without a copy.
  for (; length >= pending_.size(); bytes += pending_.size(), length -= pending_.size()) {
    Block(bytes);
  }
  std::copy_n(bytes, length, pending_.begin());
  pendingLength_ = length;
}

tSha256Digest tSha256::Final() {
  // Taken before the padding, because Update adds the padding bytes to totalLength_ as well.
  const uint64_t bits = totalLength_ * 8;
  // A one bit, zeros up to 56 bytes of the last block, the length in bits.
  static constexpr std::array<char, 64> kPad = {'\x80'};
  // Leaves exactly 8 bytes for the length. With 3 bytes pending the padding is 53 (3 + 53 = 56);
  // with 60 pending the length no longer fits, so 60 more bytes run into a second block (120 + 8 =
  // 128). The longest case, 56 pending, takes all 64 bytes of kPad.
  const size_t padLength = pendingLength_ < 56 ? 56 - pendingLength_ : 120 - pendingLength_;
  Update(kPad.data(), padLength);
  std::array<char, 8> length{};
  for (size_t i = 0; i < 8; ++i) length[i] = static_cast<char>(bits >> (56 - 8 * i));
  Update(length.data(), length.size());
  tSha256Digest digest{};
  for (size_t i = 0; i < 8; ++i) {
    for (size_t k = 0; k < 4; ++k)
      digest[4 * i + k] = static_cast<uint8_t>(state_[i] >> (24 - 8 * k));
  }
  return digest;
}

tSha256Digest Sha256(std::string_view data) {
  tSha256 sha;
  sha.Update(data);
  return sha.Final();
}

std::string Sha256Hex(const tSha256Digest& digest) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (uint8_t byte : digest) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out;
}

std::optional<tSha256Digest> ParseSha256Hex(std::string_view text) {
  tSha256Digest digest{};
  // This exact length keeps the index 2 * i + 1 below within the text.
  if (text.size() != digest.size() * 2) return std::nullopt;
  for (size_t i = 0; i < digest.size(); ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<uint8_t>((high << 4) | low);
  }
  return digest;
}

int16_t FileSha256(tPlatform& platform, std::string_view path, tSha256Digest& digest) {
  std::unique_ptr<tFile> file;
  int16_t rc = platform.Open(path, omRead, file);
  if (rc != kErrOk) return rc;
  const std::unique_ptr<char[]> buf = std::make_unique_for_overwrite<char[]>(kFileBlock);
  tSha256 sha;
  for (;;) {
    size_t got = 0;
    rc = file->Read(buf.get(), kFileBlock, got);
    if (rc != kErrOk) break;
    sha.Update(buf.get(), got);
    // A file of exactly kFileBlock bytes fills the first read, so its end only shows in a second
    // one.
    if (got < kFileBlock) break;  // the end of the file
  }
  (void)file->Close();
  if (rc == kErrOk) digest = sha.Final();
  return rc;
}

}  // namespace kv
