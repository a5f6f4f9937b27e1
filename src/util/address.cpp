#include "util/address.h"

#include <charconv>

#include "util/strings.h"

namespace kv {

namespace {

// The number of an address part; a text that is not entirely a number gives
// 0, and only the lower 16 bits are kept.
uint16_t PartNumber(std::string_view text) {
  // Up to five decimal digits, as nearly every address writes its parts, are
  // read directly; blanks, signs, "$" and long numbers take the full rules.
  constexpr size_t kPlainDigitsMax = 5;
  if (!text.empty() && text.size() <= kPlainDigitsMax) {
    uint32_t value = 0;
    bool plain = true;
    for (char c : text) {
      if (c < '0' || c > '9') {
        plain = false;
        break;
      }
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (plain) return static_cast<uint16_t>(value & 0xFFFF);
  }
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

// "65535:65535/65535.65535" is the longest text of the four numbers.
constexpr size_t k4DMax = 23;

// Writes "zone:net/node", with ".point" when the point is not 0, into the
// k4DMax characters at `out`; returns the end of the text.
char* Put4D(char* out, const tAddress& addr) {
  char* const end = out + k4DMax;
  out = std::to_chars(out, end, addr.Zone).ptr;
  *out++ = ':';
  out = std::to_chars(out, end, addr.Net).ptr;
  *out++ = '/';
  out = std::to_chars(out, end, addr.Node).ptr;
  if (addr.Point != 0) {
    *out++ = '.';
    out = std::to_chars(out, end, addr.Point).ptr;
  }
  return out;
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
    addr.Domain = UpperCase(s.substr(0, kDomainMax));
  } else {
    *last = PartNumber(s);
  }
  return addr;
}

void AppendAddress4D(std::string& out, const tAddress& addr) {
  char buf[k4DMax];
  out.append(buf, Put4D(buf, addr));
}

void AppendAddress(std::string& out, const tAddress& addr) {
  AppendAddress4D(out, addr);
  if (!addr.Domain.empty()) {
    out += '@';
    out += addr.Domain;
  }
}

std::string FormatAddress4D(const tAddress& addr) {
  char buf[k4DMax];
  return std::string(buf, Put4D(buf, addr));
}

std::string FormatAddress(const tAddress& addr) {
  if (addr.Domain.empty()) return FormatAddress4D(addr);
  std::string out;
  out.reserve(k4DMax + 1 + addr.Domain.size());
  AppendAddress(out, addr);
  return out;
}

bool AddressMatches(const tAddress& a, const tAddress& b) {
  auto wild = [](uint16_t x, uint16_t y) { return x == 0 || y == 0 || x == y; };
  return wild(a.Zone, b.Zone) && wild(a.Net, b.Net) && a.Node == b.Node && a.Point == b.Point &&
         (a.Domain.empty() || b.Domain.empty() || EqualsNoCase(a.Domain, b.Domain));
}

}  // namespace kv
