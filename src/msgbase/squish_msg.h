// The Squish message base: NAME.sqd holds a base header and a chain of
// message frames (and a chain of free frames that new messages reuse),
// NAME.sqi one 12-byte record per message in message order, NAME.sql the
// last-read ids. Writers, ours and other programs', exclude each other with
// a lock on byte 0 of NAME.sqd; whoever takes it re-reads the base header
// and brings its index up to date, so nobody writes from a stale copy.
//
// Every change (a new message, a header update, a deletion) is collected and
// committed as one unit through an undo journal (squish_change.h): it is
// either all in the files or not at all.
//
// An object that only writes never reads the index: the base header gives
// the message count, and the new record goes at count * 12 of NAME.sqi, so
// a new message costs the same in an empty base and in one of 100,000
// messages. The first walk (SeekFirst) reads the whole index; from then on
// it stays in memory and is read again only as far as other writers
// changed it.
//
// Kludges of a new message go into its control information (the clen
// bytes after the message header), each with its ^A, ended by a NUL;
// PATH and Via lines stay in the text, where they trail the body.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/msg_errors.h"
#include "msgbase/squish_change.h"
#include "msgbase/squish_layout.h"

namespace kv {

constexpr size_t kSqTextMax = 34000;  // control information and text of one message
constexpr size_t kSqFreeListMax = 500;

class tSquishMsgBase : public tFormatBase<tSquishMsgBase> {
 public:
  explicit tSquishMsgBase(tPlatform& platform);
  ~tSquishMsgBase() override;

  [[nodiscard]] const std::string& BasePath() const { return basePath_; }
  [[nodiscard]] int16_t LastError() const { return lastError_; }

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
  int16_t SetCost(uint16_t) { return 0; }
  int16_t SetReplyTo(int32_t number) override;
  int16_t SetNextReply(int32_t number) override;
  int16_t SetDate(std::string_view date);
  int16_t SetTime(std::string_view time);
  [[nodiscard]] tMsgAttrs GetAttrs(tMsgAttrs which) const;
  int16_t SetAttrs(tMsgAttrs which, bool on) override;

  using tMsgBase::UpdateHeader;
  using tMsgBase::WriteMessage;
  int16_t WriteChar(char c) override;
  [[nodiscard]] int16_t WriteMessage() override;
  [[nodiscard]] char ReadChar() override;

  [[nodiscard]] std::string GetFrom() const { return msg_.From; }
  [[nodiscard]] std::string GetTo() const { return msg_.To; }
  [[nodiscard]] std::string GetSubject() const { return msg_.Subject; }
  [[nodiscard]] uint16_t GetCost() { return 0; }
  [[nodiscard]] std::string GetDate() const;
  [[nodiscard]] std::string GetTime() const;  // HH:MM:SS
  [[nodiscard]] int32_t GetReplyTo() const { return msg_.ReplyTo; }
  [[nodiscard]] int32_t GetNextReply();
  // The unique id of the message at the cursor; -1 when there is none.
  [[nodiscard]] int32_t GetMsgNumber() override;
  [[nodiscard]] tAddress GetOrig() const;
  [[nodiscard]] tAddress GetDest() const;

  // The stored header of the current message into the fields.
  void LoadFields();
  void RewindText() override;
  void StartNewMessage() override;
  void SeekFirst(int32_t n) override;
  void SeekNext() override;
  void SeekPrior();
  [[nodiscard]] bool SeekFound() override { return GetMsgNumber() >= 0; }
  [[nodiscard]] int32_t GetHighestNumber() override;
  [[nodiscard]] int16_t UpdateHeader() override;
  [[nodiscard]] int16_t KillMessage() override;
  [[nodiscard]] int32_t GetMessageCount();
  [[nodiscard]] int32_t GetLastRead();
  [[nodiscard]] int16_t SetLastRead(int32_t number);
  [[nodiscard]] int32_t GetShownNumber() override { return pos_; }
  [[nodiscard]] int32_t GetTextPos() override { return static_cast<int32_t>(readPos_); }
  void SetTextPos(int32_t position) override;
  [[nodiscard]] int32_t GetOrdinal() const { return pos_; }

 private:
  // Never made, or made only in part by a creation that stopped early.
  [[nodiscard]] bool MadeHalfWay();
  struct tFree {
    uint32_t Ofs;
    uint32_t Length;
  };

  [[nodiscard]] std::string Name(std::string_view ext) const {
    return basePath_ + std::string(ext);
  }
  void CloseFiles();
  // Byte 0 of .sqd, then the base header read again; each change has
  // written the base header and the index already, so the release only lets
  // the byte go.
  [[nodiscard]] int16_t TakeAreaLock() override { return TakeLock(); }
  [[nodiscard]] bool ReleaseAreaLock() override {
    DropLock();
    return true;
  }
  [[nodiscard]] int16_t TakeLock();
  void DropLock();
  [[nodiscard]] int16_t ReadBaseHeader(tSqBaseHeader& hdr, std::string& extra);
  // The index in memory is a window of index_.size() records from record
  // indexFrom_ on, always reaching the last one: the whole index once a
  // walk needed it, else only what this object wrote.
  [[nodiscard]] size_t IndexEnd() const { return indexFrom_ + index_.size(); }
  [[nodiscard]] bool InWindow(size_t at) const { return at >= indexFrom_ && at < IndexEnd(); }
  // The record at index position `at`, nullptr outside the window.
  [[nodiscard]] const tSqIndexRec* RecordAt(size_t at) const {
    return InWindow(at) ? &index_[at - indexFrom_] : nullptr;
  }
  // The same for a position the caller knows to be in the window.
  [[nodiscard]] const tSqIndexRec& Record(size_t at) const {
    assert(InWindow(at));
    return index_[at - indexFrom_];
  }
  [[nodiscard]] int16_t LoadIndex();
  [[nodiscard]] int16_t StartTail();
  [[nodiscard]] int16_t ReloadIndex();
  void NeedWholeIndex();
  [[nodiscard]] int16_t ReadIndexRecords(uint32_t from, uint32_t count,
                                         std::vector<tSqIndexRec>& out);
  [[nodiscard]] int16_t Refresh();
  void SetCursor(int32_t pos);
  void Relocate();
  [[nodiscard]] bool ValidFrame(const tSqFrameHeader& frame, uint32_t ofs, uint16_t type,
                                const tSqBaseHeader& hdr) const;
  [[nodiscard]] int16_t ReadFrame(tSquishChange& change, uint32_t ofs, uint16_t type,
                                  const tSqBaseHeader& hdr, tSqFrameHeader& frame);
  void LoadFreeList();
  [[nodiscard]] int16_t TakeFreeFrame(tSquishChange& change, tSqBaseHeader& hdr, uint32_t need,
                                      uint32_t& ofs, uint32_t& length);
  [[nodiscard]] int16_t UnlinkMessage(tSquishChange& change, tSqBaseHeader& hdr, size_t idx);
  void WriteIndexFrom(tSquishChange& change, size_t from);
  void WriteBaseHeader(tSquishChange& change, const tSqBaseHeader& hdr);
  [[nodiscard]] int16_t CommitChange(tSquishChange& change, const tSqBaseHeader& hdr);
  [[nodiscard]] int16_t PlaceNewMessage(const std::string& stored, uint32_t clen);
  // The index position of the message ReadHeader loaded (reading the whole
  // index when the window does not hold it); false when gone.
  [[nodiscard]] bool FindLoaded(size_t& idx);
  [[nodiscard]] int16_t UpdateLocked();
  [[nodiscard]] int16_t KillLocked();
  [[nodiscard]] uint32_t FrameText() const { return hdr_.SzSqhdr + kSqMsgHeaderSize; }

  std::string basePath_;
  std::unique_ptr<tFile> sqd_;
  std::unique_ptr<tFile> sqi_;
  tSqBaseHeader hdr_;     // as this object last read or wrote it
  std::string hdrExtra_;  // base header bytes beyond 256, kept as found
  bool locked_ = false;
  std::vector<tSqIndexRec> index_;
  uint32_t indexFrom_ = 0;
  bool indexLoaded_ = false;  // the window is up to date with hdr_
  bool wholeIndex_ = false;   // a walk began: the window holds every record
  std::vector<tFree> free_;
  bool freeLoaded_ = false;

  tSqFrameHeader frame_;
  tSqMsgHeader msg_;
  bool headerOk_ = false;  // msg_ holds a header read from a sound frame
  uint32_t curOfs_ = 0;    // frame of the header ReadHeader loaded
  uint32_t headerId_ = 0;  // and its id
  int32_t pos_ = 0;        // 1-based position in the index; 0 = none
  uint32_t cursorId_ = 0;  // the id at pos_, to find the cursor again after a refresh
  bool gap_ = false;       // the message at the cursor was deleted: SeekNext stays
  std::string text_;
  uint32_t readPos_ = 1;  // 1-based
  uint32_t clen_ = 0;
  std::string date_, time_;
  int16_t lastError_ = 0;
};

}  // namespace kv
