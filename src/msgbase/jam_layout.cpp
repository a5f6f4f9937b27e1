/*
 * Turns the records of a JAM base into bytes and back, one field at a time through the
 * little-endian helpers. Encoders append to the caller's string, so several records can be built
 * in one buffer. Nothing in the bytes names a field, so each encoder and its decoder must list the
 * fields in the same order. The variable part of a message header is written by EncodeSubfield and
 * walked by tSubfieldReader.
 */
#include "msgbase/jam_layout.h"

#include <cassert>

#include "msgbase/msg_text.h"
#include "util/crc32.h"
#include "util/le.h"
#include "util/strings.h"

namespace kv::jam {

void EncodeBaseHeader(const tBaseHeader& hdr, std::string& out) {
  const size_t start = out.size();
  out.append(kSignature);
  PutU32(out, hdr.DateCreated);
  PutU32(out, hdr.ModCounter);
  PutU32(out, hdr.ActiveMsgs);
  PutU32(out, hdr.PasswordCrc);
  PutU32(out, hdr.BaseMsgNum);
  // Signature and five fields take 24 bytes, so 1000 zeros follow; counting from start leaves out
  // what the string held before.
  out.append(kBaseHeaderSize - (out.size() - start), '\0');
  assert(out.size() - start == kBaseHeaderSize);
}

bool DecodeBaseHeader(std::string_view in, tBaseHeader& hdr) {
  if (in.size() < kBaseHeaderSize || in.substr(0, 4) != kSignature) return false;
  tLeReader r(in.substr(4));
  hdr.DateCreated = r.GetU32();
  hdr.ModCounter = r.GetU32();
  hdr.ActiveMsgs = r.GetU32();
  hdr.PasswordCrc = r.GetU32();
  hdr.BaseMsgNum = r.GetU32();
  return r.Ok();
}

void EncodeMsgHeader(const tMsgHeader& hdr, std::string& out) {
  const size_t start = out.size();
  out.append(kSignature);
  PutU16(out, hdr.Revision);
  PutU16(out, hdr.ReservedWord);
  // These 17 values take 68 bytes after the 8 already written, which gives the 76 of
  // kFixedHeaderSize.
  for (uint32_t v :
       {hdr.SubfieldLen, hdr.TimesRead, hdr.MsgIdCrc, hdr.ReplyCrc, hdr.ReplyTo, hdr.Reply1st,
        hdr.ReplyNext, hdr.DateWritten, hdr.DateReceived, hdr.DateProcessed, hdr.MessageNumber,
        hdr.Attribute, hdr.Attribute2, hdr.TxtOffset, hdr.TxtLen, hdr.PasswordCrc, hdr.Cost}) {
    PutU32(out, v);
  }
  assert(out.size() - start == kFixedHeaderSize);
}

bool DecodeMsgHeader(std::string_view in, tMsgHeader& hdr) {
  if (in.size() < kFixedHeaderSize || in.substr(0, 4) != kSignature) return false;
  // Cut to the fixed part, so the input may run on into the subfields.
  tLeReader r(in.substr(4, kFixedHeaderSize - 4));
  hdr.Revision = r.GetU16();
  hdr.ReservedWord = r.GetU16();
  for (uint32_t* v : {&hdr.SubfieldLen, &hdr.TimesRead, &hdr.MsgIdCrc, &hdr.ReplyCrc, &hdr.ReplyTo,
                      &hdr.Reply1st, &hdr.ReplyNext, &hdr.DateWritten, &hdr.DateReceived,
                      &hdr.DateProcessed, &hdr.MessageNumber, &hdr.Attribute, &hdr.Attribute2,
                      &hdr.TxtOffset, &hdr.TxtLen, &hdr.PasswordCrc, &hdr.Cost}) {
    *v = r.GetU32();
  }
  return r.Ok();
}

void EncodeIndexRec(const tIndexRec& rec, std::string& out) {
  PutU32(out, rec.UserCrc);
  PutU32(out, rec.HdrOffset);
}

bool DecodeIndexRec(std::string_view in, tIndexRec& rec) {
  tLeReader r(in);
  rec.UserCrc = r.GetU32();
  rec.HdrOffset = r.GetU32();
  // The fields are assigned before this check, so rec counts only when the result is true.
  return r.Ok();
}

void EncodeLastRead(const tLastReadRec& rec, std::string& out) {
  PutU32(out, rec.UserCrc);
  PutU32(out, rec.UserId);
  PutU32(out, rec.LastReadMsg);
  PutU32(out, rec.HighReadMsg);
}

bool DecodeLastRead(std::string_view in, tLastReadRec& rec) {
  tLeReader r(in);
  rec.UserCrc = r.GetU32();
  rec.UserId = r.GetU32();
  rec.LastReadMsg = r.GetU32();
  rec.HighReadMsg = r.GetU32();
  return r.Ok();
}

void EncodeSubfield(uint16_t id, std::string_view data, std::string& out) {
  PutU16(out, id);
  PutU16(out, 0);
  PutU32(out, static_cast<uint32_t>(data.size()));
  out.append(data);
}

bool tSubfieldReader::Next(uint16_t& id, std::string_view& data) {
  // pos_ never passes the end, so the subtraction cannot wrap.
  if (in_.size() - pos_ < kSubfieldHeadSize) return false;
  tLeReader r(in_.substr(pos_, kSubfieldHeadSize));
  id = r.GetU16();
  (void)r.GetU16();
  const uint32_t len = r.GetU32();
  const size_t dataStart = pos_ + kSubfieldHeadSize;
  // Compared with the bytes left, since adding a damaged length to dataStart could overflow a
  // 32-bit size_t. With 20 bytes in all, a first length of 13 exceeds the 12 left.
  if (len > in_.size() - dataStart) {
    // Later calls then return false too.
    pos_ = in_.size();
    return false;
  }
  // A view into the caller's buffer, valid only as long as that is.
  data = in_.substr(dataStart, len);
  pos_ = dataStart + len;
  return true;
}

uint32_t NameCrc(std::string_view text) {
  // Empty text returns this value unchanged.
  uint32_t crc = kNoCrc;
  for (char c : LowerCase(text)) crc = Crc32UpdateByte(crc, static_cast<uint8_t>(c));
  return crc;
}

}  // namespace kv::jam
