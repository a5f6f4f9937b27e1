// The Ezycom message base: a root directory holds three files shared by all
// areas (MsgFast.Bbs, MsgExprt.Bbs, MsgCount.Bbs) and, per hundred areas, an
// AREA<n> directory with each area's header file (one 186-byte record per
// message; message n is record n - 1) and text file, and the last-read words
// of LASTCOMB.BBS. Deleted messages keep their record and are only marked;
// the scan passes over them.
//
// Other Ezycom programs take no lock. Writers of this system exclude each
// other with a lock on the area's header file while a message's text and
// header are appended (so its number, the record count, is its own), and
// with a lock on MsgCount.Bbs while the root files are updated (so areas
// that share the root lose no count). Both locks lie far beyond the files'
// data, where they keep no other program from reading.
//
// No index is read at open: seeking is arithmetic on the record count, and
// a write costs the same in an empty area and in one of 100,000 messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "msgbase/ezycom_layout.h"
#include "msgbase/msg_base.h"
#include "msgbase/msg_errors.h"

namespace kv {

class tEzycomMsgBase : public tFormatBase<tEzycomMsgBase> {
 public:
  explicit tEzycomMsgBase(tPlatform& platform) : tFormatBase(platform, kFmtEzycom) {}
  ~tEzycomMsgBase() override { CloseFiles(); }

  [[nodiscard]] const std::string& RootDir() const { return root_; }
  [[nodiscard]] const std::string& AreaDir() const { return areaDir_; }
  [[nodiscard]] std::string HeaderName() const { return areaDir_ + ezy::HeaderFileName(area_); }
  [[nodiscard]] std::string TextName() const { return areaDir_ + ezy::TextFileName(area_); }
  [[nodiscard]] std::string LastReadName() const { return areaDir_ + "LASTCOMB.BBS"; }
  [[nodiscard]] std::string RootName(std::string_view name) const {
    return root_ + std::string(name);
  }

  void SetAreaPath(std::string_view path) override;
  [[nodiscard]] int16_t OpenArea() override;
  [[nodiscard]] int16_t CloseArea() override;
  [[nodiscard]] int16_t CreateArea(uint16_t maxMsgs, uint16_t keepDays) override;
  [[nodiscard]] bool AreaExists() override;
  [[nodiscard]] tCreateOnOpen CreateOnOpen() const override { return coFiles; }
  // 1100 for area 0, 1102 for an area beyond 1,536.
  [[nodiscard]] int16_t PathError() const override;
  [[nodiscard]] std::string FilesDir() const override { return areaDir_; }
  [[nodiscard]] uint16_t GetBoardNumber() const { return area_; }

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
  [[nodiscard]] std::string GetDate() const;
  [[nodiscard]] std::string GetTime() const;
  [[nodiscard]] int32_t GetReplyTo() const { return hdr_.ReplyTo; }
  [[nodiscard]] int32_t GetNextReply() const { return hdr_.NextReply; }
  [[nodiscard]] int32_t GetMsgNumber() override { return cur_; }
  [[nodiscard]] tAddress GetOrig() const;
  [[nodiscard]] tAddress GetDest() const;

  [[nodiscard]] int32_t GetPosition() const { return cur_; }
  void SetPosition(int32_t position) { cur_ = position; }
  // The stored header of the current message into the fields.
  void LoadFields();
  void RewindText() override;
  void StartNewMessage() override;
  void SeekFirst(int32_t n) override;
  void SeekNext() override;
  void SeekPrior();
  [[nodiscard]] bool SeekFound() override { return found_; }
  // The record count of the header file, deleted messages included.
  [[nodiscard]] int32_t GetHighestNumber() override;
  [[nodiscard]] int16_t UpdateHeader() override;
  [[nodiscard]] int16_t KillMessage() override;
  // Messages not deleted.
  [[nodiscard]] int32_t GetMessageCount();
  [[nodiscard]] int32_t GetLastRead();
  [[nodiscard]] int16_t SetLastRead(int32_t number);
  [[nodiscard]] int32_t GetTextPos() override { return static_cast<int32_t>(readPos_); }
  void SetTextPos(int32_t position) override;

 private:
  void CloseFiles();
  [[nodiscard]] int16_t CreateFiles();
  void CreateRootFiles();
  [[nodiscard]] int32_t Records();
  [[nodiscard]] int16_t ReadRecord(int32_t number, ezy::tHeader& hdr);
  [[nodiscard]] bool IsLive(int32_t number);
  [[nodiscard]] int16_t AppendText(uint32_t& start);
  [[nodiscard]] int16_t AppendHeader();
  void UpdateRootFiles();
  [[nodiscard]] uint8_t PendingBit() const;

  std::string root_;
  std::string areaDir_;
  uint16_t area_ = 0;
  std::unique_ptr<tFile> hdrFile_;
  std::unique_ptr<tFile> textRead_;

  ezy::tHeader hdr_;
  int32_t loaded_ = 0;  // the record hdr_ was read from or written to; 0 = none
  std::string readText_;
  size_t readPos_ = 0;
  std::string newText_;
  bool lastCr_ = false;
  int32_t cur_ = 0;
  bool found_ = false;
  std::string date_, time_;
  int16_t lastError_ = 0;
};

}  // namespace kv
