// The toss journal: what the toss has begun to do for each TIC, written
// before it does it, so that a run killed half way through a TIC is finished
// by the next run instead of leaving a placed file whose TIC would then be
// refused and whose links would never get it.
//
// One text line per step, appended: "T" before the first change for a TIC
// (with the names of the area's files that its Replaces is about to take
// away), "L" before a link is served (with the name of the TIC created for
// it), "I" right after "T" when the file is taken from the inbound under
// another name than the TIC's File (a mailer renamed it), "A" once an accepted TIC's links are
// served and before its TIC is deleted (with what the run's lists of tossed areas and new files
// need, which a killed run never wrote), "N" before an area is created for a TIC, "W" before lines
// are appended to a list file at the end of the toss (with its size then, so that lines a killed
// run appended can be cut off before they are written again), "K" before the run's announcements
// are kept for writing (with the token they are kept under, so that the next run can tell whether
// the keeping was whole, and announces the accepted files again only when it was not), "C" before
// a TIC's file is copied beside its place in another file system (with the copy's path, which the
// next toss removes when a kill left it), "P" right before that copy is renamed into place
// (with the TIC, the copy, the file in the inbound and the place, so that the next toss knows a
// file left in the inbound beside its placed copy for one it only has to remove). The journal
// goes when a toss ends, as
// every TIC in it is then whole and the run's lists are written; a TIC whose file was placed but
// whose entry could not be written (a full disk) keeps its "T", "I" and "L" records for the next
// toss, alone; one whose TIC could not be deleted gets a "D" record, and the next toss only
// deletes it. When the journal cannot be deleted or replaced at the end, an "E" record is
// appended (with the records kept after it): what comes before the last "E" is done with, so a
// journal left behind never makes the next toss list and announce the run's files again. Against
// a power cut (DISKSYNC): with dsRun and dsTic, what the run changed is synced before the journal
// goes, so that the kept announcements and the lists are on the disk by then; with dsTic, each
// "T" record is synced before its TIC's file moves (the toss syncs again before the TIC goes).
#pragma once

#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/config.h"
#include "context/log.h"
#include "platform/platform.h"
#include "util/address.h"

namespace kv {

// In the home directory, beside the dupe base.
inline constexpr const char* kJournalName = "kelvane.jnl";

// A journal line of the toss's kind, for other journals too: its type, then
// each field after a tab, "%" and control characters written as %XX so that
// no field can split a line; and the fields of such a line, the type first.
[[nodiscard]] std::string JournalRecord(char type, std::initializer_list<std::string_view> fields);
[[nodiscard]] std::vector<std::string> JournalFields(std::string_view line);

// A link whose service for a TIC had begun.
struct tBegunLink {
  tAddress Addr;
  std::string TicPath;  // the TIC created for it; empty when it gets the file alone
};

// The journal's account of one TIC that a run began.
struct tBegunTic {
  std::string TicPath;
  std::vector<std::string> Replaced;  // names in the area's directory
  std::vector<tBegunLink> Links;      // in the order served; one entry per link
  std::string InboundName;            // the file's name in the inbound; empty: the TIC's File
  // A copy from another file system about to be renamed into place: the
  // copy, the file it was copied from and the place; empty when none.
  std::string Copy, CopiedFrom, CopiedTo;
};

// An accepted file, as the run lists take it.
struct tAcceptedFile {
  std::string TicPath;
  std::string Area;  // the tag as the configuration has it
  std::string File;
  std::string Desc;  // lines separated by CR LF
  tAddress Sender;
};

// What earlier runs left in the journal.
struct tJournalContent {
  // TICs begun, in their order; a TIC named more than once (a run that was
  // finishing it was killed too) is one entry with the links of all its records.
  std::vector<tBegunTic> Begun;
  std::vector<tAcceptedFile> Accepted;  // in their order
  std::vector<std::string> NewAreas;    // tags of areas that were to be created
  // List files with their size before the first append of a killed run.
  std::vector<std::pair<std::string, uint64_t>> ListSizes;
  // TICs accepted, listed and announced whose deletion failed: only their
  // deletion is left.
  std::vector<std::string> Done;
  // Each time a run was about to keep its announcements: the token they were
  // kept under, and how many of Accepted came before (and are among them).
  std::vector<std::pair<std::string, size_t>> Announcing;
  // Copies of TICs' files begun beside their places, which a killed run may
  // have left.
  std::vector<std::string> Copies;
};

class tTossJournal {
 public:
  // `diskSync`: a tDiskSync.
  tTossJournal(tPlatform& platform, tLog& log, std::string path, uint8_t diskSync = dsNone);
  ~tTossJournal();
  tTossJournal(const tTossJournal&) = delete;
  tTossJournal& operator=(const tTossJournal&) = delete;

  [[nodiscard]] tJournalContent Read();
  // The records of a journal's text.
  [[nodiscard]] static tJournalContent Parse(const std::string& content);

  // With `links`, their "L" records go in the same write; so does the "I"
  // record of `inboundName` when it is not empty.
  void BeginTic(std::string_view ticPath, const std::vector<std::string>& replaced,
                const std::vector<tBegunLink>& links = {}, std::string_view inboundName = {});
  void BeginLink(const tAddress& addr, std::string_view ticPath);
  void Accepted(const tAcceptedFile& file);
  void NewArea(std::string_view tag);
  void ListAppend(std::string_view path, uint64_t size);
  // Before a TIC's file is copied to `path`, beside the place it goes to.
  void Copying(std::string_view path);
  // Right before the copy is renamed to `target`, the TIC's file in the
  // inbound, `source`, to be removed after it.
  void Placing(std::string_view ticPath, std::string_view copy, std::string_view source,
               std::string_view target);
  // Before the run's announcements are kept under `token`.
  void Announcing(std::string_view token);

  // The toss came to its end: the journal goes, unless it left TICs
  // unfinished (upper-case paths); then only their records stay, for the
  // next toss to finish them. `undeleted`: TICs done but for their
  // deletion (paths as given), which the next toss only deletes. Failures
  // are logged at level 1.
  void Finish(const std::set<std::string>& unfinished = {},
              const std::vector<std::string>& undeleted = {});

  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  // `durable`: synced before the call returns (the journal's directory too,
  // when this call created the file).
  void Append(std::string line, bool durable = false);
  // The records that stay after the run, each with its line end.
  [[nodiscard]] std::string KeptRecords(const std::set<std::string>& unfinished,
                                        const std::vector<std::string>& undeleted);
  // Writes the end record and `kept` after the journal's records.
  void MarkEnd(const std::string& kept);

  tPlatform& platform_;
  tLog& log_;
  std::string path_;
  std::unique_ptr<tFile> file_;
  uint8_t diskSync_;
  bool failed_ = false;      // a write failed; logged once
  bool syncFailed_ = false;  // likewise a sync
  // The journal's text as Read found it and the records appended since, so
  // that the end need not read the file again; valid after a Read.
  std::string text_;
  bool textKnown_ = false;
};

}  // namespace kv
