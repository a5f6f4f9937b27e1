#include "tic/forward.h"

#include <array>
#include <optional>

#include "context/run_options.h"
#include "outbound/arc_list.h"
#include "platform/dos_path.h"
#include "util/dates.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {

namespace {

std::string_view WeekdayAbbrev(uint16_t dayOfWeek) {
  constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                     "Thu", "Fri", "Sat"};
  return dayOfWeek < kDays.size() ? kDays[dayOfWeek] : "???";
}

bool HasNumbers(const tAddress& addr) {
  return addr.Zone != 0 || addr.Net != 0 || addr.Node != 0 || addr.Point != 0;
}

// How many of the TIC's Path lines and SeenBy entries came with it: a full
// list drops the oldest of those to take this system's and its receivers'
// entries, which tell the next systems where the file has been.
struct tReceived {
  size_t Path;
  size_t SeenBy;
};

void AddSeenBy(tForwardContext& ctx, tTic& tic, const tAddress& addr, tReceived& received,
               bool quoted) {
  std::optional<tAddress> dropped;
  const bool added = tic.AddSeenByDropping(addr, received.SeenBy, dropped);
  if (dropped && ctx.Log.Wants(4)) {
    ctx.Log.Write(
        4, Concat({"Dropped the oldest SeenBy ", FormatAddress(*dropped), ": the list is full"}));
  }
  if (!added || !ctx.Log.Wants(5)) return;
  const std::string text = FormatAddress(addr);
  ctx.Log.Write(5, quoted ? Concat({"Added SeenBy \"", text, "\""}) : "Added SeenBy " + text);
}

// This system's mark in the TIC: a Path line and a SeenBy entry.
void AddOwnMark(tForwardContext& ctx, tTic& tic, const tAddress& addr, const tDateTime& now,
                tReceived& received) {
  std::string dropped;
  const bool added = tic.AddPathDropping(PathLineText(addr, now), received.Path, dropped);
  if (!dropped.empty() && ctx.Log.Wants(4)) {
    ctx.Log.Write(4, Concat({"Dropped the oldest Path \"", dropped, "\": the list is full"}));
  }
  if (added && ctx.Log.Wants(5)) {
    ctx.Log.Write(5, Concat({"Added Path \"", tic.Path.back(), "\""}));
  }
  AddSeenBy(ctx, tic, addr, received, true);
}

// A link that gets the file: it receives the area, did not send this TIC,
// and is active and has not paused the area, unless the area ignores pauses.
bool IsReceiver(const tAreaLink& conn, const tTic& tic, const tFileArea& area) {
  if (!conn.Receive || conn.User == nullptr) return false;
  if (AddressMatches(conn.User->Addr, tic.From)) return false;
  return (conn.User->Active && !conn.Paused) || (area.Flags & kAreaNoPause) != 0;
}

// False when the record could not be written (logged): the link is not
// served yet, and the TIC waits for the next toss, which appends it then.
bool AppendArcList(tForwardContext& ctx, const tUser& link, std::string_view path, tArcKind kind,
                   std::string_view ptName) {
  tArcListRec rec;
  rec.Addr = link.Addr;
  rec.Path = std::string(path);
  rec.Kind = kind;
  rec.PtName = std::string(ptName);
  std::string bytes;
  EncodeArcList(rec, bytes);
  if (AppendRecord(ctx.ArcList, bytes) != kErrOk) {
    ctx.Log.Write(1, "Error writing \"" + ctx.Config.ArcLst + "\"!");
    return false;
  }
  return true;
}

// False as above: without its record MAINT would never delete the file.
bool AppendPtList(tForwardContext& ctx, std::string_view waitFor, std::string_view name) {
  tPtListRec rec;
  rec.WaitFor = std::string(waitFor);
  rec.Name = std::string(name);
  std::string bytes;
  EncodePtList(rec, bytes);
  if (AppendRecord(ctx.PtList, bytes) != kErrOk) {
    ctx.Log.Write(1, "Error writing \"" + ctx.Config.PtLst + "\"!");
    return false;
  }
  return true;
}

// Whether the ArcList holds the record already, or the PTList the line:
// asked only when finishing a killed run's TIC.
bool ArcListHolds(tForwardContext& ctx, const tUser& link, std::string_view path, tArcKind kind) {
  std::string content;
  if (ReadWholeFile(ctx.Platform, ctx.Config.ArcLst, content) != kErrOk) return false;
  for (const tArcListRec& rec : DecodeArcListFile(content)) {
    if (rec.Addr == link.Addr && rec.Kind == kind && EqualsNoCase(rec.Path, path)) return true;
  }
  return false;
}

bool PtListHolds(tForwardContext& ctx, std::string_view waitFor, std::string_view name) {
  std::string content;
  if (ReadWholeFile(ctx.Platform, ctx.Config.PtLst, content) != kErrOk) return false;
  const std::string kept = PtListName(name);
  for (const tPtListRec& rec : DecodePtListFile(content)) {
    if (EqualsNoCase(rec.WaitFor, waitFor) && EqualsNoCase(rec.Name, kept)) return true;
  }
  return false;
}

// Whether the file goes to the link through the ArcList: its path must fit
// a record whole, else the packer would look for another file. A longer one
// (a long name in a deep directory) goes to the link unpacked.
bool ArcListTakes(const tUser& link, std::string_view placed) {
  return link.PackFiles && placed.size() <= kArcListPathMax;
}

// As ArcListTakes, with a line for a path that does not fit.
bool PacksFile(tForwardContext& ctx, const tUser& link, std::string_view placed) {
  if (!link.PackFiles) return false;
  if (ArcListTakes(link, placed)) return true;
  ctx.Log.Write(2, Concat({"Path of ", Quoted(placed), " too long for ", Quoted(ctx.Config.ArcLst),
                           ", sent to ", FormatAddress(link.Addr), " unpacked"}));
  return false;
}

// Whether serving the link changes its part of the outbound: everything
// but a file and TIC that both go to the ArcList (or a file alone that goes
// there) is queued with the mailer.
bool UsesOutbound(const tUser& link, std::string_view placed) {
  const bool packsFile = ArcListTakes(link, placed);
  if ((link.Flags & kUserSendTic) == 0) return !packsFile;
  return !packsFile || !link.PackTICs;
}

// A link the mailer is busy with waits: its flow files are the mailer's
// while it is in a session with the link, and a line added then may be lost
// with them. The journal keeps the TIC, and a later run serves the link.
bool WaitsForMailer(tForwardContext& ctx, const tUser& link, std::string_view placed) {
  if (!UsesOutbound(link, placed)) return false;
  const std::string mark = ctx.Outbound.MailerMark(link, mlRecent);
  if (mark.empty()) return false;
  ctx.Log.Write(
      2, Concat({"Link ", link.Name, " (", FormatAddress(link.Addr), ") is busy: ", Quoted(mark),
                 " is there, ", Quoted(placed), " waits for the next toss"}));
  return true;
}

const tBegunLink* BegunLink(const tForwardContext& ctx, const tUser& link) {
  if (ctx.Begun == nullptr) return nullptr;
  for (const tBegunLink& begun : ctx.Begun->Links) {
    if (begun.Addr == link.Addr) return &begun;
  }
  return nullptr;
}

// Whether the TIC at the path is one of this file's, written whole: the TIC
// a killed run named in its journal for the link.
bool IsWholeTicOf(tForwardContext& ctx, std::string_view path, const tTic& tic) {
  std::string content;
  if (ReadWholeFile(ctx.Platform, path, content) != kErrOk) return false;
  return content.rfind("Area " + tic.Area + "\r\n", 0) == 0 &&
         content.find("\r\nFile " + tic.File + "\r\n") != std::string::npos;
}

// Serves a link for which a killed run had begun to: each step whose result
// is there already is not done again, so the link gets the file and its TIC
// once. The queues are asked, so a file the mailer sent in between would go
// again. False when the outbound did not take what was still to be queued.
bool ResumeLink(tForwardContext& ctx, const tUser& link, const tTic& tic, const tFileArea& area,
                std::string_view placed, const std::string& begunTic) {
  const std::string_view name = NamePart(placed);
  const bool passthrough = (area.Flags & kAreaPassthrough) != 0;
  const bool packsFile = PacksFile(ctx, link, placed);
  auto queueFile = [&] {
    if (packsFile) {
      return ArcListHolds(ctx, link, placed, akFile) ||
             AppendArcList(ctx, link, placed, akFile, {});
    }
    return !ctx.Outbound.IsSent(link, placed) || ctx.Outbound.SendFile(link, placed, skPlain);
  };
  if ((link.Flags & kUserSendTic) == 0) {
    const bool queued = queueFile();
    const std::string waitFor = "!" + FormatAddress(link.Addr);
    if (queued && !packsFile && passthrough && !PtListHolds(ctx, waitFor, name)) {
      return AppendPtList(ctx, waitFor, name);
    }
    return queued;
  }
  if (begunTic.empty()) return SendToLink(ctx, link, tic, area, placed);
  if (!IsWholeTicOf(ctx, begunTic, tic)) {
    // Another TIC of the name is left alone, and the link served as new.
    if (FileSizeOf(ctx.Platform, begunTic) != 0) return SendToLink(ctx, link, tic, area, placed);
    // Killed before the TIC it had named was written.
    if (!RewriteTic(ctx.Platform, ctx.Log, link, tic, area, begunTic)) return false;
  }
  bool queued = queueFile();
  if (link.PackTICs) {
    if (!ArcListHolds(ctx, link, begunTic, akTic) &&
        !AppendArcList(ctx, link, begunTic, akTic,
                       passthrough && !packsFile ? PtListName(name) : std::string())) {
      return false;
    }
    return queued;
  }
  // The TIC never goes ahead of its file.
  if (queued && ctx.Outbound.IsSent(link, begunTic)) {
    queued = ctx.Outbound.SendFile(link, begunTic, skDelete);
  }
  if (passthrough && !PtListHolds(ctx, begunTic, name) && !AppendPtList(ctx, begunTic, name)) {
    return false;
  }
  return queued;
}

}  // namespace

std::string PathLineText(const tAddress& addr, const tDateTime& now) {
  std::string text;
  text.reserve(kTicPathMax);
  AppendAddress(text, addr);
  text += ' ';
  text += UnixHex(now);
  text += ' ';
  text += WeekdayAbbrev(now.DayOfWeek);
  text += ' ';
  text += MonthAbbrev(now.Month);
  text += ' ';
  AppendInt(text, now.Day);
  text += ' ';
  text += TimeToStr(now);
  text += ' ';
  AppendInt(text, now.Year);
  text += ' ';
  text += kProductName;
  text += kVersion;
  if (text.size() > kTicPathMax) text.resize(kTicPathMax);
  return text;
}

namespace {

// This system's marks: a Path line and SeenBy entry for the address the TIC
// came to and for the area's own address.
void AddOwnMarks(tForwardContext& ctx, tTic& tic, const tFileArea& area, tReceived& received) {
  const tDateTime now = ctx.Platform.Now();
  if (HasNumbers(tic.Dest)) {
    AddOwnMark(ctx, tic, tic.Dest, now, received);
    // An area without ADDR marks with the main address, never with 0:0/0.
    const tAddress* own = AreaOwnAddress(ctx.Config, area);
    if (own != nullptr && !AddressMatches(*own, tic.Dest)) {
      AddOwnMark(ctx, tic, *own, now, received);
    }
  } else if (const tAddress* own = AreaOwnAddress(ctx.Config, area)) {
    // Without a destination there is no address of ours in the TIC yet; the
    // mark is still needed, or a file could circle between systems.
    AddOwnMark(ctx, tic, *own, now, received);
  }
}

// Whether the link was served; counted in the context when it was not.
bool ServeLink(tForwardContext& ctx, const tUser& link, const tTic& tic, const tFileArea& area,
               std::string_view placed) {
  if (ctx.Log.Wants(3)) {
    ctx.Log.Write(3, Concat({"Forwarding to ", link.Name, " (", FormatAddress(link.Addr), ")"}));
  }
  if (WaitsForMailer(ctx, link, placed)) {
    ++ctx.BusyLinks;
    return false;
  }
  const tBegunLink* begun = BegunLink(ctx, link);
  const bool queued = begun != nullptr ? ResumeLink(ctx, link, tic, area, placed, begun->TicPath)
                                       : SendToLink(ctx, link, tic, area, placed);
  if (!queued) ++ctx.UnqueuedLinks;
  if (queued && ctx.Stats != nullptr && ctx.Stats->On()) {
    const uint64_t bytes =
        tic.Size > 0 ? static_cast<uint64_t>(tic.Size) : FileSizeOf(ctx.Platform, placed);
    ctx.Stats->Forwarded(area.Area, link.Addr, bytes);
  }
  return queued;
}

}  // namespace

bool ForwardTic(tForwardContext& ctx, tTic& tic, const tFileArea& area, std::string_view placed) {
  tReceived received{tic.Path.size(), tic.SeenBy.size()};
  AddOwnMarks(ctx, tic, area, received);

  for (const tAreaLink& conn : area.Links) {
    if (!IsReceiver(conn, tic, area)) continue;
    AddSeenBy(ctx, tic, conn.User->Addr, received, false);
  }

  bool served = true;
  for (const tAreaLink& conn : area.Links) {
    if (!IsReceiver(conn, tic, area)) continue;
    // The other links are served all the same: a later run finishes only
    // what is missing.
    const bool queued = ServeLink(ctx, *conn.User, tic, area, placed);
    served = served && queued;
  }
  return served;
}

bool ForwardTicToLink(tForwardContext& ctx, tTic& tic, const tFileArea& area,
                      std::string_view placed, const tUser& link) {
  tReceived received{tic.Path.size(), tic.SeenBy.size()};
  AddOwnMarks(ctx, tic, area, received);
  AddSeenBy(ctx, tic, link.Addr, received, false);
  return ServeLink(ctx, link, tic, area, placed);
}

std::vector<tBegunLink> PlanLinks(tPlatform& platform, const tConfig& config, const tTic& tic,
                                  const tFileArea& area) {
  std::vector<tBegunLink> planned;
  for (const tAreaLink& conn : area.Links) {
    if (!IsReceiver(conn, tic, area)) continue;
    const tUser& link = *conn.User;
    planned.push_back({link.Addr, (link.Flags & kUserSendTic) != 0
                                      ? RandomTicName(platform, config.TicOut)
                                      : std::string()});
  }
  return planned;
}

namespace {

const tBegunLink* PlannedLink(const tForwardContext& ctx, const tUser& link) {
  if (ctx.Planned == nullptr) return nullptr;
  for (const tBegunLink& planned : *ctx.Planned) {
    if (planned.Addr == link.Addr) return &planned;
  }
  return nullptr;
}

}  // namespace

void KeepForTic(tForwardContext& ctx, std::string_view ticPath, std::string_view placed) {
  const std::string_view name = NamePart(placed);
  if (!PtListHolds(ctx, ticPath, name)) (void)AppendPtList(ctx, ticPath, name);
}

bool SendToLink(tForwardContext& ctx, const tUser& link, const tTic& tic, const tFileArea& area,
                std::string_view placed) {
  const std::string_view name = NamePart(placed);
  const bool passthrough = (area.Flags & kAreaPassthrough) != 0;
  const tBegunLink* planned = PlannedLink(ctx, link);
  const bool packsFile = PacksFile(ctx, link, placed);

  if ((link.Flags & kUserSendTic) == 0) {
    if (ctx.Journal != nullptr && planned == nullptr) ctx.Journal->BeginLink(link.Addr, {});
    if (packsFile) return AppendArcList(ctx, link, placed, akFile, {});
    // The record waits for a queue entry: without one it would let MAINT
    // delete the file at once.
    const bool queued = ctx.Outbound.SendFile(link, placed, skPlain);
    if (queued && passthrough) return AppendPtList(ctx, "!" + FormatAddress(link.Addr), name);
    return queued;
  }

  std::string ticPath = planned != nullptr ? planned->TicPath : std::string();
  auto journal = [&](const std::string& path) {
    if (ctx.Journal != nullptr) ctx.Journal->BeginLink(link.Addr, path);
  };
  // A TIC that could not be written whole is removed; the journal names it,
  // and the next toss writes it and serves the link.
  if (!WriteTic(ctx.Platform, ctx.Log, ctx.Config, link, tic, area, ticPath, journal)) {
    return false;
  }

  // A record that waits for the TIC keeps the file as long as the TIC is
  // there, queued or not.
  if (!link.PackFiles && !link.PackTICs) {
    const bool queued = ctx.Outbound.SendFileAndTic(link, placed, ticPath);
    const bool kept = !passthrough || AppendPtList(ctx, ticPath, name);
    return queued && kept;
  }
  const bool queued = packsFile ? AppendArcList(ctx, link, placed, akFile, {})
                                : ctx.Outbound.SendFile(link, placed, skPlain);
  if (link.PackTICs) {
    // PACK records the archive in the PTList under this name when the file
    // itself went out directly; it is kept as the PTList keeps it.
    const bool packed = AppendArcList(ctx, link, ticPath, akTic,
                                      passthrough && !packsFile ? PtListName(name) : std::string());
    return queued && packed;
  }
  // The TIC never goes ahead of its file.
  const bool sent = queued && ctx.Outbound.SendFile(link, ticPath, skDelete);
  const bool kept = !passthrough || AppendPtList(ctx, ticPath, name);
  return sent && kept;
}

}  // namespace kv
