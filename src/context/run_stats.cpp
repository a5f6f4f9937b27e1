/*
 * Sums what a run does into one set of counters per area and one per link, held in a map ordered
 * by kind, then name. The event methods do nothing until Enable has been called; after that they
 * find or create their entries through Of and add to them. WriteRunStats later merges the map into
 * the statistics file.
 */
#include "context/run_stats.h"

#include "util/strings.h"

namespace kv {

void tStatsCounts::Add(const tStatsCounts& more) {
  ReceivedFiles += more.ReceivedFiles;
  ReceivedBytes += more.ReceivedBytes;
  PlacedFiles += more.PlacedFiles;
  PlacedBytes += more.PlacedBytes;
  ForwardedFiles += more.ForwardedFiles;
  ForwardedBytes += more.ForwardedBytes;
  HatchedFiles += more.HatchedFiles;
  HatchedBytes += more.HatchedBytes;
  PackedFiles += more.PackedFiles;
  PackedBytes += more.PackedBytes;
  for (size_t i = 0; i < kStatsReasons; ++i) Rejected[i] += more.Rejected[i];
}

uint32_t tStatsCounts::RejectedTotal() const {
  uint32_t total = 0;
  for (uint32_t count : Rejected) total += count;
  return total;
}

// A key not seen before gets an entry with zero counters. Area names are upper-cased so that
// spellings in different case share one entry. Map entries stay where they are on later inserts,
// so Tossed can hold two of them at once.
tStatsCounts& tRunStats::Of(uint8_t kind, std::string_view name) {
  return counts_[tStatsKey{kind, kind == skArea ? UpperCase(name) : std::string(name)}];
}

void tRunStats::Tossed(std::string_view area, const tAddress& from, uint64_t bytes,
                       uint8_t reason) {
  // Reason 10 is the highest that fits, landing in Rejected[9]; a greater one is dropped whole,
  // without counting the file as received.
  if (!on_ || reason > kStatsReasons) return;
  for (tStatsCounts* counts : {&Of(skArea, area), &Of(skLink, FormatAddress(from))}) {
    ++counts->ReceivedFiles;
    counts->ReceivedBytes += bytes;
    if (reason == 0) {
      ++counts->PlacedFiles;
      counts->PlacedBytes += bytes;
    } else {
      ++counts->Rejected[reason - 1];
    }
  }
}

void tRunStats::Forwarded(std::string_view area, const tAddress& link, uint64_t bytes) {
  if (!on_) return;
  for (tStatsCounts* counts : {&Of(skArea, area), &Of(skLink, FormatAddress(link))}) {
    ++counts->ForwardedFiles;
    counts->ForwardedBytes += bytes;
  }
}

void tRunStats::Hatched(std::string_view area, uint64_t bytes) {
  if (!on_) return;
  tStatsCounts& counts = Of(skArea, area);
  ++counts.HatchedFiles;
  counts.HatchedBytes += bytes;
}

void tRunStats::Packed(const tAddress& link, uint32_t files, uint64_t bytes) {
  // Returning before Of keeps an empty pack from creating an entry, which would make WriteRunStats
  // rewrite the file for nothing.
  if (!on_ || files == 0) return;
  tStatsCounts& counts = Of(skLink, FormatAddress(link));
  counts.PackedFiles += files;
  counts.PackedBytes += bytes;
}

}  // namespace kv
