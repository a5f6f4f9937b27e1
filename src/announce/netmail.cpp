// Netmail announcements: a link with NMANNOUNCE learns by private netmail
// which files of its areas this run sent it.
#include <memory>
#include <string>
#include <utility>

#include "announce/announce.h"
#include "announce/file_list.h"
#include "announce/store.h"
#include "msgbase/msgid.h"
#include "msgbase/open_area.h"
#include "util/strings.h"

namespace kv {
namespace {

// Tags are compared without regard to case, the wanted one converted once before the loop. The
// result points into the configuration, or is null when no area has the tag.
const tFileArea* FindFileArea(const tConfig& config, const std::string& tag) {
  const std::string upper = UpperCase(tag);
  for (const tFileArea& area : config.FileAreas) {
    if (UpperCase(area.Area) == upper) return &area;
  }
  return nullptr;
}

// Files the link sent itself are no news to it; one from anyone else is.
bool GotFileFromOthers(const tNewFileArea& area, const tUser& link) {
  for (const tNewFile& file : area.Files) {
    // One such file is enough, and the netmail then lists the area's whole file list. With two
    // files from the link and one from another system, all three are named.
    if (!AddressMatches(file.Sender, link.Addr)) return true;
  }
  return false;
}

// The one test for who gets a netmail, shared by sending, keeping and listing. It refuses an entry
// without a user, and callers rely on that when they use *entry.User after a true result.
bool WantsAnnounce(const tAreaLink& entry, const tFileArea& fileArea, const tNewFileArea& area) {
  const tUser* link = entry.User;
  if (link == nullptr || (link->Flags & kUserNmAnnounce) == 0 || !entry.Receive) return false;
  // An inactive link is passed over unless the area carries kAreaNoPause.
  if (!link->Active && (fileArea.Flags & kAreaNoPause) == 0) return false;
  return GotFileFromOthers(area, *link);
}

// The system's address towards the link: its OWNADDR when set, else the
// address the area uses.
tAddress SystemAddressFor(const tUser& link, const tFileArea& fileArea) {
  // A default-made address stands for an OWNADDR that was not set.
  return AddressMatches(link.OwnAddr, tAddress()) ? fileArea.Addr : link.OwnAddr;
}

// The netmail to the link.
tComposed ComposeAnnounce(tRun& run, const tUser& link, const tFileArea& fileArea,
                          const tNewFileArea& area) {
  const tConfig& config = *run.Config;
  // Used for both the header and the MSGID line, so that the two name the same system.
  const tAddress orig = SystemAddressFor(link, fileArea);
  tComposed message;
  tMsgHeader& header = message.Header;
  header.To = link.Name;
  header.Dest = link.Addr;
  header.From = std::string(kProductName) + std::string(kVersion);
  header.Orig = orig;
  header.Subject = "new files arrived in Area " + area.Area;
  // With DelRsp set, the message also carries the kill-sent attribute.
  header.Attrs = maLocal | maPrivate | (config.DelRsp ? tMsgAttrs{maKillSent} : 0u);
  StampNow(header, run.Platform);

  message.MsgId = MsgIdLine(orig, NextMsgIdSerial(run.MsgIds, run.Platform, *run.Config));
  std::string& text = message.Text;
  text = ControlLines(run.Platform, message.MsgId);
  AddTextLine(text, "The following files were sent to you today:");
  AddTextLine(text, "");
  AddFileList(text, area);
  AddTextLine(text, "");
  AddTextLine(text, TearLine());
  return message;
}

// What the announcement to the link is, for the log.
std::string What(const tConfig& config, const tUser& link, const tNewFileArea& area) {
  return FilesOf(area) + " to " + LinkText(link) + " in " + Quoted(config.Netmail);
}

// Keeps the netmail to the link for a later run; `kept`: it is kept already.
void Keep(tRun& run, tPendingAnnounces* pending, const tPendingAnnounce* kept, const tUser& link,
          const tNewFileArea& area, const std::string& why) {
  const std::string what = What(*run.Config, link, area);
  // A record that exists already is only logged, since adding another would announce the same
  // files twice. `pending` is not null here, because AnnounceKeptNetmail passes it along with the
  // record.
  if (kept != nullptr && kept->ThisRun) {
    run.Log.Write(1, "Kept for the next run: the announcement of " + what + " (" + why + "), in " +
                         Quoted(pending->Path()));
    return;
  }
  if (kept != nullptr) {
    run.Log.Write(1, "Still kept for a later run: the announcement of " + what + " (" + why + ")");
    return;
  }
  // Group is left alone: Announce tells a netmail record by Group 0 and then looks the link up by
  // this address.
  tPendingAnnounce item;
  item.Link = link.Addr;
  item.Area = area;
  KeepAnnouncement(run, pending, std::move(item), what, why);
}

// Expects a base that is open and leaves it open, so that one opening serves the links of an area
// in turn. A failure is logged and kept here and not returned, so the next link is still tried.
void SendAnnounce(tRun& run, tMsgBase& base, const tUser& link, const tFileArea& fileArea,
                  const tNewFileArea& area, tPendingAnnounces* pending, tPendingAnnounce* kept) {
  const tConfig& config = *run.Config;
  run.Log.Write(
      4, "sending netmail announce to \"" + link.Name + "\" (" + FormatAddress(link.Addr) + ")");
  const tStored stored = StoreAnnouncement(
      base, pending, kept, [&] { return ComposeAnnounce(run, link, fileArea, area); });
  switch (stored.Result) {
    case srWritten:
      // This run's own netmail has only the level-4 line above; success adds a line just for news
      // kept earlier.
      if (kept != nullptr && !kept->ThisRun) {
        run.Log.Write(2, "Announced " + What(config, link, area) + ", kept by an earlier run");
      }
      break;
    // Stored by the run that kept it, so nothing is written again.
    case srFoundWritten:
      run.Log.Write(2, "The announcement of " + What(config, link, area) +
                           " that an earlier run kept was stored by it");
      break;
    case srNotRecorded:
      Keep(run, pending, kept, link, area, "its writing could not be recorded first");
      break;
    case srFailed:
      run.Log.Write(1, "Couldn't write announce to netmail area \"" + config.Netmail +
                           "\": Error " + IntToStr(stored.Code) + "!");
      Keep(run, pending, kept, link, area,
           "the message could not be stored: Error " + IntToStr(stored.Code));
      break;
  }
}

// Opens NETMAIL for the announcements; nothing, with the level-1 line and in
// `why` the reason, when it cannot be used.
std::unique_ptr<tMsgBase> OpenNetmail(tRun& run, std::string& why) {
  // On success the caller owns an open base and must pass it to CloseNetmail. On both failures
  // `why` is filled, which matters because AnnounceArea returns it and an empty text there means
  // success.
  const tConfig& config = *run.Config;
  tOpenedArea opened = OpenAnnounceArea(run, config.Netmail);
  if (opened.Result == oaInvalidLetter) {
    run.Log.Write(1, "Invalid type for netmail area: \"" + config.Netmail.substr(0, 1) + "\"!");
    why = "no message base format has the letter " + Quoted(config.Netmail.substr(0, 1));
    return nullptr;
  }
  if (opened.Result == oaOpenFailed) {
    run.Log.Write(1, "Couldn't open netmail area \"" + config.Netmail + "\": Error " +
                         IntToStr(opened.Code) + "!");
    why = "the netmail area cannot be opened or made: Error " + IntToStr(opened.Code);
    return nullptr;
  }
  opened.Base->SetAreaKind(akNetmail);
  // The move is needed: Base is a member of a local object, which a return statement does not move
  // by itself.
  return std::move(opened.Base);
}

void CloseNetmail(tRun& run, tMsgBase& base) {
  // A failed close is only logged; the outcomes of the messages stand as they were reported.
  if (base.CloseArea() != 0) run.Log.Write(1, "Couldn't close netmail area!");
}

// The netmails about the area. Empty, or why the netmail area cannot be
// used, which ends the netmail announcements of the run.
std::string AnnounceArea(tRun& run, const tNewFileArea& area, tPendingAnnounces* pending) {
  const tConfig& config = *run.Config;
  std::string why;
  // NETMAIL is opened before the links are looked at, so an area that no link wants news of can
  // still report a failure.
  std::unique_ptr<tMsgBase> base = OpenNetmail(run, why);
  if (!base) return why;
  // An area missing from the configuration has no links to tell and is not a failure.
  if (const tFileArea* fileArea = FindFileArea(config, area.Area)) {
    for (const tAreaLink& entry : fileArea->Links) {
      if (!WantsAnnounce(entry, *fileArea, area)) continue;
      SendAnnounce(run, *base, *entry.User, *fileArea, area, pending, nullptr);
    }
  }
  CloseNetmail(run, *base);
  return {};
}

// The netmail area cannot be used: each netmail the area's files call for
// is kept.
void KeepArea(tRun& run, const tNewFileArea& area, tPendingAnnounces* pending,
              const std::string& why) {
  // Repeats the choice AnnounceArea would have made, so that exactly the netmails it could not
  // send are kept.
  const tFileArea* fileArea = FindFileArea(*run.Config, area.Area);
  if (fileArea == nullptr) return;
  for (const tAreaLink& entry : fileArea->Links) {
    if (WantsAnnounce(entry, *fileArea, area)) Keep(run, pending, nullptr, *entry.User, area, why);
  }
}

}  // namespace

void AnnounceNetmail(tRun& run, const tRunLists& lists, tPendingAnnounces* pending) {
  std::string failure;
  for (const tNewFileArea& area : lists.NewFiles()) {
    // The first failure sticks. With three areas and NETMAIL failing at the second, the first is
    // sent, the second falls through to KeepArea below, and the third is kept without another
    // attempt to open.
    if (failure.empty()) failure = AnnounceArea(run, area, pending);
    if (!failure.empty()) KeepArea(run, area, pending, failure);
  }
}

// Must pick the same links in the same order as AnnounceArea, since these records take the place
// of its direct sending. An area missing from the configuration adds none.
void ListNetmail(tRun& run, const tRunLists& lists, std::vector<tPendingAnnounce>& items) {
  for (const tNewFileArea& area : lists.NewFiles()) {
    const tFileArea* fileArea = FindFileArea(*run.Config, area.Area);
    if (fileArea == nullptr) continue;
    for (const tAreaLink& entry : fileArea->Links) {
      if (!WantsAnnounce(entry, *fileArea, area)) continue;
      tPendingAnnounce& item = items.emplace_back();
      // The address is kept and not the pointer, which would mean nothing to a later run.
      item.Link = entry.User->Addr;
      item.Area = area;
    }
  }
}

// Link and file area are looked up again, as the configuration may have changed since.
// WantsAnnounce is not asked again: a link that has given up NMANNOUNCE in the meantime still gets
// what was kept for it.
void AnnounceKeptNetmail(tRun& run, tPendingAnnounces& pending, tPendingAnnounce& kept,
                         std::string* failure) {
  const tUser* link = FindUser(*run.Config, kept.Link);
  const tFileArea* fileArea = FindFileArea(*run.Config, kept.Area.Area);
  // With both gone, the log names the link.
  if (link == nullptr || fileArea == nullptr) {
    run.Log.Write(1, "Dropped the netmail announcement of " + FilesOf(kept.Area) + " to " +
                         FormatAddress(kept.Link) + " that an earlier run kept: " +
                         (link == nullptr ? "the link" : "the file area") +
                         " is no longer configured");
    // Called last, as the lines above still read the record.
    pending.Done(kept);
    return;
  }
  // NETMAIL that could not be used is not tried again for each message.
  if (failure != nullptr && !failure->empty()) {
    Keep(run, &pending, &kept, *link, kept.Area, *failure);
    return;
  }
  std::string why;
  std::unique_ptr<tMsgBase> base = OpenNetmail(run, why);
  if (!base) {
    Keep(run, &pending, &kept, *link, kept.Area, why);
    // Announce passes the same string for each record, so this reason spares the later ones an
    // attempt to open.
    if (failure != nullptr) *failure = why;
    return;
  }
  // The base is opened and closed for this one message, unlike in AnnounceArea, where the links of
  // an area share it.
  SendAnnounce(run, *base, *link, *fileArea, kept.Area, &pending, &kept);
  CloseNetmail(run, *base);
}

}  // namespace kv
