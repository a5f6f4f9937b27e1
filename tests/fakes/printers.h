// How test failures show the system's records: as a sysop would read them,
// not as raw bytes.
#pragma once

#include <ostream>

#include "util/address.h"

namespace kv {

inline void PrintTo(const tAddress& addr, std::ostream* os) { *os << FormatAddress(addr); }

}  // namespace kv
