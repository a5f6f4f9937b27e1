// The records of a JAM message base, encoded field by field: the base
// header and message headers of .jhr, the index records of .jdx, the
// last-read records of .jlr and the subfields that follow a message header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::jam {

constexpr std::string_view kSignature{"JAM\0", 4};
constexpr size_t kBaseHeaderSize = 1024;
constexpr size_t kFixedHeaderSize = 76;
constexpr size_t kSubfieldsMax = 4000;  // subfield bytes of one header
constexpr size_t kIndexRecSize = 8;
constexpr size_t kLastReadRecSize = 16;
constexpr size_t kSubfieldHeadSize = 8;  // LoID, HiID, DatLen
constexpr uint32_t kNoCrc = 0xFFFFFFFF;
constexpr uint32_t kDeletedOffset = 0xFFFFFFFF;

// Attribute bits.
constexpr uint32_t kAttrLocal = 0x00000001;
constexpr uint32_t kAttrPrivate = 0x00000004;
constexpr uint32_t kAttrRead = 0x00000008;
constexpr uint32_t kAttrSent = 0x00000010;
constexpr uint32_t kAttrKillSent = 0x00000020;
constexpr uint32_t kAttrHold = 0x00000080;
constexpr uint32_t kAttrCrash = 0x00000100;
constexpr uint32_t kAttrFileRequest = 0x00001000;
constexpr uint32_t kAttrFileAttached = 0x00002000;
constexpr uint32_t kAttrReceiptRequest = 0x00010000;
constexpr uint32_t kAttrAuditRequest = 0x00020000;
constexpr uint32_t kAttrTypeLocal = 0x00800000;
constexpr uint32_t kAttrTypeEcho = 0x01000000;
constexpr uint32_t kAttrTypeNet = 0x02000000;
constexpr uint32_t kAttrDeleted = 0x80000000;

// Subfield ids (LoID).
enum tSubfieldId : uint16_t {
  sfOAddress = 0,
  sfDAddress = 1,
  sfSenderName = 2,
  sfReceiverName = 3,
  sfMsgId = 4,
  sfReplyId = 5,
  sfSubject = 6,
  sfPid = 7,
  sfTrace = 8,
  sfEnclosedFile = 9,
  sfEnclosedFreq = 11,
  sfFtsKludge = 2000,
  sfSeenBy2D = 2001,
  sfPath2D = 2002,
  sfFlags = 2003,
  sfTzUtcInfo = 2004,  // the writer's offset from UTC, as a TZUTC line gives it
};

struct tBaseHeader {
  uint32_t DateCreated = 0;
  uint32_t ModCounter = 0;
  uint32_t ActiveMsgs = 0;
  uint32_t PasswordCrc = kNoCrc;
  uint32_t BaseMsgNum = 1;  // number of the message of index record 0
};

// Appends kBaseHeaderSize bytes (signature, fields, zeros).
void EncodeBaseHeader(const tBaseHeader& hdr, std::string& out);
// False when the bytes are too short or lack the signature.
[[nodiscard]] bool DecodeBaseHeader(std::string_view in, tBaseHeader& hdr);

// The fixed part of a message header.
struct tMsgHeader {
  uint16_t Revision = 1;
  uint16_t ReservedWord = 0;
  uint32_t SubfieldLen = 0;
  uint32_t TimesRead = 0;
  uint32_t MsgIdCrc = kNoCrc;
  uint32_t ReplyCrc = kNoCrc;
  uint32_t ReplyTo = 0;
  uint32_t Reply1st = 0;
  uint32_t ReplyNext = 0;
  uint32_t DateWritten = 0;  // seconds since 1970 on the local clock
  uint32_t DateReceived = 0;
  uint32_t DateProcessed = 0;
  uint32_t MessageNumber = 0;
  uint32_t Attribute = 0;
  uint32_t Attribute2 = 0;
  uint32_t TxtOffset = 0;
  uint32_t TxtLen = 0;
  uint32_t PasswordCrc = kNoCrc;
  uint32_t Cost = 0;
};

// Appends kFixedHeaderSize bytes, signature first.
void EncodeMsgHeader(const tMsgHeader& hdr, std::string& out);
// False when the bytes are too short or lack the signature.
[[nodiscard]] bool DecodeMsgHeader(std::string_view in, tMsgHeader& hdr);

struct tIndexRec {
  uint32_t UserCrc = kNoCrc;
  uint32_t HdrOffset = kDeletedOffset;
};

void EncodeIndexRec(const tIndexRec& rec, std::string& out);  // appends kIndexRecSize bytes
[[nodiscard]] bool DecodeIndexRec(std::string_view in, tIndexRec& rec);
// A header offset with the top bit set marks a deleted message.
[[nodiscard]] inline bool IsDeletedRec(const tIndexRec& rec) {
  return (rec.HdrOffset & 0x80000000u) != 0;
}

struct tLastReadRec {
  uint32_t UserCrc = 0;
  uint32_t UserId = 0;
  uint32_t LastReadMsg = 0;
  uint32_t HighReadMsg = 0;
};

void EncodeLastRead(const tLastReadRec& rec, std::string& out);  // kLastReadRecSize bytes
[[nodiscard]] bool DecodeLastRead(std::string_view in, tLastReadRec& rec);

// Appends one subfield: LoID, HiID 0, DatLen, the data.
void EncodeSubfield(uint16_t id, std::string_view data, std::string& out);

// Walks the subfields of a header. Stops at the end of `in` and at a
// subfield whose length runs past it, so a damaged header yields what comes
// before the damage.
class tSubfieldReader {
 public:
  explicit tSubfieldReader(std::string_view in) : in_(in) {}
  // False at the end or at damage.
  [[nodiscard]] bool Next(uint16_t& id, std::string_view& data);

 private:
  std::string_view in_;
  size_t pos_ = 0;
};

// CRC-32 of the lower-cased text, initial value FFFFFFFF and no final
// inversion: the key of index records (addressee) and of MSGID/REPLY.
[[nodiscard]] uint32_t NameCrc(std::string_view text);

}  // namespace kv::jam
