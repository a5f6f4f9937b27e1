// The *.MSG message base: one directory, one file "N.msg" per message
// (N = 1..65535), each a 190-byte FTS-0001 header followed by the text.
// There is no index and no lock: the numbers are learned by listing the
// directory, a new message is built in a temporary file that gets its N.msg
// name only when complete, and header changes go into the file at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/buffered_file.h"
#include "msgbase/msg_base.h"

namespace kv {

constexpr size_t kFidoHeaderSize = 190;
constexpr int32_t kFidoMaxNumber = 65535;
// Mail tossers keep 1.msg as their high-water mark and never export it, so
// a new message never takes that number.
constexpr int32_t kFidoFirstNewNumber = 2;

// The format's own codes of the last open or new-message step.
constexpr int16_t kFidoErrNoMessage = 200;    // N.msg of the current number is missing
constexpr int16_t kFidoErrOpenMessage = 1000;  // it could not be opened
constexpr int16_t kFidoErrTempName = 1001;     // no temporary name for a new message
constexpr int16_t kFidoErrOpenTemp = 1002;     // the temporary file could not be opened

class tFidoMsgBase : public tMsgBase {
 public:
  explicit tFidoMsgBase(tPlatform& platform);
  ~tFidoMsgBase() override;

  // The zone ReadHeader gives both addresses of a message without INTL; 1
  // after construction. SCAN sets 0, which matches every zone.
  void SetDefaultZone(uint16_t zone) { defaultZone_ = zone; }
  // The format's code of the last open or new-message step (0 = none).
  [[nodiscard]] int16_t LastError() const { return lastError_; }
  // The area directory, with its trailing separator.
  [[nodiscard]] const std::string& AreaDir() const { return areaDir_; }

  [[nodiscard]] uint8_t FormatCode() const override { return kFmtFido; }
  void SetAreaPath(std::string_view path) override;
  [[nodiscard]] int16_t OpenArea() override;
  [[nodiscard]] int16_t CloseArea() override { return 0; }
  [[nodiscard]] int16_t CreateArea(uint16_t maxMsgs, uint16_t keepDays) override;
  [[nodiscard]] bool AreaExists() override;

  void SetDest(const tAddress& addr) override;
  void SetOrig(const tAddress& addr) override;
  void SetFrom(std::string_view name) override;
  void SetTo(std::string_view name) override;
  void SetSubject(std::string_view subject) override;
  void SetCost(uint16_t cost) override;
  void SetReplyTo(int32_t number) override;
  void SetNextReply(int32_t number) override;
  void SetDate(std::string_view date) override;
  void SetTime(std::string_view time) override;
  void SetLocal(bool on) override;
  void SetReceived(bool on) override;
  [[nodiscard]] bool MarkRead(bool on) override;
  void SetPrivate(bool on) override;
  void SetCrash(bool on) override;
  void SetKillSent(bool on) override;
  void SetSent(bool on) override;
  void SetFileAttached(bool on) override;
  void SetReceiptRequest(bool on) override;
  void SetAuditRequest(bool on) override;
  void SetIsReceipt(bool on) override;
  void SetFileRequest(bool on) override;
  void SetHold(bool on) override;

  void WriteChar(char c) override;
  [[nodiscard]] int16_t WriteMessage() override;
  [[nodiscard]] char ReadChar() override;

  [[nodiscard]] std::string GetFrom() override;
  [[nodiscard]] std::string GetTo() override;
  [[nodiscard]] std::string GetSubject() override;
  [[nodiscard]] uint16_t GetCost() override;
  [[nodiscard]] std::string GetDate() override { return date_; }
  [[nodiscard]] std::string GetTime() override { return time_; }
  [[nodiscard]] int32_t GetReplyTo() override;
  [[nodiscard]] int32_t GetNextReply() override;
  [[nodiscard]] int32_t GetMsgNumber() override { return current_; }
  [[nodiscard]] tAddress GetOrig() override { return orig_; }
  [[nodiscard]] tAddress GetDest() override { return dest_; }
  [[nodiscard]] bool IsLocal() override;
  [[nodiscard]] bool IsCrash() override;
  [[nodiscard]] bool IsKillSent() override;
  [[nodiscard]] bool IsSent() override;
  [[nodiscard]] bool IsFileAttached() override;
  [[nodiscard]] bool IsReceiptRequest() override;
  [[nodiscard]] bool IsAuditRequest() override;
  [[nodiscard]] bool IsReceipt() override;
  [[nodiscard]] bool IsFileRequest() override;
  [[nodiscard]] bool IsReceived() override;
  [[nodiscard]] bool IsRead() override;
  [[nodiscard]] bool IsPrivate() override;
  [[nodiscard]] bool IsHold() override;
  [[nodiscard]] bool IsDeleted() override;
  [[nodiscard]] bool IsExportPending() override { return true; }

  [[nodiscard]] int32_t GetPosition() override { return current_; }
  void SetPosition(int32_t position) override { current_ = position; }
  void ReadHeader() override;
  void RewindText() override;
  void StartNewMessage() override;
  void SeekFirst(int32_t n) override;
  void SeekNext() override;
  void SeekPrior() override;
  [[nodiscard]] bool SeekFound() override { return current_ > 0; }
  [[nodiscard]] int32_t GetHighestNumber() override;
  void SetAreaKind(tAreaKind kind) override { kind_ = kind; }
  [[nodiscard]] uint16_t GetBoardNumber() override { return 0; }
  void UpdateHeader() override {}  // every change is already in the file
  [[nodiscard]] int16_t KillMessage() override;
  [[nodiscard]] int32_t GetMessageCount() override;
  [[nodiscard]] int32_t GetLastRead() override;
  void SetLastRead(int32_t number) override;
  [[nodiscard]] int32_t GetTextPos() override { return static_cast<int32_t>(textPos_); }
  void SetTextPos(int32_t position) override;
  [[nodiscard]] int32_t GetOrdinal() override;

 private:
  [[nodiscard]] std::string MessageName(int32_t number) const;
  [[nodiscard]] bool Present(int32_t number) const;
  void Mark(int32_t number, bool present);
  void Rescan();
  void CloseMessageFile();
  void DropPendingTemp();
  [[nodiscard]] std::string ReadHeaderText(uint32_t offset, size_t width);
  [[nodiscard]] uint16_t ReadWord(uint32_t offset);
  void WriteWord(uint32_t offset, uint16_t value);
  void WriteHeaderText(uint32_t offset, std::string_view text, size_t maxLen);
  void WriteAttr(uint16_t bit, bool on);
  [[nodiscard]] bool HasAttr(uint16_t bit);
  void EnsureLineStart();
  void ParseDateField();
  void ScanControlLines();
  [[nodiscard]] int32_t NextNewNumber();
  [[nodiscard]] int16_t GiveFinalName(int32_t& number);

  std::string areaDir_;
  tBufferedFile file_;
  bool newPending_ = false;
  std::string tempName_;
  int16_t lastError_ = 0;
  std::array<uint8_t, 8193> map_{};  // bit N%8 of byte N/8: N.msg exists
  int32_t current_ = 0;              // 0 = no current message
  uint32_t textPos_ = kFidoHeaderSize;
  uint32_t textEnd_ = kFidoHeaderSize;
  tAddress dest_;
  tAddress orig_;
  std::string date_;
  std::string time_;
  uint16_t defaultZone_ = 1;
  tAreaKind kind_ = akLocal;
};

}  // namespace kv
