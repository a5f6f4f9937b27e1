// %PAUSE <area> and %RESUME <area>: one area paused for the link alone, kept
// as the letter P of its Area line in the link's block.
#include "filefix/area_rules.h"
#include "filefix/commands.h"
#include "filefix/config_edit.h"
#include "util/strings.h"

namespace kv {
namespace {

void PauseOne(tFileFix& fix, tFileArea& area, tAreaLink& entry, bool resume) {
  tUser& link = *fix.Link;
  if (!resume && (area.Flags & kAreaNoPause) != 0) {
    fix.Run.Log.Write(
        2, "Area " + Quoted(area.Area) + " is NOPAUSE: not paused for " + LinkText(link));
    Respond(fix, frAreaNoPause, area.Area);
    return;
  }
  if (entry.Paused != resume) {
    // Asked again: the same answer, and the line as it is.
    Respond(fix, resume ? frAreaResumed : frAreaPaused, area.Area);
    return;
  }
  if (!WriteAreaPause(fix.Run.CfgFile, fix.Run.Log, link, area.Area, !resume)) {
    fix.Run.Log.Write(1, "Area " + area.Area + " has no Area line in the block of User " +
                             LinkText(link) + ": not " + (resume ? "resumed" : "paused"));
    return;
  }
  entry.Paused = !resume;
  fix.Run.Log.Write(
      2, std::string(resume ? "Resumed " : "Paused ") + area.Area + " for " + LinkText(link));
  Respond(fix, resume ? frAreaResumed : frAreaPaused, area.Area);
}

}  // namespace

void PauseAreas(tFileFix& fix, std::string_view pattern, bool resume) {
  bool found = false;
  for (tFileArea& area : fix.Run.Config->FileAreas) {
    if (IsTemplateArea(area) || !AreaPatternMatches(pattern, UpperCase(area.Area))) continue;
    auto entry = FindLinkEntry(area, *fix.Link);
    if (entry == area.Links.end()) {
      // A mask pauses the connected areas it matches, and says nothing of the others.
      if (HasWildcard(pattern)) continue;
      fix.Run.Log.Write(4, "Not connected to " + std::string(pattern));
      Respond(fix, frNotConnected, pattern);
      return;
    }
    found = true;
    PauseOne(fix, area, *entry, resume);
  }
  if (!found && !HasWildcard(pattern)) {
    fix.Run.Log.Write(2, "Area " + Quoted(pattern) + " not found");
    Respond(fix, frUnknownArea, pattern);
  }
}

}  // namespace kv
