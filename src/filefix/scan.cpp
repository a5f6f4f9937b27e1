#include "filefix/scan.h"

#include <memory>

#include "config/config_file.h"
#include "config/read_config.h"
#include "filefix/filefix.h"
#include "msgbase/open_area.h"
#include "msgbase/system_netmail.h"
#include "tic/toss_journal.h"
#include "util/crc32.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

// Both bases: netmail, and a message without a zone of its own (*.MSG
// without INTL) in any zone: zone 0 matches every zone, so zone-less
// requests reach each of the system's addresses.
void PrepareNetmail(tMsgBase& base) {
  base.SetDefaultZone(0);
  base.SetAreaKind(akNetmail);
}

bool IsForUs(const tConfig& config, const tAddress& dest) {
  for (const tAddress& addr : config.Addresses) {
    if (AddressMatches(dest, addr)) return true;
  }
  return false;
}

// The FileFix journal, "filefix.jnl" in HOMEDIR: before a request is
// touched, an "R" record with its number, the highest message number of the
// netmail area and the CRC of the configuration file then. The request's
// answers and marks are written as it is done, and its changes to the
// configuration written back right after it, which makes it whole. A SCAN
// that finds the configuration as the last record has it takes the killed
// request back (its answers deleted, its mark cleared) and does it again;
// with a changed configuration the request was whole. The journal goes when
// the scan ends.
class tScanJournal {
 public:
  explicit tScanJournal(tRun& run) : run_(run), path_(run.Config->HomeDir + "filefix.jnl") {}
  ~tScanJournal() {
    if (file_) (void)file_->Close();
  }
  tScanJournal(const tScanJournal&) = delete;
  tScanJournal& operator=(const tScanJournal&) = delete;

  // The CRC of the configuration file as it is; 0 when it cannot be read.
  uint32_t ConfigCrc() {
    uint32_t crc = 0;
    if (FileCrc32(run_.Platform, run_.Platform.FinalPath(run_.CfgFile.FileName()), crc) != 0) {
      return 0;
    }
    return crc;
  }

  // False, logged, when the record cannot be written: the request waits.
  bool Begin(int32_t request, int32_t highest) {
    tPlatform& platform = run_.Platform;
    int16_t rc = file_ ? kErrOk : OpenForAppend(platform, path_, file_);
    if (rc == kErrOk) {
      rc = AppendWhole(
          *file_,
          JournalRecord('R', {IntToStr(request), IntToStr(highest), HexLong(ConfigCrc())}) + '\n');
    }
    if (rc == kErrOk) return true;
    run_.Log.Write(1, "Couldn't write " + Quoted(path_) + ": " + ErrorWithText(rc) + "; msg #" +
                          IntToStr(request) + " is left for the next SCAN");
    return false;
  }

  // Takes back the request that a killed run left half done.
  void TakeUp(tMsgBase& requests, tMsgBase& responses) {
    if (!FileExists(run_.Platform, path_)) return;
    std::string content;
    if (ReadWholeFile(run_.Platform, path_, content) != kErrOk) return;
    std::vector<std::string> last;
    size_t start = 0;
    for (size_t end = content.find('\n'); end != std::string::npos;
         start = end + 1, end = content.find('\n', start)) {
      std::vector<std::string> f =
          JournalFields(std::string_view(content).substr(start, end - start));
      if (f[0] == "R" && f.size() == 4) last = std::move(f);
    }
    if (last.empty()) return;
    const int32_t request = static_cast<int32_t>(StrToNum(last[1]).value_or(0));
    const int32_t highest = static_cast<int32_t>(StrToNum(last[2]).value_or(0));
    if (HexLong(ConfigCrc()) != last[3]) return;  // its changes were written: it is whole
    requests.SeekFirst(request);
    if (!requests.SeekFound() || requests.GetMsgNumber() != request) return;
    // Its answers: above the number the area had, replies to it, and what a
    // kill left of one being written (no header yet).
    for (responses.SeekFirst(highest + 1); responses.SeekFound(); responses.SeekNext()) {
      if (responses.GetMsgNumber() <= highest) continue;
      const tMsgHeader& answered = responses.ReadHeader();
      const bool answer = answered.ReplyTo == request && answered.Subject == kFileFixSubject;
      const bool cut = answered.From.empty() && answered.To.empty() && answered.Subject.empty();
      if ((answer || cut) && responses.KillMessage() != 0) {
        run_.Log.Write(1, "Couldn't delete msg #" + IntToStr(responses.GetMsgNumber()));
      }
    }
    tMsgHeader header = requests.ReadHeader();
    header.Attrs &= ~maReceived;
    if (requests.UpdateHeader(header) != 0) {
      run_.Log.Write(1, "Couldn't clear the received mark of msg #" + IntToStr(request));
      return;
    }
    run_.Log.Write(2, "Msg #" + IntToStr(request) + " was half done by a killed run: its " +
                          "answers are taken back and it is done again");
  }

  void Finish() {
    if (file_) {
      (void)file_->Close();
      file_.reset();
    }
    if (FileExists(run_.Platform, path_) && run_.Platform.Remove(path_) != kErrOk) {
      run_.Log.Write(1, "Couldn't delete " + Quoted(path_));
    }
  }

 private:
  tRun& run_;
  std::string path_;
  std::unique_ptr<tFile> file_;
};

// Deletes the request once its changes are written (DELREQ).
void DeleteRequest(tRun& run, tMsgBase& requests) {
  const int32_t number = requests.GetMsgNumber();
  if (requests.KillMessage() != 0) {
    run.Log.Write(1, "Couldn't delete msg #" + IntToStr(number) + "!");
  } else {
    run.Log.Write(3, "Deleted msg #" + IntToStr(number) + ": answered, DELREQ is on");
  }
}

// The exit code: 0, or 255 when a signal stopped the scan between two
// messages or two lines of a request.
int ScanRequests(tRun& run, tScanJournal& journal, tMsgBase& requests, tMsgBase& responses) {
  tFileFix fix{run, requests, responses};
  int64_t scanned = 0;
  requests.SeekFirst(1);
  while (requests.SeekFound()) {
    if (run.Platform.Interrupted()) {
      run.Platform.ConsoleWrite("\n");
      return StopForSignal(run, "after " + IntToStr(scanned) + " messages");
    }
    ++scanned;
    const tMsgHeader& header = requests.ReadHeader();
    // The counter overwrites itself on the console.
    run.Platform.ConsoleWrite("\rMsg #" + IntToStr(requests.GetShownNumber()) + "     ");
    if (IsForUs(*run.Config, header.Dest) && IsForManager(*run.Config, header.To) &&
        (header.Attrs & maReceived) == 0) {
      run.Platform.ConsoleWrite("\n");
      // Acted on now, its first lines would be done and the rest never.
      if (requests.StillBeingWritten()) {
        run.Log.Write(2, "Msg #" + IntToStr(requests.GetMsgNumber()) +
                             " is still being written: left for the next SCAN");
      } else if (journal.Begin(requests.GetMsgNumber(), responses.GetHighestNumber())) {
        const tRequestOutcome outcome = ProcessRequest(fix);
        if (outcome.Interrupted) {
          run.Platform.ConsoleWrite("\n");
          return StopForSignal(run, "after " + IntToStr(static_cast<int64_t>(outcome.LinesDone)) +
                                        " of " + IntToStr(static_cast<int64_t>(outcome.Lines)) +
                                        " lines of msg #" + IntToStr(requests.GetMsgNumber()) +
                                        ", which the next SCAN does again");
        }
        // The request is whole once its changes are in the file.
        WriteBackConfig(run);
        if (outcome.DeleteRequest) DeleteRequest(run, requests);
      }
    }
    requests.SeekNext();
  }
  run.Platform.ConsoleWrite("\n");
  return kExitOk;
}

}  // namespace

bool IsForManager(const tConfig& config, std::string_view toName) {
  const std::string to = UpperCase(toName);
  for (const std::string& mgrName : config.MgrNames) {
    const std::string name = UpperCase(mgrName);
    if (name.empty()) continue;
    for (size_t at = to.find(name); at != std::string::npos; at = to.find(name, at + 1)) {
      size_t end = at + name.size();
      if (end == to.size() || to[end] == ' ') return true;
    }
  }
  return false;
}

int Scan(tRun& run) {
  run.Log.Write(3, "Scan");
  std::unique_ptr<tMsgBase> requests = OpenNetmailArea(run.Platform, run.Log, *run.Config);
  if (!requests) return kExitOk;
  std::unique_ptr<tMsgBase> responses = OpenNetmailArea(run.Platform, run.Log, *run.Config);
  if (!responses) {
    CloseNetmailArea(run.Log, *requests);
    return kExitOk;
  }
  PrepareNetmail(*requests);
  PrepareNetmail(*responses);
  tScanJournal journal(run);
  journal.TakeUp(*requests, *responses);
  int exitCode = ScanRequests(run, journal, *requests, *responses);
  CloseNetmailArea(run.Log, *requests);
  CloseNetmailArea(run.Log, *responses);
  // The last request's changes are written back before the journal goes.
  WriteBackConfig(run);
  journal.Finish();
  return exitCode;
}

}  // namespace kv
