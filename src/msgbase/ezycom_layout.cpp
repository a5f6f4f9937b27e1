/*
 * Turns message headers and fast records into their little-endian bytes, reads headers back, and
 * works out file names and offsets from an area number. Encoder and decoder must go through the
 * fields in the same order, since nothing in the record marks them.
 */
#include "msgbase/ezycom_layout.h"

#include "msgbase/msg_text.h"
#include "util/crc32.h"
#include "util/le.h"

namespace kv::ezy {

namespace {

void PutAddr(std::string& out, const tAddr& a) {
  PutU16(out, a.Zone);
  PutU16(out, a.Net);
  PutU16(out, a.Node);
  PutU16(out, a.Point);
}

tAddr GetAddr(tLeReader& in) {
  tAddr a;
  a.Zone = in.GetU16();
  a.Net = in.GetU16();
  a.Node = in.GetU16();
  a.Point = in.GetU16();
  return a;
}

// 7 becomes 007, while 1234 keeps its four digits.
std::string Padded(uint16_t area) {
  std::string n = std::to_string(area);
  return PadLeft(n, '0', n.size() < 3 ? 3 : n.size());
}

}  // namespace

// The numbers take 41 bytes and the texts, each with a length byte, 36, 36 and 73: 186 in all.
void EncodeHeader(const tHeader& hdr, std::string& out) {
  out.clear();
  PutU16(out, hdr.ReplyTo);
  PutU16(out, hdr.NextReply);
  PutI32(out, hdr.TextStart);
  PutI32(out, hdr.TextLength);
  PutAddr(out, hdr.Dest);
  PutAddr(out, hdr.Orig);
  PutU16(out, hdr.Cost);
  PutU8(out, hdr.MsgAttr);
  PutU8(out, hdr.NetAttr);
  PutU8(out, hdr.ExtraAttr);
  PutU32(out, hdr.Written);
  PutU32(out, hdr.Received);
  PutPStr(out, hdr.To, kNameMax);
  PutPStr(out, hdr.From, kNameMax);
  PutPStr(out, hdr.Subject, kSubjectMax);
}

bool DecodeHeader(std::string_view bytes, tHeader& hdr) {
  if (bytes.size() < kHeaderSize) return false;
  tLeReader in(bytes.substr(0, kHeaderSize));
  hdr.ReplyTo = in.GetU16();
  hdr.NextReply = in.GetU16();
  hdr.TextStart = in.GetI32();
  hdr.TextLength = in.GetI32();
  hdr.Dest = GetAddr(in);
  hdr.Orig = GetAddr(in);
  hdr.Cost = in.GetU16();
  hdr.MsgAttr = in.GetU8();
  hdr.NetAttr = in.GetU8();
  hdr.ExtraAttr = in.GetU8();
  hdr.Written = in.GetU32();
  hdr.Received = in.GetU32();
  hdr.To = in.GetPStr(kNameMax);
  hdr.From = in.GetPStr(kNameMax);
  hdr.Subject = in.GetPStr(kSubjectMax);
  return in.Ok();
}

void EncodeFastRec(uint32_t toCrc, uint16_t area, uint16_t number, std::string& out) {
  out.clear();
  PutU32(out, toCrc);
  PutU16(out, area);
  PutU16(out, number);
}

uint32_t NameCrc(std::string_view name) {
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : name) {
    // Names differing only in the case of a-z get the same CRC; other bytes count as they are.
    const char up = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    crc = Crc32UpdateByte(crc, static_cast<uint8_t>(up));
  }
  return crc;
}

std::string AreaDirName(uint16_t area) {
  const int group = area == 0 ? 1 : (area - 1) / 100 + 1;
  return "AREA" + std::to_string(group);
}

std::string HeaderFileName(uint16_t area) { return "MsgH" + Padded(area) + ".bbs"; }
std::string TextFileName(uint16_t area) { return "MsgT" + Padded(area) + ".bbs"; }

uint32_t LastReadOffset(uint16_t area) {
  const uint32_t a = area == 0 ? 1 : area;
  // One word is skipped after every 16 areas: area 16 lies at byte 32, area 17 at 36. Area 0
  // shares the place of area 1.
  return 2 * (a + (a - 1) / 16);
}

}  // namespace kv::ezy
