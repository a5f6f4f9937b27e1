// The JAM message base: base path plus .jhr (base header and message
// headers with their subfields), .jdt (texts), .jdx (one index record per
// message number) and .jlr (last-read records). Texts, headers and index
// records are only ever appended, or rewritten in place, under a lock on
// byte 0 of .jhr that every JAM program takes before it changes the base.
// The base header is read at each first lock and written at each last
// unlock, so counters that others changed in between are kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/jam_layout.h"
#include "msgbase/msg_base.h"
#include "msgbase/record_window.h"

namespace kv {

constexpr size_t kJamPathMax = 124;
constexpr size_t kJamNameMax = 65;
constexpr size_t kJamSubjectMax = 100;
constexpr size_t kJamIndexWindow = 500;  // index records held in memory
constexpr size_t kJamTextWindow = 4001;  // text bytes held in memory when reading
constexpr size_t kJamControlMax = 2000;  // control lines built from subfields

class tJamMsgBase : public tFormatBase<tJamMsgBase> {
 public:
  explicit tJamMsgBase(tPlatform& platform);
  ~tJamMsgBase() override;

  void SetAreaPath(std::string_view path) override;
  [[nodiscard]] int16_t OpenArea() override;
  [[nodiscard]] int16_t CloseArea() override;
  [[nodiscard]] int16_t CreateArea(uint16_t maxMsgs, uint16_t keepDays) override;
  [[nodiscard]] bool AreaExists() override;
  [[nodiscard]] tCreateOnOpen CreateOnOpen() const override { return coFilesAndDirs; }
  [[nodiscard]] std::string FilesDir() const override;

  int16_t SetDest(const tAddress& addr);
  int16_t SetOrig(const tAddress& addr);
  int16_t SetFrom(std::string_view name);
  int16_t SetTo(std::string_view name);
  int16_t SetSubject(std::string_view subject);
  int16_t SetCost(uint16_t cost);
  int16_t SetReplyTo(int32_t number) override;
  int16_t SetNextReply(int32_t number) override;
  int16_t SetNextSibling(int32_t number);
  // The first answer in Reply1st, each further one in the ReplyNext of the
  // answer before it: the chain JAM readers follow.
  int16_t AddReply(int32_t number) override;
  int16_t SetDate(std::string_view date);
  int16_t SetTime(std::string_view time);
  [[nodiscard]] tMsgAttrs GetAttrs(tMsgAttrs which) const;
  int16_t SetAttrs(tMsgAttrs which, bool on) override;

  using tMsgBase::UpdateHeader;
  using tMsgBase::WriteMessage;
  int16_t WriteChar(char c) override;
  // Known control lines become subfields (MSGID, REPLY, PID, TZUTC, PATH); INTL,
  // TOPT and FMPT are dropped, as the addresses are subfields already.
  int16_t WriteControlLine(std::string_view s);
  [[nodiscard]] int16_t WriteMessage() override;
  [[nodiscard]] char ReadChar() override;

  [[nodiscard]] std::string GetFrom() { return from_; }
  [[nodiscard]] std::string GetTo() { return to_; }
  [[nodiscard]] std::string GetSubject() { return subject_; }
  [[nodiscard]] uint16_t GetCost() const { return static_cast<uint16_t>(hdr_.Cost); }
  [[nodiscard]] std::string GetDate() { return date_; }
  [[nodiscard]] std::string GetTime() { return time_; }
  [[nodiscard]] int32_t GetReplyTo() const { return static_cast<int32_t>(hdr_.ReplyTo); }
  [[nodiscard]] int32_t GetNextReply() const { return static_cast<int32_t>(hdr_.Reply1st); }
  [[nodiscard]] int32_t GetNextSibling() const { return static_cast<int32_t>(hdr_.ReplyNext); }
  // The number of the current index record: no read of the header again.
  [[nodiscard]] int32_t GetMsgNumber() override {
    return SeekFound() ? static_cast<int32_t>(current_) : 0;
  }
  [[nodiscard]] tAddress GetOrig() { return orig_; }
  [[nodiscard]] tAddress GetDest() { return dest_; }

  void SetPosition(int32_t position) { current_ = position; }
  // The stored header of the current message into the fields.
  void LoadFields();
  void RewindText() override;
  void StartNewMessage() override;
  void SeekFirst(int32_t n) override;
  void SeekNext() override;
  void SeekPrior();
  [[nodiscard]] bool SeekFound() override;
  [[nodiscard]] int32_t GetHighestNumber() override;
  [[nodiscard]] int16_t UpdateHeader() override;
  [[nodiscard]] int16_t KillMessage() override;
  // The messages that are not deleted (ActiveMsgs of the base header).
  [[nodiscard]] int32_t GetMessageCount();
  [[nodiscard]] int32_t GetLastRead();
  [[nodiscard]] int16_t SetLastRead(int32_t number);
  [[nodiscard]] int32_t GetTextPos() override { return static_cast<int32_t>(textPos_); }
  void SetTextPos(int32_t position) override { textPos_ = position; }

  // The first failure of the latest open, read, store, change or kill
  // (0 = none).
  [[nodiscard]] int16_t LastError() const { return lastError_; }
  [[nodiscard]] const std::string& BasePath() const { return basePath_; }

 private:
  // Never made, or made only in part by a creation that stopped early.
  [[nodiscard]] bool MadeHalfWay();
  [[nodiscard]] std::string FileName(std::string_view ext) const {
    return basePath_ + std::string(ext);
  }
  // Byte 0 of .jhr, then the base header read again; the header written
  // back, then the byte let go.
  [[nodiscard]] int16_t TakeAreaLock() override;
  [[nodiscard]] bool ReleaseAreaLock() override;
  [[nodiscard]] int16_t ReadBaseHeader();
  // The base header as OpenArea reads it: under the byte-0 lock.
  [[nodiscard]] int16_t ReadBaseHeaderLocked();
  [[nodiscard]] int16_t WriteBaseHeader();
  [[nodiscard]] uint32_t IndexCount();
  // BaseMsgNum + records - 1, in 64 bits: a base header of any value is
  // counted without wrapping.
  [[nodiscard]] int64_t HighestNumber64();
  // Whether the next message still gets a number of the interface.
  [[nodiscard]] bool NumbersFit();
  // The index record of the message number; false when there is none.
  [[nodiscard]] bool IndexRecord(int64_t number, jam::tIndexRec& rec);
  [[nodiscard]] bool Deleted(int64_t number);
  // WriteAt and ReadUpToAt of msg_files, the failure kept in lastError_.
  [[nodiscard]] int16_t WriteAt(tFile& file, uint64_t pos, std::string_view bytes);
  [[nodiscard]] int16_t ReadAt(tFile& file, uint64_t pos, size_t count, std::string& out);
  [[nodiscard]] int16_t AppendMessage();
  // The active messages recounted when ActiveMsgs disagrees with the index.
  [[nodiscard]] int16_t RepairCount();
  [[nodiscard]] uint32_t CountActive(std::string_view index);
  [[nodiscard]] int16_t AppendToReplyChain(int32_t number);
  [[nodiscard]] std::string BuildSubfields() const;
  void MoveControlLines();
  void AddSubfield(uint16_t id, std::string_view data);
  void ParseSubfields(std::string_view subfields);
  void AddControlLine(std::string_view prefix, std::string_view data);
  void ClearMessage();
  void CloseFiles();

  std::string basePath_;
  std::unique_ptr<tFile> jhr_, jdt_, jdx_;
  jam::tBaseHeader base_;
  jam::tMsgHeader hdr_;       // the current or new message
  bool hdrLoaded_ = false;    // hdr_ holds the current message's stored header
  uint32_t hdrOffset_ = 0;    // where it is stored in .jhr
  std::string newSubfields_;  // subfields of the new message from WriteControlLine
  std::string newText_;       // text of the new message
  tAddress dest_, orig_;
  std::string from_, to_, subject_, date_, time_;
  int64_t current_ = 0;  // 64 bits: one past the highest number is a position too
  tRecordWindow<jam::tIndexRec, jam::kIndexRecSize, jam::DecodeIndexRec> window_;
  std::string textWindow_;
  uint64_t textWindowStart_ = 0;
  int64_t textPos_ = 0;   // below 0: in the control lines, counted from their end
  int64_t textEnd_ = -1;  // last byte of the text in .jdt
  std::string control_;
  int16_t lastError_ = 0;
  bool headerUnwritten_ = false;  // the last UnlockArea could not write the base header
};

}  // namespace kv
