// The toss's object, shared by the files that hold its parts: toss.cpp (the
// run, the archives, placing and accepting a file), toss_checks.cpp,
// toss_inbound_names.cpp, toss_reject.cpp and toss_recovery.cpp. Only those
// include it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/dos_path.h"
#include "platform/platform.h"
#include "tic/area_store.h"
#include "tic/dupe_base.h"
#include "tic/run_context.h"
#include "tic/run_lists.h"
#include "tic/tic_file.h"
#include "tic/toss.h"
#include "tic/toss_journal.h"
#include "util/files.h"

namespace kv {

// The state of the TIC being processed, begun afresh for every TIC by the
// assignment of a new record (StartTic), so that nothing of the TIC before
// is left in it. The toss holds it as a base, and its methods name the
// fields as their own.
struct tTicState {
  std::string ticPath_;
  const tBegunTic* resuming_ = nullptr;    // what a killed run did for it
  std::optional<tFileInfo> inboundStamp_;  // size and time of the TIC's file in the inbound
  std::unique_ptr<tFile> inboundOpen_;     // the TIC's file as checked, for its CRC
  std::vector<tBegunLink> planned_;        // the links to serve, named in the journal already
  std::string inboundName_;                // empty: File
  bool renamedTried_ = false;              // the mailer's renamed copies were looked at
  std::optional<uint32_t> renamedCrc_;     // the CRC of the renamed copy taken
  bool held_ = false;  // its file has not arrived yet, or could not be moved: left for a later toss
  std::optional<int64_t> ticTime_;  // the TIC's time as the listing of the inbound gave it
  std::string inboundFor_, inboundFile_;
  std::string placedFor_, placedDir_, placedPath_;
  tTic tic_;
  tFileArea* area_ = nullptr;
  const tAreaLink* link_ = nullptr;
  bool fromUs_ = false;
  std::string descText_;
  std::vector<std::string> replaced_;  // names of the area's files that Place moved or deleted
  // The TIC's file copied beside its place on another file system while its
  // CRC was taken; Place renames it into place, anything else removes it.
  std::string copy_;
};

// The toss of one run: what a killed run left, the archives, then every TIC
// of the inbound, oldest first; one object whose methods the files above
// share.
class tToss : private tTicState {
 public:
  tToss(tRun& run, tRunLists& lists)
      : run_(run),
        cfg_(*run.Config),
        log_(run.Log),
        dupes_(run.Platform, run.Log, cfg_),
        store_(run.Platform, run.Log, cfg_),
        lists_(lists),
        journal_(run.Platform, run.Log, cfg_.HomeDir + kJournalName, cfg_.DiskSync) {}

  int Run();

 private:
  // toss.cpp: the run, the archives, one TIC, placing and accepting its file.
  // Debug pause; false when the sysop typed BREAK.
  bool Pause();
  bool UnpackArchives();
  // False when the toss is to end at once. `ticTime`: the TIC's time as
  // listed.
  bool ProcessTic(const std::string& ticPath, int64_t ticTime);
  // The TIC read into the state of the TIC being processed.
  void StartTic(const std::string& ticPath, std::string_view content);
  void AcceptAndDelete();
  void Place();
  // False when the TIC is left unfinished.
  bool Accept();
  // The move's result; a failure is logged with its cause.
  int16_t Move(const std::string& source, const std::string& target, tMoveMode mode);
  // The setting that names the directory the TIC's file is placed in.
  std::string PlacedDirSetting() const;
  // Removes the copy of the TIC's file that was not put in place.
  void DropCopy();

  // toss_checks.cpp: the checks, in the order Check makes them.
  void Check();
  tFileArea* FindArea();
  bool FromUs() const;
  bool CheckArea();
  void CheckConnection();
  // The TIC's password against the one expected of its sender; false, with
  // the reject reason set, when it is wrong.
  [[nodiscard]] bool CheckPassword(const std::string& expected);
  bool CheckLongName();
  bool CheckInboundName();
  void CheckInboundFile();
  bool IsRegular(const tDirEntry& entry, const std::string& path);
  void CheckCrc();
  void CheckSha256();
  // Whether the TIC's file lies on another file system than the directory
  // it is placed in, so that it is copied, not renamed.
  bool CrossesFileSystems();
  // Copies the checked file beside its place, taking its CRC; false, with
  // the file to be read again from its start, when the copy failed.
  bool CopyBeside(uint32_t& crc);
  // The path of the copy beside the TIC's place, named in the journal and
  // free of one a killed run left.
  std::string StartCopy();

  // toss_inbound_names.cpp: the name of the TIC's file in the inbound.
  void ChooseInboundName();
  bool TakeRenamed(std::string_view why);
  bool HoldLate();
  void LeaveInInbound();

  // toss_reject.cpp: BAD and the ERROR line.
  void Reject(const std::string& ticPath);
  void RejectOversize(const std::string& ticPath, uint64_t size);
  void AppendError(const std::string& ticPath, const std::string& error);
  std::optional<std::string> MoveToBad(const std::string& source, std::string_view name);

  // toss_recovery.cpp: a killed run's work taken up, and what this run
  // leaves for the next toss.
  void Recover();
  void FinishTic(const tBegunTic& begun, std::string_view content);
  void CutBack(const std::string& path, uint64_t size);
  // A TIC whose file is placed but not yet listed (a full disk): it stays
  // in the inbound and in the journal, and the next toss finishes it.
  // `namedBy`: the setting that names the list; empty for the area's lists.
  void LeaveUnfinished(std::string_view what, const std::string& list, int16_t code,
                       std::string_view namedBy = {});
  // Deletes the TIC of a file tossed whole; false when it could not (logged,
  // and the journal keeps it for the next toss to delete).
  bool DeleteDoneTic(const std::string& ticPath);
  // A file the TIC needs could not be read (an I/O error): the TIC and its
  // file stay in the inbound for the next toss, which ends 12.
  void LeaveUnreadable(const std::string& path, std::string_view what, int16_t code);
  // The same for a TIC whose area wants a dupe check of a base that could
  // not be read.
  void LeaveForDupeBase();
  // After a failed move: true when the cause passes (a full disk, an I/O
  // error), and the TIC and its file then stay for the next toss instead of
  // going to BAD.
  bool LeftForNextToss(int16_t moveRc);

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
  // The name of the mailer's renamed copy taken for the TIC, or empty.
  std::string RenamedName() const { return renamedCrc_ ? inboundName_ : std::string(); }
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

  // The file system of each directory asked about, by its path as configured.
  std::map<std::string, uint64_t> devices_;

  // The inbound as the toss found it, read once: its TICs, and the copies
  // a mailer stored under another name.
  std::vector<tDirEntry> inbound_;
};

}  // namespace kv
