// The dupe base: a record of every file the toss accepted, so that a second
// copy is recognised. Records are 80 bytes, appended, never changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "config/config.h"
#include "platform/platform.h"
#include "context/log.h"
#include "tic/tic_file.h"

namespace kv {

constexpr size_t kDupeRecSize = 80;

struct tDupeRecord {
  std::string Area;  // up to 40
  std::string File;  // up to 30
  uint32_t Crc = 0;
  int32_t Time = 0;  // seconds since 1970 on the local clock
};

void EncodeDupeRecord(const tDupeRecord& rec, std::string& out);  // appends kDupeRecSize bytes
[[nodiscard]] bool DecodeDupeRecord(std::string_view in, tDupeRecord& rec);

// The dupe base of one run. The file is read at most once, at the first
// question; records added during the run are remembered with it, so the
// answers are those of a full read of the file for every TIC.
class tDupeBase {
 public:
  tDupeBase(tPlatform& platform, tLog& log, const tConfig& config)
      : platform_(platform), log_(log), config_(config) {}

  [[nodiscard]] bool IsDupe(const tTic& tic);
  void AddDupe(const tTic& tic);

 private:
  void Load();
  static std::string Key(std::string_view area, std::string_view file, uint32_t crc);

  tPlatform& platform_;
  tLog& log_;
  const tConfig& config_;
  bool loaded_ = false;
  std::unordered_set<std::string> keys_;
};

// The maintenance purge: records older than MAXDUPEAGE days are dropped, the
// rest kept in order. Problems are logged; the old base stays whole unless
// the new one is complete.
void PurgeDupes(tPlatform& platform, tLog& log, const tConfig& config);

}  // namespace kv
