#include "tic/toss.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "outbound/scratch_dir.h"
#include "platform/dos_path.h"
#include "tic/area_hook.h"
#include "tic/area_store.h"
#include "tic/desc_charset.h"
#include "tic/dupe_base.h"
#include "tic/file_errors.h"
#include "tic/file_id.h"
#include "tic/forward.h"
#include "tic/inbound_unpack.h"
#include "tic/tic_file.h"
#include "tic/toss_internal.h"
#include "tic/toss_journal.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

// Adds the names that `names` does not hold yet, in any letter case.
void AddNames(std::vector<std::string>& names, const std::vector<std::string>& more) {
  for (const std::string& name : more) {
    bool known = false;
    for (const std::string& have : names) known = known || EqualsNoCase(have, name);
    if (!known) names.push_back(name);
  }
}

// The File names of the inbound's TICs. They are read only when an archive
// matched a mask, since most tosses never ask; an unpacked archive may have
// brought new TICs, so after one the names are brought up to date.
class tTicFileNames {
 public:
  bool Holds(tPlatform& platform, const std::string& inbound, std::string_view name);
  void Unpacked() { current_ = false; }

 private:
  bool current_ = false;
  std::set<std::string> read_;   // TICs read, lower case
  std::set<std::string> files_;  // their File names, lower case as read
};

bool tTicFileNames::Holds(tPlatform& platform, const std::string& inbound, std::string_view name) {
  if (!current_) {
    current_ = true;
    std::vector<tDirEntry> tics =
        platform.FindFiles(JoinPath(inbound, "*.tic"), saFiles | saHidden);
    for (const tDirEntry& entry : tics) {
      if (!read_.insert(LowerCase(entry.Name)).second) continue;
      std::string content;
      uint64_t oversize = 0;
      if (ReadTicText(platform, JoinPath(inbound, entry.Name), content, oversize) != kErrOk) {
        continue;
      }
      for (const std::string& file : ReadTicInboundNames(content)) files_.insert(LowerCase(file));
    }
  }
  return files_.count(LowerCase(name)) != 0;
}

// TICs by their time, oldest first; of one second by name, in any letter
// case first.
void SortOldestFirst(std::vector<tDirEntry>& tics) {
  std::vector<std::pair<std::string, size_t>> keys;  // upper-case name, index
  keys.reserve(tics.size());
  for (size_t i = 0; i < tics.size(); ++i) keys.emplace_back(UpperCase(tics[i].Name), i);
  std::sort(keys.begin(), keys.end(), [&tics](const auto& a, const auto& b) {
    const tDirEntry& x = tics[a.second];
    const tDirEntry& y = tics[b.second];
    if (x.MTime != y.MTime) return x.MTime < y.MTime;
    if (a.first != b.first) return a.first < b.first;
    return x.Name < y.Name;
  });
  std::vector<tDirEntry> sorted;
  sorted.reserve(tics.size());
  for (const auto& key : keys) sorted.push_back(std::move(tics[key.second]));
  tics = std::move(sorted);
}

}  // namespace

bool tToss::Pause() {
  if (!run_.Options.Debug) return true;
  Console("<Return>\n");
  return UpperCase(run_.Platform.ConsoleReadLine()) != "BREAK";
}

void tToss::StartTic(const std::string& ticPath, std::string_view content) {
  static_cast<tTicState&>(*this) = tTicState();
  ticPath_ = ticPath;
  ReadTic(content, tic_, log_, ticPath);
  ChooseInboundName();
}

// The journal hears of the accepted file before its TIC goes, so that a run
// killed in between only deletes the TIC.
void tToss::AcceptAndDelete() {
  if (!Accept()) return;
  journal_.Accepted({ticPath_, tic_.Area, tic_.File, descText_, tic_.From});
  if (DeleteDoneTic(ticPath_) && log_.Wants(3)) {
    log_.Write(3, "Deleted " + Quoted(ticPath_) + ": tossed");
  }
}

bool tToss::UnpackArchives() {
  log_.Write(5, "Searching for ARCs");
  RemoveLeftScratchDirs(run_.Platform, log_, cfg_.Inbound, kUnpackScratchPrefix);
  tTicFileNames ticFiles;
  for (const tArcName& arc : cfg_.ArcNames) {
    // Hidden names are a mailer's files still being received.
    std::vector<tDirEntry> found =
        run_.Platform.FindFiles(JoinPath(cfg_.Inbound, arc.Mask), saFiles);
    for (const tDirEntry& entry : found) {
      if (run_.Platform.Interrupted()) {
        exitCode_ = StopForSignal(run_, "before unpacking " + JoinPath(cfg_.Inbound, entry.Name));
        return true;
      }
      std::string path = JoinPath(cfg_.Inbound, entry.Name);
      if (!IsRegular(entry, path)) continue;
      // An archive that a TIC names is a file to toss, not mail to unpack.
      if (ticFiles.Holds(run_.Platform, cfg_.Inbound, entry.Name)) {
        log_.Write(3, "Leaving " + Quoted(path) + " for its TIC");
        continue;
      }
      log_.Write(3, "Processing " + path);
      switch (UnpackIntoInbound(run_.Platform, log_, cfg_, arc.Unpacker, path)) {
        case iuUnpacked:
          ticFiles.Unpacked();
          if (!DeleteFile(run_.Platform, path)) {
            log_.Write(1, "Couldn't erase " + Quoted(path));
          } else {
            log_.Write(3, "Deleted " + Quoted(path) + ": unpacked into the inbound");
          }
          break;
        case iuFailed:
          log_.Write(2, "Could not unpack " + Quoted(path) + "!");
          break;
        case iuRefused:
          ticFiles.Unpacked();  // a failed move may have brought part of it
          if (MoveToBad(path, entry.Name)) {
            log_.Write(2, "Moved " + Quoted(path) + " to " + Quoted(cfg_.Bad));
          }
          break;
      }
    }
  }
  return Pause();
}

std::string tToss::PlacedDirSetting() const {
  if (Passthrough()) return "PASSTHROUGH in [GENERAL]";
  return "PATH of " + area_->Area + " in [FILEAREAS]";
}

void tToss::DropCopy() {
  if (copy_.empty()) return;
  if (!DeleteFile(run_.Platform, copy_) && FileExists(run_.Platform, copy_)) {
    log_.Write(1, "Couldn't erase " + Quoted(copy_) + "!");
  }
  copy_.clear();
}

// Across file systems the file is copied beside its place under a hidden
// name (by the CRC check, or here) and renamed into place, so that a kill
// never leaves part of a file under its name.
int16_t tToss::Move(const std::string& source, const std::string& target, tMoveMode mode) {
  int16_t rc = kErrOk;
  const bool crossing = !copy_.empty() || CrossesFileSystems();
  if (crossing && mode == mvKeepTarget && PathExists(run_.Platform, target)) {
    rc = kErrFileExists;
  } else if (crossing && copy_.empty()) {
    const std::string copy = StartCopy();
    rc = CopyToCode(run_.Platform, source, copy, omCreateNew);
    if (rc == kErrOk) copy_ = copy;
  }
  if (rc == kErrOk && copy_.empty()) {
    rc = MoveFileCode(run_.Platform, source, target, mode);
  } else if (rc == kErrOk) {
    journal_.Placing(ticPath_, copy_, source, target);
    rc = PlaceCopy(run_.Platform, copy_, source, target, mode);
    if (rc == kErrOk) copy_.clear();
  }
  if (rc != kErrOk) {
    LogMoveFailure(run_.Platform, log_, source, target, rc, PlacedDirSetting());
  } else if (log_.Wants(3)) {
    log_.Write(3, "Moved " + Quoted(source) + " to " + Quoted(target));
  }
  return rc;
}

void tToss::Place() {
  inboundOpen_.reset();
  replaced_.clear();
  if (Passthrough()) {
    planned_ = PlanLinks(run_.Platform, cfg_, tic_, *area_);
    journal_.BeginTic(ticPath_, {}, planned_, RenamedName());
    const int16_t rc = Move(InboundFile(), PlacedPath(), mvKeepTarget);
    if (rc == kErrOk || LeftForNextToss(rc)) return;
    // Forwarding would send what PASSTHROUGH holds under the name, or
    // nothing: a file of the name still waiting for its links is another
    // one, which this TIC does not describe. The new file goes to BAD with
    // it. Only a file missing from both places is forwarded as before.
    bool waiting = run_.Platform.Stat(PlacedPath()).has_value();
    if (waiting) {
      log_.Write(1, "File " + Quoted(PlacedPath()) + " still waits for its links, TIC refused");
    }
    if (waiting || run_.Platform.Stat(InboundFile())) tic_.Reason = rrMoveFailed;
    return;
  }
  if (!tic_.Replaces.empty()) {
    // The name comes from a link: it may only ever name files of the area.
    if (!IsPlainFileName(tic_.Replaces)) {
      log_.Write(1, "Replaces " + Quoted(tic_.Replaces) + " is no plain file name, file refused");
      tic_.Reason = rrMoveFailed;
      return;
    }
  }
  // The names go into the journal before any of the files goes.
  std::vector<std::string> old;
  int16_t listRc = kErrOk;
  if (!tic_.Replaces.empty()) old = store_.OldFiles(JoinPath(area_->Path, tic_.Replaces), listRc);
  if (listRc == kErrOk) AddNames(old, store_.OldFiles(PlacedPath(), listRc));
  if (listRc != kErrOk) {
    // A file it cannot see would stay beside the new one, listed twice.
    LeaveUnreadable(area_->Path, "for the files it replaces", listRc);
    return;
  }
  std::vector<std::string> journaled = old;
  auto earlier = earlierReplaced_.find(UpperCase(ticPath_));
  if (earlier != earlierReplaced_.end()) AddNames(journaled, earlier->second);
  planned_ = PlanLinks(run_.Platform, cfg_, tic_, *area_);
  journal_.BeginTic(ticPath_, journaled, planned_, RenamedName());
  replaced_ = store_.ReplaceFiles(*area_, DirPart(PlacedPath()), old);
  const bool allReplaced = replaced_.size() == old.size();
  if (earlier != earlierReplaced_.end()) AddNames(replaced_, earlier->second);
  if (!allReplaced) {
    // An old file that could not be taken away would stay beside the new
    // one, listed twice: the next toss replaces it and places the file then.
    unfinished_.insert(UpperCase(ticPath_));
    failed_ = true;
    held_ = true;
    log_.Write(1, Quoted(ticPath_) + " is left for the next toss, which replaces the old files");
    store_.DropFileEntries(area_->Path, std::exchange(replaced_, {}));
    return;
  }
  const int16_t rc = Move(InboundFile(), PlacedPath(), mvReplace);
  if (rc == kErrOk) return;
  if (!LeftForNextToss(rc)) tic_.Reason = rrMoveFailed;
  // No new entry takes their place: the entries of the files that went go.
  store_.DropFileEntries(area_->Path, std::exchange(replaced_, {}));
}

namespace {

std::optional<std::string> LongNameOf(std::string_view line) {
  std::string upper = UpperCase(line);
  size_t skip = 0;
  if (upper.rfind("LONGNAME:", 0) == 0) {
    skip = 9;
  } else if (upper.rfind("ORIGINAL NAME:", 0) == 0) {
    skip = 14;
  } else {
    return std::nullopt;
  }
  return std::string(TrimLeft(TrimRight(line.substr(skip))));
}

std::string BuildDescText(const tTic& tic) {
  if (tic.LDesc.empty()) return tic.Desc;
  std::string text;
  if (tic.Desc != tic.LDesc.front()) text = tic.Desc + "\r\n";
  for (const std::string& line : tic.LDesc) text += line + "\r\n";
  return text;
}

}  // namespace

bool tToss::Accept() {
  // The lists and announcements take descriptions in DESCCHARSET; the
  // forwarded TICs keep the bytes that came.
  const tListText listText(cfg_, tic_, log_);
  std::optional<std::string> longName = LongNameOf(tic_.Desc);
  if (!longName && !tic_.LDesc.empty()) longName = LongNameOf(tic_.LDesc.front());
  DescribeFromFileIdDiz(run_.Platform, log_, cfg_, PlacedPath(), tic_);
  descText_ = listText(BuildDescText(tic_));
  // The file is finished only with its entries: without them it would lie
  // in the area undescribed, and a dupe record would refuse it when it
  // comes again. Until they are written nothing else of the TIC is done, as
  // after a kill right after the move, and the next toss finishes it. Both
  // writes put an entry of the same name in place of the old one, so
  // writing them again adds nothing twice.
  if (!Passthrough()) {
    const int16_t rc = store_.AddFileEntry(PlacedPath(), descText_, replaced_);
    if (rc != kErrOk) {
      LeaveUnfinished("entry", JoinPath(area_->Path, "files.bbs"), rc);
      return false;
    }
    replaced_.clear();
  }
  if (longName && !longName->empty()) {
    const int16_t rc = store_.SetLongName(area_->Path, tic_.File, listText(*longName));
    if (rc != kErrOk) {
      LeaveUnfinished("long name", JoinPath(area_->Path, "files.lng"), rc);
      return false;
    }
  }
  // The 8.3 name a long-named file came with goes into the long-name list.
  if (!tic_.InboundAlias.empty()) store_.RecordShortName(area_->Path, tic_.InboundAlias, tic_.File);
  // A killed run may have recorded the file already. Without its record the
  // file would be taken again when it comes again: nothing more of it is
  // done, and the next toss records it and serves the links.
  if (run_.Options.DupeCheck && (resuming_ == nullptr || !dupes_.IsDupe(tic_))) {
    if (const int16_t rc = dupes_.AddDupe(tic_); rc != kErrOk) {
      LeaveUnfinished("dupe record", cfg_.DupeFile, rc, "DUPEFILE");
      return false;
    }
  }
  tForwardContext ctx{run_.Platform,  log_,      cfg_,
                      *run_.Outbound, *arcList_, *ptList_,
                      &journal_,      resuming_, resuming_ == nullptr ? &planned_ : nullptr};
  ctx.Stats = &run_.Stats;
  if (!ForwardTic(ctx, tic_, *area_, PlacedPath())) {
    // The outbound did not take it for every link (a mailer's lock that is
    // never given back), or the mailer was busy with a link: the TIC stays,
    // and the next toss serves the links that miss it, as after a kill. It
    // is listed and announced by the run that finishes it.
    unfinished_.insert(UpperCase(ticPath_));
    // Links the mailer is busy with are no fault: a warning says they wait.
    if (ctx.UnqueuedLinks != 0) {
      failed_ = true;
      log_.Write(1, "Couldn't queue " + Quoted(PlacedPath()) +
                        " for every link: " + Quoted(ticPath_) +
                        " is left unfinished, the next toss serves the links " + "that miss it");
    } else {
      log_.Write(2, Quoted(ticPath_) + " is left unfinished for " +
                        IntToStr(static_cast<int64_t>(ctx.BusyLinks)) +
                        " busy link(s), the next toss serves them");
    }
    if (Passthrough()) KeepForTic(ctx, ticPath_, PlacedPath());
    return false;
  }
  // The stamp of the file as the inbound held it, which the move kept; a
  // resumed TIC's file is looked at where it lies (a passthrough file in
  // PASSTHROUGH).
  const std::optional<tFileInfo> stamp =
      resuming_ == nullptr ? inboundStamp_ : run_.Platform.Stat(PlacedPath());
  lists_.AddNewFile(run_.Platform, *area_, tic_.Area, tic_.File, descText_, tic_.From, stamp);
  run_.Stats.Tossed(area_->Area, tic_.From, stamp ? stamp->Size : 0, rrNone);
  if (!Passthrough()) lists_.AddTossedArea(area_->Area, area_->BBSArea);
  // The file is in place, listed and on its way: the area's command may look
  // at it now. A resumed TIC runs it again.
  if (!Passthrough()) RunAreaHook(run_.Platform, log_, cfg_, *area_, PlacedPath(), tic_.Origin);
  return true;
}

bool tToss::ProcessTic(const std::string& ticPath, int64_t ticTime) {
  log_.Write(3, "");
  log_.Write(3, "Processing " + ticPath);
  std::string content;
  uint64_t oversize = 0;
  if (ReadTicText(run_.Platform, ticPath, content, oversize) != kErrOk) {
    log_.Write(1, "Couldn't open " + Quoted(ticPath));
    return true;
  }
  if (oversize != 0) {
    RejectOversize(ticPath, oversize);
    return Pause();
  }
  StartTic(ticPath, content);
  ticTime_ = ticTime;
  Console("\n");
  if (!Pause()) return false;

  Check();
  // A copy that Place did not put in place.
  DropCopy();
  if (held_) {
    // Its file is still to come: TIC and file stay as they are.
    Console("\n");
  } else if (tic_.Reason == rrNone && area_ == nullptr) {
    // An area created but not found again: the TIC ends here, untouched.
  } else if (tic_.Reason == rrNone) {
    AcceptAndDelete();
  } else {
    Reject(ticPath);
  }
  log_.FlushSoon();
  return Pause();
}

namespace {

// The log collects detail lines while the toss runs, whichever way it ends.
class tCollectingLog {
 public:
  explicit tCollectingLog(tLog& log) : log_(log) { log_.SetCollecting(true); }
  ~tCollectingLog() { log_.SetCollecting(false); }

 private:
  tLog& log_;
};

}  // namespace

int tToss::Run() {
  log_.Write(3, "Toss");
  tCollectingLog collecting(log_);
  if (OpenForAppend(run_.Platform, cfg_.ArcLst, arcList_) != kErrOk) {
    log_.Write(1, "Couldn't open " + Quoted(cfg_.ArcLst) + "!");
    return kExitArcList;
  }
  if (OpenForAppend(run_.Platform, cfg_.PtLst, ptList_) != kErrOk) {
    log_.Write(1, "Couldn't open " + Quoted(cfg_.PtLst) + "!");
    return kExitPtList;
  }
  // What a killed run began comes before this run's own work.
  Recover();
  if (cfg_.FileIdDiz) RemoveLeftDizDirs(run_.Platform, log_, cfg_);
  if (!cfg_.ArcNames.empty() && !UnpackArchives()) {
    journal_.Finish(unfinished_, undeleted_);
    return kExitOk;
  }

  if (exitCode_ == kExitOk) {
    log_.Write(5, "Searching for TICs");
    // Hidden names are a mailer's files still being received.
    // One listing of the whole inbound gives the TICs and the files a
    // mailer renamed (TakeRenamed).
    inbound_ = run_.Platform.FindFiles(JoinPath(cfg_.Inbound, "*"), saFiles | saKindOnly);
    // Oldest first, so that a file and its later replacement that came in
    // one session are placed in the order they were sent, and the
    // announcements list them in that order. Only the TICs' times are
    // wanted: their own listing gives them.
    std::vector<tDirEntry> tics = run_.Platform.FindFiles(JoinPath(cfg_.Inbound, "*.tic"), saFiles);
    SortOldestFirst(tics);
    // A signal stops the toss only between two TICs, each of them handled
    // whole or not touched; the next run takes up the rest.
    for (size_t done = 0; done < tics.size(); ++done) {
      if (run_.Platform.Interrupted()) {
        exitCode_ = StopForSignal(run_, "after " + IntToStr(static_cast<int64_t>(done)) + " of " +
                                            IntToStr(static_cast<int64_t>(tics.size())) + " TICs");
        break;
      }
      std::string ticPath = JoinPath(cfg_.Inbound, tics[done].Name);
      // Left unfinished again by the recovery: its file is in the area; or
      // tossed already, and only its deletion failed. Both sets are empty
      // unless the recovery filled them, and then the name is folded once.
      if (!unfinished_.empty() || !skipped_.empty()) {
        const std::string key = UpperCase(ticPath);
        if (unfinished_.count(key) != 0 || skipped_.count(key) != 0) continue;
      }
      if (!IsRegular(tics[done], ticPath)) continue;
      if (!ProcessTic(ticPath, tics[done].MTime)) {
        journal_.Finish(unfinished_, undeleted_);
        return kExitOk;
      }
    }
  }

  // Also after a stop: the files tossed so far are listed, and may be
  // announced, as no later run would do it.
  if (arcList_->Close() != kErrOk) log_.Write(1, "Couldn't close " + Quoted(cfg_.ArcLst) + "!");
  if (ptList_->Close() != kErrOk) log_.Write(1, "Couldn't close " + Quoted(cfg_.PtLst) + "!");
  const bool listed = lists_.WriteRunLists(
      run_.Platform, log_, cfg_,
      [this](const std::string& path, uint64_t size) { journal_.ListAppend(path, size); });
  if (!listed) {
    // Left as a kill during the appends would leave it: the next toss cuts
    // the lists back to the sizes the journal noted and writes them again,
    // with the announcements of the files.
    log_.Write(1, "The run's lists are not all written: " + Quoted(journal_.Path()) +
                      " keeps this run's files for the next toss, which lists and announces them");
    return exitCode_ == kExitOk ? kExitUnfinished : exitCode_;
  }
  // The announcements are kept before the journal goes, whole: a kill from
  // here on leaves them in the journal's accepted files or kept, and the
  // next run writes what this one does not.
  if (tAnnouncementKeeper* keeper = lists_.Keeper(); keeper && !lists_.NewFiles().empty()) {
    const std::string token =
        IntToStr(run_.Platform.UnixNow()) + "." + IntToStr(run_.Platform.Random(0x7fffffff));
    journal_.Announcing(token);
    if (!keeper->Keep(lists_, token)) {
      // Left as a kill here would leave it: the next toss announces them.
      log_.Write(1, "The announcements of this run are left in " + Quoted(journal_.Path()) +
                        " for the next toss");
      lists_.SetComplete();
      return exitCode_ == kExitOk ? kExitUnfinished : exitCode_;
    }
  }
  // Every TIC is whole now, also after a stop, and listed, but for those
  // left unfinished, which the journal keeps.
  journal_.Finish(unfinished_, undeleted_);
  lists_.SetComplete();
  // A busy link is the mailer's normal state, as a file still to come is:
  // its work waits for the next toss without a failure's exit code.
  if (failed_ && exitCode_ == kExitOk) exitCode_ = kExitUnfinished;
  return exitCode_;
}

int Toss(tRun& run, tRunLists& lists) { return tToss(run, lists).Run(); }

}  // namespace kv
