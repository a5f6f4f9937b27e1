// The run's log: one text file, each line optionally echoed to the console.
// A caller sets the level of a line (1 to 5) and then writes its text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kv {

class tLog {
 public:
  explicit tLog(tPlatform& platform) : platform_(platform) {}
  ~tLog();

  // Opens (or creates) the file for appending and writes "begin, {title}";
  // false when it can be neither opened nor created.
  [[nodiscard]] bool OpenLog(std::string_view fileName, std::string_view programId,
                             std::string_view title);
  void SetLevel(uint8_t level) { level_ = level; }
  void SetLogLevel(uint8_t level) { logLevel_ = level; }
  void SetDispLevel(uint8_t level) { dispLevel_ = level; }
  // No line reaches the console any more, whatever DispLevel says: the
  // console holds a command's own output (STATUS).
  void MuteConsole() { consoleMuted_ = true; }
  // One line at the current level; nothing when no log is open. Control
  // characters of the text but the tab are written as \xNN.
  void WriteLog(std::string_view text);
  // Level and text in one call.
  void Write(uint8_t level, std::string_view text) {
    SetLevel(level);
    WriteLog(text);
  }
  // Writes "end, {title}" at level 2 and closes the file.
  void CloseLog();
  // With collecting on, lines of levels 3 to 5 are kept back and written
  // with the next line of level 1 or 2, at the next Flush or at the latest
  // when 16 KiB have gathered. The toss collects: it writes dozens of detail
  // lines per TIC and flushes soon after each (FlushSoon).
  void SetCollecting(bool on) {
    collecting_ = on;
    if (!on) Flush();
  }
  void Flush();
  // Flushes when the last flush is a tenth of a second old or more: detail
  // lines reach the file in few writes, and a run that is killed loses at
  // most that tenth of them (errors, warnings and results are written at once).
  void FlushSoon();
  [[nodiscard]] bool IsOpen() const { return file_ != nullptr; }
  // Whether a line of this level goes anywhere: callers with costly texts
  // ask first.
  [[nodiscard]] bool Wants(uint8_t level) const {
    return IsOpen() && (dispLevel_ >= level || logLevel_ >= level);
  }
  // Level-1 lines written while the log was open, whether or not a
  // threshold let them through to the file or the console.
  [[nodiscard]] uint32_t ErrorLines() const { return errorLines_; }
  // Whether a line of this level reaches the console.
  [[nodiscard]] bool EchoesToConsole(uint8_t level) const {
    return IsOpen() && dispLevel_ >= level && !consoleMuted_;
  }

 private:
  // WriteLog with `tail` appended as it is.
  void WriteLine(std::string_view text, std::string_view tail);

  tPlatform& platform_;
  std::unique_ptr<tFile> file_;
  std::string fileName_;
  std::string programId_;
  std::string title_;
  std::string pending_;  // lines not yet written to the file
  bool collecting_ = false;
  bool consoleMuted_ = false;
  int64_t lastFlush_ = -1;  // hundredths of a second into the day
  uint8_t level_ = 2;
  uint8_t logLevel_ = 5;
  uint8_t dispLevel_ = 0;
  uint32_t errorLines_ = 0;
};

}  // namespace kv
