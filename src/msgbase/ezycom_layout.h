// The records of an Ezycom message base, encoded field by field: the
// 186-byte message header of MsgH<n>.bbs, the 8-byte record of the root's
// MsgFast.Bbs, and the names and places of the area's and the root's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::ezy {

constexpr size_t kHeaderSize = 186;
constexpr size_t kFastRecSize = 8;
constexpr size_t kNameMax = 35;
constexpr size_t kSubjectMax = 72;
constexpr size_t kRootMax = 110;
constexpr uint32_t kExportFileSize = 1536;  // MsgExprt.Bbs: one byte per area
constexpr uint32_t kCountFileSize = 3072;   // MsgCount.Bbs: one word per area
// The areas the root files hold a place for; other programs read nothing
// beyond, so a higher area would grow those files into what they do not know.
constexpr uint16_t kAreasMax = 1536;
constexpr size_t kTextRead = 16000;   // bytes of a text that are read
constexpr size_t kTextWrite = 16001;  // bytes of a new text that are kept

// Message attribute byte.
constexpr uint8_t kMsgDeleted = 0x01;
constexpr uint8_t kMsgNetPending = 0x02;  // export pending, netmail area
constexpr uint8_t kMsgPrivate = 0x08;
constexpr uint8_t kMsgReceived = 0x10;
constexpr uint8_t kMsgEchoPending = 0x20;  // export pending, echomail area
constexpr uint8_t kMsgLocal = 0x40;
// Network attribute byte.
constexpr uint8_t kNetKillSent = 0x01;
constexpr uint8_t kNetSent = 0x02;
constexpr uint8_t kNetFileAttached = 0x04;
constexpr uint8_t kNetCrash = 0x08;
constexpr uint8_t kNetFileRequest = 0x10;
constexpr uint8_t kNetReceiptRequest = 0x20;
constexpr uint8_t kNetIsReceipt = 0x80;
// Extra attribute byte.
constexpr uint8_t kExtraRead = 0x80;

struct tAddr {
  uint16_t Zone = 0, Net = 0, Node = 0, Point = 0;
};

struct tHeader {
  uint16_t ReplyTo = 0;
  uint16_t NextReply = 0;
  int32_t TextStart = 0;
  int32_t TextLength = 0;
  tAddr Dest, Orig;
  uint16_t Cost = 0;
  uint8_t MsgAttr = 0;
  uint8_t NetAttr = 0;
  uint8_t ExtraAttr = 0;
  uint32_t Written = 0;   // DOS packed date-time
  uint32_t Received = 0;  // DOS packed date-time
  std::string To, From, Subject;
};

// Always kHeaderSize bytes; texts cut to their fields.
void EncodeHeader(const tHeader& hdr, std::string& out);
// False when fewer than kHeaderSize bytes are given. Length bytes beyond
// their fields are taken as the field's width.
[[nodiscard]] bool DecodeHeader(std::string_view bytes, tHeader& hdr);

// MsgFast.Bbs record of a new message not yet received.
void EncodeFastRec(uint32_t toCrc, uint16_t area, uint16_t number, std::string& out);
// CRC-32 of the addressee name, upper-cased (a-z only), from FFFFFFFF, not inverted.
[[nodiscard]] uint32_t NameCrc(std::string_view name);

// "AREA" + group + separator, group 1 for areas 1-100, 2 for 101-200, ...
[[nodiscard]] std::string AreaDirName(uint16_t area);
// "MsgH012.bbs" / "MsgT012.bbs": the number with at least three digits.
[[nodiscard]] std::string HeaderFileName(uint16_t area);
[[nodiscard]] std::string TextFileName(uint16_t area);
// Byte offset of the area's last-read word in LASTCOMB.BBS.
[[nodiscard]] uint32_t LastReadOffset(uint16_t area);

}  // namespace kv::ezy
