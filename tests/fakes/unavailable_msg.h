// A base that opens nothing, for tests that need a tMsgBase of their own
// (OpenArea fails with kErrAreaMissing) and every other operation is inert,
// so callers take their open-failure path. A test that looks at one part of
// the base (the text reader, the writer) derives from it and overrides that
// part; the steps of the interface are public here for it.
#pragma once

#include "msgbase/msg_base.h"

namespace kv {

class tUnavailableMsgBase : public tMsgBase {
 public:
  tUnavailableMsgBase(tPlatform& platform, uint8_t formatCode) : tMsgBase(platform, formatCode) {}

  void SetAreaPath(std::string_view) override {}
  [[nodiscard]] int16_t OpenArea() override { return kErrAreaMissing; }
  [[nodiscard]] int16_t CreateArea(uint16_t, uint16_t) override { return kErrAreaMissing; }
  [[nodiscard]] bool AreaExists() override { return false; }

  using tMsgBase::UpdateHeader;
  using tMsgBase::WriteLine;
  using tMsgBase::WriteMessage;
  using tMsgBase::WriteText;
  [[nodiscard]] tMsgHeader LoadHeader() override { return {}; }
  void StartNewMessage() override {}
  [[nodiscard]] int16_t ComposeHeader(const tMsgHeader&) override { return kErrAreaMissing; }
  int16_t WriteChar(char) override { return kErrAreaMissing; }
  [[nodiscard]] int16_t WriteMessage() override { return kErrAreaMissing; }
  int16_t SetAttrs(tMsgAttrs, bool) override { return kErrAreaMissing; }
  int16_t SetReplyTo(int32_t) override { return kErrAreaMissing; }
  int16_t SetNextReply(int32_t) override { return kErrAreaMissing; }
  [[nodiscard]] int16_t UpdateHeader() override { return kErrAreaMissing; }
  [[nodiscard]] char ReadChar() override {
    endOfText_ = true;
    return 0;
  }
  [[nodiscard]] int32_t GetTextPos() override { return 0; }
  void SetTextPos(int32_t) override {}

  [[nodiscard]] int32_t GetMsgNumber() override { return 0; }
  void RewindText() override {}
  void SeekFirst(int32_t) override {}
  void SeekNext() override {}
  [[nodiscard]] bool SeekFound() override { return false; }
  [[nodiscard]] int32_t GetHighestNumber() override { return 0; }
  [[nodiscard]] int16_t KillMessage() override { return kErrAreaMissing; }
};

}  // namespace kv
