// The STATUS screen: one block per part of the node, each a table of
// columns; parts that hold nothing take one line.
#include <algorithm>
#include <string>
#include <vector>

#include "status/node_status.h"
#include "util/dates.h"
#include "util/strings.h"

namespace kv {
namespace {

using tRow = std::vector<std::string>;

// Columns as wide as their widest cell, two blanks apart, indented by two;
// the last column is not padded.
std::string Table(const std::vector<tRow>& rows) {
  // The widths need a pass of their own over all rows, since the last row may hold the widest
  // cell.
  std::vector<size_t> widths;
  for (const tRow& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    // Widths count bytes, so the columns line up where a character takes one byte.
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::string out;
  for (const tRow& row : rows) {
    std::string line = " ";
    for (size_t i = 0; i < row.size(); ++i) {
      line += " " + row[i];
      // Pads to the column's width plus one blank; the next cell brings the second blank of the
      // gap. In a column 4 wide, "ab" gets 4 - 2 + 1 = 3 blanks here. When the last cell is empty,
      // the blanks left at the end are stripped below.
      if (i + 1 < row.size()) line.append(widths[i] - row[i].size() + 1, ' ');
    }
    while (line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::string Num(uint64_t n) { return IntToStr(static_cast<int64_t>(n)); }

// "3d 4h", "5h 12m", "40m"; "-" for no time.
std::string Age(int64_t seconds) {
  // A time later than the moment of gathering, as from a clock that runs ahead, counts as no age:
  // "0m".
  if (seconds < 0) seconds = 0;
  // Seconds are cut off, not rounded: 119 seconds are 1 minute.
  const int64_t minutes = seconds / 60;
  if (minutes < 60) return IntToStr(minutes) + "m";
  if (minutes < 24 * 60) return IntToStr(minutes / 60) + "h " + IntToStr(minutes % 60) + "m";
  // From a day on the minutes are dropped: 273600 seconds are 4560 minutes, 4560 / 1440 = 3 days
  // and 76 % 24 = 4 hours, "3d 4h".
  return IntToStr(minutes / (24 * 60)) + "d " + IntToStr(minutes / 60 % 24) + "h";
}

// Each part's method appends its block to out_, and Write fixes their order. Ages count from the
// gathered Now, not from the clock at printing, so they agree with each other. The status is held
// by reference and must outlive the screen.
class tScreen {
 public:
  explicit tScreen(const tNodeStatus& status) : s_(status) {}
  std::string Write();

 private:
  std::string AgeOf(int64_t time) const { return time == 0 ? "-" : Age(s_.Now - time); }
  // Local time, "2027-01-03 18:40".
  std::string When(int64_t time) const;
  void Inbound();
  void Bad();
  void Links();
  void Passthrough();
  void Requests();
  void Rest();

  const tNodeStatus& s_;
  std::string out_;
};

std::string tScreen::When(int64_t time) const {
  // Tested before the offset is added; otherwise "none" would show as a date around the start of
  // 1970.
  if (time == 0) return "-";
  // Shifting the seconds first makes the UTC conversion yield local fields.
  const tDateTime dt = UnixToDateTime(time + s_.LocalOffset);
  auto two = [](int n) { return std::string(n < 10 ? "0" : "") + IntToStr(n); };
  return IntToStr(dt.Year) + "-" + two(dt.Month) + "-" + two(dt.Day) + " " + two(dt.Hour) + ":" +
         two(dt.Min);
}

void tScreen::Inbound() {
  out_ += "Inbound: " + Counted(s_.Inbound.size(), "TIC") + "\n";
  if (s_.Inbound.empty()) return;
  std::vector<tRow> rows = {{"TIC", "Area", "File", "From", "Age", "State"}};
  for (const tInboundTic& tic : s_.Inbound) {
    // For a late TIC the time left is rounded up by the 59 seconds added below: 61 seconds show as
    // "2m", 60 and 1 as "1m", so a wait with a second to run does not read "0m".
    std::string state(TicStateName(tic.State));
    // What is left, in whole minutes begun.
    if (tic.State == tsLate) state += ", " + Age(tic.SecondsLeft + 59) + " left of TICWAIT";
    rows.push_back(
        {tic.Name, tic.Area, tic.File, tic.From.empty() ? "-" : tic.From, AgeOf(tic.Time), state});
  }
  out_ += Table(rows);
}

void tScreen::Bad() {
  const tBadStatus& bad = s_.Bad;
  out_ += "BAD: " + Counted(bad.Tics, "TIC") + ", " + Counted(bad.OtherFiles, "other file") + " (" +
          Num(bad.OtherBytes) + " bytes)\n";
  // The line above is written even without groups, since BAD may hold other files and no TIC.
  if (bad.Groups.empty()) return;
  std::vector<tRow> rows = {{"Reason", "From", "TICs", "Newest", "Age"}};
  for (const tBadGroup& group : bad.Groups) {
    // TICs without an ERROR line show as "#0". The group must not be empty, as its front TIC, the
    // newest, fills the last two columns.
    rows.push_back({"#" + IntToStr(group.Reason) + " " + group.Text,
                    group.From.empty() ? "-" : group.From, Num(group.Tics.size()),
                    group.Tics.front().Name, AgeOf(group.Tics.front().Time)});
  }
  out_ += Table(rows);
}

void tScreen::Links() {
  out_ += "Queued: " + Counted(s_.Links.size(), "link") + "\n";
  if (s_.Links.empty()) return;
  // The first "Bytes" belongs to the mailer's queue, the second to the ArcList; the column without
  // a heading takes the notes.
  std::vector<tRow> rows = {
      {"Link", "Name", "Files", "Bytes", "ArcList", "Bytes", "Oldest", "Age", ""}};
  for (const tLinkQueue& link : s_.Links) {
    // The notes add up: an old queue with 2 files missing that could not be read gives "old, 2
    // missing, queue unreadable".
    std::string note = link.Old ? "old" : "";
    if (link.Missing != 0) note += (note.empty() ? "" : ", ") + Num(link.Missing) + " missing";
    if (!link.Readable) note += std::string(note.empty() ? "" : ", ") + "queue unreadable";
    rows.push_back({link.Address, link.Name, Num(link.Files), Num(link.Bytes), Num(link.ArcFiles),
                    Num(link.ArcBytes), When(link.Oldest), AgeOf(link.Oldest), note});
  }
  out_ += Table(rows);
}

void tScreen::Passthrough() {
  out_ += "Passthrough: " + Counted(s_.Passthrough.size(), "file") + "\n";
  if (s_.Passthrough.empty()) return;
  std::vector<tRow> rows = {{"File", "Bytes", "Age", "Waits for"}};
  for (const tPassthroughFile& file : s_.Passthrough) {
    std::string waits;
    // The separator goes before each name but the first. An empty list leaves waits empty, which
    // the row below turns into words.
    for (const std::string& who : file.WaitFor) waits += (waits.empty() ? "" : ", ") + who;
    rows.push_back({file.Name, Num(file.Size), AgeOf(file.Time),
                    waits.empty() ? "nobody (MAINT deletes it)" : waits});
  }
  out_ += Table(rows);
}

void tScreen::Requests() {
  out_ += "Uplink requests: " + Num(s_.Requests.size()) + "\n";
  if (s_.Requests.empty()) return;
  std::vector<tRow> rows = {{"Area", "Uplink", "Asked", "Days", "Links"}};
  for (const tPendingRequest& request : s_.Requests) {
    std::string links;
    for (const std::string& link : request.Links) links += (links.empty() ? "" : ", ") + link;
    rows.push_back({request.Area, request.Uplink, request.Date, IntToStr(request.AgeDays), links});
  }
  out_ += Table(rows);
}

void tScreen::Rest() {
  const tDupeStatus& dupes = s_.Dupes;
  out_ += "Dupe base: ";
  // A base that is there but has no times shows "-" for both.
  out_ += dupes.Present ? Counted(dupes.Records, "record") + ", oldest " + When(dupes.Oldest) +
                              ", newest " + When(dupes.Newest)
                        : "not there yet";
  out_ += "\n";
  const tSemaphoreStatus& sem = s_.Semaphore;
  out_ += "Semaphore: ";
  // There is no default, so a compiler that checks switches over enums can point here when a state
  // is added.
  switch (sem.State) {
    case ssNone:
      out_ += "none";
      break;
    case ssHeld:
      out_ += "held by process " + IntToStr(sem.Pid) + ", running";
      break;
    case ssStale:
      // The process is named only when the number is known; the empty std::string gives both
      // branches one type.
      out_ += "stale" +
              (sem.Pid != 0 ? " (process " + IntToStr(sem.Pid) + " is gone)" : std::string()) +
              ", since " + When(sem.Time);
      break;
    case ssUnknown:
      out_ += "held, since " + When(sem.Time) + " (names no run)";
      break;
  }
  out_ += "\n";
}

std::string tScreen::Write() {
  // Assigns rather than appends, so the text starts anew with each call.
  out_ = "Status of " + s_.Node + " at " + When(s_.Now) + "\n";
  if (s_.Attention.empty()) {
    out_ += "Nothing needs a person.\n";
  } else {
    out_ += "Needs a person:\n";
    for (const tAttention& item : s_.Attention) out_ += "  " + item.Text + "\n";
  }
  Inbound();
  Bad();
  Links();
  Passthrough();
  Requests();
  Rest();
  return out_;
}

}  // namespace

// The temporary screen lives to the end of this expression, and the text is returned by value, so
// nothing refers back to it.
std::string StatusText(const tNodeStatus& status) { return tScreen(status).Write(); }

}  // namespace kv
