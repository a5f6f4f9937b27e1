// One message area of any storage format. SCAN, FileFix and the
// announcements use message bases only through this interface; each format
// (*.MSG, JAM, Squish, Hudson, Ezycom) derives from tMsgBase directly.
//
// Use: construct by format letter (open_area.h), SetAreaPath, OpenArea; then
// seek / ReadHeader / read the text, or WriteMessage(header, text); finally
// CloseArea and destroy the object. The destructor closes whatever the format
// still has open.
//
// A format overrides the pure operations and only those others where it
// differs from the base behaviour given here. It derives from tFormatBase
// (below), which builds the header hooks from the per-field setters and
// getters its own class keeps; that class also keeps what only the format's
// own tests look at.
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

// The header of one message, as ReadHeader gives it and WriteMessage and
// UpdateHeader take it. Date MM-DD-YY, time HH:MM (Squish: HH:MM:SS). A field
// the format does not keep reads as the format's fixed value.
struct tMsgHeader {
  std::string From, To, Subject;
  tAddress Orig, Dest;
  std::string Date, Time;
  tMsgAttrs Attrs = 0;
  int32_t ReplyTo = 0;    // the message this one answers
  int32_t NextReply = 0;  // the (latest, or first in a chain) answer to it
  uint16_t Cost = 0;
};

// The header's date and time set to the clock's now.
void StampNow(tMsgHeader& header, tPlatform& platform);
// Appends the line and its CR to a message text.
void AddTextLine(std::string& text, std::string_view line);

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
  // The format's write lock, taken by the first LockArea (which then reads
  // the base's header again, as others may have changed it) and let go by
  // the UnlockArea that matches it: locks of one object nest. False when the
  // lock cannot be taken, for a format without one, and for an UnlockArea
  // without a lock; the last UnlockArea is false when the header could not
  // be written back or the lock not let go.
  [[nodiscard]] bool LockArea();
  [[nodiscard]] bool UnlockArea();
  // Set before writing; formats decide by it how netmail is addressed.
  void SetAreaKind(tAreaKind kind) { kind_ = kind; }
  [[nodiscard]] tAreaKind AreaKind() const { return kind_; }
  // The zone ReadHeader gives both addresses of a message that carries none
  // (*.MSG without INTL; 1 until set). Base: nothing, the format keeps zones.
  virtual void SetDefaultZone(uint16_t zone);

  // --- Messages.
  // Stores a new message and makes it current: the header's fields that are
  // set (empty and zero fields are left as a new message has them; only the
  // attributes that are set are turned on) and the text, lines ended by CR.
  // 0 or the first failing code of the message.
  [[nodiscard]] int16_t WriteMessage(const tMsgHeader& header, std::string_view text);
  // Loads the current message's header; the text is read after RewindText.
  const tMsgHeader& ReadHeader();
  // Stores the attribute and reply-link changes of the current message: the
  // fields where `header` differs from what ReadHeader gave. 0 or the first
  // failing code.
  [[nodiscard]] int16_t UpdateHeader(const tMsgHeader& header);
  // The header ReadHeader gave, with the changes UpdateHeader stored since.
  [[nodiscard]] const tMsgHeader& Header() const { return loaded_; }
  // Links one more answer to the current message, after those it has; what
  // changes of the current message itself UpdateHeader stores. Base:
  // SetNextReply, so a format with one link names the latest answer.
  virtual int16_t AddReply(int32_t number);
  // Deletes the current message; 0 or the error code.
  [[nodiscard]] virtual int16_t KillMessage() = 0;
  // Whether another program may still be writing the current message (its
  // header loaded), so that a reader which acts on it leaves it for a later
  // run. Base: false, for formats that store a message whole under their lock.
  [[nodiscard]] virtual bool StillBeingWritten();

  // --- Cursor.
  // The first existing message numbered n or higher becomes current.
  virtual void SeekFirst(int32_t n) = 0;
  virtual void SeekNext() = 0;
  // Whether the cursor is on a message.
  [[nodiscard]] virtual bool SeekFound() = 0;
  [[nodiscard]] virtual int32_t GetHighestNumber() = 0;
  // The current message; after WriteMessage the one just written.
  [[nodiscard]] virtual int32_t GetMsgNumber() = 0;
  // The number a user sees; base: GetMsgNumber.
  [[nodiscard]] virtual int32_t GetShownNumber();

  // --- Text of the current message.
  // Back to the start of the text; clears EndOfText and LineOpen.
  virtual void RewindText() = 0;
  // The next display line: at most 80 characters, without CR, LF, NUL and
  // soft CR; wrapped at the last space. Empty (EndOfText set) after the end.
  [[nodiscard]] std::string ReadLine();
  // The last line ReadLine returned was cut at the wrap width.
  [[nodiscard]] bool LineOpen() const { return lineOpen_; }
  // The end of the current message's text has been reached.
  [[nodiscard]] bool EndOfText() const { return endOfText_; }

 protected:
  // --- What each format supplies to the operations above.
  // The current message's header, loaded.
  [[nodiscard]] virtual tMsgHeader LoadHeader() = 0;
  // Begins a new message with an empty header, discarding an unfinished one.
  virtual void StartNewMessage() = 0;
  // The header fields of the new message; the first failing code.
  [[nodiscard]] virtual int16_t ComposeHeader(const tMsgHeader& header) = 0;
  // One byte of the new message's text.
  virtual int16_t WriteChar(char c) = 0;
  // One WriteChar per byte; s and CR. The first failing code.
  int16_t WriteText(std::string_view s);
  int16_t WriteLine(std::string_view s);
  // Stores the new message; 0 or the first failure since StartNewMessage.
  [[nodiscard]] virtual int16_t WriteMessage() = 0;
  // Turns the attributes of `which` on or off in the current (while composing:
  // the new) message; those the format does not keep stay as they are.
  virtual int16_t SetAttrs(tMsgAttrs which, bool on) = 0;
  virtual int16_t SetReplyTo(int32_t number) = 0;
  virtual int16_t SetNextReply(int32_t number) = 0;
  // Stores the changes of the current message's header since it was loaded;
  // 0 or the first failure since then.
  [[nodiscard]] virtual int16_t UpdateHeader() = 0;
  // The next byte; at the end sets endOfText_ and returns 0.
  [[nodiscard]] virtual char ReadChar() = 0;
  // The format's text position, read before each character so that a cut
  // line can put the reader back.
  [[nodiscard]] virtual int32_t GetTextPos() = 0;
  virtual void SetTextPos(int32_t position) = 0;
  // The format's lock for the first LockArea: taken, then the header read
  // again; 0 or the code (and no lock). Base: no lock, kErrInvalidFunction.
  [[nodiscard]] virtual int16_t TakeAreaLock();
  // For the last UnlockArea: the header written back, the lock let go.
  [[nodiscard]] virtual bool ReleaseAreaLock();
  // Whether a LockArea of this object holds the lock.
  [[nodiscard]] bool AreaLocked() const { return lockDepth_ > 0; }
  // The lock went with the files (closed, or dropped after a failure).
  void LockLost() { lockDepth_ = 0; }

  tPlatform& platform_;
  // A second ^A in one line begins the next line: the control information of
  // a format that separates its kludges by ^A alone reads one per line.
  bool ctrlAStartsLine_ = false;
  bool lineOpen_ = false;
  bool endOfText_ = false;

 private:
  uint8_t formatCode_;
  tAreaKind kind_ = akLocal;
  tMsgHeader loaded_;  // what ReadHeader gave, for UpdateHeader's changes
  int lockDepth_ = 0;  // LockArea calls not yet matched by UnlockArea
};

// Every attribute of the interface.
constexpr tMsgAttrs kAllAttrs = (maExportPending << 1) - 1;

// A format's header through its own getters, for its LoadHeader.
template <class tFormat>
[[nodiscard]] tMsgHeader HeaderOf(tFormat& format) {
  return {
      format.GetFrom(),    format.GetTo(),        format.GetSubject(), format.GetOrig(),
      format.GetDest(),    format.GetDate(),      format.GetTime(),    format.GetAttrs(kAllAttrs),
      format.GetReplyTo(), format.GetNextReply(), format.GetCost()};
}

// The header's set fields through a format's own setters, the destination
// before the origin (formats may write addressing lines from both), for its
// ComposeHeader; the first failing code.
template <class tFormat>
[[nodiscard]] int16_t ComposeOf(tFormat& format, const tMsgHeader& h) {
  int16_t first = 0;
  auto keep = [&first](int16_t rc) { KeepFirstFailure(first, rc); };
  if (!h.Dest.Empty()) keep(format.SetDest(h.Dest));
  if (!h.Orig.Empty()) keep(format.SetOrig(h.Orig));
  if (!h.From.empty()) keep(format.SetFrom(h.From));
  if (!h.To.empty()) keep(format.SetTo(h.To));
  if (!h.Subject.empty()) keep(format.SetSubject(h.Subject));
  if (h.Cost != 0) keep(format.SetCost(h.Cost));
  if (h.ReplyTo != 0) keep(format.SetReplyTo(h.ReplyTo));
  if (h.NextReply != 0) keep(format.SetNextReply(h.NextReply));
  if (!h.Date.empty()) keep(format.SetDate(h.Date));
  if (!h.Time.empty()) keep(format.SetTime(h.Time));
  if (h.Attrs != 0) keep(format.SetAttrs(h.Attrs, true));
  return first;
}

// What each format class derives from: the two header hooks of tMsgBase
// built from the format's own per-field accessors (its LoadFields loads the
// current message's header into them), and the text writers published for
// the format's own users (its tests write a message step by step).
template <class tFormat>
class tFormatBase : public tMsgBase {
 public:
  using tMsgBase::WriteLine;
  using tMsgBase::WriteText;

 protected:
  tFormatBase(tPlatform& platform, uint8_t formatCode) : tMsgBase(platform, formatCode) {}
  [[nodiscard]] tMsgHeader LoadHeader() override {
    auto& format = static_cast<tFormat&>(*this);
    format.LoadFields();
    return HeaderOf(format);
  }
  [[nodiscard]] int16_t ComposeHeader(const tMsgHeader& header) override {
    return ComposeOf(static_cast<tFormat&>(*this), header);
  }
};

}  // namespace kv
