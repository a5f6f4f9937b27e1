// Announcements in the message areas of the announce groups: one message per
// area that received files and announce group of that area.
#include <memory>
#include <string>

#include "announce/announce.h"
#include "announce/file_list.h"
#include "msgbase/msgid.h"
#include "msgbase/open_area.h"
#include "util/strings.h"

namespace kv {
namespace {

// Scans in configuration order, so the first group wins if two share a number. The returned
// pointer refers to the element inside config.AnnounceGroups, and null means no group has that
// number.
const tAnnounceGroup* FindGroup(const tConfig& config, unsigned number) {
  for (const tAnnounceGroup& group : config.AnnounceGroups) {
    if (group.Number == number) return &group;
  }
  return nullptr;
}

// Fills in the header first, then the body line by line, and leaves WriteMessage to
// AnnounceToGroup, which also opens and closes the base.
void ComposeMessage(tRun& run, tMsgBase& base, const tAnnounceGroup& group,
                    const tNewFileArea& area) {
  const tConfig& config = *run.Config;
  const bool netmail = group.Type == atNetmail;
  base.StartNewMessage();
  base.SetTo(group.ToName);
  base.SetDest(group.To);
  base.SetFrom(group.FromName);
  base.SetOrig(group.From);
  base.SetSubject(group.Subj);
  base.SetLocal(true);
  if (netmail) base.SetPrivate(true);
  base.SetDateTimeNow();

  // Each message draws its own serial through config.MsgIdFile. The id uses group.From, the same
  // address as SetOrig and the origin line.
  base.WriteLine(MsgIdLine(group.From, NextMsgIdSerial(run.Platform, config.MsgIdFile)));
  base.WriteLine("The following files were received at " + config.BBS + " today:");
  base.WriteLine("");
  WriteFileList(base, area);
  base.WriteLine("");
  base.WriteLine(TearLine());
  // Echomail travels beyond this system: the origin line names where it began.
  if (!netmail) {
    base.WriteLine(" * Origin: " + config.BBS + " (" + FormatAddress4D(group.From) + ")");
  }
}

// A failure here is logged and costs only this area and group pair; AnnounceEchomail goes on with
// the next one.
void AnnounceToGroup(tRun& run, const tAnnounceGroup& group, const tNewFileArea& area) {
  tLog& log = run.Log;
  const std::string quoted = "\"" + group.Area + "\"";
  tOpenedArea opened = OpenMsgArea(run.Platform, group.Area);
  // Both failure results must return before opened.Base is dereferenced below.
  if (opened.Result == oaInvalidLetter) {
    log.Write(1, "Invalid type for announce area: " + group.Area.substr(0, 1) + "!");
    return;
  }
  if (opened.Result == oaOpenFailed) {
    log.Write(1,
              "Couldn't open announce area " + quoted + ": Error " + IntToStr(opened.Code) + "!");
    return;
  }
  run.Platform.ConsoleWrite("Announcing to area " + quoted + "\n");
  tMsgBase& base = *opened.Base;
  // The kind follows the group's TYPE, not the letter that starts its AREA value.
  base.SetAreaKind(group.Type == atNetmail ? akNetmail : akEchomail);
  ComposeMessage(run, base, group, area);
  // A failed write is logged without returning, so that CloseArea below still runs.
  if (int16_t rc = base.WriteMessage(); rc != 0) {
    log.Write(1, "Couldn't write announce to area " + quoted + ": Error " + IntToStr(rc) + "!");
  } else {
    log.Write(3, "Announced " + IntToStr(static_cast<int64_t>(area.Files.size())) +
                     " new file(s) of " + area.Area + " in " + quoted);
  }
  if (base.CloseArea() != 0) log.Write(1, "Couldn't close announce area " + quoted + "!");
}

}  // namespace

void AnnounceEchomail(tRun& run, const tRunLists& lists) {
  if (lists.NewFiles().empty()) return;
  run.Log.Write(3, "Announce");
  run.Platform.ConsoleWrite("\n");
  for (const tNewFileArea& area : lists.NewFiles()) {
    // Group 0 is no announce group.
    for (unsigned g = 1; g < area.Announce.size(); ++g) {
      // An area with bits 3 and 7 set yields two messages, the one for group 3 first.
      if (!area.Announce.test(g)) continue;
      const tAnnounceGroup* group = FindGroup(*run.Config, g);
      // A set bit without a configured group is logged, and the remaining bits are still served.
      if (group == nullptr) {
        run.Log.Write(1, "Unknown announcegroup: #" + IntToStr(g) + "!");
        continue;
      }
      AnnounceToGroup(run, *group, area);
    }
  }
}

}  // namespace kv
