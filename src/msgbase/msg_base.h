// One message area of any storage format. SCAN, FileFix and the
// announcements use message bases only through this interface; each format
// (*.MSG, JAM, Squish, Hudson, Ezycom) derives from tMsgBase directly.
//
// Use: construct by format letter (open_area.h), SetAreaPath, OpenArea; then
// seek / ReadHeader / read the text, or StartNewMessage / setters / writes /
// WriteMessage; finally CloseArea and destroy the object. The destructor
// closes whatever the format still has open.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// The format's own code for "the area cannot be used" (*.MSG: no directory).
constexpr int16_t kErrAreaMissing = 500;

// Display lines of a message text are wrapped at this width.
constexpr size_t kReadLineWidth = 80;

// Bytes with a meaning in message texts.
constexpr char kCr = '\r';
constexpr char kCtrlA = '\x01';
constexpr unsigned char kSoftCr = 141;

class tMsgBase {
 public:
  explicit tMsgBase(tPlatform& platform) : platform_(platform) {}
  virtual ~tMsgBase() = default;
  tMsgBase(const tMsgBase&) = delete;
  tMsgBase& operator=(const tMsgBase&) = delete;

  // --- The area.
  [[nodiscard]] virtual uint8_t FormatCode() const = 0;
  // The identifier without its letter, normalised by the format; opens nothing.
  virtual void SetAreaPath(std::string_view path) = 0;
  // 0, or the reason the area cannot be used.
  [[nodiscard]] virtual int16_t OpenArea() = 0;
  [[nodiscard]] virtual int16_t CloseArea() = 0;
  // Creates an empty area, with missing directories. The two values are kept
  // only by formats with a base header that holds them.
  [[nodiscard]] virtual int16_t CreateArea(uint16_t maxMsgs, uint16_t keepDays) = 0;
  [[nodiscard]] virtual bool AreaExists() = 0;
  // The format's write lock; false where the format has none.
  [[nodiscard]] virtual bool LockArea();
  [[nodiscard]] virtual bool UnlockArea();

  // --- Header of the new message (attribute setters also change the current
  // message in place).
  virtual void SetDest(const tAddress& addr) = 0;
  // Set the destination first: formats may write addressing lines from both.
  virtual void SetOrig(const tAddress& addr) = 0;
  virtual void SetFrom(std::string_view name) = 0;
  virtual void SetTo(std::string_view name) = 0;
  virtual void SetSubject(std::string_view subject) = 0;
  virtual void SetCost(uint16_t cost) = 0;
  virtual void SetReplyTo(int32_t number) = 0;
  virtual void SetNextReply(int32_t number) = 0;
  virtual void SetDate(std::string_view date) = 0;  // MM-DD-YY
  virtual void SetTime(std::string_view time) = 0;  // HH:MM
  virtual void SetLocal(bool on) = 0;
  virtual void SetReceived(bool on) = 0;
  // False (and no change) when the message is already read.
  [[nodiscard]] virtual bool MarkRead(bool on) = 0;
  virtual void SetPrivate(bool on) = 0;
  virtual void SetCrash(bool on) = 0;
  virtual void SetKillSent(bool on) = 0;
  virtual void SetSent(bool on) = 0;
  virtual void SetFileAttached(bool on) = 0;
  virtual void SetReceiptRequest(bool on) = 0;
  virtual void SetAuditRequest(bool on) = 0;
  virtual void SetIsReceipt(bool on) = 0;
  virtual void SetFileRequest(bool on) = 0;
  virtual void SetHold(bool on) = 0;

  // --- Text of the new message.
  virtual void WriteText(std::string_view s);  // one WriteChar per byte
  virtual void WriteChar(char c) = 0;
  virtual void WriteLine(std::string_view s);         // s and CR
  virtual void WriteControlLine(std::string_view s);  // as WriteLine
  // Stores the new message and makes it current; 0 or the error code.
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
  [[nodiscard]] virtual int32_t GetNextSibling();  // 0 unless the format links siblings
  virtual void SetNextSibling(int32_t number);     // nothing unless the format links siblings
  // The current message; after WriteMessage the one just written.
  [[nodiscard]] virtual int32_t GetMsgNumber() = 0;
  [[nodiscard]] virtual tAddress GetOrig() = 0;
  [[nodiscard]] virtual tAddress GetDest() = 0;
  [[nodiscard]] virtual bool IsLocal() = 0;
  [[nodiscard]] virtual bool IsCrash() = 0;
  [[nodiscard]] virtual bool IsKillSent() = 0;
  [[nodiscard]] virtual bool IsSent() = 0;
  [[nodiscard]] virtual bool IsFileAttached() = 0;
  [[nodiscard]] virtual bool IsReceiptRequest() = 0;
  [[nodiscard]] virtual bool IsAuditRequest() = 0;
  [[nodiscard]] virtual bool IsReceipt() = 0;
  [[nodiscard]] virtual bool IsFileRequest() = 0;
  [[nodiscard]] virtual bool IsReceived() = 0;
  [[nodiscard]] virtual bool IsRead() = 0;
  [[nodiscard]] virtual bool IsPrivate() = 0;
  [[nodiscard]] virtual bool IsHold() = 0;
  [[nodiscard]] virtual bool IsDeleted() = 0;
  virtual void SetDeleted(bool on);  // nothing unless the format keeps a deleted bit
  // Whether a mail tosser has still to export the message.
  [[nodiscard]] virtual bool IsExportPending() = 0;

  // --- Cursor and messages.
  // The scan cursor as a number that SetPosition restores.
  [[nodiscard]] virtual int32_t GetPosition() = 0;
  virtual void SetPosition(int32_t position) = 0;
  // Loads the current message's header; the text is read after RewindText.
  virtual void ReadHeader() = 0;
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
  virtual void SetAreaKind(tAreaKind kind) = 0;
  // Hudson board or Ezycom area number; 0 for the other formats.
  [[nodiscard]] virtual uint16_t GetBoardNumber() = 0;
  // Writes attribute and reply-link changes of the current message back.
  virtual void UpdateHeader() = 0;
  // Deletes the current message; 0 or the error code.
  [[nodiscard]] virtual int16_t KillMessage() = 0;
  virtual void SetExportPending(bool on);  // nothing unless the format keeps it
  [[nodiscard]] virtual int32_t GetMessageCount() = 0;
  // The first user's last-read pointer; 0 when it cannot be read.
  [[nodiscard]] virtual int32_t GetLastRead() = 0;
  virtual void SetLastRead(int32_t number) = 0;
  // The number a user sees: GetMsgNumber unless the format counts positions.
  [[nodiscard]] virtual int32_t GetShownNumber();
  [[nodiscard]] virtual int32_t GetTextPos() = 0;
  virtual void SetTextPos(int32_t position) = 0;
  // The last message becomes current; its number, or 0 when the area is empty.
  [[nodiscard]] virtual int32_t SeekLast();
  // The first message becomes current; its number, or 1 when the area is empty.
  [[nodiscard]] virtual int32_t SeekFirstMessage();
  // Position of the current message among the area's messages (1-based)
  // where the format counts; GetMsgNumber otherwise.
  [[nodiscard]] virtual int32_t GetOrdinal();

  // Reading: the last line ReadLine returned was cut at the wrap width.
  bool LineOpen = false;
  // The end of the current message's text has been reached.
  bool EndOfText = false;

 protected:
  tPlatform& platform_;
};

}  // namespace kv
