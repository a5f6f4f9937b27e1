#include "context/log.h"

#include <array>
#include <utility>

#include "util/dates.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {

namespace {

constexpr size_t kLogFileNameMax = 80;
constexpr size_t kProgramIdMax = 8;
constexpr size_t kTitleMax = 80;

// The first character of a line tells its level at a glance.
char LevelMark(uint8_t level) {
  constexpr std::array<char, 5> kMarks = {'!', '+', ':', '#', ' '};
  return level >= 1 && level <= kMarks.size() ? kMarks[level - 1] : ' ';
}

void AppendTwoDigits(std::string& out, uint16_t n) {
  out += static_cast<char>('0' + n / 10 % 10);
  out += static_cast<char>('0' + n % 10);
}

// Control characters other than the tab would act on the terminal that
// shows the line (ESC starts a terminal command, BEL rings) or split it in
// the file; texts from links' TICs (names, descriptions, area tags) hold
// whatever the link sent. They are written as \xNN. Bytes from 80 hex on
// are letters of the descriptions' code pages and stay.
bool IsEscaped(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

void AppendEscaped(std::string& out, std::string_view text) {
  constexpr std::string_view kHex = "0123456789abcdef";
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!IsEscaped(c)) continue;
    out.append(text.substr(start, i - start));
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
    start = i + 1;
  }
  out.append(text.substr(start));
}

}  // namespace

constexpr size_t kPendingMax = 16 * 1024;

tLog::~tLog() {
  Flush();
  if (file_) (void)file_->Close();
}

void tLog::FlushSoon() {
  if (pending_.empty()) return;
  const tDateTime now = platform_.Now();
  const int64_t at = ((now.Hour * 60 + now.Min) * 60 + now.Sec) * 100 + now.Sec100;
  if (lastFlush_ >= 0 && at >= lastFlush_ && at - lastFlush_ < 10) return;
  Flush();
}

void tLog::Flush() {
  if (!file_ || pending_.empty()) return;
  {
    const tDateTime now = platform_.Now();
    lastFlush_ = ((now.Hour * 60 + now.Min) * 60 + now.Sec) * 100 + now.Sec100;
  }
  // Other runs may write the same log meanwhile (one that finds the busy
  // semaphore writes its lines and ends): opened for appending, the lines
  // go after theirs. A failed write must not stop the run; the next lines
  // try again.
  (void)file_->Write(pending_);
  pending_.clear();
}

bool tLog::OpenLog(std::string_view fileName, std::string_view programId, std::string_view title) {
  fileName_ = Cut(fileName, kLogFileNameMax);
  programId_ = Cut(programId, kProgramIdMax);
  title_ = Cut(title, kTitleMax);
  file_.reset();
  std::unique_ptr<tFile> file;
  if (OpenForAppend(platform_, fileName_, file) != 0 || !file) return false;
  file_ = std::move(file);
  level_ = 2;
  logLevel_ = 5;
  dispLevel_ = 0;
  WriteLog("begin, " + title_);
  return true;
}

void tLog::WriteLog(std::string_view text) { WriteLine(text, {}); }

void tLog::WriteLine(std::string_view text, std::string_view tail) {
  if (!file_) return;
  if (level_ == 1) ++errorLines_;
  // A line that goes nowhere is not even formatted.
  if (dispLevel_ < level_ && logLevel_ < level_) return;
  const tDateTime now = platform_.Now();
  std::string line;
  line.reserve(32 + text.size());
  line += LevelMark(level_);
  line += ' ';
  AppendTwoDigits(line, now.Day);
  line += ' ';
  line += MonthAbbrev(now.Month);
  line += ' ';
  AppendTwoDigits(line, now.Hour);
  line += ':';
  AppendTwoDigits(line, now.Min);
  line += ':';
  AppendTwoDigits(line, now.Sec);
  line += ' ';
  line += programId_;
  line += ' ';
  AppendEscaped(line, text);
  line += tail;
  if (dispLevel_ >= level_ && !consoleMuted_) platform_.ConsoleWrite(line + "\n");
  if (logLevel_ < level_) return;
  pending_ += line;
  pending_ += "\r\n";
  // Errors, warnings and results reach the file at once.
  if (!collecting_ || level_ <= 2 || pending_.size() >= kPendingMax) Flush();
}

void tLog::CloseLog() {
  if (!file_) return;
  level_ = 2;
  // The two line feeds leave two empty lines before the next run's lines.
  WriteLine("end, " + title_, "\n\n");
  Flush();
  const int16_t rc = file_->Close();
  file_.reset();
  if (rc != 0) platform_.ConsoleWrite("Kann LogFile " + fileName_ + " nicht schliessen!\n");
}

}  // namespace kv
