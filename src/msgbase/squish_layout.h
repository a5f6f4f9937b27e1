// The records of a Squish message base: the base header at the start of
// NAME.sqd, the frame header in front of every frame, the message header
// after it, and the 12-byte records of NAME.sqi. Little-endian, field by
// field; decoders take the bytes as found and the caller judges the values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

constexpr size_t kSqBaseHeaderSize = 256;
constexpr uint16_t kSqBaseHeaderTooLong = 357;  // a len field from here on is refused
constexpr size_t kSqFrameHeaderSize = 28;
constexpr size_t kSqMsgHeaderSize = 238;
constexpr size_t kSqIndexRecSize = 12;
constexpr uint32_t kSqFrameId = 0xAFAE4453;
constexpr uint16_t kSqFrameMessage = 0;
constexpr uint16_t kSqFrameFree = 1;
constexpr size_t kSqNameMax = 34;     // from and to, in 36-byte fields
constexpr size_t kSqSubjectMax = 71;  // in a 72-byte field
constexpr size_t kSqBasePathMax = 77;
constexpr uint32_t kSqAttrReceived = 0x0004;
// Index hashes of received messages carry this bit besides the name hash.
constexpr uint32_t kSqHashReceived = 0x80000000u;

struct tSqBaseHeader {
  uint16_t Len = kSqBaseHeaderSize;
  uint32_t NumMsg = 0;
  uint32_t HighMsg = 0;
  uint32_t SkipMsg = 0;
  uint32_t HighWater = 0;
  uint32_t Uid = 1;  // the id the next message gets
  std::string Base;
  uint32_t BeginFrame = 0;
  uint32_t LastFrame = 0;
  uint32_t FreeFrame = 0;
  uint32_t LastFreeFrame = 0;
  uint32_t EndFrame = kSqBaseHeaderSize;
  uint32_t MaxMsg = 0;
  uint16_t KeepDays = 0;
  uint16_t SzSqhdr = kSqFrameHeaderSize;
  bool operator==(const tSqBaseHeader&) const = default;
};

struct tSqFrameHeader {
  uint32_t Id = kSqFrameId;
  uint32_t NextFrame = 0;
  uint32_t PrevFrame = 0;
  uint32_t FrameLength = 0;  // room after the frame header
  uint32_t MsgLength = 0;    // message header, control information and text
  uint32_t CLen = 0;         // control information
  uint16_t FrameType = kSqFrameMessage;
};

struct tSqAddr {
  uint16_t Zone = 0, Net = 0, Node = 0, Point = 0;
};

struct tSqMsgHeader {
  uint32_t Attr = 0;
  std::string From, To, Subject;
  tSqAddr Orig, Dest;
  uint32_t DateWritten = 0;  // DOS packed
  uint32_t DateArrived = 0;
  uint16_t UtcOfs = 0;
  int32_t ReplyTo = 0;
  std::array<uint32_t, 9> Replies{};  // the answers, first one first; 0 = free
  uint32_t Umsgid = 0;                // kept as found; 0 in the messages written here
  std::string FtscDate;               // up to 19 characters
};

struct tSqIndexRec {
  uint32_t Ofs = 0;
  uint32_t Umsgid = 0;
  uint32_t Hash = 0;
  bool operator==(const tSqIndexRec&) const = default;
};

// Each encoder appends exactly its record's size; each decoder is false when
// the bytes are too few.
void EncodeSqBaseHeader(const tSqBaseHeader& hdr, std::string& out);
[[nodiscard]] bool DecodeSqBaseHeader(std::string_view in, tSqBaseHeader& hdr);
void EncodeSqFrameHeader(const tSqFrameHeader& frame, std::string& out);
[[nodiscard]] bool DecodeSqFrameHeader(std::string_view in, tSqFrameHeader& frame);
void EncodeSqMsgHeader(const tSqMsgHeader& msg, std::string& out);
[[nodiscard]] bool DecodeSqMsgHeader(std::string_view in, tSqMsgHeader& msg);
// Puts the fields a header update changes (attr, replyto and replies) into
// the encoded message header `bytes` (at least kSqMsgHeaderSize long); every
// other byte stays as another program may have written it.
void PatchSqMsgLinks(const tSqMsgHeader& msg, std::string& bytes);
void EncodeSqIndexRec(const tSqIndexRec& rec, std::string& out);
[[nodiscard]] bool DecodeSqIndexRec(std::string_view in, tSqIndexRec& rec);

// The name hash that Squish readers look addressees up by.
[[nodiscard]] uint32_t SquishHash(std::string_view name);
// The hash of an index record: the addressee's, with kSqHashReceived when
// the message is received.
[[nodiscard]] uint32_t SquishIndexHash(const tSqMsgHeader& msg);

}  // namespace kv
