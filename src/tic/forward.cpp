#include "tic/forward.h"

#include <array>

#include "outbound/arc_list.h"
#include "platform/dos_path.h"
#include "context/run_options.h"
#include "util/dates.h"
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

// This system's mark in the TIC: a Path line and a SeenBy entry.
void AddOwnMark(tForwardContext& ctx, tTic& tic, const tAddress& addr, const tDateTime& now) {
  const std::string entry = PathLineText(addr, now);
  if (tic.AddPath(entry)) ctx.Log.Write(5, "Added Path \"" + tic.Path.back() + "\"");
  if (tic.AddSeenBy(addr)) ctx.Log.Write(5, "Added SeenBy \"" + FormatAddress(addr) + "\"");
}

// The address a TIC without destination is marked with: the area's own, or
// the system's main address when the area names none.
const tAddress* AreaOwnAddress(const tForwardContext& ctx, const tFileArea& area) {
  if (!area.Addr.Empty()) return &area.Addr;
  if (!ctx.Config.Addresses.empty()) return &ctx.Config.Addresses.front();
  return nullptr;
}

// A link that gets the file: it receives the area, did not send this TIC,
// and is active unless the area ignores pauses.
bool IsReceiver(const tAreaLink& conn, const tTic& tic, const tFileArea& area) {
  if (!conn.Receive || conn.User == nullptr) return false;
  if (AddressMatches(conn.User->Addr, tic.From)) return false;
  return conn.User->Active || (area.Flags & kAreaNoPause) != 0;
}

void AppendArcList(tForwardContext& ctx, const tUser& link, std::string_view path, tArcKind kind,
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
  }
}

void AppendPtList(tForwardContext& ctx, std::string_view waitFor, std::string_view name) {
  tPtListRec rec;
  rec.WaitFor = std::string(waitFor);
  rec.Name = std::string(name);
  std::string bytes;
  EncodePtList(rec, bytes);
  if (AppendRecord(ctx.PtList, bytes) != kErrOk) {
    ctx.Log.Write(1, "Error writing \"" + ctx.Config.PtLst + "\"!");
  }
}

}  // namespace

std::string PathLineText(const tAddress& addr, const tDateTime& now) {
  std::string text = FormatAddress(addr);
  text += ' ';
  text += UnixHex(now);
  text += ' ';
  text += WeekdayAbbrev(now.DayOfWeek);
  text += ' ';
  text += MonthAbbrev(now.Month);
  text += ' ';
  text += IntToStr(now.Day);
  text += ' ';
  text += TimeToStr(now);
  text += ' ';
  text += IntToStr(now.Year);
  text += ' ';
  text += kProductName;
  text += kVersion;
  return Cut(text, kTicPathMax);
}

void ForwardTic(tForwardContext& ctx, tTic& tic, const tFileArea& area, std::string_view placed) {
  const tDateTime now = ctx.Platform.Now();
  if (HasNumbers(tic.Dest)) {
    AddOwnMark(ctx, tic, tic.Dest, now);
    // An area without ADDR marks with the main address, never with 0:0/0.
    const tAddress* own = AreaOwnAddress(ctx, area);
    if (own != nullptr && !AddressMatches(*own, tic.Dest)) AddOwnMark(ctx, tic, *own, now);
  } else if (const tAddress* own = AreaOwnAddress(ctx, area)) {
    // Without a destination there is no address of ours in the TIC yet; the
    // mark is still needed, or a file could circle between systems.
    AddOwnMark(ctx, tic, *own, now);
  }

  for (const tAreaLink& conn : area.Links) {
    if (!IsReceiver(conn, tic, area)) continue;
    if (tic.AddSeenBy(conn.User->Addr)) {
      ctx.Log.Write(5, "Added SeenBy " + FormatAddress(conn.User->Addr));
    }
  }

  for (const tAreaLink& conn : area.Links) {
    if (!IsReceiver(conn, tic, area)) continue;
    const tUser& link = *conn.User;
    ctx.Log.Write(3, "Forwarding to " + link.Name + " (" + FormatAddress(link.Addr) + ")");
    SendToLink(ctx, link, tic, area, placed);
    ctx.Platform.ConsoleWrite("\n");
  }
}

void SendToLink(tForwardContext& ctx, const tUser& link, const tTic& tic, const tFileArea& area,
                std::string_view placed) {
  const std::string_view name = NamePart(placed);
  const bool passthrough = (area.Flags & kAreaPassthrough) != 0;

  if ((link.Flags & kUserSendTic) == 0) {
    if (link.PackFiles) {
      AppendArcList(ctx, link, placed, akFile, {});
      return;
    }
    ctx.Outbound.SendFile(link, placed, skPlain);
    if (passthrough) AppendPtList(ctx, "!" + FormatAddress(link.Addr), name);
    return;
  }

  std::string ticPath;
  if (!WriteTic(ctx.Platform, ctx.Log, ctx.Config, link, tic, area, ticPath)) return;

  if (link.PackFiles) {
    AppendArcList(ctx, link, placed, akFile, {});
  } else {
    ctx.Outbound.SendFile(link, placed, skPlain);
  }
  if (link.PackTICs) {
    // PACK records the archive in the PTList under this name when the file
    // itself went out directly.
    const bool filePacked = link.PackFiles;
    AppendArcList(ctx, link, ticPath, akTic,
                  passthrough && !filePacked ? name : std::string_view());
    return;
  }
  ctx.Outbound.SendFile(link, ticPath, skDelete);
  if (passthrough) AppendPtList(ctx, ticPath, name);
}

}  // namespace kv
