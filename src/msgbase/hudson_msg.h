// The Hudson message base: one directory shared by boards 1-200. MSGINFO.BBS
// holds the counters, MSGHDR.BBS one header per message in the order the
// messages were written, MSGIDX.BBS and MSGTOIDX.BBS one record per header
// (number and board; addressee), MSGTXT.BBS the texts in 256-byte blocks,
// LASTREAD.BBS a word per board. Deleted messages keep their records, marked.
//
// Writers, ours and other programs', exclude each other with a lock on the
// byte just behind the information record; whoever takes it reads the
// counters again and writes them back when letting go. A new message is
// appended at the ends of the files, so a write costs the same in an empty
// base and in a full one; one that fails on the way is cut off again, and
// the counters count only messages that are wholly in the files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "msgbase/hudson_layout.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_errors.h"
#include "msgbase/record_window.h"

namespace kv {

constexpr size_t kHudTextBlocksMax = 64;  // blocks of one message
constexpr size_t kHudTextMax = kHudTextBlocksMax * kHudBlockText;
constexpr uint32_t kHudTextFileBlocksMax = 65280;  // MSGTXT.BBS takes no more
constexpr size_t kHudWindowRecords = 1000;         // index records read at once when seeking

class tHudsonMsgBase : public tFormatBase<tHudsonMsgBase> {
 public:
  explicit tHudsonMsgBase(tPlatform& platform);
  ~tHudsonMsgBase() override;

  [[nodiscard]] const std::string& Directory() const { return dir_; }
  [[nodiscard]] uint16_t Board() const { return board_; }
  // The file of the base with the given name, in the directory.
  [[nodiscard]] std::string FileName(std::string_view name) const {
    return dir_ + std::string(name);
  }

  void SetAreaPath(std::string_view path) override;
  [[nodiscard]] int16_t OpenArea() override;
  [[nodiscard]] int16_t CloseArea() override;
  [[nodiscard]] int16_t CreateArea(uint16_t maxMsgs, uint16_t keepDays) override;
  [[nodiscard]] bool AreaExists() override;
  [[nodiscard]] tCreateOnOpen CreateOnOpen() const override { return coFilesAndDirs; }
  [[nodiscard]] int16_t PathError() const override {
    return BoardValid() ? int16_t{0} : kHudErrBoard;
  }
  [[nodiscard]] std::string FilesDir() const override { return dir_; }
  [[nodiscard]] uint16_t GetBoardNumber() const { return hdr_.Board; }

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

  [[nodiscard]] std::string GetFrom() const { return hdr_.From; }
  [[nodiscard]] std::string GetTo() const { return hdr_.To; }
  [[nodiscard]] std::string GetSubject() const { return hdr_.Subject; }
  [[nodiscard]] uint16_t GetCost() const { return hdr_.Cost; }
  [[nodiscard]] std::string GetDate() const { return hdr_.Date; }
  [[nodiscard]] std::string GetTime() const { return hdr_.Time; }
  [[nodiscard]] int32_t GetReplyTo() const { return hdr_.ReplyTo; }
  [[nodiscard]] int32_t GetNextReply() const { return hdr_.NextReply; }
  [[nodiscard]] int32_t GetMsgNumber() override;
  [[nodiscard]] tAddress GetOrig() const;
  [[nodiscard]] tAddress GetDest() const;

  // The record number of the current message in the header file.
  [[nodiscard]] int32_t GetPosition() const { return pos_; }
  void SetPosition(int32_t position) { pos_ = position < 0 ? 0 : position; }
  // The stored header of the current message into the fields.
  void LoadFields();
  void RewindText() override;
  void StartNewMessage() override;
  void SeekFirst(int32_t n) override;
  void SeekNext() override;
  void SeekPrior();
  [[nodiscard]] bool SeekFound() override { return !notFound_; }
  [[nodiscard]] int32_t GetHighestNumber() override { return infoCopy_.High; }
  [[nodiscard]] int16_t UpdateHeader() override;
  [[nodiscard]] int16_t KillMessage() override;
  [[nodiscard]] int32_t GetMessageCount();
  [[nodiscard]] int32_t GetLastRead();
  [[nodiscard]] int16_t SetLastRead(int32_t number);
  [[nodiscard]] int32_t GetTextPos() override { return static_cast<int32_t>(readPos_); }
  void SetTextPos(int32_t position) override;
  [[nodiscard]] int32_t GetOrdinal() const { return ordinal_; }

 private:
  enum tHudState : uint8_t { hsMissing, hsInconsistent, hsPresent };

  [[nodiscard]] tHudState CheckState();
  // The state seen while holding the area lock, which every writer holds
  // while its append leaves the files of unequal lengths.
  [[nodiscard]] tHudState CheckStateLocked();
  [[nodiscard]] bool BoardValid() const { return board_ >= 1 && board_ <= kHudBoards; }
  void CloseFiles();
  [[nodiscard]] int16_t ReadInfo();
  [[nodiscard]] int16_t WriteInfo();
  // The byte after MSGINFO.BBS, then MSGINFO.BBS read again; the counters
  // written back, then the byte let go.
  [[nodiscard]] int16_t TakeAreaLock() override;
  [[nodiscard]] bool ReleaseAreaLock() override;
  // Lets go of the lock without writing the counters.
  void DropLock();
  void LoadWindow(uint32_t base, uint32_t count);
  [[nodiscard]] uint32_t WindowBase() const;  // the first record the window holds
  [[nodiscard]] uint32_t WindowCount() const;
  [[nodiscard]] bool Matches(size_t at) const;
  [[nodiscard]] uint16_t NumberAt(size_t at) const;
  void LoadText(const tHudHeader& hdr, std::string& text);
  void ReadPoints();
  [[nodiscard]] std::string TextBlocks() const;
  [[nodiscard]] uint16_t NextNumber(uint64_t headerRecords);
  // The sizes of MSGHDR.BBS, MSGTOIDX.BBS, MSGIDX.BBS and MSGTXT.BBS.
  [[nodiscard]] int16_t RecordSizes(uint64_t (&sizes)[4]);
  [[nodiscard]] bool AppendStopped();
  [[nodiscard]] int16_t RepairLocked(uint64_t (&sizes)[4]);
  [[nodiscard]] int16_t AppendLocked(const tHudHeader& hdr, uint32_t& position);
  [[nodiscard]] int16_t FlushFiles();
  [[nodiscard]] int16_t WriteRecords(uint32_t position, const tHudHeader& hdr);
  void Rollback(const uint64_t (&sizes)[4]);
  [[nodiscard]] int16_t KillLocked();

  std::string dir_;
  uint16_t board_ = 0;
  std::unique_ptr<tFile> idx_, toIdx_, txt_, hdrFile_, info_;
  bool open_ = false;
  bool locked_ = false;
  tHudInfo infoCopy_;

  tHudHeader hdr_;
  uint16_t origPoint_ = 0, destPoint_ = 0;
  std::string text_;    // the current message's text, or the new one's
  size_t readPos_ = 0;  // 0-based into text_
  bool lastWasCr_ = true;
  bool exportPending_ = false;
  bool headerOk_ = false;  // hdr_ is the record at headerPos_, read or written
  int32_t headerPos_ = 0;

  // Index records read from MSGIDX.BBS.
  tRecordWindow<tHudIdx, kHudIdxSize, DecodeHudIdx> window_;
  uint32_t cursor_ = 0;  // 1-based in the window
  int32_t pos_ = 0;
  uint16_t lastFound_ = 0;
  bool notFound_ = true;
  int32_t ordinal_ = 0;
};

}  // namespace kv
