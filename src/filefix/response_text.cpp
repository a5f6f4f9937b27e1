/*
 * Turns a response code and its optional text into the body lines of an answer. ResponseBody is
 * the way in: the list codes go to builders that walk the configured areas or split the given
 * text, help copies a fixed table, and the other codes become one line, a template from
 * LineTemplate with its "{}" filled. AreaLine lays out the area lists built here and is open to
 * callers that build lists of their own. UplinkRequestText makes a sentence that comes back in as
 * the text of frRequestedFromUplink. Configuration and link are only read, and no state passes
 * from one call to the next.
 */
#include "filefix/response_text.h"

#include "filefix/area_rules.h"
#include "msgbase/msg_text.h"
#include "util/address.h"

namespace kv {
namespace {

constexpr size_t kAreaTagWidth = 30;

// Raw literals hold the lines with a backslash or double quotes, so the columns line up here as
// they do in the message. The table is copied from begin to end, so a line can be added without
// adjusting a count.
const char* const kHelpLines[] = {
    "available commands:",
    "",
    "%HELP           this help :)",
    "%LIST           list of areas available to you",
    "%QUERY          list of connected areas",
    "%LINKED         the same as %QUERY",
    "%UNLINKED       list of disconnected areas",
    "%AVAIL          list of areas you may request from our uplinks",
    R"(%PACK           \ on = pack all, off = pack none, files = pack files,)",
    "%COMPRESS       | tics = pack tics, Extension = set packer to use",
    R"(%COMPRESSION    / examples: "%PACK ON", "%PACK ZIP")",
    "%PAUSE          stop sending files (e.g. for holiday)",
    "%RESUME         resume sending files (holiday over :) )",
    "%PAUSE <Area>   stop sending the files of that area only",
    "%RESUME <Area>  resume sending the files of that area",
    "%PASSWORD <new> change your password, for requests and TICs alike",
    "%PWD <new>      the same as %PASSWORD",
    "%RESCAN         the areas connected below ask for a rescan",
    "%RESCAN <Area>  send every file of a connected area again, each with a new TIC",
    R"(%RESCAN <A> <N> only its last N files; "%RESCAN <A> <N>d": those of N days)",
    "%RESEND <F> <A> send file F of connected area A again, with a new TIC",
    "%QUIT           everything below (e.g. signature) is ignored",
    "%NOTE           everything below is ignored, message will NOT be deleted",
    "<Area>          connect area",
    "+<Area>         connect area",
    "=<Area>         connect area and ask for a rescan",
    "<Area>,R        connect area and ask for a rescan",
    "-<Area>         disconnect area",
    "",
    "Connecting with a rescan sends no file again; %RESCAN and %RESEND do, up to",
    "a number of files per request that their answers name.",
};

// The first entry with the number wins. A group without a name still gets a text, so its heading
// in the list is never blank.
std::string GroupName(const tConfig& config, size_t number) {
  for (const tGroupName& group : config.GroupNames) {
    if (group.Number == number) return group.Name;
  }
  return "<unknown>";
}

// Available to the link in a list: its level suffices and it is not HIDDEN
// (the group is decided by the caller).
bool Listable(const tFileArea& area, const tUser& link) {
  return area.Level <= link.Level && (area.Flags & kAreaHidden) == 0;
}

void AvailableList(const tConfig& config, const tUser& link, std::vector<std::string>& out) {
  out.emplace_back("List of areas available to you:");
  out.emplace_back("");
  // Walking the numbers rather than the areas sorts the list by group, with the areas of one group
  // in configuration order. Group 0 is not visited. A group of the link with nothing to list still
  // gets its heading and blank line.
  for (size_t group = 1; group <= 255; ++group) {
    if (!link.Groups.test(group)) continue;
    out.push_back("Group " + GroupName(config, group));
    for (const tFileArea& area : config.FileAreas) {
      if (area.Group == group && Listable(area, link) && !IsTemplateArea(area)) {
        out.push_back(AreaLine(area));
      }
    }
    out.emplace_back("");
  }
}

void ConnectedList(const tConfig& config, const tUser& link, bool connected,
                   std::vector<std::string>& out) {
  out.emplace_back(connected ? "List of connected areas:" : "List of disconnected areas:");
  for (const tFileArea& area : config.FileAreas) {
    if (IsTemplateArea(area)) continue;
    // A connected area is listed whatever its level, group or HIDDEN flag, so the link sees all it
    // is connected to. The disconnected list applies all three checks, so an unconnected area that
    // fails one of them, say level 20 for a link of level 10, appears in neither list.
    bool listed = connected ? IsConnected(area, link)
                            : link.Groups.test(area.Group) && Listable(area, link) &&
                                  !IsConnected(area, link);
    if (listed) out.push_back(AreaLine(area));
  }
  out.emplace_back("");
}

// The lines come from the uplinks' area list files: each is made a text line.
void UplinkAreaList(std::string_view text, std::vector<std::string>& out) {
  out.emplace_back("List of areas available from uplinks:");
  out.emplace_back("");
  // For "a\nb\n" start goes 0, 2, 4 and stops at the size, so the final "\n" adds no empty line.
  // Without that "\n" the last line ends at the size. An empty line in the middle is kept.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    out.push_back(AsTextLine(text.substr(start, end - start)));
    start = end + 1;
  }
  // Two lines are just the heading and its blank line. The test counts on the caller passing an
  // empty vector.
  if (out.size() == 2) out.emplace_back("None.");
}

// The one-line bodies, with "{}" where the response's text goes.
std::string_view LineTemplate(tResponseCode code) {
  switch (code) {
    case frUnlisted:
      return "You are not listed in the configuration. Did you use the right AKA?";
    case frWrongPassword:
      return "Wrong password:\"{}\"";
    case frUnknownCommand:
      return "Unknown command: \"{}\"";
    case frMayNotDisconnect:
      return "You are not allowed to disconnect areas.";
    case frMayNotConnect:
      return "You are not allowed to connect areas.";
    case frMayNotRescan:
      return "You are not allowed to rescan areas.";
    case frUnknownArea:
      return "Unknown area: \"{}\"";
    case frAlreadyConnected:
      return "Area \"{}\" already connected.";
    case frNotConnected:
      return "Area \"{}\" not connected.";
    case frMayNotPause:
      return "You are not allowed to pause.";
    case frMayNotCompress:
      return "You are not allowed to change compression.";
    case frUnknownPacker:
      return "Unknown packer: \"{}\"";
    case frNotImplemented:
      return "{} not implemented yet.";
    case frParameterNeeded:
      return "{}: parameter needed";
    case frLinked:
      return "{} linked.";
    case frUnlinked:
      return "{} unlinked.";
    case frPaused:
      return "Paused.";
    case frResumed:
      return "Resumed.";
    case frPackFiles:
      return "PackFiles: {}";
    case frPackTics:
      return "PackTICs: {}";
    case frPacker:
      return "Packer: {}";
    case frNoRemoteChange:
      return "{} may not be (un)linked remotely.";
    case frMandatory:
      return "{} is mandatory.";
    // The text is a whole sentence already, and only the full stop is added.
    case frRequestedFromUplink:
      return "{}.";
    case frPasswordChanged:
      return "Password changed.";
    case frMayNotChangePassword:
      return "You are not allowed to change the password.";
    case frInvalidPassword:
      return "Password not changed: it takes 1 to 20 characters, without blanks and \";\".";
    case frNotDone:
    case frSentAgain:
    case frNotSentAgain:
      return "{}.";
    case frAreaPaused:
      return "Area \"{}\" paused.";
    case frAreaResumed:
      return "Area \"{}\" resumed.";
    case frAreaNoPause:
      return "Area \"{}\" may not be paused.";
    case frAreaLimit:
      return "Not connected: you may be connected to at most {} areas.";
    case frUplinkNotAllowed:
      return "Area \"{}\" could be requested from an uplink, but your level or groups do not "
             "allow it.";
    // A code without a case gives one empty body line, not an error. The list codes and help don't
    // come here, as ResponseBody returns before asking for a template.
    default:
      return "";
  }
}

}  // namespace

std::string AreaLine(const tFileArea& area) { return AreaLine(area.Area, area.Desc); }

// A tag of 8 characters gets 22 blanks. The size check matters because resize would cut a longer
// tag.
std::string AreaLine(std::string_view tag, std::string_view desc) {
  std::string line(tag);
  if (line.size() < kAreaTagWidth) line.resize(kAreaTagWidth, ' ');
  return line + std::string(desc);
}

// Ends without a full stop, since the template of frRequestedFromUplink supplies it.
std::string UplinkRequestText(std::string_view tag, const tUplink& uplink) {
  return std::string(tag) + " requested from uplink " + uplink.Name + " (" +
         FormatAddress(uplink.Addr) + ")";
}

std::vector<std::string> ResponseBody(const tConfig& config, const tUser* link, tResponseCode code,
                                      std::string_view text) {
  std::vector<std::string> out;
  // Stands in for a missing link, so the list builders can take a reference and need no null
  // check.
  static const tUser kNobody;
  const tUser& user = link != nullptr ? *link : kNobody;
  switch (code) {
    case frAreaList:
      AvailableList(config, user, out);
      return out;
    case frConnectedList:
      ConnectedList(config, user, true, out);
      return out;
    case frDisconnectedList:
      ConnectedList(config, user, false, out);
      return out;
    case frUplinkAreaList:
      UplinkAreaList(text, out);
      return out;
    case frHelp:
      out.assign(std::begin(kHelpLines), std::end(kHelpLines));
      return out;
    default:
      break;
  }
  std::string line(LineTemplate(code));
  // Only the first "{}" is replaced and the result is not searched again, so a "{}" inside the
  // text stays as it is. A template without the mark ignores the text. With "FOO", frUnknownArea
  // becomes: Unknown area: "FOO".
  if (size_t at = line.find("{}"); at != std::string::npos) {
    // The text may be the request's subject, quoted back.
    line.replace(at, 2, AsTextLine(text));
  }
  out.push_back(line);
  return out;
}

}  // namespace kv
