/*
 * Sums statistics records over windows of days and renders the sums as text tables, JSON or
 * OpenMetrics gauges. StatsCommand checks the settings, loads the records and picks the format.
 * For text and JSON, StatsWindows builds the day, week and month windows that both renderers take,
 * while StatsOpenMetrics builds its own from the records. Each window comes from SumWindow, which
 * keeps areas and links in one map, so the renderers walk that map and filter by kind. No state
 * outlives a call: the renderers return strings, and StatsCommand alone logs, prints or writes a
 * file.
 */
#include "run/stats_command.h"

#include <array>
#include <cmath>
#include <string_view>

#include "config/config.h"
#include "tic/toss.h"
#include "util/dates.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

// The reject reasons 1 to 10 as JSON keys and OpenMetrics label values.
constexpr std::array<std::string_view, kStatsReasons> kReasonKeys = {
    "not_in_inbound", "crc",         "unknown_area", "not_connected", "not_send_connected",
    "password",       "move_failed", "dupe",         "not_for_us",    "unlisted_sender"};

std::string DateText(int32_t dayNumber) {
  const tYmd ymd = JulianToDate(dayNumber);
  auto two = [](int32_t n) { return std::string(n < 10 ? "0" : "") + IntToStr(n); };
  return IntToStr(ymd.Year) + "-" + two(ymd.Month) + "-" + two(ymd.Day);
}

int32_t TodayNumber(const tDateTime& today) {
  return DateToJulian(today.Year, today.Month, today.Day);
}

// The first day of the month `back` months before today's.
int32_t MonthStart(const tDateTime& today, uint32_t back) {
  // Counting in months lets a step back cross a year without a special case. For March 2024 and
  // back 6, 2024 * 12 + 2 - 6 is 24284, which divides into year 2023 with remainder 8; the month
  // gets its 1 back below, so the result is September 2023.
  const int32_t index = today.Year * 12 + (today.Month - 1) - static_cast<int32_t>(back);
  return DateToJulian(index / 12, index % 12 + 1, 1);
}

// Adds up the records whose day lies between the two limits, both included. A name with no record
// in the window gets no entry at all, so the renderers leave it out rather than show zeros.
tStatsWindow SumWindow(const std::vector<tStatsRecord>& records, std::string name, uint32_t count,
                       int32_t from, int32_t to, bool months) {
  tStatsWindow window{std::move(name), count, from, to, {}};
  for (const tStatsRecord& rec : records) {
    // A folded month has lost its single days, so a window that may begin in mid-month cannot tell
    // which part of it to take. Only the month window, which begins on a first, lets it in.
    if (rec.Period == spMonth && !months) continue;
    const int32_t day = StatsDayNumber(rec);
    if (day < from || day > to) continue;
    window.Sums[tStatsKey{rec.Kind, rec.Name}].Add(rec.Counts);
  }
  return window;
}

// Bytes as the text shows them: up to 9999 as they are, then K, M, G, T.
std::string ShortBytes(uint64_t bytes) {
  static constexpr std::string_view kUnits = "KMGT";
  if (bytes < 10000) return IntToStr(static_cast<int64_t>(bytes));
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // The first division comes before the loop, so unit 0 already means K. 20000000 bytes become
  // 19531 here, still 10000 or more, so the loop divides once more and the result is 19M.
  value /= 1024;
  while (value >= 10000 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  return IntToStr(std::lround(value)) + std::string(1, kUnits[unit]);
}

// Text longer than the width is not cut but pushes the rest of the line to the right. The leading
// space keeps neighbours apart even then; a width of 6 thus takes 7 characters, which the header
// in TextTable is spaced for.
std::string Column(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return " " + text;
}

std::string Count(uint64_t n) { return IntToStr(static_cast<int64_t>(n)); }

// One table of the text: the areas or the links of a window.
void TextTable(std::string& out, const tStatsWindow& window, uint8_t kind) {
  static constexpr size_t kNameWidth = 24;
  std::string head = kind == skArea ? "  Area" : "  Link";
  head.resize(kNameWidth + 2, ' ');
  out += head + "   Recv  Bytes Placed    Fwd  Bytes  Hatch Packed  Bytes    Rej  Dupes\n";
  std::string reasons;
  bool any = false;
  for (const auto& [key, c] : window.Sums) {
    if (key.Kind != kind) continue;
    any = true;
    std::string line = "  " + key.Name;
    // resize would also shorten, so a name longer than the column is left whole and only shifts
    // its own row.
    if (line.size() < kNameWidth + 2) line.resize(kNameWidth + 2, ' ');
    line += Column(Count(c.ReceivedFiles), 6) + Column(ShortBytes(c.ReceivedBytes), 6) +
            Column(Count(c.PlacedFiles), 6) + Column(Count(c.ForwardedFiles), 6) +
            Column(ShortBytes(c.ForwardedBytes), 6) + Column(Count(c.HatchedFiles), 6) +
            Column(Count(c.PackedFiles), 6) + Column(ShortBytes(c.PackedBytes), 6) +
            Column(Count(c.RejectedTotal()), 6) + Column(Count(c.Dupes()), 6);
    out += line + "\n";
    if (c.RejectedTotal() == 0) continue;
    reasons += "    " + key.Name + " rejected:";
    const char* separator = " ";
    for (size_t i = 0; i < kStatsReasons; ++i) {
      if (c.Rejected[i] == 0) continue;
      reasons += separator + std::string(RejectText(static_cast<uint8_t>(i + 1))) + " " +
                 Count(c.Rejected[i]);
      separator = ", ";
    }
    reasons += "\n";
  }
  if (!any) out += "  (none)\n";
  out += reasons;
}

void JsonString(std::string& out, std::string_view text) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < 0x20 || byte >= 0x7f) {
      // Names are CP437 or UTF-8 bytes: outside ASCII each byte is its own
      // code point, so that the document is always valid.
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
}

void JsonFigure(std::string& out, std::string_view key, uint32_t files, uint64_t bytes) {
  out += "\"" + std::string(key) + "\": {\"files\": " + Count(files) +
         ", \"bytes\": " + Count(bytes) + "}, ";
}

void JsonEntries(std::string& out, const tStatsWindow& window, uint8_t kind) {
  // The separator is a bare line feed until the first entry is written and has a comma after that,
  // so no comma trails. The end of the function also reads it to learn whether there was an entry.
  const char* separator = "\n";
  for (const auto& [key, c] : window.Sums) {
    if (key.Kind != kind) continue;
    out += separator;
    separator = ",\n";
    out += "        {\"name\": ";
    JsonString(out, key.Name);
    out += ", ";
    JsonFigure(out, "received", c.ReceivedFiles, c.ReceivedBytes);
    JsonFigure(out, "placed", c.PlacedFiles, c.PlacedBytes);
    JsonFigure(out, "forwarded", c.ForwardedFiles, c.ForwardedBytes);
    JsonFigure(out, "hatched", c.HatchedFiles, c.HatchedBytes);
    JsonFigure(out, "packed", c.PackedFiles, c.PackedBytes);
    out += "\"rejected\": {\"total\": " + Count(c.RejectedTotal());
    for (size_t i = 0; i < kStatsReasons; ++i) {
      out += ", \"" + std::string(kReasonKeys[i]) + "\": " + Count(c.Rejected[i]);
    }
    out += "}, \"dupes\": " + Count(c.Dupes()) + "}";
  }
  // Without entries the bracket closes on the line it was opened on. The string_view makes this a
  // comparison of text, not of pointers.
  out += std::string(separator == std::string_view("\n") ? "" : "\n") + "      ]";
}

// A label value of the OpenMetrics text: backslash, quote and line feed escaped.
std::string LabelValue(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    if (ch == '\\' || ch == '"') out += '\\';
    if (ch == '\n') {
      out += "\\n";
      continue;
    }
    out += ch;
  }
  return out;
}

struct tMetric {
  std::string_view Name;  // after kelvane_area_ / kelvane_link_
  std::string_view Help;
  // A plain function pointer: the lambdas in kMetrics capture nothing, so they convert to it and
  // the table can be constexpr.
  uint64_t (*Value)(const tStatsCounts&);
  bool LinkOnly = false;
};

constexpr tMetric kMetrics[] = {
    {"received_files", "Files whose TICs were tossed",
     [](const tStatsCounts& c) -> uint64_t { return c.ReceivedFiles; }},
    {"received_bytes", "Bytes of the files whose TICs were tossed",
     [](const tStatsCounts& c) -> uint64_t { return c.ReceivedBytes; }},
    {"placed_files", "Files accepted",
     [](const tStatsCounts& c) -> uint64_t { return c.PlacedFiles; }},
    {"placed_bytes", "Bytes of the files accepted",
     [](const tStatsCounts& c) -> uint64_t { return c.PlacedBytes; }},
    {"forwarded_files", "Files queued for links",
     [](const tStatsCounts& c) -> uint64_t { return c.ForwardedFiles; }},
    {"forwarded_bytes", "Bytes of the files queued for links",
     [](const tStatsCounts& c) -> uint64_t { return c.ForwardedBytes; }},
    {"hatched_files", "Files hatched",
     [](const tStatsCounts& c) -> uint64_t { return c.HatchedFiles; }},
    {"packed_files", "Files packed into archives for the link",
     [](const tStatsCounts& c) -> uint64_t { return c.PackedFiles; }, true},
    {"packed_bytes", "Bytes of the files packed into archives for the link",
     [](const tStatsCounts& c) -> uint64_t { return c.PackedBytes; }, true},
};

}  // namespace

// The count must be at least 1: it is unsigned, so count - 1 would wrap for 0. StatsCommand puts
// the default in place of 0.
std::vector<tStatsWindow> StatsWindows(const std::vector<tStatsRecord>& records,
                                       const tDateTime& today, uint32_t count) {
  const int32_t to = TodayNumber(today);
  const auto days = static_cast<int32_t>(count);
  // Both end days belong to the window, hence the + 1: with count 7 the day window begins 6 days
  // before today and the week window 48 days before. The month window then holds 6 whole months
  // and the current one so far.
  return {SumWindow(records, "days", count, to - days + 1, to, false),
          SumWindow(records, "weeks", count, to - 7 * days + 1, to, false),
          SumWindow(records, "months", count, MonthStart(today, count - 1), to, true)};
}

std::string StatsText(const std::vector<tStatsWindow>& windows, const tDateTime& today) {
  std::string out = "Statistics of " + DateText(TodayNumber(today)) + "\n";
  for (const tStatsWindow& window : windows) {
    out += "\nLast " + Count(window.Count) + " " + window.Name + " (" + DateText(window.From) +
           " to " + DateText(window.To) + ")\n";
    TextTable(out, window, skArea);
    TextTable(out, window, skLink);
  }
  return out;
}

std::string StatsJson(const std::vector<tStatsWindow>& windows, const tDateTime& today) {
  std::string out = "{\n  \"schema\": \"kelvane-stats\",\n  \"version\": 1,\n  \"date\": \"" +
                    DateText(TodayNumber(today)) + "\",\n  \"windows\": [";
  const char* separator = "\n";
  for (const tStatsWindow& window : windows) {
    out += separator;
    separator = ",\n";
    out += "    {\"window\": \"" + window.Name + "\", \"count\": " + Count(window.Count) +
           ", \"from\": \"" + DateText(window.From) + "\", \"to\": \"" + DateText(window.To) +
           "\",\n      \"areas\": [";
    JsonEntries(out, window, skArea);
    out += ",\n      \"links\": [";
    JsonEntries(out, window, skLink);
    out += "}";
  }
  out += "\n  ]\n}\n";
  return out;
}

std::string StatsOpenMetrics(const std::vector<tStatsRecord>& records, const tDateTime& today,
                             int64_t unixNow) {
  const int32_t to = TodayNumber(today);
  // The windows are fixed, so the window labels stay the same from run to run, whatever number of
  // days the options ask for. All three leave out folded months.
  const std::vector<tStatsWindow> windows = {SumWindow(records, "1d", 1, to, to, false),
                                             SumWindow(records, "7d", 7, to - 6, to, false),
                                             SumWindow(records, "30d", 30, to - 29, to, false)};
  std::string out;
  // Called once per metric name, ahead of its samples. OpenMetrics wants the metadata of a family
  // first and its samples together, which is why the windows are looped inside each metric and not
  // around them.
  auto family = [&out](const std::string& name, std::string_view help) {
    out += "# TYPE " + name + " gauge\n# HELP " + name + " " + std::string(help) +
           ", in the window of days that ends today\n";
  };
  for (const uint8_t kind : {uint8_t{skArea}, uint8_t{skLink}}) {
    const std::string prefix = kind == skArea ? "kelvane_area_" : "kelvane_link_";
    const std::string label = kind == skArea ? "area" : "link";
    for (const tMetric& metric : kMetrics) {
      if (metric.LinkOnly && kind != skLink) continue;
      const std::string name = prefix + std::string(metric.Name);
      family(name, metric.Help);
      for (const tStatsWindow& window : windows) {
        for (const auto& [key, c] : window.Sums) {
          if (key.Kind != kind) continue;
          out += Concat({name, "{", label, "=\"", LabelValue(key.Name), "\",window=\"", window.Name,
                         "\"} ", Count(metric.Value(c)), "\n"});
        }
      }
    }
    const std::string rejected = prefix + "rejected_files";
    family(rejected, "TICs rejected to BAD, by reason");
    for (const tStatsWindow& window : windows) {
      for (const auto& [key, c] : window.Sums) {
        if (key.Kind != kind) continue;
        for (size_t i = 0; i < kStatsReasons; ++i) {
          out += Concat({rejected, "{", label, "=\"", LabelValue(key.Name), "\",reason=\"",
                         kReasonKeys[i], "\",window=\"", window.Name, "\"} ", Count(c.Rejected[i]),
                         "\n"});
        }
      }
    }
  }
  // The format demands # EOF as the last line, so a further family has to be added before this.
  out +=
      "# TYPE kelvane_stats_written_timestamp_seconds gauge\n"
      "# HELP kelvane_stats_written_timestamp_seconds When this file was written\n"
      "kelvane_stats_written_timestamp_seconds " +
      IntToStr(unixNow) + "\n# EOF\n";
  return out;
}

int StatsCommand(tRun& run) {
  const tConfig& cfg = *run.Config;
  if (cfg.StatsFile.empty()) {
    run.Log.Write(1, "No statistics are kept: set STATSFILE=<file> in [GENERAL]");
    return kExitBadConfig;
  }
  if (run.Options.StatsPrometheus && cfg.StatsPromFile.empty()) {
    run.Log.Write(1,
                  "STATS --prometheus has no file to write: set STATSPROMFILE=<file> in "
                  "[GENERAL]");
    return kExitBadConfig;
  }
  std::vector<tStatsRecord> records;
  if (!LoadStatsFile(run.Platform, run.Log, cfg.StatsFile, records)) return kExitBadConfig;
  const tDateTime today = run.Platform.Now();
  if (run.Options.StatsPrometheus) {
    // Success takes both steps: when Create fails nothing is appended, and after that the result
    // of Commit decides. A failure of either ends in the same message and exit code.
    tReplacementFile file(run.Platform, cfg.StatsPromFile);
    bool written = file.Create();
    if (written) {
      file.Append(StatsOpenMetrics(records, today, run.Platform.UnixNow()));
      written = file.Commit();
    }
    if (!written) {
      run.Log.Write(1, "Couldn't write " + Quoted(cfg.StatsPromFile) + " (STATSPROMFILE)!");
      return kExitBadConfig;
    }
    run.Log.Write(3, "Wrote the statistics to " + Quoted(cfg.StatsPromFile));
    return kExitOk;
  }
  // One count serves all three windows: 7 means 7 days, 7 weeks and 7 months. An option of 0
  // stands for the default.
  const uint32_t count = run.Options.StatsDays != 0 ? run.Options.StatsDays : kStatsDefaultWindows;
  const std::vector<tStatsWindow> windows = StatsWindows(records, today, count);
  run.Platform.ConsoleWrite(run.Options.Json ? StatsJson(windows, today)
                                             : StatsText(windows, today));
  return kExitOk;
}

}  // namespace kv
