// The ArcList (files queued for packing per link) and the PTList (what a
// passthrough file still waits for): fixed-size little-endian records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// A record file read whole. The caller reports what went wrong: the lists
// have their own messages.
struct tRecordFile {
  bool Opened = false;  // false when it could not be opened: nothing was read
  bool ReadOk = false;  // false when a read failed: Content holds only a part
  bool CloseOk = false;
  std::string Content;
};
[[nodiscard]] tRecordFile ReadRecordFile(tPlatform& platform, std::string_view name);

// The whole records of a list file's content; an incomplete last record (an
// append cut short) is left out.
[[nodiscard]] std::vector<tArcListRec> DecodeArcListFile(std::string_view content);
[[nodiscard]] std::vector<tPtListRec> DecodePtListFile(std::string_view content);

}  // namespace kv
