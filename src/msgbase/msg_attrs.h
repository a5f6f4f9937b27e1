// Message attributes as one word of the interface. Each format keeps them in
// bits of its own, named by a table of pairs; the helpers here translate
// between the two words, so a format supplies only its table.
#pragma once

#include <cstdint>
#include <span>

namespace kv {

using tMsgAttrs = uint32_t;  // a set of tMsgAttr

enum tMsgAttr : tMsgAttrs {
  maPrivate = 1u << 0,
  maCrash = 1u << 1,
  maReceived = 1u << 2,
  maSent = 1u << 3,
  maFileAttached = 1u << 4,
  maKillSent = 1u << 5,
  maLocal = 1u << 6,
  maHold = 1u << 7,
  maFileRequest = 1u << 8,
  maReceiptRequest = 1u << 9,
  maIsReceipt = 1u << 10,
  maAuditRequest = 1u << 11,
  maRead = 1u << 12,           // read at least once (a times-read count above 0)
  maDeleted = 1u << 13,        // gone from the area
  maExportPending = 1u << 14,  // a mail tosser has still to export the message
};

// One attribute and the format's bit for it.
struct tAttrBit {
  tMsgAttrs Attr;
  uint32_t Bit;
};

// The attributes the format's word holds.
[[nodiscard]] constexpr tMsgAttrs AttrsOfWord(std::span<const tAttrBit> map, uint32_t word) {
  tMsgAttrs attrs = 0;
  for (const tAttrBit& pair : map) {
    if ((word & pair.Bit) != 0) attrs |= pair.Attr;
  }
  return attrs;
}

// The format's word with the bits of the attributes in `which` set or
// cleared; every other bit, the format's own ones too, stays.
[[nodiscard]] constexpr uint32_t WordWithAttrs(std::span<const tAttrBit> map, uint32_t word,
                                               tMsgAttrs which, bool on) {
  for (const tAttrBit& pair : map) {
    if ((which & pair.Attr) == 0) continue;
    word = on ? (word | pair.Bit) : (word & ~pair.Bit);
  }
  return word;
}

// The attributes the table names.
[[nodiscard]] constexpr tMsgAttrs MappedAttrs(std::span<const tAttrBit> map) {
  tMsgAttrs attrs = 0;
  for (const tAttrBit& pair : map) attrs |= pair.Attr;
  return attrs;
}

}  // namespace kv
