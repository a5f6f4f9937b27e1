// Fuzz target: an address of any text, as it stands in a TIC line, a config
// file or a message header. Whatever it parses to formats and parses back to
// the same address, and the lenient comparison stays reflexive and symmetric.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A newline splits the input into two addresses to compare.
  const size_t cut = text.find('\n');
  const kv::tAddress a = kv::ParseAddress(text.substr(0, cut));
  const kv::tAddress b =
      kv::ParseAddress(cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1));

  if (a.Domain.size() > kv::kDomainMax) __builtin_trap();
  if (kv::ParseAddress(kv::FormatAddress(a)) != a) __builtin_trap();
  kv::tAddress noDomain = a;
  noDomain.Domain.clear();
  if (kv::ParseAddress(kv::FormatAddress4D(a)) != noDomain) __builtin_trap();
  if (!kv::AddressMatches(a, a)) __builtin_trap();
  if (kv::AddressMatches(a, b) != kv::AddressMatches(b, a)) __builtin_trap();
  // Exact equality is the strictest form of matching.
  if (a == b && !kv::AddressMatches(a, b)) __builtin_trap();
  return 0;
}
