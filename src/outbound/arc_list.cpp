#include "outbound/arc_list.h"

#include <cassert>

#include "util/le.h"

namespace kv {

namespace {

constexpr size_t kPathMax = 150;
constexpr size_t kPtNameMax = 20;

tAddress DecodeAddress(tLeReader& in) {
  tAddress addr;
  addr.Zone = in.GetU16();
  addr.Net = in.GetU16();
  addr.Node = in.GetU16();
  addr.Point = in.GetU16();
  addr.Domain = in.GetPStr(kDomainMax);
  return addr;
}

}  // namespace

void EncodeAddress(const tAddress& addr, std::string& out) {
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
  assert(out.size() - start == kArcListRecSize);
}

bool DecodeArcList(std::string_view in, tArcListRec& rec) {
  tLeReader reader(in);
  tArcListRec got;
  got.Addr = DecodeAddress(reader);
  got.Path = reader.GetPStr(kPathMax);
  got.Kind = reader.GetU8();
  got.PtName = reader.GetPStr(kPathMax);
  if (!reader.Ok()) return false;
  rec = std::move(got);
  return true;
}

void EncodePtList(const tPtListRec& rec, std::string& out) {
  [[maybe_unused]] const size_t start = out.size();
  PutPStr(out, rec.WaitFor, kPathMax);
  PutPStr(out, rec.Name, kPtNameMax);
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
  if (int16_t rc = file.SeekEnd(); rc != kErrOk) return rc;
  return file.Write(record);
}

}  // namespace kv
