/*
 * Decides which areas a request's pattern names, which of them a link may see and whether it is
 * connected.
 */
#include "filefix/area_rules.h"

#include "tic/auto_create.h"

namespace kv {

bool HasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

bool AreaPatternMatches(std::string_view pattern, std::string_view tag) {
  if (pattern.empty() || tag.empty()) return false;
  if (!HasWildcard(pattern)) return pattern == tag;
  // "AB?" matches "ABCD" because the pattern runs out first, but not "AB", since "?" needs a
  // character. "AB*" does match "AB", as "*" is tested before the tag's length.
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') return true;
    if (i >= tag.size()) return false;
    if (pattern[i] != '?' && pattern[i] != tag[i]) return false;
  }
  return true;
}

bool IsTemplateArea(const tFileArea& area) { return IsAutoCreateTemplate(area.Area); }

bool IsVisible(const tFileArea& area, const tUser& link) {
  return link.Groups.test(area.Group) && area.Level <= link.Level;
}

std::list<tAreaLink>::iterator FindLinkEntry(tFileArea& area, const tUser& link) {
  for (auto it = area.Links.begin(); it != area.Links.end(); ++it) {
    // Links are compared by address, so the caller must pass the very tUser object the entries
    // point to, not a copy.
    if (it->User == &link) return it;
  }
  return area.Links.end();
}

bool IsConnected(const tFileArea& area, const tUser& link) {
  for (const tAreaLink& entry : area.Links) {
    if (entry.User == &link) return true;
  }
  return false;
}

}  // namespace kv
