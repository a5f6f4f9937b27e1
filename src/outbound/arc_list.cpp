/*
 * Converts ArcList and PTList entries to and from fixed-size records and does the file work of
 * appending one record or reading a whole list. For writing, an encoder builds the bytes in a
 * string and AppendRecord puts them at the end of an open file. For reading, ReadRecordFile
 * collects the content and a list decoder cuts it into records by size alone, so encoder, decoder
 * and size constant of a record must change together.
 */
#include "outbound/arc_list.h"

#include <cassert>
#include <memory>

#include "util/crc32.h"
#include "util/files.h"
#include "util/le.h"
#include "util/strings.h"

namespace kv {

namespace {

constexpr size_t kPathMax = 150;
constexpr size_t kPtNameMax = 20;
constexpr size_t kReadChunk = 64 * 1024;

// Reads the fields in the order EncodeAddress writes them; the caller checks the reader
// afterwards.
tAddress DecodeAddress(tLeReader& in) {
  tAddress addr;
  addr.Zone = in.GetU16();
  addr.Net = in.GetU16();
  addr.Node = in.GetU16();
  addr.Point = in.GetU16();
  addr.Domain = in.GetPStr(kDomainMax);
  return addr;
}

template <class tRec>
std::vector<tRec> DecodeRecords(std::string_view content, size_t recSize,
                                bool (*decode)(std::string_view, tRec&)) {
  std::vector<tRec> records;
  records.reserve(content.size() / recSize);
  // Steps by recSize even when a record is refused, so the next one still starts on its boundary.
  // With 332-byte records, 700 bytes give two steps and leave 36 bytes unread.
  for (; content.size() >= recSize; content.remove_prefix(recSize)) {
    tRec rec;
    if (decode(content.substr(0, recSize), rec)) records.push_back(std::move(rec));
  }
  return records;
}

}  // namespace

std::string FitName(std::string_view name, size_t max) {
  constexpr size_t kTail = 9;  // "~" and 8 digits
  // A limit of 9 or less has no room for a tail, so the name comes back whole, even when longer
  // than max.
  if (name.size() <= max || max <= kTail) return std::string(name);
  // For max 20 this keeps 11 characters and adds 9, exactly 20. The result fits, so a second pass
  // leaves it unchanged.
  return Concat({name.substr(0, max - kTail), "~", HexLong(Crc32(UpperCase(name)))});
}

void EncodeAddress(const tAddress& addr, std::string& out) {
  // Bytes may already stand in out, so the size check counts from here.
  [[maybe_unused]] const size_t start = out.size();
  PutU16(out, addr.Zone);
  PutU16(out, addr.Net);
  PutU16(out, addr.Node);
  PutU16(out, addr.Point);
  PutPStr(out, addr.Domain, kDomainMax);
  assert(out.size() - start == kAddressRecSize);
}

void EncodeArcList(const tArcListRec& rec, std::string& out) {
  [[maybe_unused]] const size_t start = out.size();
  EncodeAddress(rec.Addr, out);
  PutPStr(out, rec.Path, kPathMax);
  PutU8(out, rec.Kind);
  PutPStr(out, rec.PtName, kPathMax);
  // 29 for the address, 151 for each path with its length byte and 1 for Kind make 332.
  assert(out.size() - start == kArcListRecSize);
}

bool DecodeArcList(std::string_view in, tArcListRec& rec) {
  tLeReader reader(in);
  tArcListRec got;
  got.Addr = DecodeAddress(reader);
  got.Path = reader.GetPStr(kPathMax);
  got.Kind = reader.GetU8();
  got.PtName = reader.GetPStr(kPathMax);
  // One check covers all the fields above; on failure rec keeps its old value.
  if (!reader.Ok()) return false;
  rec = std::move(got);
  return true;
}

void EncodePtList(const tPtListRec& rec, std::string& out) {
  [[maybe_unused]] const size_t start = out.size();
  PutPStr(out, rec.WaitFor, kPathMax);
  // Shortened here too, so a caller may pass the full name or one already fitted.
  PutPStr(out, PtListName(rec.Name), kPtNameMax);
  assert(out.size() - start == kPtListRecSize);
}

bool DecodePtList(std::string_view in, tPtListRec& rec) {
  tLeReader reader(in);
  tPtListRec got;
  got.WaitFor = reader.GetPStr(kPathMax);
  got.Name = reader.GetPStr(kPtNameMax);
  if (!reader.Ok()) return false;
  rec = std::move(got);
  return true;
}

int16_t AppendRecord(tFile& file, std::string_view record) {
  // A failed seek returns before any write, so existing records are not overwritten.
  if (int16_t rc = file.SeekEnd(); rc != kErrOk) return rc;
  // Part of a record would shift every record appended after it.
  return AppendWhole(file, record);
}

tRecordFile ReadRecordFile(tPlatform& platform, std::string_view name) {
  tRecordFile result;
  std::unique_ptr<tFile> file;
  if (platform.Open(name, omRead, file) != kErrOk) return result;
  result.Opened = true;
  std::string buf(kReadChunk, '\0');
  for (;;) {
    size_t got = 0;
    if (file->Read(buf.data(), buf.size(), got) != kErrOk) break;
    result.Content.append(buf.data(), got);
    // A short read marks the end. A file of exactly 64 KiB takes a second read, which gets 0
    // bytes.
    if (got < buf.size()) {
      result.ReadOk = true;
      break;
    }
  }
  // Reached after a failed read as well, with ReadOk still false and the earlier chunks kept in
  // Content.
  result.CloseOk = file->Close() == kErrOk;
  return result;
}

std::vector<tArcListRec> DecodeArcListFile(std::string_view content) {
  return DecodeRecords<tArcListRec>(content, kArcListRecSize, DecodeArcList);
}

std::vector<tPtListRec> DecodePtListFile(std::string_view content) {
  return DecodeRecords<tPtListRec>(content, kPtListRecSize, DecodePtList);
}

}  // namespace kv
