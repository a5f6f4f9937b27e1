// CHECK of the message areas that the announcements and SCAN use: NETMAIL
// and the AREA of every announce group.
#pragma once

#include <cstdint>

#include "tic/run_context.h"

namespace kv {

// Each area that cannot be opened, and will not be made by its first use, is
// reported at level 1 with where it is configured and what to do. Nothing is
// created: an existing base is opened and closed, and for a missing one only
// its directory (or the nearest existing parent, when the format makes
// directories) is looked at. The number of areas reported.
[[nodiscard]] uint32_t CheckMessageAreas(tRun& run);

}  // namespace kv
