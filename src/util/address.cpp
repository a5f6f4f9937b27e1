#include "util/address.h"

#include "util/strings.h"

namespace kv {

namespace {

// The number of an address part; a text that is not entirely a number gives
// 0, and only the lower 16 bits are kept.
uint16_t PartNumber(std::string_view text) {
  return static_cast<uint16_t>(static_cast<uint64_t>(NumOrZero(text)) & 0xFFFF);
}

// When s holds `sep`: the number before its first occurrence, with s cut to
// the text after it.
bool TakePart(std::string_view& s, char sep, uint16_t& value) {
  size_t pos = s.find(sep);
  if (pos == std::string_view::npos) return false;
  value = PartNumber(s.substr(0, pos));
  s.remove_prefix(pos + 1);
  return true;
}

}  // namespace

tAddress ParseAddress(std::string_view text) {
  tAddress addr;
  std::string_view s = text;
  (void)TakePart(s, ':', addr.Zone);
  (void)TakePart(s, '/', addr.Net);

  // A "." that occurs only after the "@" belongs to the domain.
  size_t dot = s.find('.');
  size_t at = s.find('@');
  bool hasPoint = dot != std::string_view::npos && (at == std::string_view::npos || dot < at);
  uint16_t* last = &addr.Node;
  if (hasPoint) {
    (void)TakePart(s, '.', addr.Node);
    last = &addr.Point;
  }

  if (TakePart(s, '@', *last)) {
    addr.Domain = Cut(UpperCase(s), kDomainMax);
  } else {
    *last = PartNumber(s);
  }
  return addr;
}

std::string FormatAddress4D(const tAddress& addr) {
  std::string out = IntToStr(addr.Zone) + ':' + IntToStr(addr.Net) + '/' + IntToStr(addr.Node);
  if (addr.Point != 0) out += '.' + IntToStr(addr.Point);
  return out;
}

std::string FormatAddress(const tAddress& addr) {
  std::string out = FormatAddress4D(addr);
  if (!addr.Domain.empty()) out += '@' + addr.Domain;
  return out;
}

bool AddressMatches(const tAddress& a, const tAddress& b) {
  auto wild = [](uint16_t x, uint16_t y) { return x == 0 || y == 0 || x == y; };
  return wild(a.Zone, b.Zone) && wild(a.Net, b.Net) && a.Node == b.Node && a.Point == b.Point &&
         (a.Domain.empty() || b.Domain.empty() || EqualsNoCase(a.Domain, b.Domain));
}

}  // namespace kv
