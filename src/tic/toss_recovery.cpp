// What one toss leaves for the next: the journal of a killed run replayed
// (its list appends cut back, its placed files finished), and the TICs this
// run leaves unfinished or undeleted, which its journal keeps.
#include "tic/file_errors.h"
#include "tic/toss_internal.h"
#include "util/strings.h"

namespace kv {

// A killed run's TICs: one whose file it had placed is accepted now, with
// the links it had served left as they are; one whose file is still in the
// inbound is tossed in the normal course, which learns the names of the
// files its Replaces had already taken away.
void tToss::Recover() {
  const tJournalContent journal = journal_.Read();
  auto areaOf = [this](const std::string& tag) -> const tFileArea* {
    for (const tFileArea& area : cfg_.FileAreas) {
      if (UpperCase(area.Area) == tag) return &area;
    }
    return nullptr;
  };
  // Lines a killed run appended to the run's list files go; this run writes
  // them again, with its own.
  for (const auto& [path, size] : journal.ListSizes) CutBack(path, size);
  // A copy a killed run had renamed into place, whose file it had not yet
  // removed from the inbound: the file is placed, and the TIC is finished.
  for (const tBegunTic& begun : journal.Begun) {
    if (begun.Copy.empty() || FileExists(run_.Platform, begun.Copy)) continue;
    const std::optional<tFileInfo> from = run_.Platform.Stat(begun.CopiedFrom);
    const std::optional<tFileInfo> to = run_.Platform.Stat(begun.CopiedTo);
    if (!from || !to || from->Size != to->Size || from->MTime != to->MTime) continue;
    if (DeleteFile(run_.Platform, begun.CopiedFrom)) {
      log_.Write(2, "Deleted " + Quoted(begun.CopiedFrom) +
                        ": an interrupted run had placed it as " + Quoted(begun.CopiedTo));
    }
  }
  // Copies of files a killed run made beside their places and did not put
  // in place: the TICs still in the inbound copy their files again.
  for (const std::string& copy : journal.Copies) {
    if (FileExists(run_.Platform, copy) && DeleteFile(run_.Platform, copy)) {
      log_.Write(2, "Deleted " + Quoted(copy) + ": an interrupted run's copy");
    }
  }
  // What the killed run created and accepted goes into this run's lists.
  for (const std::string& tag : journal.NewAreas) {
    if (const tFileArea* area = areaOf(tag)) lists_.AddNewArea(area->Area);
  }
  std::set<std::string> accepted;  // upper-case TIC paths
  // The accepted files before the last announcements kept whole are
  // announced already (or kept for it); the later ones this run announces.
  size_t announced = 0;
  if (tAnnouncementKeeper* keeper = lists_.Keeper()) {
    for (const auto& [token, before] : journal.Announcing) {
      if (keeper->Holds(token)) announced = before;
    }
  }
  for (size_t i = 0; i < journal.Accepted.size(); ++i) {
    const tAcceptedFile& file = journal.Accepted[i];
    accepted.insert(UpperCase(file.TicPath));
    const tFileArea* area = areaOf(file.Area);
    if (area == nullptr) continue;
    const bool passthrough = (area->Flags & kAreaPassthrough) != 0;
    // A passthrough file is announced with the stamp of its copy in
    // PASSTHROUGH, which the area's directory does not hold.
    const std::optional<tFileInfo> stamp =
        passthrough ? run_.Platform.Stat(JoinPath(cfg_.Passthrough, file.File)) : std::nullopt;
    if (i >= announced) {
      lists_.AddNewFile(run_.Platform, *area, file.Area, file.File, file.Desc, file.Sender, stamp);
    }
    if (!passthrough) lists_.AddTossedArea(area->Area, area->BBSArea);
  }
  // Tossed by a run that ended, all but the deletion of the TIC.
  for (const std::string& tic : journal.Done) {
    if (FileExists(run_.Platform, tic) && DeleteDoneTic(tic) && log_.Wants(3)) {
      log_.Write(3, "Deleted " + Quoted(tic) + ": tossed by an earlier run");
    }
  }
  for (const tBegunTic& begun : journal.Begun) {
    std::string content;
    if (!FileExists(run_.Platform, begun.TicPath)) continue;  // finished, or rejected
    if (accepted.count(UpperCase(begun.TicPath)) != 0) {
      // Served and listed; only its TIC was left.
      (void)DeleteDoneTic(begun.TicPath);
      continue;
    }
    uint64_t oversize = 0;
    if (ReadTicText(run_.Platform, begun.TicPath, content, oversize) != kErrOk || oversize != 0) {
      continue;
    }
    // Still in the inbound under either of its names: not placed yet.
    // A file taken under a mailer's name leaves File to another TIC.
    const std::vector<std::string> names = begun.InboundName.empty()
                                               ? ReadTicInboundNames(content)
                                               : std::vector<std::string>{begun.InboundName};
    bool waiting = names.empty();
    for (const std::string& file : names) {
      waiting = waiting || !IsInboundName(file) ||
                FileExists(run_.Platform, JoinPath(cfg_.Inbound, file));
    }
    if (waiting) {
      earlierReplaced_[UpperCase(begun.TicPath)] = begun.Replaced;
      continue;
    }
    FinishTic(begun, content);
  }
}

void tToss::CutBack(const std::string& path, uint64_t size) {
  std::unique_ptr<tFile> file;
  uint64_t now = 0;
  if (run_.Platform.Open(path, omReadWrite, file) != kErrOk) return;
  if (file->Size(now) == kErrOk && now > size) {
    if (file->Seek(size) != kErrOk || file->Truncate() != kErrOk) {
      log_.Write(1, "Couldn't cut " + Quoted(path) + " back to " +
                        IntToStr(static_cast<int64_t>(size)) + " bytes!");
    } else {
      log_.Write(2, "Cut " + Quoted(path) + " back to " + IntToStr(static_cast<int64_t>(size)) +
                        " bytes: an interrupted run had begun to append to it");
    }
  }
  (void)file->Close();
}

bool tToss::DeleteDoneTic(const std::string& ticPath) {
  // DISKSYNC=TIC: what replaces the TIC is on the disk before it goes.
  const bool synced = cfg_.DiskSync != dsTic ||
                      SyncToDisk(run_.Platform, log_, Quoted(ticPath) + " is kept until it is");
  if (synced && DeleteFile(run_.Platform, ticPath)) return true;
  // Its file is placed, listed and sent: the TIC must not be tossed again,
  // nor refused for a file no longer in the inbound.
  undeleted_.push_back(ticPath);
  skipped_.insert(UpperCase(ticPath));
  failed_ = true;
  log_.Write(1, "Couldn't erase " + Quoted(ticPath) + "! It is tossed; the next toss deletes it");
  return false;
}

void tToss::LeaveUnfinished(std::string_view what, const std::string& list, int16_t code,
                            std::string_view namedBy) {
  unfinished_.insert(UpperCase(ticPath_));
  failed_ = true;
  log_.Write(1, "Couldn't write the " + std::string(what) + " of " + Quoted(PlacedPath()) +
                    " into " + Quoted(list) + ": " + Quoted(ticPath_) +
                    " is left unfinished, the next toss finishes it");
  LogFileErrorCause(run_.Platform, log_, 1, code, DirPart(list),
                    namedBy.empty() ? PlacedDirSetting() : std::string(namedBy));
}

void tToss::FinishTic(const tBegunTic& begun, std::string_view content) {
  log_.Write(3, "");
  log_.Write(2, "Finishing " + begun.TicPath + ", which an earlier run began and did not finish");
  StartTic(begun.TicPath, content);
  resuming_ = &begun;
  Check();
  if (tic_.Reason != rrNone || area_ == nullptr) {
    // The checks told why; the normal course rejects it.
    log_.Write(1, "Couldn't finish " + Quoted(ticPath_));
  } else if (!FileExists(run_.Platform, PlacedPath())) {
    log_.Write(1, "Couldn't finish " + Quoted(ticPath_) + ": " + Quoted(PlacedPath()) + " is gone");
  } else {
    replaced_ = begun.Replaced;
    // The links served from here on are recorded under the TIC again.
    journal_.BeginTic(ticPath_, replaced_, {}, begun.InboundName);
    AcceptAndDelete();
  }
  resuming_ = nullptr;
  log_.Flush();
}

void tToss::LeaveForDupeBase() {
  unfinished_.insert(UpperCase(ticPath_));
  failed_ = true;
  held_ = true;
  if (!dupeBaseReported_) {
    dupeBaseReported_ = true;
    log_.Write(1, "Couldn't read the dupe base " + Quoted(cfg_.DupeFile) + ": the TICs of " +
                      "areas with dupe checking are left for the next toss");
  }
  log_.Write(2, Quoted(ticPath_) + " is left for the next toss, which checks it for dupes");
}

void tToss::LeaveUnreadable(const std::string& path, std::string_view what, int16_t code) {
  unfinished_.insert(UpperCase(ticPath_));
  failed_ = true;
  held_ = true;
  log_.Write(1, "Couldn't read " + Quoted(path) + " " + std::string(what) + ": " +
                    Quoted(ticPath_) + " is left for the next toss");
  log_.Write(1, "  " + ErrorWithText(code));
}

bool tToss::LeftForNextToss(int16_t moveRc) {
  // Only a cause that passes: the file is sound, and BAD would take it from
  // its links for good. A move refused for other reasons (no permission, no
  // directory) is a fault of the node that the reject shows.
  if (moveRc != kErrDiskWrite && moveRc != kErrDiskRead) return false;
  // The journal keeps what the TIC began (the files it replaced), as after a
  // kill before the move; the file is still in the inbound.
  unfinished_.insert(UpperCase(ticPath_));
  failed_ = true;
  held_ = true;
  log_.Write(1, Quoted(ticPath_) + " is left for the next toss, which moves its file again");
  return true;
}

}  // namespace kv
