// One message area of any storage format. SCAN, FileFix and the
// announcements use message bases only through this interface; each format
// (*.MSG, JAM, Squish, Hudson, Ezycom) derives from tMsgBase directly.
//
// Use: construct by format letter (open_area.h), SetAreaPath, OpenArea; then
// seek / ReadHeader / read the text, or StartNewMessage / setters / writes /
// WriteMessage; finally CloseArea and destroy the object. The destructor
// closes whatever the format still has open.
//
// A format overrides the pure operations and only those others where it
// differs from the base behaviour given here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "msgbase/msg_attrs.h"
#include "msgbase/msg_errors.h"
#include "platform/platform.h"
#include "util/address.h"

namespace kv {

enum tAreaKind : uint8_t { akLocal = 0, akEchomail = 1, akNetmail = 2 };

// Format codes as FormatCode reports them.
constexpr uint8_t kFmtSquish = 1;
constexpr uint8_t kFmtJam = 2;
constexpr uint8_t kFmtFido = 3;
constexpr uint8_t kFmtHudson = 4;
constexpr uint8_t kFmtEzycom = 5;

// Display lines of a message text are wrapped at this width.
constexpr size_t kReadLineWidth = 80;

// Bytes with a meaning in message texts.
constexpr char kCr = '\r';
constexpr char kCtrlA = '\x01';
constexpr unsigned char kSoftCr = 141;

class tMsgBase {
 public:
  tMsgBase(tPlatform& platform, uint8_t formatCode)
      : platform_(platform), formatCode_(formatCode) {}
  virtual ~tMsgBase() = default;
  tMsgBase(const tMsgBase&) = delete;
  tMsgBase& operator=(const tMsgBase&) = delete;

  // --- The area.
  [[nodiscard]] uint8_t FormatCode() const { return formatCode_; }
  // The identifier without its letter, normalised by the format; opens nothing.
  virtual void SetAreaPath(std::string_view path) = 0;
  // 0, or the reason the area cannot be used.
  [[nodiscard]] virtual int16_t OpenArea() = 0;
  [[nodiscard]] virtual int16_t CloseArea();  // base: nothing to close, 0
  // Creates an empty area, with missing directories. The two values are kept
  // only by formats with a base header that holds them.
  [[nodiscard]] virtual int16_t CreateArea(uint16_t maxMsgs, uint16_t keepDays) = 0;
  [[nodiscard]] virtual bool AreaExists() = 0;
  // What OpenArea does with an area that does not exist, so that a check can
  // tell without opening it: coNone fails, coFiles makes the files in an
  // existing directory, coFilesAndDirs makes the missing directories too.
  enum tCreateOnOpen : uint8_t { coNone, coFiles, coFilesAndDirs };
  [[nodiscard]] virtual tCreateOnOpen CreateOnOpen() const { return coNone; }
  // 0, or the code with which OpenArea refuses the area path before it looks
  // at a file: a board or area number the format has no place for. Base: 0.
  [[nodiscard]] virtual int16_t PathError() const { return 0; }
  // The directory that holds the area's files (*.MSG: the area itself);
  // base: none, empty.
  [[nodiscard]] virtual std::string FilesDir() const;
  // The format's write lock; base: no lock, false.
  [[nodiscard]] virtual bool LockArea();
  [[nodiscard]] virtual bool UnlockArea();
  // Set before writing; formats decide by it how netmail is addressed.
  void SetAreaKind(tAreaKind kind) { kind_ = kind; }
  [[nodiscard]] tAreaKind AreaKind() const { return kind_; }
  // The zone ReadHeader gives both addresses of a message that carries none
  // (*.MSG without INTL; 1 until set). Base: nothing, the format keeps zones.
  virtual void SetDefaultZone(uint16_t zone);
  // Hudson board or Ezycom area number; base: 0.
  [[nodiscard]] virtual uint16_t GetBoardNumber();

  // --- Header of the new message; attributes and reply links also of the
  // current message. Each returns 0 or the error code. The format keeps the
  // first failure and WriteMessage (new message) or UpdateHeader (current
  // message) returns it, so a caller that sets several fields checks once.
  virtual int16_t SetDest(const tAddress& addr) = 0;
  // Set the destination first: formats may write addressing lines from both.
  virtual int16_t SetOrig(const tAddress& addr) = 0;
  virtual int16_t SetFrom(std::string_view name) = 0;
  virtual int16_t SetTo(std::string_view name) = 0;
  virtual int16_t SetSubject(std::string_view subject) = 0;
  virtual int16_t SetCost(uint16_t cost) = 0;
  virtual int16_t SetReplyTo(int32_t number) = 0;
  virtual int16_t SetNextReply(int32_t number) = 0;
  virtual int16_t SetNextSibling(int32_t number);  // base: nothing, 0
  // Links one more answer to the current message, after those it has; what
  // changes of the current message itself UpdateHeader stores. Base:
  // SetNextReply, so a format with one link names the latest answer.
  virtual int16_t AddReply(int32_t number);
  virtual int16_t SetDate(std::string_view date) = 0;  // MM-DD-YY
  virtual int16_t SetTime(std::string_view time) = 0;  // HH:MM
  // SetDate and SetTime with the clock's now.
  int16_t SetDateTimeNow();

  // --- Attributes of the current message (while composing: the new one).
  // Those of `which` that the message has; an attribute the format does not
  // keep reads as the format's fixed value.
  [[nodiscard]] virtual tMsgAttrs GetAttrs(tMsgAttrs which) = 0;
  // Turns the attributes of `which` on or off; those the format does not keep
  // stay as they are. 0 or the error code, kept as for the setters above.
  virtual int16_t SetAttrs(tMsgAttrs which, bool on) = 0;
  [[nodiscard]] bool HasAttr(tMsgAttr attr) { return (GetAttrs(attr) & attr) != 0; }

  int16_t SetLocal(bool on) { return SetAttrs(maLocal, on); }
  int16_t SetReceived(bool on) { return SetAttrs(maReceived, on); }
  int16_t SetPrivate(bool on) { return SetAttrs(maPrivate, on); }
  int16_t SetCrash(bool on) { return SetAttrs(maCrash, on); }
  int16_t SetKillSent(bool on) { return SetAttrs(maKillSent, on); }
  int16_t SetSent(bool on) { return SetAttrs(maSent, on); }
  int16_t SetFileAttached(bool on) { return SetAttrs(maFileAttached, on); }
  int16_t SetReceiptRequest(bool on) { return SetAttrs(maReceiptRequest, on); }
  int16_t SetAuditRequest(bool on) { return SetAttrs(maAuditRequest, on); }
  int16_t SetIsReceipt(bool on) { return SetAttrs(maIsReceipt, on); }
  int16_t SetFileRequest(bool on) { return SetAttrs(maFileRequest, on); }
  int16_t SetHold(bool on) { return SetAttrs(maHold, on); }
  int16_t SetDeleted(bool on) { return SetAttrs(maDeleted, on); }
  int16_t SetExportPending(bool on) { return SetAttrs(maExportPending, on); }
  // False (and no change) when the message is already read, or the change
  // could not be stored.
  [[nodiscard]] bool MarkRead(bool on);

  [[nodiscard]] bool IsLocal() { return HasAttr(maLocal); }
  [[nodiscard]] bool IsReceived() { return HasAttr(maReceived); }
  [[nodiscard]] bool IsPrivate() { return HasAttr(maPrivate); }
  [[nodiscard]] bool IsCrash() { return HasAttr(maCrash); }
  [[nodiscard]] bool IsKillSent() { return HasAttr(maKillSent); }
  [[nodiscard]] bool IsSent() { return HasAttr(maSent); }
  [[nodiscard]] bool IsFileAttached() { return HasAttr(maFileAttached); }
  [[nodiscard]] bool IsReceiptRequest() { return HasAttr(maReceiptRequest); }
  [[nodiscard]] bool IsAuditRequest() { return HasAttr(maAuditRequest); }
  [[nodiscard]] bool IsReceipt() { return HasAttr(maIsReceipt); }
  [[nodiscard]] bool IsFileRequest() { return HasAttr(maFileRequest); }
  [[nodiscard]] bool IsHold() { return HasAttr(maHold); }
  [[nodiscard]] bool IsRead() { return HasAttr(maRead); }
  [[nodiscard]] bool IsDeleted() { return HasAttr(maDeleted); }
  [[nodiscard]] bool IsExportPending() { return HasAttr(maExportPending); }

  // --- Text of the new message; 0 or the first failing code, kept as for
  // the setters.
  int16_t WriteText(std::string_view s);  // one WriteChar per byte
  virtual int16_t WriteChar(char c) = 0;
  int16_t WriteLine(std::string_view s);  // s and CR
  virtual int16_t WriteControlLine(std::string_view s);  // base: WriteLine
  // Stores the new message and makes it current; 0 or the error code, which
  // may be that of an earlier setter or write of the message.
  [[nodiscard]] virtual int16_t WriteMessage() = 0;

  // --- Text of the current message.
  // The next byte; at the end sets EndOfText and returns 0.
  [[nodiscard]] virtual char ReadChar() = 0;
  // The next display line: at most 80 characters, without CR, LF, NUL and
  // soft CR; wrapped at the last space. Empty (EndOfText set) after the end.
  [[nodiscard]] virtual std::string ReadLine();

  // --- Header of the current message.
  [[nodiscard]] virtual std::string GetFrom() = 0;
  [[nodiscard]] virtual std::string GetTo() = 0;
  [[nodiscard]] virtual std::string GetSubject() = 0;
  [[nodiscard]] virtual uint16_t GetCost() = 0;
  [[nodiscard]] virtual std::string GetDate() = 0;  // MM-DD-YY
  [[nodiscard]] virtual std::string GetTime() = 0;  // HH:MM
  [[nodiscard]] virtual int32_t GetReplyTo() = 0;
  [[nodiscard]] virtual int32_t GetNextReply() = 0;
  [[nodiscard]] virtual int32_t GetNextSibling();  // base: 0
  // The current message; after WriteMessage the one just written.
  [[nodiscard]] virtual int32_t GetMsgNumber() = 0;
  [[nodiscard]] virtual tAddress GetOrig() = 0;
  [[nodiscard]] virtual tAddress GetDest() = 0;

  // --- Cursor and messages.
  // The scan cursor as a number that SetPosition restores; base:
  // GetMsgNumber, restored by SeekFirst.
  [[nodiscard]] virtual int32_t GetPosition();
  virtual void SetPosition(int32_t position);
  // Loads the current message's header; the text is read after RewindText.
  virtual void ReadHeader() = 0;
  // Whether another program may still be writing the current message (its
  // header loaded), so that a reader which acts on it leaves it for a later
  // run. Base: false, for formats that store a message whole under their lock.
  [[nodiscard]] virtual bool StillBeingWritten();
  // Back to the start of the text; clears EndOfText and LineOpen.
  virtual void RewindText() = 0;
  // Begins a new message with an empty header, discarding an unfinished one.
  virtual void StartNewMessage() = 0;
  // The first existing message numbered n or higher becomes current.
  virtual void SeekFirst(int32_t n) = 0;
  virtual void SeekNext() = 0;
  virtual void SeekPrior() = 0;
  // Whether the cursor is on a message.
  [[nodiscard]] virtual bool SeekFound() = 0;
  [[nodiscard]] virtual int32_t GetHighestNumber() = 0;
  // Stores the attribute and reply-link changes of the current message; 0 or
  // the error code, which may be that of an earlier setter since ReadHeader.
  [[nodiscard]] virtual int16_t UpdateHeader() = 0;
  // Deletes the current message; 0 or the error code.
  [[nodiscard]] virtual int16_t KillMessage() = 0;
  [[nodiscard]] virtual int32_t GetMessageCount() = 0;
  // The first user's last-read pointer; 0 when it cannot be read.
  [[nodiscard]] virtual int32_t GetLastRead() = 0;
  // 0 or the error code.
  [[nodiscard]] virtual int16_t SetLastRead(int32_t number) = 0;
  // The number a user sees; base: GetMsgNumber.
  [[nodiscard]] virtual int32_t GetShownNumber();
  [[nodiscard]] virtual int32_t GetTextPos() = 0;
  virtual void SetTextPos(int32_t position) = 0;
  // The last message becomes current; its number, or 0 when the area is empty.
  [[nodiscard]] int32_t SeekLast();
  // The first message becomes current; its number, or 1 when the area is empty.
  [[nodiscard]] int32_t SeekFirstMessage();
  // Position of the current message among the area's messages (1-based)
  // where the format counts; base: GetMsgNumber.
  [[nodiscard]] virtual int32_t GetOrdinal();

  // Reading: the last line ReadLine returned was cut at the wrap width.
  bool LineOpen = false;
  // The end of the current message's text has been reached.
  bool EndOfText = false;

 protected:
  tPlatform& platform_;
  // A second ^A in one line begins the next line: the control information of
  // a format that separates its kludges by ^A alone reads one per line.
  bool ctrlAStartsLine_ = false;

 private:
  uint8_t formatCode_;
  tAreaKind kind_ = akLocal;
};

}  // namespace kv
