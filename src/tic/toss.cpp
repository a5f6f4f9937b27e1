#include "tic/toss.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "outbound/scratch_dir.h"
#include "platform/dos_path.h"
#include "tic/area_hook.h"
#include "tic/area_store.h"
#include "tic/auto_create.h"
#include "tic/desc_charset.h"
#include "tic/dupe_base.h"
#include "tic/file_errors.h"
#include "tic/file_id.h"
#include "tic/forward.h"
#include "tic/inbound_unpack.h"
#include "tic/tic_file.h"
#include "tic/toss_journal.h"
#include "util/crc32.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

// In the home directory, beside the dupe base.
constexpr const char* kJournalName = "kelvane.jnl";

// A tag goes into the configuration file as a value; one holding a ";" (a
// comment there), a "," (the end of the tag in a link's Area line) or a
// control character would come back as another tag.
bool IsStorableTag(std::string_view tag) {
  for (unsigned char c : tag) {
    if (c == ';' || c == ',' || c < 0x20) return false;
  }
  return Trim(tag).size() == tag.size();
}

// Adds the names that `names` does not hold yet, in any letter case.
void AddNames(std::vector<std::string>& names, const std::vector<std::string>& more) {
  for (const std::string& name : more) {
    bool known = false;
    for (const std::string& have : names) known = known || EqualsNoCase(have, name);
    if (!known) names.push_back(name);
  }
}

// Tries for a file of BAD whose name is taken: name_1, name_2, ...
constexpr unsigned kBadNameTries = 9999;

// FOO.ZIP with n = 1 gives FOO_1.ZIP; a name without an extension gets the
// number at its end.
std::string NumberedName(std::string_view name, unsigned n) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  return std::string(name.substr(0, dot)) + "_" + IntToStr(n) + std::string(name.substr(dot));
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

bool tTicFileNames::Holds(tPlatform& platform, const std::string& inbound,
                          std::string_view name) {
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

class tToss {
 public:
  tToss(tRun& run, tRunLists& lists)
      : run_(run),
        cfg_(*run.Config),
        log_(run.Log),
        dupes_(run.Platform, run.Log, cfg_),
        store_(run.Platform, run.Log, cfg_),
        lists_(lists),
        journal_(run.Platform, run.Log, cfg_.HomeDir + kJournalName) {}

  int Run();

 private:
  // Debug pause; false when the sysop typed BREAK.
  bool Pause();
  bool UnpackArchives();
  void Recover();
  void FinishTic(const tBegunTic& begun, std::string_view content);
  void CutBack(const std::string& path, uint64_t size);
  // False when the toss is to end at once. `ticTime`: the TIC's time as
  // listed.
  bool ProcessTic(const std::string& ticPath, int64_t ticTime);
  // The TIC read into the state of the TIC being processed.
  void StartTic(const std::string& ticPath, std::string_view content);
  void AcceptAndDelete();
  // A TIC whose file is placed but not yet listed (a full disk): it stays
  // in the inbound and in the journal, and the next toss finishes it.
  // `namedBy`: the setting that names the list; empty for the area's lists.
  void LeaveUnfinished(std::string_view what, const std::string& list, int16_t code,
                       std::string_view namedBy = {});
  // Deletes the TIC of a file tossed whole; false when it could not (logged,
  // and the journal keeps it for the next toss to delete).
  bool DeleteDoneTic(const std::string& ticPath);
  void Check();
  bool CheckArea();
  void CheckConnection();
  void CheckPassword(const std::string& expected);
  bool CheckInboundName();
  void CheckInboundFile();
  bool TakeRenamed(std::string_view why);
  bool HoldLate();
  void LeaveInInbound();
  bool IsRegular(const tDirEntry& entry, const std::string& path);
  void CheckCrc();
  // A file the TIC needs could not be read (an I/O error): the TIC and its
  // file stay in the inbound for the next toss, which ends 12.
  void LeaveUnreadable(const std::string& path, std::string_view what, int16_t code);
  // The same for a TIC whose area wants a dupe check of a base that could
  // not be read.
  void LeaveForDupeBase();
  void Place();
  // False when the TIC is left unfinished.
  bool Accept();
  void Reject(const std::string& ticPath);
  void RejectOversize(const std::string& ticPath, uint64_t size);
  void AppendError(const std::string& ticPath, const std::string& error);
  std::optional<std::string> MoveToBad(const std::string& source, std::string_view name);
  // The move's result; a failure is logged with its cause.
  int16_t Move(const std::string& source, const std::string& target, tMoveMode mode);
  // After a failed move: true when the cause passes (a full disk, an I/O
  // error), and the TIC and its file then stay for the next toss instead of
  // going to BAD.
  bool LeftForNextToss(int16_t moveRc);
  // The setting that names the directory the TIC's file is placed in.
  std::string PlacedDirSetting() const;
  tFileArea* FindArea();
  bool FromUs() const;
  // The paths of the TIC's file, asked for many times per TIC: joined again
  // only when the name or the area changed.
  const std::string& InboundFile() {
    const std::string& name = InboundName();
    if (inboundFor_ != name || inboundFile_.empty()) {
      inboundFor_ = name;
      inboundFile_ = JoinPath(cfg_.Inbound, name);
    }
    return inboundFile_;
  }
  // The name of the TIC's file in the inbound: File, or the 8.3 name beside
  // a long one when the mailer delivered the file under that.
  const std::string& InboundName() const { return inboundName_.empty() ? tic_.File : inboundName_; }
  void ChooseInboundName();
  // The name of the mailer's renamed copy taken for the TIC, or empty.
  std::string RenamedName() const { return renamedCrc_ ? inboundName_ : std::string(); }
  bool CheckLongName();
  bool Passthrough() const { return (area_->Flags & kAreaPassthrough) != 0; }
  const std::string& PlacedPath() {
    const std::string& dir = Passthrough() ? cfg_.Passthrough : area_->Path;
    if (placedFor_ != tic_.File || placedDir_ != dir || placedPath_.empty()) {
      placedFor_ = tic_.File;
      placedDir_ = dir;
      placedPath_ = JoinPath(dir, tic_.File);
    }
    return placedPath_;
  }
  void Console(std::string_view text) { run_.Platform.ConsoleWrite(text); }

  tRun& run_;
  tConfig& cfg_;
  tLog& log_;
  tDupeBase dupes_;
  tAreaStore store_;
  tRunLists& lists_;
  tTossJournal journal_;
  // Names of the area's files that a killed run's Replaces took away before
  // it placed the TIC's file, by upper-case TIC path.
  std::map<std::string, std::vector<std::string>> earlierReplaced_;
  std::unique_ptr<tFile> arcList_;
  std::unique_ptr<tFile> ptList_;
  // kExitBreak once a signal has stopped the toss between two units of work.
  int exitCode_ = kExitOk;
  // The TICs left unfinished by this run, by upper-case path; their journal
  // records stay for the next toss.
  std::set<std::string> unfinished_;
  // One of them was left for a failure (a full disk, a queue that took
  // nothing), not only for a link the mailer was busy with: the run ends 12.
  bool failed_ = false;
  // TICs accepted, listed and announced whose deletion failed, by path; the
  // journal tells the next toss to delete them only.
  std::vector<std::string> undeleted_;
  std::set<std::string> skipped_;  // the same by upper-case path: not tossed again
  bool dupeBaseReported_ = false;  // the unreadable dupe base is logged once

  // State of the TIC being processed.
  std::string ticPath_;
  const tBegunTic* resuming_ = nullptr;  // what a killed run did for it
  std::optional<tFileInfo> inboundStamp_;  // size and time of the TIC's file in the inbound
  std::unique_ptr<tFile> inboundOpen_;     // the TIC's file as checked, for its CRC
  std::vector<tBegunLink> planned_;  // the links to serve, named in the journal already
  std::string inboundName_;          // empty: File
  bool renamedTried_ = false;        // the mailer's renamed copies were looked at
  std::optional<uint32_t> renamedCrc_;  // the CRC of the renamed copy taken
  bool held_ = false;  // its file has not arrived yet, or could not be moved: left for a later toss
  std::optional<int64_t> ticTime_;      // the TIC's time as the listing of the inbound gave it
  std::string inboundFor_, inboundFile_;
  std::string placedFor_, placedDir_, placedPath_;
  tTic tic_;
  tFileArea* area_ = nullptr;
  const tAreaLink* link_ = nullptr;
  bool fromUs_ = false;
  std::string descText_;
  std::vector<std::string> replaced_;  // names of the area's files that Place moved or deleted
  // The inbound as the toss found it, read once: its TICs, and the copies
  // a mailer stored under another name.
  std::vector<tDirEntry> inbound_;
};

bool tToss::Pause() {
  if (!run_.Options.Debug) return true;
  Console("<Return>\n");
  return UpperCase(run_.Platform.ConsoleReadLine()) != "BREAK";
}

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

void tToss::StartTic(const std::string& ticPath, std::string_view content) {
  tic_.Clear();
  area_ = nullptr;
  link_ = nullptr;
  inboundStamp_.reset();
  inboundOpen_.reset();
  planned_.clear();
  inboundName_.clear();
  renamedTried_ = false;
  renamedCrc_.reset();
  held_ = false;
  ticTime_.reset();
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

bool tToss::DeleteDoneTic(const std::string& ticPath) {
  if (DeleteFile(run_.Platform, ticPath)) return true;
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
    log_.Write(1, "Couldn't finish " + Quoted(ticPath_) + ": " + Quoted(PlacedPath()) +
                      " is gone");
  } else {
    replaced_ = begun.Replaced;
    // The links served from here on are recorded under the TIC again.
    journal_.BeginTic(ticPath_, replaced_, {}, begun.InboundName);
    AcceptAndDelete();
  }
  resuming_ = nullptr;
  log_.Flush();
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

tFileArea* tToss::FindArea() {
  // A TIC may name a template, but no file is ever tossed into one.
  if (IsAutoCreateTemplate(tic_.Area)) return nullptr;
  // The TIC's tag is upper case already.
  for (tFileArea& area : cfg_.FileAreas) {
    if (EqualsNoCase(area.Area, tic_.Area)) return &area;
  }
  return nullptr;
}

bool tToss::FromUs() const {
  for (const tAddress& own : cfg_.Addresses) {
    if (AddressMatches(tic_.From, own)) return true;
  }
  return false;
}

// An unknown area: the sender must be a link (or we), its password right,
// and it must be allowed to create areas.
bool tToss::CheckArea() {
  area_ = FindArea();
  if (area_ != nullptr) return true;
  tUser* sender = nullptr;
  for (tUser& user : cfg_.Users) {
    sender = &user;
    if (AddressMatches(user.Addr, tic_.From) && (user.Addr.Zone != 0 || user.Addr.Net != 0)) break;
  }
  bool listed = sender != nullptr && AddressMatches(sender->Addr, tic_.From);
  if (!listed && !fromUs_) {
    log_.Write(2, "Unlisted sender: " + FormatAddress(tic_.From));
    tic_.Reason = rrUnlistedSender;
    return false;
  }
  std::string expected = fromUs_ ? cfg_.LocalPwd : (sender ? sender->Pwd : "");
  if (tic_.Pw != UpperCase(expected)) {
    log_.Write(2, "Wrong password!");
    tic_.Reason = rrPassword;
    return false;
  }
  // Our own TICs name no link whose settings could decide: they never create.
  bool mayCreate = listed && (sender->Flags & kUserAutoCreate) != 0 && !tic_.Area.empty() &&
                   !IsAutoCreateTemplate(tic_.Area);
  if (mayCreate && !IsStorableTag(tic_.Area)) {
    log_.Write(1, "Area tag " + Quoted(tic_.Area) + " holds characters the configuration " +
                      "cannot keep, not created");
    mayCreate = false;
  }
  if (mayCreate) {
    journal_.NewArea(tic_.Area);
    AutoCreateArea(run_, tic_, *sender, lists_);
  } else {
    log_.Write(2, "Unknown area: " + Quoted(tic_.Area));
    tic_.Reason = rrUnknownArea;
  }
  if (tic_.Reason != rrNone) return false;
  area_ = FindArea();
  return area_ != nullptr;
}

void tToss::CheckConnection() {
  link_ = nullptr;
  for (const tAreaLink& link : area_->Links) {
    link_ = &link;
    if (AddressMatches(link.User->Addr, tic_.From)) break;
  }
  if (fromUs_) return;
  if (link_ == nullptr || !AddressMatches(link_->User->Addr, tic_.From)) {
    log_.Write(2, FormatAddress(tic_.From) + " not connected to Area " + tic_.Area);
    tic_.Reason = rrNotConnected;
  } else if (!link_->Send) {
    log_.Write(2, FormatAddress(link_->User->Addr) + " not SEND-connected to " + area_->Area);
    tic_.Reason = rrNotSendConnected;
  }
}

void tToss::CheckPassword(const std::string& expected) {
  if (tic_.Pw == UpperCase(expected)) return;
  log_.Write(2, "Wrong password!");
  tic_.Reason = rrPassword;
}

void tToss::CheckCrc() {
  bool crcArea = (area_->Flags & kAreaCrc) != 0;
  uint32_t computed = 0;
  int16_t rc = kErrOk;
  if (tic_.Crc != 0 && crcArea) {
    Console("Checking CRC...");
    if (renamedCrc_) {
      computed = *renamedCrc_;
    } else {
      rc = inboundOpen_ ? FileCrc32(*inboundOpen_, computed)
                        : FileCrc32(run_.Platform, InboundFile(), computed);
    }
  }
  inboundOpen_.reset();
  bool missing = rc == kErrFileNotFound || rc == kErrPathNotFound || rc == kErrSharing;
  if (rc != kErrOk && !missing) {
    // The file is there but did not read to its end: it is no wrong file,
    // and BAD would take it from its links for good.
    Console("\n");
    LeaveUnreadable(InboundFile(), "for its CRC", rc);
    return;
  }
  if ((missing || computed != tic_.Crc) && crcArea &&
      TakeRenamed(missing ? "cannot be read" : "has another CRC")) {
    missing = false;
    computed = *renamedCrc_;
  }
  if (missing) {
    Console("\n");
    log_.Write(2, "File " + Quoted(InboundFile()) + " locked or not in InBound");
    tic_.Reason = rrNotInInbound;
  } else if (computed != tic_.Crc && crcArea) {
    Console("\n");
    log_.Write(2, "Incorrect CRC! File: " + HexLong(computed) + ", TIC: " + HexLong(tic_.Crc));
    tic_.Reason = rrCrc;
  } else if (tic_.Crc != 0 && crcArea) {
    Console(" OK\n");
  }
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

// A name no link may send, checked before anything is read: a hidden name
// is a mailer's file still being received, and a file named like one of the
// area's lists would overwrite it or be swallowed by its next rewrite. The
// file stays where it is.
// A TIC of the inbound is no file to toss either: it would carry the other
// TIC (with its sender's password) into the area and to every link, and its
// own file would stay behind. The 8.3 name beside a long one is looked at
// too, as the file may be taken under it.
bool tToss::CheckInboundName() {
  std::string_view why;
  const std::string* name = &tic_.File;
  if (tic_.File.front() == '.') {
    why = "is a hidden name";
  } else if (IsAreaListName(tic_.File)) {
    why = "is the name of an area list";
  } else if (EndsWithNoCase(tic_.File, ".tic")) {
    why = "is the name of a TIC";
  } else if (EndsWithNoCase(tic_.InboundAlias, ".tic")) {
    why = "is the name of a TIC";
    name = &tic_.InboundAlias;
  } else {
    return true;
  }
  log_.Write(1, "File " + Quoted(*name) + " " + std::string(why) + ", TIC refused");
  tic_.Reason = rrNotInInbound;
  LeaveInInbound();
  return false;
}

// Only a regular file is tossed, as the inbound holds it (a link is not
// followed): a FIFO would block the reading, a link would carry a file from
// elsewhere into the area and to the links. Anything else stays where it
// is. A file of another size than the TIC gives is not the file described:
// a shorter one may still be arriving, a longer one is a wrong one.
void tToss::CheckInboundFile() {
  tDirEntry entry;
  const int16_t rc = run_.Platform.OpenEntry(InboundFile(), inboundOpen_, entry);
  // A missing file is refused here, in an area without CRC checks too,
  // unless a renamed copy stands in for it or its TIC is held; the CRC is
  // read from the file checked here, and one that is there but cannot be
  // read is told by the CRC check.
  if (rc == kErrFileNotFound || rc == kErrPathNotFound) {
    if (TakeRenamed("is not in the inbound") || HoldLate()) return;
    log_.Write(2, "File " + Quoted(InboundFile()) + " locked or not in InBound");
    tic_.Reason = rrNotInInbound;
    return;
  }
  if (!IsRegular(entry, InboundFile())) {
    tic_.Reason = rrNotInInbound;
    LeaveInInbound();
    return;
  }
  // The move keeps both, so the announcement need not look at the file again.
  inboundStamp_ = tFileInfo{false, entry.Size, entry.MTime};
  // A size of 0 or less is none.
  if (tic_.Size <= 0 || entry.Size == static_cast<uint64_t>(tic_.Size)) return;
  const std::string size = IntToStr(static_cast<int64_t>(entry.Size));
  if (TakeRenamed("has " + size + " bytes")) return;
  log_.Write(2, "File " + Quoted(InboundFile()) + " has " + size + " bytes, the TIC says " +
                    IntToStr(tic_.Size));
  const bool shorter = entry.Size < static_cast<uint64_t>(tic_.Size);
  // A shorter file may still be arriving.
  if (shorter && HoldLate()) {
    inboundOpen_.reset();
    return;
  }
  tic_.Reason = shorter ? rrNotInInbound : rrCrc;
}

// A mailer that finds a file of the name in the inbound already stores the
// new one under the name with a number appended: binkd takes FOO.ZIP.1,
// then FOO.ZIP.2 and so on. The number: 1 to 9999, without leading zeros.
std::optional<unsigned> RenamedNumber(std::string_view name, std::string_view base) {
  if (name.size() < base.size() + 2 || name.size() > base.size() + 5) return std::nullopt;
  if (!EqualsNoCase(name.substr(0, base.size()), base) || name[base.size()] != '.') {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(base.size() + 1);
  if (digits.front() == '0') return std::nullopt;
  unsigned n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

// When the inbound's file of the TIC's name is missing or not the one
// described, a copy that the mailer stored under a numbered name may be:
// the first of them (by number) whose size and CRC are the TIC's is taken
// instead. Only regular files that the toss's listing of the inbound holds
// are looked at, so no name leads outside it. Looked for once per TIC, and
// only for a TIC with a CRC.
bool tToss::TakeRenamed(std::string_view why) {
  if (renamedTried_ || tic_.Crc == 0) return false;
  renamedTried_ = true;
  const std::string base = InboundName();
  std::vector<std::pair<unsigned, std::string>> copies;
  for (const tDirEntry& entry : inbound_) {
    if (entry.Kind != ekFile) continue;
    if (std::optional<unsigned> n = RenamedNumber(entry.Name, base)) {
      copies.emplace_back(*n, entry.Name);
    }
  }
  std::sort(copies.begin(), copies.end());
  for (const auto& [n, name] : copies) {
    const std::string path = JoinPath(cfg_.Inbound, name);
    std::unique_ptr<tFile> file;
    tDirEntry entry;
    if (run_.Platform.OpenEntry(path, file, entry) != kErrOk || entry.Kind != ekFile ||
        entry.HardLinks > 1) {
      continue;
    }
    if (tic_.Size > 0 && entry.Size != static_cast<uint64_t>(tic_.Size)) continue;
    uint32_t crc = 0;
    const int16_t rc = FileCrc32(*file, crc);
    (void)file->Close();
    if (rc != kErrOk || crc != tic_.Crc) continue;
    log_.Write(2, "Taking " + Quoted(name) + " for " + Quoted(base) + " of " + ticPath_ + ": " +
                      Quoted(base) + " " + std::string(why) + ", " + Quoted(name) +
                      " has the TIC's CRC");
    inboundOpen_.reset();
    inboundName_ = name;
    inboundStamp_ = tFileInfo{false, entry.Size, entry.MTime};
    renamedCrc_ = crc;
    return true;
  }
  return false;
}

// A TIC whose file has not arrived whole (the mailer delivered the TIC
// first) is held for TICWAIT hours from the TIC's own file time: it stays
// in the inbound untouched, and a later toss looks at it again. After that
// it goes the way it would have gone at once.
bool tToss::HoldLate() {
  if (cfg_.TicWait == 0) return false;
  std::optional<int64_t> ticTime = ticTime_;
  if (!ticTime) {
    const std::optional<tFileInfo> tic = run_.Platform.Stat(ticPath_);
    if (tic) ticTime = tic->MTime;
  }
  if (!ticTime) return false;
  const int64_t since = std::max<int64_t>(0, run_.Platform.UnixNow() - *ticTime);
  const std::string wait = IntToStr(static_cast<int64_t>(cfg_.TicWait));
  if (since >= static_cast<int64_t>(cfg_.TicWait) * 3600) {
    log_.Write(2, "Waited TICWAIT " + wait + " h for " + Quoted(InboundName()) + " of " + ticPath_ +
                      ", no longer");
    return false;
  }
  log_.Write(2, "Waiting for " + Quoted(InboundName()) + " of " + ticPath_ + " (since " +
                    IntToStr(since / 60) + " min, TICWAIT " + wait + " h)");
  held_ = true;
  return true;
}

// A rejected TIC takes its File along to BAD; without a name it goes alone.
void tToss::LeaveInInbound() {
  tic_.File.clear();
  inboundName_.clear();
}

// A long name is one a link gives as well: plain, and of at most
// kTicFileMax bytes. With Lfile or Fullname beside an 8.3 File, the file is
// looked for under the long name first, then under the 8.3 one; it is
// stored under the long name.
bool tToss::CheckLongName() {
  if (tic_.File.size() > kTicFileMax) {
    log_.Write(1, "File name of more than " + IntToStr(static_cast<int64_t>(kTicFileMax)) +
                      " characters, TIC refused");
    tic_.Reason = rrNotInInbound;
    return false;
  }
  const std::string& alias = tic_.InboundAlias;
  if (alias.empty()) return true;
  if (!IsInboundName(alias)) {
    log_.Write(1, "File " + Quoted(alias) + " is no plain file name, TIC refused");
    tic_.Reason = rrNotInInbound;
    return false;
  }
  return true;
}

// Chosen when the TIC is read, so that a reject takes the file along to BAD
// under the name it has.
void tToss::ChooseInboundName() {
  const std::string& alias = tic_.InboundAlias;
  // A hidden name is a mailer's file still being received.
  if (alias.empty() || !IsInboundName(alias) || alias.front() == '.') return;
  if (IsInboundName(tic_.File) && run_.Platform.Stat(JoinPath(cfg_.Inbound, tic_.File))) return;
  if (!run_.Platform.Stat(JoinPath(cfg_.Inbound, alias))) return;
  inboundName_ = alias;
  log_.Write(3, "File " + Quoted(tic_.File) + " is in the inbound as " + Quoted(alias));
}

// Whether the entry found in the inbound is a regular file of one name;
// anything else is logged and left where it is. A file with a second name
// (a hard link) may be one from outside the inbound, like a symbolic link:
// tossing it would carry that file into the area and to the links, and
// appending to it or moving it would change it there.
bool tToss::IsRegular(const tDirEntry& entry, const std::string& path) {
  if (entry.Kind == ekFile && entry.HardLinks <= 1) return true;
  const std::string what =
      entry.Kind == ekDir    ? "is a directory"
      : entry.Kind == ekLink ? "is a symbolic link"
      : entry.Kind == ekFile ? "has " + IntToStr(static_cast<int64_t>(entry.HardLinks)) +
                                   " names (hard links)"
                             : "is no regular file";
  log_.Write(1, Quoted(path) + " " + what + ", left where it is");
  return false;
}

std::string tToss::PlacedDirSetting() const {
  if (Passthrough()) return "PASSTHROUGH in [GENERAL]";
  return "PATH of " + area_->Area + " in [FILEAREAS]";
}

int16_t tToss::Move(const std::string& source, const std::string& target, tMoveMode mode) {
  const int16_t rc = MoveFileCode(run_.Platform, source, target, mode);
  if (rc != kErrOk) {
    LogMoveFailure(run_.Platform, log_, source, target, rc, PlacedDirSetting());
  } else if (log_.Wants(3)) {
    log_.Write(3, "Moved " + Quoted(source) + " to " + Quoted(target));
  }
  return rc;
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

void tToss::Check() {
  bool forUs = tic_.Dest.Empty() || !cfg_.CheckDest;
  for (const tAddress& own : cfg_.Addresses) forUs = forUs || AddressMatches(tic_.Dest, own);
  if (!forUs) {
    log_.Write(2, "Tic is not for us but for " + FormatAddress(tic_.Dest));
    tic_.Reason = rrNotForUs;
    return;
  }
  fromUs_ = FromUs();
  if (!CheckArea()) return;
  CheckConnection();
  if (tic_.Reason != rrNone) return;
  CheckPassword(fromUs_ ? cfg_.LocalPwd : (link_ ? link_->User->Pwd : ""));
  if (tic_.Reason != rrNone) return;
  if (!CheckLongName()) return;
  // The name comes from a link: anything but a plain name could reach
  // outside the inbound, and a wildcard would make it a mask of the area.
  if (!IsInboundName(tic_.File)) {
    log_.Write(1, "File " + Quoted(tic_.File) + " is no plain file name, TIC refused");
    tic_.Reason = rrNotInInbound;
    return;
  }
  if (!CheckInboundName()) return;
  // A killed run placed the file already, after these checks.
  if (resuming_ != nullptr) return;
  CheckInboundFile();
  if (tic_.Reason != rrNone || held_) return;
  CheckCrc();
  if (tic_.Reason != rrNone || held_) return;
  if ((area_->Flags & kAreaDupe) != 0 && run_.Options.DupeCheck) {
    if (dupes_.IsDupe(tic_)) {
      log_.Write(2, "Dupe!");
      tic_.Reason = rrDupe;
      return;
    }
    // A base that cannot be read proves nothing: the file may be one
    // received before, and forwarding it again cannot be taken back.
    if (dupes_.Unreadable()) {
      LeaveForDupeBase();
      return;
    }
  }
  Place();
}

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
  tForwardContext ctx{run_.Platform, log_,     cfg_,      *run_.Outbound,
                      *arcList_,     *ptList_, &journal_, resuming_,
                      resuming_ == nullptr ? &planned_ : nullptr};
  if (!ForwardTic(ctx, tic_, *area_, PlacedPath())) {
    // The outbound did not take it for every link (a mailer's lock that is
    // never given back), or the mailer was busy with a link: the TIC stays,
    // and the next toss serves the links that miss it, as after a kill. It
    // is listed and announced by the run that finishes it.
    unfinished_.insert(UpperCase(ticPath_));
    // Links the mailer is busy with are no fault: a warning says they wait.
    if (ctx.UnqueuedLinks != 0) {
      failed_ = true;
      log_.Write(1, "Couldn't queue " + Quoted(PlacedPath()) + " for every link: " +
                        Quoted(ticPath_) + " is left unfinished, the next toss serves the links " +
                        "that miss it");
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
  lists_.AddNewFile(run_.Platform, *area_, tic_.Area, tic_.File, descText_, tic_.From,
                    resuming_ == nullptr ? inboundStamp_ : run_.Platform.Stat(PlacedPath()));
  if (!Passthrough()) lists_.AddTossedArea(area_->Area, area_->BBSArea);
  // The file is in place, listed and on its way: the area's command may look
  // at it now. A resumed TIC runs it again.
  if (!Passthrough()) RunAreaHook(run_.Platform, log_, cfg_, *area_, PlacedPath(), tic_.Origin);
  return true;
}

// BAD may hold a file of the name already, from an earlier reject: then the
// first free numbered name is taken. The move that refuses to replace its
// target takes the name, so two runs never pick the same one, and nothing in
// BAD is ever overwritten. The name the file got, or nothing.
std::optional<std::string> tToss::MoveToBad(const std::string& source, std::string_view name) {
  std::string target = JoinPath(cfg_.Bad, name);
  for (unsigned n = 1;; ++n) {
    const int16_t rc = MoveFileCode(run_.Platform, source, target, mvKeepTarget);
    if (rc == kErrOk) break;
    // A file that is not there has nothing to move.
    if (!run_.Platform.Stat(source)) {
      log_.Write(3, Quoted(source) + " is not there, not moved to " + Quoted(cfg_.Bad));
      return std::nullopt;
    }
    bool taken = run_.Platform.Stat(target).has_value();
    if (!taken || n > kBadNameTries) {
      LogMoveFailure(run_.Platform, log_, source, target, rc, "BAD in [GENERAL]");
      return std::nullopt;
    }
    target = JoinPath(cfg_.Bad, NumberedName(name, n));
  }
  std::string stored(NamePart(target));
  if (stored != name) {
    log_.Write(2, Quoted(JoinPath(cfg_.Bad, name)) + " exists, moved " + Quoted(source) +
                      " to " + Quoted(target));
  }
  return stored;
}

void tToss::Reject(const std::string& ticPath) {
  inboundOpen_.reset();
  Console("\n");
  if (tic_.Reason == rrNotForUs) return;
  std::string error =
      "ERROR #" + IntToStr(tic_.Reason) + ": " + std::string(RejectText(tic_.Reason));
  // Only a plain name can be a file of the inbound. It goes first, so that
  // the ERROR line can say where it went; a TIC that names itself moves once.
  std::string moved;
  const std::string inboundName = InboundName();
  if (IsInboundName(inboundName) && !EqualsNoCase(inboundName, NamePart(ticPath))) {
    std::optional<std::string> stored = MoveToBad(InboundFile(), inboundName);
    if (stored && *stored != inboundName) {
      error += " (" + inboundName + " stored in BAD as " + *stored + ")";
    }
    if (stored) moved = " and " + Quoted(JoinPath(cfg_.Inbound, inboundName));
  }
  AppendError(ticPath, error);
  if (MoveToBad(ticPath, NamePart(ticPath))) {
    log_.Write(2, "Rejected " + Quoted(ticPath) + " with " + error + ": moved it" + moved + " to " +
                      Quoted(cfg_.Bad));
  }
}

// A TIC larger than any TIC is refused unread: it goes to BAD as it is (a
// rename, no ERROR line, which would mean writing to it), and the file it
// may name stays in the inbound, as nothing of it was read.
void tToss::RejectOversize(const std::string& ticPath, uint64_t size) {
  Console("\n");
  log_.Write(1, Quoted(ticPath) + " has " + IntToStr(static_cast<int64_t>(size)) +
                    " bytes, more than a TIC may have (" +
                    IntToStr(static_cast<int64_t>(kTicBytesMax)) + "), TIC refused unread");
  if (MoveToBad(ticPath, NamePart(ticPath))) {
    log_.Write(2, "Rejected " + Quoted(ticPath) + " unread: moved it to " + Quoted(cfg_.Bad));
  }
}

void tToss::AppendError(const std::string& ticPath, const std::string& error) {
  std::unique_ptr<tFile> file;
  if (OpenForAppend(run_.Platform, ticPath, file) != kErrOk) {
    log_.Write(1, "Couldn't append to " + Quoted(ticPath) + "!");
  } else {
    // A killed run may have written the line already, before it could move
    // the TIC to BAD.
    const std::string tail = error + "\r\n";
    uint64_t size = 0;
    if (file->Size(size) == kErrOk && size >= tail.size()) {
      std::string last(tail.size(), '\0');
      size_t got = 0;
      if (file->Seek(size - tail.size()) == kErrOk &&
          file->Read(last.data(), last.size(), got) == kErrOk && got == last.size() &&
          last == tail) {
        if (file->Close() != kErrOk) log_.Write(1, "Couldn't close " + Quoted(ticPath) + "!");
        return;
      }
    }
    // A last line without its line end must not swallow the ERROR line.
    std::string line;
    if (size > 0) {
      char last = 0;
      size_t got = 0;
      if (file->Seek(size - 1) == kErrOk && file->Read(&last, 1, got) == kErrOk && got == 1 &&
          last != '\n') {
        line = "\r\n";
      }
      (void)file->SeekEnd();
    }
    line += error + "\r\n";
    if (file->Write(line) != kErrOk) log_.Write(1, "Error writing " + Quoted(ticPath) + "!");
    if (file->Close() != kErrOk) log_.Write(1, "Couldn't close " + Quoted(ticPath) + "!");
  }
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

// The log collects detail lines while the toss runs, whichever way it ends.
class tCollectingLog {
 public:
  explicit tCollectingLog(tLog& log) : log_(log) { log_.SetCollecting(true); }
  ~tCollectingLog() { log_.SetCollecting(false); }

 private:
  tLog& log_;
};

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
      // Left unfinished again by the recovery: its file is in the area.
      if (unfinished_.count(UpperCase(ticPath)) != 0) continue;
      // Tossed already; only its deletion failed.
      if (skipped_.count(UpperCase(ticPath)) != 0) continue;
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
  const bool listed =
      lists_.WriteRunLists(run_.Platform, log_, cfg_, [this](const std::string& path, uint64_t size) {
        journal_.ListAppend(path, size);
      });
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
    const std::string token = IntToStr(run_.Platform.UnixNow()) + "." +
                              IntToStr(run_.Platform.Random(0x7fffffff));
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

}  // namespace

std::string_view RejectText(uint8_t reason) {
  static constexpr std::string_view kTexts[] = {
      "",
      "File locked or not in InBound",
      "CRC-Error",
      "Unknown area",
      "Sender not connected to area",
      "Sender not SEND-connected to area",
      "Wrong password",
      "Couldn't move file",
      "Dupe",
      "Not for us",
      "Unlisted sender",
  };
  return reason < std::size(kTexts) ? kTexts[reason] : std::string_view();
}

int Toss(tRun& run, tRunLists& lists) { return tToss(run, lists).Run(); }

}  // namespace kv
