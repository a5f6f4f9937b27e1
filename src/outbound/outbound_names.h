// What every outbound kind names the same way: the hex names of FidoNet
// addresses in an outbound tree, and the archives PACK fills for a link.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "context/log.h"
#include "platform/platform.h"
#include "util/address.h"

namespace kv {

// A zone as a directory extension: three lower-case hex digits below zone
// 4096, four from there on.
[[nodiscard]] std::string ZoneHex(uint16_t zone);

// Where the files of a node or a point are kept below a zone directory.
struct tNodeNames {
  std::string Dir;   // the zone directory, or for a point its ".pnt" directory below it
  std::string Stem;  // the path of the files without extension
};
[[nodiscard]] tNodeNames NodeNames(std::string_view zoneDir, const tAddress& addr);

// Whether a file name is an archive's: an extension of "c" (either case) and
// two decimal digits.
[[nodiscard]] bool IsArchiveName(std::string_view name);

// Whether an existing archive is the one to fill further.
using tFillable = std::function<bool(const std::string& path, const tFileInfo& info)>;

// The archive PACK is to fill for the link: the first of stem.c00 ... stem.c99
// that does not exist or that `fillable` accepts. The names run c00 to c09,
// then c19, c29 ... c99. Empty, and logged, when all are taken.
[[nodiscard]] std::string FindArchiveName(tPlatform& platform, tLog& log, const tUser& link,
                                          std::string_view stem, const tFillable& fillable);

// Deletes the emptied archives in dir and below it, depth first; a delete
// that fails is logged with `failPrefix` before its text.
void PurgeEmptiedArchives(tPlatform& platform, tLog& log, const std::string& dir,
                          std::string_view failPrefix);

}  // namespace kv
