// Connecting and disconnecting areas by pattern.
#include "filefix/area_rules.h"
#include "filefix/commands.h"
#include "filefix/config_edit.h"
#include "util/strings.h"

namespace kv {
namespace {

void NotFound(tFileFix& fix, std::string_view pattern) {
  fix.Run.Log.Write(2, "Area " + Quoted(pattern) + " not found");
  Respond(fix, frUnknownArea, pattern);
}

void ConnectOne(tFileFix& fix, tFileArea& area, std::string_view pattern) {
  tUser& link = *fix.Link;
  if (IsConnected(area, link)) {
    if (!HasWildcard(pattern)) {
      fix.Run.Log.Write(4, "Already connected to " + std::string(pattern));
      Respond(fix, frAlreadyConnected, pattern);
    }
    return;
  }
  area.Links.push_back(tAreaLink{&link, link.Receives, link.Sends});
  // The entry carries no R/S letters: read again, the link receives the area
  // and does not send into it.
  if (!InsertAreaLine(fix.Run.CfgFile, fix.Run.Log, link, area.Area)) return;
  fix.Run.Log.Write(4, "Connected to " + area.Area);
  // Who has which area, for a log kept at level 2 as well.
  fix.Run.Log.Write(2, "Connected " + LinkText(link) + " to " + area.Area);
  Respond(fix, frLinked, area.Area);
}

void DisconnectOne(tFileFix& fix, tFileArea& area, std::string_view pattern) {
  tUser& link = *fix.Link;
  auto entry = FindLinkEntry(area, link);
  if (entry == area.Links.end()) {
    if (!HasWildcard(pattern)) {
      fix.Run.Log.Write(4, "Not connected to " + std::string(pattern));
      Respond(fix, frNotConnected, pattern);
    }
    return;
  }
  area.Links.erase(entry);
  // The line of this area, not the first one the pattern matches: "-*" must
  // not take the line of a mandatory area or of a template.
  std::optional<std::string> removed =
      RemoveAreaLine(fix.Run.CfgFile, fix.Run.Log, link, area.Area);
  if (!removed) return;
  fix.Run.Log.Write(4, "DisConnected from " + *removed);
  fix.Run.Log.Write(2, "Disconnected " + LinkText(link) + " from " + *removed);
  Respond(fix, frUnlinked, *removed);
}

}  // namespace

void ConnectAreas(tFileFix& fix, std::string_view text, bool rescan) {
  std::string_view pattern = text;
  if (size_t at = text.find(",R"); at != std::string_view::npos) {
    rescan = true;
    pattern = text.substr(0, at);
  }
  bool found = false;
  bool refused = false;
  for (tFileArea& area : fix.Run.Config->FileAreas) {
    if (IsTemplateArea(area) || !AreaPatternMatches(pattern, UpperCase(area.Area)) ||
        !IsVisible(area, *fix.Link)) {
      continue;
    }
    if ((area.Flags & kAreaRemoteChange) == 0) {
      fix.Run.Log.Write(2, "Area " + Quoted(area.Area) + " may not be linked remotely");
      Respond(fix, frNoRemoteChange, area.Area);
      refused = true;
      continue;
    }
    found = true;
    // A mask connects up to the bound, and is answered once.
    if (!IsConnected(area, *fix.Link) && RefuseOverAreaLimit(fix, area.Area, 1)) break;
    ConnectOne(fix, area, pattern);
  }
  // An area this system does not carry may be had from an uplink.
  if (!found && !refused && !ForwardToUplinks(fix, pattern)) NotFound(fix, pattern);
  if (!rescan) return;
  // Nothing is sent again: the link is told so.
  if ((fix.Link->May & kMayRescan) != 0) {
    fix.Run.Log.Write(3, "Rescan not implemented.");
    Respond(fix, frNotImplemented, "Rescan");
  } else {
    fix.Run.Log.Write(2, "User isn't allowed to rescan areas");
    Respond(fix, frMayNotRescan, "");
  }
}

void DisconnectAreas(tFileFix& fix, std::string_view pattern) {
  bool found = false;
  bool refused = false;
  for (tFileArea& area : fix.Run.Config->FileAreas) {
    if (IsTemplateArea(area) || !AreaPatternMatches(pattern, UpperCase(area.Area))) continue;
    if ((area.Flags & kAreaRemoteChange) == 0) {
      fix.Run.Log.Write(2, "Area " + Quoted(area.Area) + " may not be unlinked remotely");
      Respond(fix, frNoRemoteChange, area.Area);
      refused = true;
    } else if ((area.Flags & kAreaMandatory) != 0) {
      fix.Run.Log.Write(2, "Area " + Quoted(area.Area) + " is mandatory");
      Respond(fix, frMandatory, area.Area);
      refused = true;
    } else {
      found = true;
      DisconnectOne(fix, area, pattern);
    }
  }
  if (!found && !refused) NotFound(fix, pattern);
}

}  // namespace kv
