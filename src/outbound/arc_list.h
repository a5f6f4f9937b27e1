// The ArcList (files queued for packing per link) and the PTList (what a
// passthrough file still waits for): fixed-size little-endian records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "util/address.h"

namespace kv {

constexpr size_t kAddressRecSize = 29;
constexpr size_t kArcListRecSize = 332;
constexpr size_t kPtListRecSize = 172;

enum tArcKind : uint8_t {
  akFile = 0,  // a received file, kept after packing
  akTic = 1,   // a TIC written for the link, deleted after packing
};

struct tArcListRec {
  tAddress Addr;       // the link's ADDR
  std::string Path;    // up to 150
  uint8_t Kind = akFile;
  std::string PtName;  // up to 150; only for a TIC of a passthrough area whose file is not packed
};

struct tPtListRec {
  std::string WaitFor;  // up to 150: a file path, or "!" and a link's address
  std::string Name;     // up to 20: the passthrough file's name
};

void EncodeAddress(const tAddress& addr, std::string& out);  // appends kAddressRecSize bytes
void EncodeArcList(const tArcListRec& rec, std::string& out);  // appends kArcListRecSize bytes
[[nodiscard]] bool DecodeArcList(std::string_view in, tArcListRec& rec);  // false when too short
void EncodePtList(const tPtListRec& rec, std::string& out);  // appends kPtListRecSize bytes
[[nodiscard]] bool DecodePtList(std::string_view in, tPtListRec& rec);

// Appends one whole record at the end of an open record file; 0 or the code.
[[nodiscard]] int16_t AppendRecord(tFile& file, std::string_view record);

}  // namespace kv
