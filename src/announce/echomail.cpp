// Announcements in the message areas of the announce groups: one message per
// area that received files and announce group of that area.
#include <memory>
#include <string>

#include "announce/announce.h"
#include "announce/file_list.h"
#include "announce/store.h"
#include "msgbase/msgid.h"
#include "msgbase/open_area.h"
#include "util/strings.h"

namespace kv {
namespace {

// The pointer refers into the configuration's own list and holds only while that list is
// unchanged. Null means that no group has the number, which callers must test.
const tAnnounceGroup* FindGroup(const tConfig& config, unsigned number) {
  for (const tAnnounceGroup& group : config.AnnounceGroups) {
    if (group.Number == number) return &group;
  }
  return nullptr;
}

// The group's message about the area.
tComposed ComposeMessage(tRun& run, const tAnnounceGroup& group, const tNewFileArea& area) {
  const tConfig& config = *run.Config;
  // The group's type decides two things here: a netmail group's message is marked private, and it
  // gets no origin line.
  const bool netmail = group.Type == atNetmail;
  tComposed message;
  tMsgHeader& header = message.Header;
  header.To = group.ToName;
  header.Dest = group.To;
  header.From = group.FromName;
  header.Orig = group.From;
  header.Subject = group.Subj;
  header.Attrs = maLocal | (netmail ? tMsgAttrs{maPrivate} : 0u);
  StampNow(header, run.Platform);

  // This takes a serial, and the function runs only through the callback given to
  // StoreAnnouncement, so an area that cannot be opened uses none up.
  message.MsgId = MsgIdLine(group.From, NextMsgIdSerial(run.MsgIds, run.Platform, *run.Config));
  std::string& text = message.Text;
  text = ControlLines(run.Platform, message.MsgId);
  AddTextLine(text, "The following files were received at " + config.BBS + " today:");
  AddTextLine(text, "");
  AddFileList(text, area);
  AddTextLine(text, "");
  AddTextLine(text, TearLine());
  // Echomail travels beyond this system: the origin line names where it began.
  if (!netmail) {
    AddTextLine(text, " * Origin: " + config.BBS + " (" + FormatAddress4D(group.From) + ")");
  }
  return message;
}

// The group's message about the area. `kept`: the announcement is one that
// an earlier run kept in `pending`; otherwise one that cannot be written now
// is kept there (with `pending`).
void AnnounceToGroup(tRun& run, const tAnnounceGroup& group, const tNewFileArea& area,
                     tPendingAnnounces* pending, tPendingAnnounce* kept) {
  tLog& log = run.Log;
  const std::string quoted = Quoted(group.Area);
  const std::string what = FilesOf(area) + " in " + quoted;
  // Three cases: a record made by this run and a record from an earlier run both exist already and
  // are only logged, while an announcement without a record gets a new one.
  auto keep = [&](const std::string& why) {
    // `pending` may be null in general, but not with a record: AnnounceKeptEchomail is the caller
    // that passes `kept`, and it passes both.
    if (kept != nullptr && kept->ThisRun) {
      log.Write(1, "Kept for the next run: the announcement of " + what + " (" + why + "), in " +
                       Quoted(pending->Path()));
      return;
    }
    if (kept != nullptr) {
      log.Write(1, "Still kept for a later run: the announcement of " + what + " (" + why + ")");
      return;
    }
    // The number set here must not be 0, as Announce takes a record with Group 0 for a netmail.
    tPendingAnnounce item;
    item.Group = group.Number;
    item.Area = area;
    KeepAnnouncement(run, pending, std::move(item), what, why);
  };
  // Both failures below return early, so CloseArea at the end is reached only with an opened base.
  tOpenedArea opened = OpenAnnounceArea(run, group.Area);
  if (opened.Result == oaInvalidLetter) {
    log.Write(1, "Invalid type for announce area: " + group.Area.substr(0, 1) + "!");
    keep("no message base format has the letter " + Quoted(group.Area.substr(0, 1)));
    return;
  }
  if (opened.Result == oaOpenFailed) {
    log.Write(1,
              "Couldn't open announce area " + quoted + ": Error " + IntToStr(opened.Code) + "!");
    keep("the area cannot be opened or made: Error " + IntToStr(opened.Code));
    return;
  }
  run.Platform.ConsoleWrite("Announcing to area " + quoted + "\n");
  tMsgBase& base = *opened.Base;
  base.SetAreaKind(group.Type == atNetmail ? akNetmail : akEchomail);
  // The message is handed over as a callback, so it is composed only once the area is open and
  // StoreAnnouncement asks for it.
  const tStored stored =
      StoreAnnouncement(base, pending, kept, [&] { return ComposeMessage(run, group, area); });
  switch (stored.Result) {
    case srWritten:
      // News from an earlier run is logged at level 2, this run's own at level 3.
      if (kept != nullptr && !kept->ThisRun) {
        log.Write(2, "Announced " + what + ", kept by an earlier run");
      } else {
        log.Write(3, "Announced " + what);
      }
      break;
    // The message is in the area already, so neither a second one nor a new record is made.
    case srFoundWritten:
      log.Write(2, "The announcement of " + what + " that an earlier run kept was stored by it");
      break;
    case srNotRecorded:
      keep("its writing could not be recorded first");
      break;
    case srFailed:
      log.Write(1, "Couldn't write announce to area " + quoted + ": Error " +
                       IntToStr(stored.Code) + "!");
      keep("the message could not be stored: Error " + IntToStr(stored.Code));
      break;
  }
  if (base.CloseArea() != 0) log.Write(1, "Couldn't close announce area " + quoted + "!");
}

}  // namespace

// Goes by area, then by ascending group number: an area with groups 1 and 3 gets two messages, and
// the message area is opened and closed for each.
void AnnounceEchomail(tRun& run, const tRunLists& lists, tPendingAnnounces* pending) {
  if (lists.NewFiles().empty()) return;
  run.Log.Write(3, "Announce");
  run.Platform.ConsoleWrite("\n");
  for (const tNewFileArea& area : lists.NewFiles()) {
    // Group 0 is no announce group.
    for (unsigned g = 1; g < area.Announce.size(); ++g) {
      if (!area.Announce.test(g)) continue;
      const tAnnounceGroup* group = FindGroup(*run.Config, g);
      if (group == nullptr) {
        // An unknown group costs only its own message; the area's other groups still get theirs,
        // and nothing is kept for it.
        run.Log.Write(1, "Unknown announcegroup: #" + IntToStr(g) + "!");
        continue;
      }
      AnnounceToGroup(run, *group, area, pending, nullptr);
    }
  }
}

// Makes the same choice as AnnounceEchomail, in the same order, but fills records and opens no
// area. The two loops must stay in step, or what is kept would differ from what is written
// directly.
void ListEchomail(tRun& run, const tRunLists& lists, std::vector<tPendingAnnounce>& items) {
  for (const tNewFileArea& area : lists.NewFiles()) {
    for (unsigned g = 1; g < area.Announce.size(); ++g) {
      if (!area.Announce.test(g)) continue;
      if (FindGroup(*run.Config, g) == nullptr) {
        run.Log.Write(1, "Unknown announcegroup: #" + IntToStr(g) + "!");
        continue;
      }
      // The reference is good only until the next emplace_back, which may move the items, so it is
      // filled within this pass.
      tPendingAnnounce& item = items.emplace_back();
      item.Group = static_cast<uint8_t>(g);
      // The whole file list is copied, since a later run has no other source for the message's
      // text.
      item.Area = area;
    }
  }
}

void AnnounceKeptEchomail(tRun& run, tPendingAnnounces& pending, tPendingAnnounce& kept) {
  // Only the number was kept, so names, subject and area are those configured now.
  const tAnnounceGroup* group = FindGroup(*run.Config, kept.Group);
  if (group == nullptr) {
    run.Log.Write(1, "Unknown announcegroup: #" + IntToStr(kept.Group) + "!");
    run.Log.Write(1, "Dropped the announcement of " + FilesOf(kept.Area) +
                         " that an earlier run kept for group #" + IntToStr(kept.Group) +
                         ": the group is no longer configured");
    // Comes after the log lines, which still read the record.
    pending.Done(kept);
    return;
  }
  AnnounceToGroup(run, *group, kept.Area, &pending, &kept);
}

}  // namespace kv
