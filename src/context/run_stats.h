// The figures a run collects for the statistics file: per area and per link,
// the files and bytes received, placed, forwarded, hatched and packed, and the
// TICs rejected by reason. Kept in memory while the run goes and written once
// at its end (stats_file.h), and only when STATSFILE names a file.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "util/address.h"

namespace kv {

enum tStatsKind : uint8_t { skArea = 1, skLink = 2 };

// The reject reasons 1 to 10 of the toss, each counted on its own (8: dupe).
constexpr size_t kStatsReasons = 10;
constexpr uint8_t kStatsDupeReason = 8;

struct tStatsCounts {
  uint32_t ReceivedFiles = 0;  // TICs taken for the area, or sent by the link
  uint64_t ReceivedBytes = 0;
  uint32_t PlacedFiles = 0;  // accepted: in the area (or passed through)
  uint64_t PlacedBytes = 0;
  uint32_t ForwardedFiles = 0;  // queued for links
  uint64_t ForwardedBytes = 0;
  uint32_t HatchedFiles = 0;  // HATCH brought into the inbound for the area
  uint64_t HatchedBytes = 0;
  uint32_t PackedFiles = 0;  // PACK put into the link's archives
  uint64_t PackedBytes = 0;
  std::array<uint32_t, kStatsReasons> Rejected{};  // [reason - 1]

  void Add(const tStatsCounts& more);
  [[nodiscard]] uint32_t RejectedTotal() const;
  [[nodiscard]] uint32_t Dupes() const { return Rejected[kStatsDupeReason - 1]; }
  bool operator==(const tStatsCounts&) const = default;
};

struct tStatsKey {
  uint8_t Kind = skArea;
  std::string Name;  // the area's tag upper case, or the link's address
  auto operator<=>(const tStatsKey&) const = default;
};

class tRunStats {
 public:
  // Off (nothing collected) unless the configuration names a statistics file.
  void Enable() { on_ = true; }
  [[nodiscard]] bool On() const { return on_; }

  // A TIC the toss decided on: received for the area and from the sender;
  // placed when `reason` is 0, else rejected with it.
  void Tossed(std::string_view area, const tAddress& from, uint64_t bytes, uint8_t reason);
  void Forwarded(std::string_view area, const tAddress& link, uint64_t bytes);
  void Hatched(std::string_view area, uint64_t bytes);
  void Packed(const tAddress& link, uint32_t files, uint64_t bytes);

  [[nodiscard]] const std::map<tStatsKey, tStatsCounts>& Counts() const { return counts_; }

 private:
  tStatsCounts& Of(uint8_t kind, std::string_view name);

  bool on_ = false;
  std::map<tStatsKey, tStatsCounts> counts_;
};

}  // namespace kv
