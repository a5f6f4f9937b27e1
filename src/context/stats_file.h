// The statistics file (STATSFILE): fixed-size little-endian records, one per
// day (or, once folded, per month), per area or link. Replaced whole through a
// file beside it and one rename, so that a kill leaves the old or the new file.
//
// Layout: a header of 8 bytes ("KVST", u16 version 1, u16 record size 147),
// then the records, each:
//   u8 period (1 day, 2 month)  u8 kind (1 area, 2 link)
//   u16 year  u8 month  u8 day (0 for a month)
//   name: length byte and 40 characters (an area's tag, a link's address)
//   u32 files and u64 bytes, received, placed, forwarded, hatched, packed
//   u32 rejected TICs for each of the reasons 1 to 10
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/log.h"
#include "context/run_stats.h"
#include "platform/platform.h"

namespace kv {

enum tStatsPeriod : uint8_t { spDay = 1, spMonth = 2 };

constexpr uint16_t kStatsVersion = 1;
constexpr size_t kStatsHeaderSize = 8;
constexpr size_t kStatsRecordSize = 147;
constexpr size_t kStatsNameMax = 40;

struct tStatsRecord {
  uint8_t Period = spDay;
  uint8_t Kind = skArea;
  uint16_t Year = 0;
  uint8_t Month = 0;
  uint8_t Day = 0;  // 0 for a month
  std::string Name;
  tStatsCounts Counts;
  bool operator==(const tStatsRecord&) const = default;
};

[[nodiscard]] std::string EncodeStatsFile(const std::vector<tStatsRecord>& records);
// False for a file that is not a statistics file of this version, or whose
// length is not whole records.
[[nodiscard]] bool DecodeStatsFile(std::string_view data, std::vector<tStatsRecord>& records);

// Reads the file; a file that is not there holds no records. False (logged)
// when it cannot be read or is damaged.
[[nodiscard]] bool LoadStatsFile(tPlatform& platform, tLog& log, const std::string& path,
                                 std::vector<tStatsRecord>& records);
// Replaces the file with the records; false (logged) when it stays as it was.
[[nodiscard]] bool SaveStatsFile(tPlatform& platform, tLog& log, const std::string& path,
                                 const std::vector<tStatsRecord>& records);

// Adds the run's figures to the records of the day `date`.
void MergeRunStats(std::vector<tStatsRecord>& records, const tRunStats& run, const tDateTime& date);

// Folds the day records older than `keepDays` days before `today` into their
// months and drops the months that began more than `keepMonths` months before
// today's. How many day records were folded and month records dropped.
struct tStatsFolded {
  size_t Days = 0;
  size_t Months = 0;
};
[[nodiscard]] tStatsFolded FoldStats(std::vector<tStatsRecord>& records, const tDateTime& today,
                                     uint32_t keepDays, uint32_t keepMonths);

// The day number (Julian) of a day record, of the first day of a month record.
[[nodiscard]] int32_t StatsDayNumber(const tStatsRecord& record);

// The run's figures added to STATSFILE, when the run collected any; else the
// file a killed run left beside it is removed. False (logged) when the file
// could not be written.
[[nodiscard]] bool WriteRunStats(tPlatform& platform, tLog& log, const std::string& path,
                                 const tRunStats& run);

}  // namespace kv
