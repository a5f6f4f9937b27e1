// How FileFix relates links to file areas: area patterns, visibility and
// connections.
#pragma once

#include <list>
#include <string_view>

#include "config/config.h"

namespace kv {

// The pattern a link writes to name areas, against an area tag (the caller
// upper-cases both). Empty pattern or tag: no match. Without "*" and "?" only
// the equal tag matches; otherwise the pattern is compared from the first
// character, "?" matching any character and "*" ending the comparison with a
// match, and a pattern used up without a mismatch matches longer tags too.
// Tags and patterns are only ever compared, never used as paths.
[[nodiscard]] bool AreaPatternMatches(std::string_view pattern, std::string_view tag);
[[nodiscard]] bool HasWildcard(std::string_view pattern);

// An auto-create template ("AUTOCREATE:{group}") is the pattern of areas the
// toss creates, not an area: FileFix never lists, connects, disconnects or
// asks an uplink for it, and answers a request for it as for an unknown area.
[[nodiscard]] bool IsTemplateArea(const tFileArea& area);

// The area's group is in the link's GROUPS and its LEVEL does not exceed the
// link's.
[[nodiscard]] bool IsVisible(const tFileArea& area, const tUser& link);

// The link's entry in the area; end() when it is not connected.
[[nodiscard]] std::list<tAreaLink>::iterator FindLinkEntry(tFileArea& area, const tUser& link);
[[nodiscard]] bool IsConnected(const tFileArea& area, const tUser& link);

}  // namespace kv
