#include "filefix/scan.h"

#include <memory>

#include "filefix/filefix.h"
#include "msgbase/open_area.h"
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

// The exit code: 0, or 255 when a signal stopped the scan between two
// messages or two lines of a request.
int ScanRequests(tRun& run, tMsgBase& requests, tMsgBase& responses) {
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
      } else if (tRequestOutcome outcome = ProcessRequest(fix); outcome.Interrupted) {
        run.Platform.ConsoleWrite("\n");
        return StopForSignal(
            run, "after " + IntToStr(static_cast<int64_t>(outcome.LinesDone)) + " of " +
                     IntToStr(static_cast<int64_t>(outcome.Lines)) + " lines of msg #" +
                     IntToStr(requests.GetMsgNumber()) + ", which the next SCAN does again");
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
  std::unique_ptr<tMsgBase> requests = OpenNetmailArea(run);
  if (!requests) return kExitOk;
  std::unique_ptr<tMsgBase> responses = OpenNetmailArea(run);
  if (!responses) {
    CloseNetmailArea(run, *requests);
    return kExitOk;
  }
  PrepareNetmail(*requests);
  PrepareNetmail(*responses);
  int exitCode = ScanRequests(run, *requests, *responses);
  CloseNetmailArea(run, *requests);
  CloseNetmailArea(run, *responses);
  return exitCode;
}

}  // namespace kv
