// FidoNet addresses: zone:net/node.point@domain.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

constexpr size_t kDomainMax = 20;

struct tAddress {
  uint16_t Zone = 0;  // 0 = not given
  uint16_t Net = 0;   // 0 = not given
  uint16_t Node = 0;
  uint16_t Point = 0;  // 0 = the node itself
  std::string Domain;  // upper case when parsed; empty = not given

  [[nodiscard]] bool Empty() const {
    return Zone == 0 && Net == 0 && Node == 0 && Point == 0 && Domain.empty();
  }
  // The same address written the same way; AddressMatches is the lenient
  // comparison that treats missing parts as wildcards.
  bool operator==(const tAddress&) const = default;
};

// Never fails: missing parts and parts that are not numbers become 0.
[[nodiscard]] tAddress ParseAddress(std::string_view text);
[[nodiscard]] std::string FormatAddress(const tAddress& addr);
[[nodiscard]] std::string FormatAddress4D(const tAddress& addr);
// FormatAddress and FormatAddress4D appended to out.
void AppendAddress(std::string& out, const tAddress& addr);
void AppendAddress4D(std::string& out, const tAddress& addr);
// Zero zone, zero net and an empty domain match anything; node and point must
// agree.
[[nodiscard]] bool AddressMatches(const tAddress& a, const tAddress& b);

}  // namespace kv
