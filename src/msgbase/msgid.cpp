#include "msgbase/msgid.h"

#include <cstdint>
#include <optional>

#include "msgbase/msg_base.h"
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

}  // namespace

std::string NextMsgIdSerial(tPlatform& platform, std::string_view counterFile) {
  int32_t value = ReadCounter(platform, counterFile);
  // The counter wraps as a signed 32-bit number does.
  auto next = static_cast<int32_t>(static_cast<uint32_t>(value) + 1u);
  // Why a temporary file that replaces the counter: truncating the counter in
  // place and then crashing would leave it empty, restart the serials at 1 and
  // give later messages the MSGIDs of earlier ones, which other systems then
  // drop as duplicates.
  (void)ReplaceFileContent(platform, counterFile, IntToStr(next) + "\r\n");
  return HexLong(static_cast<uint32_t>(value));
}

std::string MsgIdLine(const tAddress& addr, std::string_view serial) {
  return std::string(1, kCtrlA) + "MSGID: " + FormatAddress(addr) + " " + std::string(serial);
}

}  // namespace kv
