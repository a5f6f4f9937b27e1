// Netmail announcements: a link with NMANNOUNCE learns by private netmail
// which files of its areas this run sent it.
#include <string>

#include "announce/announce.h"
#include "announce/file_list.h"
#include "msgbase/msgid.h"
#include "msgbase/open_area.h"
#include "util/strings.h"

namespace kv {
namespace {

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
    if (!AddressMatches(file.Sender, link.Addr)) return true;
  }
  return false;
}

bool WantsAnnounce(const tAreaLink& entry, const tFileArea& fileArea, const tNewFileArea& area) {
  const tUser* link = entry.User;
  if (link == nullptr || (link->Flags & kUserNmAnnounce) == 0 || !entry.Receive) return false;
  if (!link->Active && (fileArea.Flags & kAreaNoPause) == 0) return false;
  return GotFileFromOthers(area, *link);
}

// The system's address towards the link: its OWNADDR when set, else the
// address the area uses.
tAddress SystemAddressFor(const tUser& link, const tFileArea& fileArea) {
  return AddressMatches(link.OwnAddr, tAddress()) ? fileArea.Addr : link.OwnAddr;
}

void SendAnnounce(tRun& run, tMsgBase& base, const tUser& link, const tFileArea& fileArea,
                  const tNewFileArea& area) {
  const tConfig& config = *run.Config;
  run.Log.Write(4, "sending netmail announce to \"" + link.Name + "\" (" +
                       FormatAddress(link.Addr) + ")");
  const tAddress orig = SystemAddressFor(link, fileArea);
  base.StartNewMessage();
  base.SetTo(link.Name);
  base.SetDest(link.Addr);
  base.SetFrom(std::string(kProductName) + std::string(kVersion));
  base.SetOrig(orig);
  base.SetSubject("new files arrived in Area " + area.Area);
  base.SetLocal(true);
  base.SetPrivate(true);
  base.SetKillSent(config.DelRsp);
  base.SetDateTimeNow();

  base.WriteLine(MsgIdLine(orig, NextMsgIdSerial(run.Platform, config.MsgIdFile)));
  base.WriteLine("The following files were sent to you today:");
  base.WriteLine("");
  WriteFileList(base, area);
  base.WriteLine("");
  base.WriteLine(TearLine());
  if (int16_t rc = base.WriteMessage(); rc != 0) {
    run.Log.Write(1, "Couldn't write announce to netmail area \"" + config.Netmail +
                         "\": Error " + IntToStr(rc) + "!");
  }
}

// False when the netmail area cannot be used, which ends the netmail
// announcements of the run.
bool AnnounceArea(tRun& run, const tNewFileArea& area) {
  const tConfig& config = *run.Config;
  tOpenedArea opened = OpenMsgArea(run.Platform, config.Netmail);
  if (opened.Result == oaInvalidLetter) {
    run.Log.Write(1, "Invalid type for netmail area: \"" + config.Netmail.substr(0, 1) + "\"!");
    return false;
  }
  if (opened.Result == oaOpenFailed) {
    run.Log.Write(1, "Couldn't open netmail area \"" + config.Netmail + "\": Error " +
                         IntToStr(opened.Code) + "!");
    return false;
  }
  tMsgBase& base = *opened.Base;
  base.SetAreaKind(akNetmail);
  if (const tFileArea* fileArea = FindFileArea(config, area.Area)) {
    for (const tAreaLink& entry : fileArea->Links) {
      if (!WantsAnnounce(entry, *fileArea, area)) continue;
      SendAnnounce(run, base, *entry.User, *fileArea, area);
    }
  }
  if (base.CloseArea() != 0) run.Log.Write(1, "Couldn't close netmail area!");
  return true;
}

}  // namespace

void AnnounceNetmail(tRun& run, const tRunLists& lists) {
  for (const tNewFileArea& area : lists.NewFiles()) {
    if (!AnnounceArea(run, area)) return;
  }
}

}  // namespace kv
