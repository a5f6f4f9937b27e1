// The STATS command: the statistics file read back, per area and per link,
// for the last days, weeks and months; as text, as JSON, or as an OpenMetrics
// file for a monitor. Read-only: it needs no busy semaphore.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "context/stats_file.h"
#include "tic/run_context.h"

namespace kv {

// The default number of days, weeks and months STATS shows.
constexpr uint32_t kStatsDefaultWindows = 7;

// The sums of one window: every area's and link's figures of the records in it.
struct tStatsWindow {
  std::string Name;  // days, weeks, months
  uint32_t Count = 0;
  int32_t From = 0;  // day numbers, both days included
  int32_t To = 0;
  std::map<tStatsKey, tStatsCounts> Sums;
};

// The last `count` days, weeks (7 days each) and months (from the first of
// the month count - 1 months before today's); the day and week windows take
// only day records, the month window the folded months too.
[[nodiscard]] std::vector<tStatsWindow> StatsWindows(const std::vector<tStatsRecord>& records,
                                                     const tDateTime& today, uint32_t count);

[[nodiscard]] std::string StatsText(const std::vector<tStatsWindow>& windows,
                                    const tDateTime& today);
[[nodiscard]] std::string StatsJson(const std::vector<tStatsWindow>& windows,
                                    const tDateTime& today);
// The OpenMetrics text of windows of 1, 7 and 30 days, ending in "# EOF".
[[nodiscard]] std::string StatsOpenMetrics(const std::vector<tStatsRecord>& records,
                                           const tDateTime& today, int64_t unixNow);

// The command; 0, or 3 when STATSFILE (or for --prometheus STATSPROMFILE) is
// not set or the file cannot be read or written.
[[nodiscard]] int StatsCommand(tRun& run);

}  // namespace kv
