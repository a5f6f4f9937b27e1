// A base that opens nothing, for tests that need a tMsgBase of their own
// (OpenArea fails with kErrAreaMissing) and every other operation is inert,
// so callers take their open-failure path.
#pragma once

#include "msgbase/msg_base.h"

namespace kv {

// Answers the tMsgBase interface with constants, so code that takes a message base can be run
// where none can be opened. Operations that report a result code return kErrAreaMissing, while
// getters give zero or empty values and the seek and read calls that return nothing have empty
// bodies. It needs no order of calls, because nothing a setter receives is kept and no getter
// depends on an earlier call. The one state an override changes is the inherited EndOfText flag.
// Members without an override here keep the behaviour of tMsgBase.
class tUnavailableMsgBase : public tMsgBase {
 public:
  tUnavailableMsgBase(tPlatform& platform, uint8_t formatCode) : tMsgBase(platform, formatCode) {}

  void SetAreaPath(std::string_view) override {}
  [[nodiscard]] int16_t OpenArea() override { return kErrAreaMissing; }
  // Fails like OpenArea, so a caller that answers AreaExists() == false by creating the area still
  // ends in its failure path.
  [[nodiscard]] int16_t CreateArea(uint16_t, uint16_t) override { return kErrAreaMissing; }
  [[nodiscard]] bool AreaExists() override { return false; }

  int16_t SetDest(const tAddress&) override { return kErrAreaMissing; }
  int16_t SetOrig(const tAddress&) override { return kErrAreaMissing; }
  int16_t SetFrom(std::string_view) override { return kErrAreaMissing; }
  int16_t SetTo(std::string_view) override { return kErrAreaMissing; }
  int16_t SetSubject(std::string_view) override { return kErrAreaMissing; }
  int16_t SetCost(uint16_t) override { return kErrAreaMissing; }
  int16_t SetReplyTo(int32_t) override { return kErrAreaMissing; }
  int16_t SetNextReply(int32_t) override { return kErrAreaMissing; }
  int16_t SetDate(std::string_view) override { return kErrAreaMissing; }
  int16_t SetTime(std::string_view) override { return kErrAreaMissing; }
  [[nodiscard]] tMsgAttrs GetAttrs(tMsgAttrs) override { return 0; }
  int16_t SetAttrs(tMsgAttrs, bool) override { return kErrAreaMissing; }

  int16_t WriteChar(char) override { return kErrAreaMissing; }
  [[nodiscard]] int16_t WriteMessage() override { return kErrAreaMissing; }
  [[nodiscard]] char ReadChar() override {
    // The flag has to be set here: a loop that reads characters until EndOfText would otherwise
    // never end, as RewindText does nothing and 0 comes back each time.
    EndOfText = true;
    return 0;
  }

  [[nodiscard]] std::string GetFrom() override { return {}; }
  [[nodiscard]] std::string GetTo() override { return {}; }
  [[nodiscard]] std::string GetSubject() override { return {}; }
  [[nodiscard]] uint16_t GetCost() override { return 0; }
  [[nodiscard]] std::string GetDate() override { return {}; }
  [[nodiscard]] std::string GetTime() override { return {}; }
  [[nodiscard]] int32_t GetReplyTo() override { return 0; }
  [[nodiscard]] int32_t GetNextReply() override { return 0; }
  [[nodiscard]] int32_t GetMsgNumber() override { return 0; }
  [[nodiscard]] tAddress GetOrig() override { return {}; }
  [[nodiscard]] tAddress GetDest() override { return {}; }

  void ReadHeader() override {}
  void RewindText() override {}
  void StartNewMessage() override {}
  void SeekFirst(int32_t) override {}
  void SeekNext() override {}
  void SeekPrior() override {}
  // A constant rather than a test of the number: GetMsgNumber gives 0 here, which a check for >=
  // 0, as in tSquishMsgBase, would take for a message. With false, a loop over SeekFirst and
  // SeekNext ends before its first pass.
  [[nodiscard]] bool SeekFound() override { return false; }
  [[nodiscard]] int32_t GetHighestNumber() override { return 0; }
  [[nodiscard]] int16_t UpdateHeader() override { return kErrAreaMissing; }
  [[nodiscard]] int16_t KillMessage() override { return kErrAreaMissing; }
  [[nodiscard]] int32_t GetMessageCount() override { return 0; }
  [[nodiscard]] int32_t GetLastRead() override { return 0; }
  [[nodiscard]] int16_t SetLastRead(int32_t) override { return kErrAreaMissing; }
  [[nodiscard]] int32_t GetTextPos() override { return 0; }
  void SetTextPos(int32_t) override {}
};

}  // namespace kv
