// The records of a Hudson message base: the counters in MSGINFO.BBS, the
// 187-byte headers of MSGHDR.BBS, the 3-byte records of MSGIDX.BBS and the
// 36-byte addressee records of MSGTOIDX.BBS, which run parallel to the
// headers, and the 256-byte text blocks of MSGTXT.BBS. Little-endian, field
// by field; decoders take the bytes as found and the caller judges them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

constexpr size_t kHudInfoSize = 406;
constexpr size_t kHudHeaderSize = 187;
constexpr size_t kHudIdxSize = 3;
constexpr size_t kHudToIdxSize = 36;
constexpr size_t kHudBlockSize = 256;
constexpr size_t kHudBlockText = 255;  // text bytes after a block's length byte
constexpr uint16_t kHudBoards = 200;
constexpr uint16_t kHudDeletedNumber = 0xFFFF;  // index number of a deleted message
constexpr size_t kHudNameMax = 35;
constexpr size_t kHudSubjectMax = 72;
constexpr size_t kHudLastReadSize = 2 * kHudBoards;

// Message attribute byte.
constexpr uint8_t kHudMaDeleted = 0x01;
constexpr uint8_t kHudMaNetPending = 0x02;  // outgoing netmail not yet exported
constexpr uint8_t kHudMaNetmail = 0x04;
constexpr uint8_t kHudMaPrivate = 0x08;
constexpr uint8_t kHudMaReceived = 0x10;
constexpr uint8_t kHudMaEchoPending = 0x20;  // outgoing echomail not yet exported
constexpr uint8_t kHudMaLocal = 0x40;

struct tHudInfo {
  uint16_t Low = 1;
  uint16_t High = 0;
  uint16_t Active = 0;
  std::array<uint16_t, kHudBoards> BoardActive{};  // board b at [b - 1]
  bool operator==(const tHudInfo&) const = default;
};

struct tHudHeader {
  uint16_t MsgNum = 0;
  uint16_t ReplyTo = 0;
  uint16_t NextReply = 0;
  uint16_t TimesRead = 0;
  uint16_t StartBlock = 0;
  uint16_t NumBlocks = 0;
  uint16_t DestNet = 0, DestNode = 0, OrigNet = 0, OrigNode = 0;
  uint8_t DestZone = 0, OrigZone = 0;
  uint16_t Cost = 0;
  uint8_t MsgAttr = 0;
  uint8_t NetAttr = 0;
  uint8_t Board = 0;
  std::string Time, Date, To, From, Subject;  // HH:MM, MM-DD-YY
};

struct tHudIdx {
  uint16_t Number = 0;
  uint8_t Board = 0;
};

// Each encoder appends exactly its record's size; each decoder is false when
// the bytes are too few.
void EncodeHudInfo(const tHudInfo& info, std::string& out);
[[nodiscard]] bool DecodeHudInfo(std::string_view in, tHudInfo& info);
void EncodeHudHeader(const tHudHeader& hdr, std::string& out);
[[nodiscard]] bool DecodeHudHeader(std::string_view in, tHudHeader& hdr);
void EncodeHudIdx(const tHudIdx& idx, std::string& out);
[[nodiscard]] bool DecodeHudIdx(std::string_view in, tHudIdx& idx);
void EncodeHudToIdx(std::string_view name, std::string& out);

}  // namespace kv
