/*
 * Converts the records of a Squish base between structs and their little-endian bytes, and
 * computes the hashes of its index records. An encoder and its decoder walk the fields in the same
 * order, so the two must change together. Decoders check only that enough bytes were there, not
 * what the values mean. PatchSqMsgLinks instead overwrites two stretches of an already encoded
 * message header.
 */
#include "msgbase/squish_layout.h"

#include <cassert>

#include "util/le.h"

namespace kv {

namespace {

constexpr size_t kFtscDateSize = 20;
// Attr takes 4 bytes, the names and subject 36 + 36 + 72, two addresses 16, two stamps 8 and
// UtcOfs 2, together 174. Resizing or moving a field before ReplyTo changes this offset.
constexpr size_t kReplyToAt = 174;  // replyto, then the nine replies

void PutAddr(std::string& out, const tSqAddr& addr) {
  PutU16(out, addr.Zone);
  PutU16(out, addr.Net);
  PutU16(out, addr.Node);
  PutU16(out, addr.Point);
}

tSqAddr GetAddr(tLeReader& in) {
  tSqAddr addr;
  addr.Zone = in.GetU16();
  addr.Net = in.GetU16();
  addr.Node = in.GetU16();
  addr.Point = in.GetU16();
  return addr;
}

// The stamp keeps the date word first, then the time word.
void PutStamp(std::string& out, uint32_t packed) {
  PutU16(out, static_cast<uint16_t>(packed >> 16));
  PutU16(out, static_cast<uint16_t>(packed));
}

// Two statements, because C++ does not fix the order of two reads within one expression. The bytes
// 21 5A 00 60 give 0x5A216000, where a plain 32-bit read would give 0x60005A21.
uint32_t GetStamp(tLeReader& in) {
  const uint32_t date = in.GetU16();
  const uint32_t time = in.GetU16();
  return (date << 16) | time;
}

// A text field of `width` bytes that always ends with a NUL.
void PutCText(std::string& out, std::string_view text, size_t width) {
  PutFixedText(out, text.substr(0, width - 1), width);
}

}  // namespace

void EncodeSqBaseHeader(const tSqBaseHeader& hdr, std::string& out) {
  // out may already hold other bytes, so the check measures only what is added here. The cast to
  // void keeps start used when NDEBUG removes the assert.
  const size_t start = out.size();
  PutU16(out, hdr.Len);
  PutU16(out, 0);
  PutU32(out, hdr.NumMsg);
  PutU32(out, hdr.HighMsg);
  PutU32(out, hdr.SkipMsg);
  PutU32(out, hdr.HighWater);
  PutU32(out, hdr.Uid);
  PutCText(out, std::string_view(hdr.Base).substr(0, kSqBasePathMax), 80);
  PutU32(out, hdr.BeginFrame);
  PutU32(out, hdr.LastFrame);
  PutU32(out, hdr.FreeFrame);
  PutU32(out, hdr.LastFreeFrame);
  PutU32(out, hdr.EndFrame);
  PutU32(out, hdr.MaxMsg);
  PutU16(out, hdr.KeepDays);
  PutU16(out, hdr.SzSqhdr);
  // The fields take 132 bytes, and these zeros fill the record to 256. What a decoded header had
  // here is not carried over.
  out.append(124, '\0');
  assert(out.size() - start == kSqBaseHeaderSize);
  (void)start;
}

bool DecodeSqBaseHeader(std::string_view in, tSqBaseHeader& hdr) {
  tLeReader r(in);
  hdr.Len = r.GetU16();
  r.Skip(2);
  hdr.NumMsg = r.GetU32();
  hdr.HighMsg = r.GetU32();
  hdr.SkipMsg = r.GetU32();
  hdr.HighWater = r.GetU32();
  hdr.Uid = r.GetU32();
  hdr.Base = r.GetFixedText(80);
  hdr.BeginFrame = r.GetU32();
  hdr.LastFrame = r.GetU32();
  hdr.FreeFrame = r.GetU32();
  hdr.LastFreeFrame = r.GetU32();
  hdr.EndFrame = r.GetU32();
  hdr.MaxMsg = r.GetU32();
  hdr.KeepDays = r.GetU16();
  hdr.SzSqhdr = r.GetU16();
  r.Skip(124);
  return r.Ok();
}

void EncodeSqFrameHeader(const tSqFrameHeader& frame, std::string& out) {
  const size_t start = out.size();
  PutU32(out, frame.Id);
  PutU32(out, frame.NextFrame);
  PutU32(out, frame.PrevFrame);
  PutU32(out, frame.FrameLength);
  PutU32(out, frame.MsgLength);
  PutU32(out, frame.CLen);
  PutU16(out, frame.FrameType);
  PutU16(out, 0);
  assert(out.size() - start == kSqFrameHeaderSize);
  (void)start;
}

bool DecodeSqFrameHeader(std::string_view in, tSqFrameHeader& frame) {
  tLeReader r(in);
  frame.Id = r.GetU32();
  frame.NextFrame = r.GetU32();
  frame.PrevFrame = r.GetU32();
  frame.FrameLength = r.GetU32();
  frame.MsgLength = r.GetU32();
  frame.CLen = r.GetU32();
  frame.FrameType = r.GetU16();
  r.Skip(2);
  return r.Ok();
}

void EncodeSqMsgHeader(const tSqMsgHeader& msg, std::string& out) {
  const size_t start = out.size();
  PutU32(out, msg.Attr);
  PutCText(out, msg.From, 36);
  PutCText(out, msg.To, 36);
  PutCText(out, msg.Subject, 72);
  PutAddr(out, msg.Orig);
  PutAddr(out, msg.Dest);
  PutStamp(out, msg.DateWritten);
  PutStamp(out, msg.DateArrived);
  PutU16(out, msg.UtcOfs);
  PutI32(out, msg.ReplyTo);
  for (uint32_t reply : msg.Replies) PutU32(out, reply);
  PutU32(out, msg.Umsgid);
  PutCText(out, msg.FtscDate, kFtscDateSize);
  assert(out.size() - start == kSqMsgHeaderSize);
  (void)start;
}

bool DecodeSqMsgHeader(std::string_view in, tSqMsgHeader& msg) {
  tLeReader r(in);
  msg.Attr = r.GetU32();
  msg.From = r.GetFixedText(36);
  msg.To = r.GetFixedText(36);
  msg.Subject = r.GetFixedText(72);
  msg.Orig = GetAddr(r);
  msg.Dest = GetAddr(r);
  msg.DateWritten = GetStamp(r);
  msg.DateArrived = GetStamp(r);
  msg.UtcOfs = r.GetU16();
  msg.ReplyTo = r.GetI32();
  for (uint32_t& reply : msg.Replies) reply = r.GetU32();
  msg.Umsgid = r.GetU32();
  msg.FtscDate = r.GetFixedText(kFtscDateSize);
  return r.Ok();
}

// Replacing with equal lengths keeps all other bytes in place: Attr lies at 0 to 3, ReplyTo and
// the nine replies at 174 to 213, just before Umsgid.
void PatchSqMsgLinks(const tSqMsgHeader& msg, std::string& bytes) {
  assert(bytes.size() >= kSqMsgHeaderSize);
  std::string links;
  PutU32(links, msg.Attr);
  bytes.replace(0, links.size(), links);
  links.clear();
  PutI32(links, msg.ReplyTo);
  for (uint32_t reply : msg.Replies) PutU32(links, reply);
  bytes.replace(kReplyToAt, links.size(), links);
}

void EncodeSqIndexRec(const tSqIndexRec& rec, std::string& out) {
  PutU32(out, rec.Ofs);
  PutU32(out, rec.Umsgid);
  PutU32(out, rec.Hash);
}

bool DecodeSqIndexRec(std::string_view in, tSqIndexRec& rec) {
  tLeReader r(in);
  rec.Ofs = r.GetU32();
  rec.Umsgid = r.GetU32();
  rec.Hash = r.GetU32();
  return r.Ok();
}

uint32_t SquishHash(std::string_view name) {
  uint32_t h = 0;
  for (char c : name) {
    // Unsigned, so that bytes from 128 up do not count as negative where char is signed. Only A to
    // Z are folded: "AB" and "ab" both give 0x672, while umlauts keep their case.
    uint8_t b = static_cast<uint8_t>(c);
    if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b - 'A' + 'a');
    h = (h << 4) + b;
    const uint32_t g = h & 0xF0000000u;
    // Bits 28 to 31 are merged into bits 4 to 7 but also stay set; the next round's shift drops
    // them.
    if (g != 0) h = h | (g >> 24) | g;
  }
  // Bit 31 is cleared to leave room for kSqHashReceived.
  return h & 0x7FFFFFFFu;
}

uint32_t SquishIndexHash(const tSqMsgHeader& msg) {
  const uint32_t hash = SquishHash(msg.To);
  // The result depends on Attr, so a message whose received bit changes needs a new hash in its
  // index record.
  return (msg.Attr & kSqAttrReceived) != 0 ? hash | kSqHashReceived : hash;
}

}  // namespace kv
