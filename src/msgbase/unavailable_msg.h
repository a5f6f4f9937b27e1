// Stand-in for a format this build cannot use yet: it opens nothing
// (OpenArea fails with kErrAreaMissing) and every other operation is inert,
// so callers take their open-failure path.
#pragma once

#include "msgbase/msg_base.h"

namespace kv {

class tUnavailableMsgBase : public tMsgBase {
 public:
  tUnavailableMsgBase(tPlatform& platform, uint8_t formatCode)
      : tMsgBase(platform), formatCode_(formatCode) {}

  [[nodiscard]] uint8_t FormatCode() const override { return formatCode_; }
  void SetAreaPath(std::string_view) override {}
  [[nodiscard]] int16_t OpenArea() override { return kErrAreaMissing; }
  [[nodiscard]] int16_t CloseArea() override { return 0; }
  [[nodiscard]] int16_t CreateArea(uint16_t, uint16_t) override { return kErrAreaMissing; }
  [[nodiscard]] bool AreaExists() override { return false; }

  void SetDest(const tAddress&) override {}
  void SetOrig(const tAddress&) override {}
  void SetFrom(std::string_view) override {}
  void SetTo(std::string_view) override {}
  void SetSubject(std::string_view) override {}
  void SetCost(uint16_t) override {}
  void SetReplyTo(int32_t) override {}
  void SetNextReply(int32_t) override {}
  void SetDate(std::string_view) override {}
  void SetTime(std::string_view) override {}
  void SetLocal(bool) override {}
  void SetReceived(bool) override {}
  [[nodiscard]] bool MarkRead(bool) override { return false; }
  void SetPrivate(bool) override {}
  void SetCrash(bool) override {}
  void SetKillSent(bool) override {}
  void SetSent(bool) override {}
  void SetFileAttached(bool) override {}
  void SetReceiptRequest(bool) override {}
  void SetAuditRequest(bool) override {}
  void SetIsReceipt(bool) override {}
  void SetFileRequest(bool) override {}
  void SetHold(bool) override {}

  void WriteChar(char) override {}
  [[nodiscard]] int16_t WriteMessage() override { return kErrAreaMissing; }
  [[nodiscard]] char ReadChar() override {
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
  [[nodiscard]] bool IsLocal() override { return false; }
  [[nodiscard]] bool IsCrash() override { return false; }
  [[nodiscard]] bool IsKillSent() override { return false; }
  [[nodiscard]] bool IsSent() override { return false; }
  [[nodiscard]] bool IsFileAttached() override { return false; }
  [[nodiscard]] bool IsReceiptRequest() override { return false; }
  [[nodiscard]] bool IsAuditRequest() override { return false; }
  [[nodiscard]] bool IsReceipt() override { return false; }
  [[nodiscard]] bool IsFileRequest() override { return false; }
  [[nodiscard]] bool IsReceived() override { return false; }
  [[nodiscard]] bool IsRead() override { return false; }
  [[nodiscard]] bool IsPrivate() override { return false; }
  [[nodiscard]] bool IsHold() override { return false; }
  [[nodiscard]] bool IsDeleted() override { return false; }
  [[nodiscard]] bool IsExportPending() override { return false; }

  [[nodiscard]] int32_t GetPosition() override { return 0; }
  void SetPosition(int32_t) override {}
  void ReadHeader() override {}
  void RewindText() override {}
  void StartNewMessage() override {}
  void SeekFirst(int32_t) override {}
  void SeekNext() override {}
  void SeekPrior() override {}
  [[nodiscard]] bool SeekFound() override { return false; }
  [[nodiscard]] int32_t GetHighestNumber() override { return 0; }
  void SetAreaKind(tAreaKind) override {}
  [[nodiscard]] uint16_t GetBoardNumber() override { return 0; }
  void UpdateHeader() override {}
  [[nodiscard]] int16_t KillMessage() override { return kErrAreaMissing; }
  [[nodiscard]] int32_t GetMessageCount() override { return 0; }
  [[nodiscard]] int32_t GetLastRead() override { return 0; }
  void SetLastRead(int32_t) override {}
  [[nodiscard]] int32_t GetTextPos() override { return 0; }
  void SetTextPos(int32_t) override {}

 private:
  uint8_t formatCode_;
};

}  // namespace kv
