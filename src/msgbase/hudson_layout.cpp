/*
 * Translates the four kinds of Hudson records between structs and their packed on-disk bytes.
 * Encoders append to the caller's string, so several records can be built in one buffer; decoders
 * read from the front of a view. The order of the calls in each function is the file format, so an
 * encoder and its decoder must change together.
 */
#include "msgbase/hudson_layout.h"

#include <cassert>

#include "util/le.h"

namespace kv {

// Three counters of 2 bytes and 200 board counters of 2 bytes make 406; start is kept because out
// may already hold other data.
void EncodeHudInfo(const tHudInfo& info, std::string& out) {
  [[maybe_unused]] const size_t start = out.size();
  PutU16(out, info.Low);
  PutU16(out, info.High);
  PutU16(out, info.Active);
  for (uint16_t count : info.BoardActive) PutU16(out, count);
  assert(out.size() - start == kHudInfoSize);
}

// Fields are assigned before the length is checked, so info must not be used after a false result.
bool DecodeHudInfo(std::string_view in, tHudInfo& info) {
  tLeReader r(in);
  info.Low = r.GetU16();
  info.High = r.GetU16();
  info.Active = r.GetU16();
  for (uint16_t& count : info.BoardActive) count = r.GetU16();
  return r.Ok();
}

// The fixed part takes 27 bytes. Each string takes a length byte plus its full width, 6 + 9 + 36 +
// 36 + 73 = 160, which gives 187.
void EncodeHudHeader(const tHudHeader& hdr, std::string& out) {
  [[maybe_unused]] const size_t start = out.size();
  PutU16(out, hdr.MsgNum);
  PutU16(out, hdr.ReplyTo);
  PutU16(out, hdr.NextReply);
  PutU16(out, hdr.TimesRead);
  PutU16(out, hdr.StartBlock);
  PutU16(out, hdr.NumBlocks);
  PutU16(out, hdr.DestNet);
  PutU16(out, hdr.DestNode);
  PutU16(out, hdr.OrigNet);
  PutU16(out, hdr.OrigNode);
  PutU8(out, hdr.DestZone);
  PutU8(out, hdr.OrigZone);
  PutU16(out, hdr.Cost);
  PutU8(out, hdr.MsgAttr);
  PutU8(out, hdr.NetAttr);
  PutU8(out, hdr.Board);
  PutPStr(out, hdr.Time, 5);
  PutPStr(out, hdr.Date, 8);
  PutPStr(out, hdr.To, kHudNameMax);
  PutPStr(out, hdr.From, kHudNameMax);
  PutPStr(out, hdr.Subject, kHudSubjectMax);
  assert(out.size() - start == kHudHeaderSize);
}

bool DecodeHudHeader(std::string_view in, tHudHeader& hdr) {
  tLeReader r(in);
  hdr.MsgNum = r.GetU16();
  hdr.ReplyTo = r.GetU16();
  hdr.NextReply = r.GetU16();
  hdr.TimesRead = r.GetU16();
  hdr.StartBlock = r.GetU16();
  hdr.NumBlocks = r.GetU16();
  hdr.DestNet = r.GetU16();
  hdr.DestNode = r.GetU16();
  hdr.OrigNet = r.GetU16();
  hdr.OrigNode = r.GetU16();
  hdr.DestZone = r.GetU8();
  hdr.OrigZone = r.GetU8();
  hdr.Cost = r.GetU16();
  hdr.MsgAttr = r.GetU8();
  hdr.NetAttr = r.GetU8();
  hdr.Board = r.GetU8();
  // A length byte beyond its field is taken as the field's width.
  hdr.Time = r.GetPStr(5);
  hdr.Date = r.GetPStr(8);
  hdr.To = r.GetPStr(kHudNameMax);
  hdr.From = r.GetPStr(kHudNameMax);
  hdr.Subject = r.GetPStr(kHudSubjectMax);
  return r.Ok();
}

void EncodeHudIdx(const tHudIdx& idx, std::string& out) {
  PutU16(out, idx.Number);
  PutU8(out, idx.Board);
}

bool DecodeHudIdx(std::string_view in, tHudIdx& idx) {
  tLeReader r(in);
  idx.Number = r.GetU16();
  idx.Board = r.GetU8();
  return r.Ok();
}

// One length byte and 35 characters fill the 36-byte record.
void EncodeHudToIdx(std::string_view name, std::string& out) { PutPStr(out, name, kHudNameMax); }

}  // namespace kv
