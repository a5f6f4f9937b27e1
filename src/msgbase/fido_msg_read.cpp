// Reading a *.MSG message: the header, its date text, and the addressing
// control lines that carry zones and points.
#include <optional>
#include <string>
#include <vector>

#include "msgbase/fido_layout.h"
#include "msgbase/fido_msg.h"
#include "msgbase/msg_files.h"
#include "msgbase/msg_text.h"

namespace kv {

using namespace fido;

namespace {

// Kept when the date text has none of the known layouts.
constexpr std::string_view kNoDate = "00-00-00";
constexpr std::string_view kNoTime = "00:00";

constexpr std::string_view kMonthNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

std::string MonthDigits(std::string_view name) {
  std::string upper = UpperText(name);
  for (size_t i = 0; i < 12; ++i) {
    if (upper == kMonthNames[i]) return i < 9 ? "0" + std::to_string(i + 1) : std::to_string(i + 1);
  }
  return "00";
}

std::string BlanksToZeros(std::string text) {
  for (char& c : text) {
    if (c == ' ') c = '0';
  }
  return text;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    size_t start = line.find_first_not_of(" \t;", i);
    if (start == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t;", start);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    i = end;
  }
  return words;
}

// The zone of a "zone:net/node" word; 0 when it has none that reads as a number.
uint16_t ZoneOf(std::string_view word) {
  std::string_view zone = word.substr(0, word.find(':'));
  return SmallNumber(TrimChar(zone, ' ')).value_or(0);
}

// The point of a MSGID line: after the first dot, up to an "@" that comes
// before any blank, or else up to the first blank.
std::optional<uint16_t> MsgIdPoint(std::string_view line) {
  size_t dot = line.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(dot + 1);
  size_t blank = rest.find(' ');
  size_t at = rest.find('@');
  size_t end = (at != std::string_view::npos && at > 0 && at < blank) ? at : blank;
  return SmallNumber(rest.substr(0, end));
}

}  // namespace

void tFidoMsgBase::LoadFields() {
  CloseMessageFile();
  lineOpen_ = false;
  lastError_ = 0;
  writeError_ = 0;
  date_ = kNoDate;
  time_ = kNoTime;
  if (current_ < 1 || !PathExists(platform_, MessageName(current_))) {
    lastError_ = kFidoErrNoMessage;
  } else if (file_.Open(MessageName(current_), omReadWrite) != 0) {
    lastError_ = kFidoErrOpenMessage;
  }
  endOfText_ = false;
  textEnded_ = false;
  textEnd_ = file_.IsOpen() ? file_.Size() : 0;
  textPos_ = kFidoHeaderSize;
  dest_ = tAddress{defaultZone_, ReadWord(kOffDestNet), ReadWord(kOffDestNode), 0, {}};
  orig_ = tAddress{defaultZone_, ReadWord(kOffOrigNet), ReadWord(kOffOrigNode), 0, {}};
  if (!file_.IsOpen()) return;
  ParseDateField();
  ScanControlLines();
  textPos_ = kFidoHeaderSize;
  endOfText_ = false;
  lineOpen_ = false;
}

// Writers store the header, then the text, then its NUL: a file without the
// NUL that is still changing is one whose writer is not done. The age is
// taken both ways, as a file on a share may carry a clock a little ahead.
bool tFidoMsgBase::StillBeingWritten() {
  if (!file_.IsOpen() || textEnded_) return false;
  std::optional<tFileInfo> info = platform_.Stat(MessageName(current_));
  if (!info) return false;
  const int64_t age = platform_.UnixNow() - info->MTime;
  return age < kFidoUnendedQuietSeconds && age > -kFidoUnendedQuietSeconds;
}

// Accepted layouts, told apart by the third and fourth characters:
//   "05 Mar 01  09:07:00"   FTS-0001
//   "Mon  5 Mar 01 09:07"   with weekday
//   "05-03-2001 09:07"      numeric, four-digit year
void tFidoMsgBase::ParseDateField() {
  std::string s = ReadHeaderText(kOffDateText, kDateTextSize);
  s.resize(25, ' ');
  std::string month, day, year, time;
  if (s[2] == ' ') {
    day = s.substr(0, 2);
    month = MonthDigits(s.substr(3, 3));
    year = s.substr(7, 2);
    time = s.substr(s[10] != ' ' ? 10 : 11, 5);
  } else if (s[3] == ' ') {
    day = s.substr(4, 2);
    month = MonthDigits(s.substr(7, 3));
    year = s.substr(11, 2);
    time = s.substr(14, 5);
  } else if (s[2] == '-') {
    day = s.substr(0, 2);
    month = s.substr(3, 2);
    year = s.substr(8, 2);
    time = s.substr(11, 5);
  } else {
    return;
  }
  date_ = BlanksToZeros(month + "-" + day + "-" + year);
  time_ = BlanksToZeros(time);
}

// The whole text is scanned: netmail from other systems may carry INTL,
// FMPT and TOPT anywhere. The text ends at its first NUL.
void tFidoMsgBase::ScanControlLines() {
  char chunk[kBufferedWindow];
  uint32_t pos = kFidoHeaderSize;
  for (;;) {
    size_t got = 0;
    file_.Seek(pos);
    if (file_.Read(chunk, sizeof chunk, got) != 0 || got == 0) break;
    std::string_view view(chunk, got);
    size_t nul = view.find('\0');
    if (nul != std::string_view::npos) {
      textEnd_ = pos + static_cast<uint32_t>(nul);
      textEnded_ = true;
      break;
    }
    pos += static_cast<uint32_t>(got);
  }
  textPos_ = kFidoHeaderSize;
  endOfText_ = false;
  lineOpen_ = false;
  while (!endOfText_) {
    std::string line = ReadLine();
    std::string_view rest = line;
    if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == kCtrlA) rest.remove_prefix(1);
    std::string upper = UpperText(rest);
    std::vector<std::string_view> words = Words(upper);
    if (upper.starts_with("INTL")) {
      if (words.size() > 1) dest_.Zone = ZoneOf(words[1]);
      if (words.size() > 2) orig_.Zone = ZoneOf(words[2]);
    } else if (upper.starts_with("TOPT")) {
      dest_.Point = PointOfLine(rest, "TOPT").value_or(dest_.Point);
    } else if (upper.starts_with("MSGID")) {
      orig_.Point = MsgIdPoint(upper).value_or(orig_.Point);
    } else if (upper.starts_with("FMPT")) {
      orig_.Point = PointOfLine(rest, "FMPT").value_or(orig_.Point);
    }
  }
}

}  // namespace kv
