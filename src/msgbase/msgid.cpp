#include "msgbase/msgid.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "config/config.h"
#include "context/run_options.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_dates.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

// The counter's value: its first line as a signed 32-bit number; 1 when the
// file is missing, the line is no such number, or it is 0.
int32_t ReadCounter(tPlatform& platform, std::string_view name) {
  std::string content;
  if (ReadWholeFile(platform, name, content) != kErrOk) return 1;
  std::string_view line = content;
  line = line.substr(0, line.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  std::optional<int64_t> value = StrToNum(line);
  if (!value || *value < INT32_MIN || *value > INT32_MAX || *value == 0) return 1;
  return static_cast<int32_t>(*value);
}

std::string_view TrimLeading(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == ':')) s.remove_prefix(1);
  return s;
}

}  // namespace

void tMsgIdSerials::Reserve(tPlatform& platform) {
  // A counter that this run could not write still holds what it held: the
  // run goes on after its own serials rather than give them again.
  if (block_ == 0 || written_) next_ = static_cast<uint32_t>(ReadCounter(platform, file_));
  block_ = block_ == 0 ? kFirstBlock : std::min(block_ * 2, kLargestBlock);
  left_ = block_;
  // The counter wraps as a signed 32-bit number does.
  const auto end = static_cast<int32_t>(next_ + block_);
  // Why a temporary file that replaces the counter: truncating the counter in
  // place and then crashing would leave it empty, restart the serials at 1 and
  // give later messages the MSGIDs of earlier ones, which other systems then
  // drop as duplicates.
  written_ = ReplaceFileContent(platform, file_, IntToStr(end) + "\r\n") == kErrOk;
}

std::string tMsgIdSerials::Next(tPlatform& platform, std::string_view counterFile) {
  if (counterFile != file_) {
    file_ = std::string(counterFile);
    block_ = left_ = 0;
  }
  if (left_ == 0) Reserve(platform);
  // 0 is no serial: a block that wraps past it skips it, as the counter does.
  if (next_ == 0) {
    ++next_;
    if (--left_ == 0) Reserve(platform);
  }
  --left_;
  return HexLong(next_++);
}

std::string NextMsgIdSerial(tMsgIdSerials& serials, tPlatform& platform, const tConfig& config) {
  return serials.Next(platform, config.MsgIdFile);
}

bool RemoveLeftCounterCopy(tPlatform& platform, std::string_view counterFile) {
  const std::string copy = ReplacementName(counterFile);
  return FileExists(platform, copy) && DeleteFile(platform, copy);
}

std::string MsgIdLine(const tAddress& addr, std::string_view serial) {
  return std::string(1, kCtrlA) + "MSGID: " + FormatAddress(addr) + " " + std::string(serial);
}

std::string ReplyLine(std::string_view msgid) {
  return std::string(1, kCtrlA) + "REPLY: " + std::string(msgid);
}

std::string MsgIdOfLine(std::string_view line) {
  if (line.empty() || line.front() != kCtrlA) return {};
  line.remove_prefix(1);
  if (!StartsWithNoCase(line, "MSGID:")) return {};
  std::string_view data = TrimLeading(line.substr(5));
  while (!data.empty() && data.back() == ' ') data.remove_suffix(1);
  return std::string(data);
}

std::string PidLine() {
  return std::string(1, kCtrlA) + "PID: " + std::string(kProductName) + std::string(kVersion);
}

std::string TzUtcLine(tPlatform& platform) {
  const int64_t now = platform.UnixNow();
  // The local clock's reading of this moment taken as UTC, less the moment.
  const int64_t offset = (UnixFromDateTime(platform.ToLocal(now)) - now) / 60;
  const int64_t minutes = offset < 0 ? -offset : offset;
  std::string hhmm = IntToStr(minutes / 60 * 100 + minutes % 60);
  while (hhmm.size() < 4) hhmm.insert(hhmm.begin(), '0');
  return std::string(1, kCtrlA) + "TZUTC: " + (offset < 0 ? "-" : "") + hhmm;
}

std::string ControlLines(tPlatform& platform, std::string_view msgIdLine,
                         std::string_view replyTo) {
  std::string text;
  AddTextLine(text, msgIdLine);
  if (!replyTo.empty()) AddTextLine(text, ReplyLine(replyTo));
  AddTextLine(text, PidLine());
  AddTextLine(text, TzUtcLine(platform));
  return text;
}

}  // namespace kv
