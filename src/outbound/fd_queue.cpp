/*
 * Converts the queue between bytes and structs: a header of fixed size, then entries that each
 * start with a 16-bit length. The encoders append to the caller's string, and the decoders work on
 * bytes already in memory. ReadFdEntries steps over the header without checking it, so
 * DecodeFdHeader has to come first. End and Tail tell the caller where the intact entries stop and
 * how many bytes are left over.
 */
#include "outbound/fd_queue.h"

#include <algorithm>
#include <cassert>

#include "util/le.h"
#include "util/strings.h"

namespace kv {

namespace {

constexpr size_t kMaxText = 255;

void PutText(std::string& out, std::string_view text) {
  // The length is stored in one byte, so longer text is cut to 255 bytes.
  std::string_view kept = text.substr(0, kMaxText);
  PutU8(out, static_cast<uint8_t>(kept.size()));
  out.append(kept);
}

// Reads the texts of an entry body after its fixed fields, as far as the
// body covers them; a text it does not cover stays empty, and so do the ones
// after it. True when all three were read whole.
bool GetTexts(tLeReader& in, tFdEntry& entry) {
  for (std::string* text : {&entry.Addr, &entry.Path, &entry.Third}) {
    if (in.Remaining() == 0) return false;
    size_t len = in.GetU8();
    // A length beyond the body's end leaves this text empty; returning false also keeps the rest
    // from being logged as garbage.
    if (len > in.Remaining()) return false;
    *text = in.GetBytes(len);
  }
  return true;
}

// Decodes one entry body of L bytes (L > kFdTooSmall); logs garbage after
// the texts.
tFdEntry DecodeEntryBody(std::string_view body, tLog* log) {
  tLeReader in(body);
  tFdEntry entry;
  entry.Queued = in.GetU32();
  entry.Flags = in.GetU32();
  entry.Second = in.GetU32();
  if (GetTexts(in, entry) && in.Remaining() != 0 && log != nullptr) {
    log->Write(2, "tFDOutbound: skipped " + IntToStr(static_cast<int64_t>(in.Remaining())) +
                      " Bytes of garbage.");
  }
  return entry;
}

}  // namespace

void EncodeFdHeader(const tFdHeader& header, std::string& out) {
  const size_t start = out.size();
  out.append(kFdSignature);
  PutU16(out, kFdRevision);
  PutU32(out, header.Created);
  PutU32(out, header.Second);
  PutU32(out, header.Zero1);
  PutU32(out, header.Zero2);
  // Counted from start, since out may already hold other bytes. The fields above must not exceed
  // kFdHeaderSize, or the unsigned subtraction wraps.
  out.append(kFdHeaderSize - (out.size() - start), '\0');
  assert(out.size() - start == kFdHeaderSize);
}

tFdHeaderCheck DecodeFdHeader(std::string_view in, tFdHeader& header) {
  tLeReader reader(in);
  if (reader.GetBytes(kFdSignature.size()) != kFdSignature) return hcBadSignature;
  if (reader.GetU16() != kFdRevision || !reader.Ok()) return hcBadRevision;
  header.Created = reader.GetU32();
  header.Second = reader.GetU32();
  header.Zero1 = reader.GetU32();
  header.Zero2 = reader.GetU32();
  return hcValid;
}

void EncodeFdEntry(const tFdEntry& entry, std::string& out) {
  const size_t start = out.size();
  std::string body;
  PutU32(body, entry.Queued);
  PutU32(body, entry.Flags);
  PutU32(body, entry.Second);
  PutText(body, entry.Addr);
  PutText(body, entry.Path);
  PutText(body, entry.Third);
  // Does not count its own two bytes. It cannot overflow: 12 fixed bytes and three texts of at
  // most 1 + 255 make 780.
  PutU16(out, static_cast<uint16_t>(body.size()));
  out.append(body);
  assert(out.size() - start == 2 + kFdEntryFixedSize + 3 + std::min(entry.Addr.size(), kMaxText) +
                                   std::min(entry.Path.size(), kMaxText) +
                                   std::min(entry.Third.size(), kMaxText));
}

tFdEntries ReadFdEntries(std::string_view queue, tLog* log) {
  tFdEntries result;
  if (queue.size() < kFdHeaderSize) {
    result.End = 0;
    result.Tail = queue.size();
    return result;
  }
  size_t pos = kFdHeaderSize;
  while (queue.size() - pos >= 2) {
    tLeReader lenReader(queue.substr(pos, 2));
    const uint16_t len = lenReader.GetU16();
    // pos still points at the length field: with 20 bytes left and a length of 30, End is the
    // start of that entry and Tail is 20.
    if (len > queue.size() - pos - 2) break;  // cut short: not read past the end
    std::string_view body = queue.substr(pos + 2, len);
    pos += 2 + len;
    // Already stepped over, so a too small entry is dropped without adding to Tail.
    if (len <= kFdTooSmall) {
      if (log != nullptr) {
        log->Write(2, "tFDOutbound: Entry too small => skipping " + IntToStr(len) + " Bytes.");
      }
      continue;
    }
    result.Entries.push_back(DecodeEntryBody(body, log));
  }
  result.End = pos;
  result.Tail = queue.size() - pos;
  if (result.Tail != 0 && log != nullptr) {
    log->Write(2, "tFDOutbound: Entry runs past the end of the queue => ignoring " +
                      IntToStr(static_cast<int64_t>(result.Tail)) + " Bytes.");
  }
  return result;
}

}  // namespace kv
