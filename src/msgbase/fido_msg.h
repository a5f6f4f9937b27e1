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
// A text without its closing NUL is still being written while its file
// changed less than this many seconds ago; older, its writer is gone or is
// one that leaves the NUL out, and the text is what the file holds.
constexpr int64_t kFidoUnendedQuietSeconds = 60;

class tFidoMsgBase : public tFormatBase<tFidoMsgBase> {
 public:
  explicit tFidoMsgBase(tPlatform& platform);
  ~tFidoMsgBase() override;

  // SCAN sets zone 0, which matches every zone.
  void SetDefaultZone(uint16_t zone) override { defaultZone_ = zone; }
  // The format's code of the last open or new-message step (0 = none).
  [[nodiscard]] int16_t LastError() const { return lastError_; }
  // The area directory, with its trailing separator.
  [[nodiscard]] const std::string& AreaDir() const { return areaDir_; }

  void SetAreaPath(std::string_view path) override;
  [[nodiscard]] int16_t OpenArea() override;
  [[nodiscard]] int16_t CreateArea(uint16_t maxMsgs, uint16_t keepDays) override;
  [[nodiscard]] bool AreaExists() override;
  [[nodiscard]] std::string FilesDir() const override { return areaDir_; }

  int16_t SetDest(const tAddress& addr);
  int16_t SetOrig(const tAddress& addr);
  int16_t SetFrom(std::string_view name);
  int16_t SetTo(std::string_view name);
  int16_t SetSubject(std::string_view subject);
  int16_t SetCost(uint16_t cost);
  int16_t SetReplyTo(int32_t number) override;
  int16_t SetNextReply(int32_t number) override;
  int16_t SetDate(std::string_view date);
  int16_t SetTime(std::string_view time);
  [[nodiscard]] tMsgAttrs GetAttrs(tMsgAttrs which);
  int16_t SetAttrs(tMsgAttrs which, bool on) override;

  using tMsgBase::UpdateHeader;
  using tMsgBase::WriteMessage;
  int16_t WriteChar(char c) override;
  [[nodiscard]] int16_t WriteMessage() override;
  [[nodiscard]] char ReadChar() override;

  [[nodiscard]] std::string GetFrom();
  [[nodiscard]] std::string GetTo();
  [[nodiscard]] std::string GetSubject();
  [[nodiscard]] uint16_t GetCost();
  [[nodiscard]] std::string GetDate() { return date_; }
  [[nodiscard]] std::string GetTime() { return time_; }
  [[nodiscard]] int32_t GetReplyTo();
  [[nodiscard]] int32_t GetNextReply();
  [[nodiscard]] int32_t GetMsgNumber() override { return current_; }
  [[nodiscard]] tAddress GetOrig() { return orig_; }
  [[nodiscard]] tAddress GetDest() { return dest_; }

  // The current number itself, whether or not its N.msg exists.
  void SetPosition(int32_t position) { current_ = position; }
  // The stored header of the current message into the fields.
  void LoadFields();
  // No NUL ends the text yet, and the file changed within the last
  // kFidoUnendedQuietSeconds.
  [[nodiscard]] bool StillBeingWritten() override;
  void RewindText() override;
  void StartNewMessage() override;
  void SeekFirst(int32_t n) override;
  void SeekNext() override;
  void SeekPrior();
  [[nodiscard]] bool SeekFound() override { return current_ > 0; }
  [[nodiscard]] int32_t GetHighestNumber() override;
  // Every change is in the file already; this puts it on disk.
  [[nodiscard]] int16_t UpdateHeader() override;
  [[nodiscard]] int16_t KillMessage() override;
  [[nodiscard]] int32_t GetMessageCount();
  [[nodiscard]] int32_t GetLastRead();
  [[nodiscard]] int16_t SetLastRead(int32_t number);
  [[nodiscard]] int32_t GetTextPos() override { return static_cast<int32_t>(textPos_); }
  void SetTextPos(int32_t position) override;
  [[nodiscard]] int32_t GetOrdinal();

 private:
  [[nodiscard]] std::string MessageName(int32_t number) const;
  [[nodiscard]] bool Present(int32_t number) const;
  void Mark(int32_t number, bool present);
  void Rescan();
  void CloseMessageFile();
  void DropPendingTemp();
  [[nodiscard]] std::string ReadHeaderText(uint32_t offset, size_t width);
  [[nodiscard]] uint16_t ReadWord(uint32_t offset);
  // The writes into the open file; each keeps its failure in writeError_.
  int16_t Kept(int16_t rc);
  int16_t WriteAt(uint32_t offset, std::string_view bytes);
  int16_t WriteWord(uint32_t offset, uint16_t value);
  int16_t WriteHeaderText(uint32_t offset, std::string_view text, size_t maxLen);
  int16_t EnsureLineStart();
  void ParseDateField();
  void ScanControlLines();
  [[nodiscard]] int32_t NextNewNumber();
  [[nodiscard]] int16_t GiveFinalName(int32_t& number);

  std::string areaDir_;
  tBufferedFile file_;
  bool newPending_ = false;
  std::string tempName_;
  int16_t lastError_ = 0;
  int16_t writeError_ = 0;           // the first failed write since ReadHeader or StartNewMessage
  std::array<uint8_t, 8193> map_{};  // bit N%8 of byte N/8: N.msg exists
  int32_t current_ = 0;              // 0 = no current message
  uint32_t textPos_ = kFidoHeaderSize;
  uint32_t textEnd_ = kFidoHeaderSize;
  bool textEnded_ = false;  // a NUL ends the current message's text
  tAddress dest_;
  tAddress orig_;
  std::string date_;
  std::string time_;
  uint16_t defaultZone_ = 1;
};

}  // namespace kv
