// MSGID lines of new messages and their serial counter, shared by FileFix
// responses and the announcements, and the other control lines every new
// message carries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/platform.h"
#include "util/address.h"

namespace kv {

// The serials of one run. The counter file (MSGIDFILE) holds the next serial
// to use; a run takes a block of serials at once with one write of the
// counter before it gives the first of them, and another, larger block when
// the first is used up. A crash leaves the rest of a block unused: serials
// may be skipped, never given twice.
class tMsgIdSerials {
 public:
  static constexpr uint32_t kFirstBlock = 32;
  static constexpr uint32_t kLargestBlock = 65536;

  // The next serial as eight lower-case hexadecimal digits. A missing or
  // unreadable counter starts at 1; a counter that cannot be written does
  // not withhold the serial, and the run goes on from its own block.
  [[nodiscard]] std::string Next(tPlatform& platform, std::string_view counterFile);

 private:
  void Reserve(tPlatform& platform);

  std::string file_;
  uint32_t next_ = 0;     // the next serial to give, as the counter's 32-bit pattern
  uint32_t left_ = 0;     // serials of the reserved block not yet given
  uint32_t block_ = 0;    // size of the block reserved last; 0 before the first
  bool written_ = false;  // the last reservation reached the file
};

// The next serial of the run's `serials`, from the counter file the
// configuration names (MSGIDFILE).
[[nodiscard]] std::string NextMsgIdSerial(tMsgIdSerials& serials, tPlatform& platform,
                                          const tConfig& config);

// Removes the counter's new version that a run killed before it took the
// counter's place left beside it; true when there was one and it is gone.
// The counter itself still holds what it held.
[[nodiscard]] bool RemoveLeftCounterCopy(tPlatform& platform, std::string_view counterFile);

// ^A "MSGID: {address with domain} {serial}".
[[nodiscard]] std::string MsgIdLine(const tAddress& addr, std::string_view serial);

// ^A "REPLY: {msgid}": the answer to a message whose MSGID data is msgid.
[[nodiscard]] std::string ReplyLine(std::string_view msgid);

// The MSGID data of a message text's ^A "MSGID:" line; empty when it has none.
[[nodiscard]] std::string MsgIdOfLine(std::string_view line);

// ^A "PID: " with the program's name and version.
[[nodiscard]] std::string PidLine();

// ^A "TZUTC: " with the offset of local time from UTC as hours and minutes,
// a minus sign before an offset west of Greenwich and none before others
// ("TZUTC: 0100", "TZUTC: -0500").
[[nodiscard]] std::string TzUtcLine(tPlatform& platform);

// The control lines that begin a new message's text, each ended by CR: the
// MSGID line, a REPLY line when the message answers one whose MSGID data is
// replyTo, then PID and TZUTC.
[[nodiscard]] std::string ControlLines(tPlatform& platform, std::string_view msgIdLine,
                                       std::string_view replyTo = {});

}  // namespace kv
