// Little-endian coding of binary record fields. Records are written and read
// field by field in file order; nothing is ever cast onto the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

inline void PutU8(std::string& out, uint8_t value) { out.push_back(static_cast<char>(value)); }

inline void PutU16(std::string& out, uint16_t value) {
  PutU8(out, static_cast<uint8_t>(value));
  PutU8(out, static_cast<uint8_t>(value >> 8));
}

inline void PutU32(std::string& out, uint32_t value) {
  PutU16(out, static_cast<uint16_t>(value));
  PutU16(out, static_cast<uint16_t>(value >> 16));
}

inline void PutU64(std::string& out, uint64_t value) {
  PutU32(out, static_cast<uint32_t>(value));
  PutU32(out, static_cast<uint32_t>(value >> 32));
}

inline void PutI16(std::string& out, int16_t value) { PutU16(out, static_cast<uint16_t>(value)); }
inline void PutI32(std::string& out, int32_t value) { PutU32(out, static_cast<uint32_t>(value)); }

// A length-counted text of at most maxLen (<= 255) characters: the length
// byte, the characters, zeros up to maxLen; always maxLen + 1 bytes.
inline void PutPStr(std::string& out, std::string_view text, size_t maxLen) {
  std::string_view kept = text.substr(0, maxLen);
  PutU8(out, static_cast<uint8_t>(kept.size()));
  out.append(kept);
  out.append(maxLen - kept.size(), '\0');
}

// A text in a field of `width` bytes: cut to the width, or filled with zeros.
inline void PutFixedText(std::string& out, std::string_view text, size_t width) {
  std::string_view kept = text.substr(0, width);
  out.append(kept);
  out.append(width - kept.size(), '\0');
}

// Reads fields from the front of a byte text. The first read that finds too
// few bytes marks the reader as failed; from then on every read returns 0 or
// an empty text, so a decoder checks Ok() once after its last field.
class tLeReader {
 public:
  explicit tLeReader(std::string_view data) : data_(data) {}

  [[nodiscard]] bool Ok() const { return ok_; }
  [[nodiscard]] size_t Pos() const { return pos_; }
  [[nodiscard]] size_t Remaining() const { return data_.size() - pos_; }

  [[nodiscard]] uint8_t GetU8() {
    std::string_view b = Take(1);
    return b.empty() ? 0 : static_cast<uint8_t>(b[0]);
  }

  [[nodiscard]] uint16_t GetU16() {
    std::string_view b = Take(2);
    if (b.empty()) return 0;
    return static_cast<uint16_t>(Byte(b, 0) | (Byte(b, 1) << 8));
  }

  [[nodiscard]] uint32_t GetU32() {
    std::string_view b = Take(4);
    if (b.empty()) return 0;
    return Byte(b, 0) | (Byte(b, 1) << 8) | (Byte(b, 2) << 16) | (Byte(b, 3) << 24);
  }

  [[nodiscard]] int16_t GetI16() { return static_cast<int16_t>(GetU16()); }
  [[nodiscard]] int32_t GetI32() { return static_cast<int32_t>(GetU32()); }

  [[nodiscard]] uint64_t GetU64() {
    const uint64_t low = GetU32();
    return low | (static_cast<uint64_t>(GetU32()) << 32);
  }

  // The counterpart of PutPStr: consumes maxLen + 1 bytes. A length byte
  // above maxLen (a damaged record) is taken as maxLen.
  [[nodiscard]] std::string GetPStr(size_t maxLen) {
    std::string_view b = Take(maxLen + 1);
    if (b.empty()) return {};
    size_t len = static_cast<uint8_t>(b[0]);
    if (len > maxLen) len = maxLen;
    return std::string(b.substr(1, len));
  }

  // The counterpart of PutFixedText: consumes `width` bytes and returns the
  // text before the first zero byte.
  [[nodiscard]] std::string GetFixedText(size_t width) {
    std::string_view b = Take(width);
    return std::string(b.substr(0, b.find('\0')));
  }

  // `count` raw bytes, zeros included.
  [[nodiscard]] std::string GetBytes(size_t count) { return std::string(Take(count)); }

  void Skip(size_t count) { (void)Take(count); }

 private:
  static uint32_t Byte(std::string_view b, size_t i) { return static_cast<uint8_t>(b[i]); }

  // The next `count` bytes, or an empty view once a read has come up short.
  std::string_view Take(size_t count) {
    if (!ok_ || count > Remaining()) {
      ok_ = false;
      return {};
    }
    std::string_view b = data_.substr(pos_, count);
    pos_ += count;
    return b;
  }

  std::string_view data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace kv
