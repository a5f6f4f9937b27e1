// MAXAREAS: the bound of the areas a link may be connected to by FileFix.
#include "filefix/area_rules.h"
#include "filefix/commands.h"
#include "util/strings.h"

namespace kv {
namespace {

// A negative MaxAreas means the link has no bound of its own and takes the general one. Zero is a
// value of its own: with 50 in general, a link with -1 gets 50 and a link with 0 has no bound.
uint32_t AreaLimit(const tConfig& config, const tUser& link) {
  return link.MaxAreas < 0 ? config.MaxAreas : static_cast<uint32_t>(link.MaxAreas);
}

size_t ConnectedAreas(const tConfig& config, const tUser& link) {
  size_t count = 0;
  for (const tFileArea& area : config.FileAreas) {
    if (!IsTemplateArea(area) && IsConnected(area, link)) ++count;
  }
  return count;
}

}  // namespace

bool RefuseOverAreaLimit(tFileFix& fix, std::string_view what, size_t adding) {
  const tUser& link = *fix.Link;
  const uint32_t limit = AreaLimit(*fix.Run.Config, link);
  if (limit == 0) return false;
  const size_t connected = ConnectedAreas(*fix.Run.Config, link);
  // Reaching the bound is allowed: with limit 10, a link with 9 areas may add 1, and one with 10
  // may not. ConnectAreas asks before each new area, so the count includes those the same mask has
  // just connected.
  if (connected + adding <= limit) return false;
  fix.Run.Log.Write(2, "Not connected " + LinkText(link) + " to " + std::string(what) +
                           ": connected to " + IntToStr(static_cast<int64_t>(connected)) +
                           " areas, MAXAREAS is " + IntToStr(limit));
  Respond(fix, frAreaLimit, IntToStr(limit));
  return true;
}

}  // namespace kv
