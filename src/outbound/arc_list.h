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
constexpr size_t kArcListPathMax = 150;  // the longest path a record holds whole
constexpr size_t kPtListNameMax = 20;

// A file name as a record field of `max` characters holds it: the name
// itself when it fits; a longer (long) name as its first max - 9 characters,
// "~" and the CRC-32 of the whole name in upper case as 8 hexadecimal
// digits, so that two names that share their start still differ. The same
// for every letter case of the name, as names are compared without regard
// to it.
[[nodiscard]] std::string FitName(std::string_view name, size_t max);
// The name a PTList record keeps for a passthrough file.
[[nodiscard]] inline std::string PtListName(std::string_view name) {
  return FitName(name, kPtListNameMax);
}

enum tArcKind : uint8_t {
  akFile = 0,  // a received file, kept after packing
  akTic = 1,   // a TIC written for the link, deleted after packing
};

struct tArcListRec {
  tAddress Addr;     // the link's ADDR
  std::string Path;  // up to 150
  uint8_t Kind = akFile;
  std::string PtName;  // up to 150; only for a TIC of a passthrough area whose file is not packed
};

struct tPtListRec {
  std::string WaitFor;  // up to 150: a file path, or "!" and a link's address
  std::string Name;     // up to 20: the passthrough file's name, as PtListName gives it
};

void EncodeAddress(const tAddress& addr, std::string& out);    // appends kAddressRecSize bytes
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
