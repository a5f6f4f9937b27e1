// A rejected TIC: its file and itself moved to BAD, under a numbered name
// when BAD holds the name already, with an ERROR line that says why.
#include "tic/file_errors.h"
#include "tic/toss_internal.h"
#include "util/strings.h"

namespace kv {
namespace {

// Tries for a file of BAD whose name is taken: name_1, name_2, ...
constexpr unsigned kBadNameTries = 9999;

// FOO.ZIP with n = 1 gives FOO_1.ZIP; a name without an extension gets the
// number at its end.
std::string NumberedName(std::string_view name, unsigned n) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  return std::string(name.substr(0, dot)) + "_" + IntToStr(n) + std::string(name.substr(dot));
}

}  // namespace

// BAD may hold a file of the name already, from an earlier reject: then the
// first free numbered name is taken. The move that refuses to replace its
// target takes the name, so two runs never pick the same one, and nothing in
// BAD is ever overwritten. The name the file got, or nothing.
std::optional<std::string> tToss::MoveToBad(const std::string& source, std::string_view name) {
  std::string target = JoinPath(cfg_.Bad, name);
  for (unsigned n = 1;; ++n) {
    const int16_t rc = MoveFileCode(run_.Platform, source, target, mvKeepTarget);
    if (rc == kErrOk) break;
    // A file that is not there has nothing to move.
    if (!run_.Platform.Stat(source)) {
      log_.Write(3, Quoted(source) + " is not there, not moved to " + Quoted(cfg_.Bad));
      return std::nullopt;
    }
    bool taken = run_.Platform.Stat(target).has_value();
    if (!taken || n > kBadNameTries) {
      LogMoveFailure(run_.Platform, log_, source, target, rc, "BAD in [GENERAL]");
      return std::nullopt;
    }
    target = JoinPath(cfg_.Bad, NumberedName(name, n));
  }
  std::string stored(NamePart(target));
  if (stored != name) {
    log_.Write(2, Quoted(JoinPath(cfg_.Bad, name)) + " exists, moved " + Quoted(source) + " to " +
                      Quoted(target));
  }
  return stored;
}

void tToss::Reject(const std::string& ticPath) {
  inboundOpen_.reset();
  Console("\n");
  if (tic_.Reason == rrNotForUs) return;
  // A file that the checks did not come to is counted as the inbound holds it.
  const bool look = !inboundStamp_ && run_.Stats.On() && IsInboundName(InboundName());
  const uint64_t bytes = look            ? FileSizeOf(run_.Platform, InboundFile())
                         : inboundStamp_ ? inboundStamp_->Size
                                         : 0;
  run_.Stats.Tossed(tic_.Area, tic_.From, bytes, tic_.Reason);
  std::string error =
      "ERROR #" + IntToStr(tic_.Reason) + ": " + std::string(RejectText(tic_.Reason));
  // Only a plain name can be a file of the inbound. It goes first, so that
  // the ERROR line can say where it went; a TIC that names itself moves once.
  std::string moved;
  const std::string inboundName = InboundName();
  if (IsInboundName(inboundName) && !EqualsNoCase(inboundName, NamePart(ticPath))) {
    std::optional<std::string> stored = MoveToBad(InboundFile(), inboundName);
    if (stored && *stored != inboundName) {
      error += " (" + inboundName + " stored in BAD as " + *stored + ")";
    }
    if (stored) moved = " and " + Quoted(JoinPath(cfg_.Inbound, inboundName));
  }
  AppendError(ticPath, error);
  if (MoveToBad(ticPath, NamePart(ticPath))) {
    log_.Write(2, "Rejected " + Quoted(ticPath) + " with " + error + ": moved it" + moved + " to " +
                      Quoted(cfg_.Bad));
  }
}

// A TIC larger than any TIC is refused unread: it goes to BAD as it is (a
// rename, no ERROR line, which would mean writing to it), and the file it
// may name stays in the inbound, as nothing of it was read.
void tToss::RejectOversize(const std::string& ticPath, uint64_t size) {
  Console("\n");
  log_.Write(1, Quoted(ticPath) + " has " + IntToStr(static_cast<int64_t>(size)) +
                    " bytes, more than a TIC may have (" +
                    IntToStr(static_cast<int64_t>(kTicBytesMax)) + "), TIC refused unread");
  if (MoveToBad(ticPath, NamePart(ticPath))) {
    log_.Write(2, "Rejected " + Quoted(ticPath) + " unread: moved it to " + Quoted(cfg_.Bad));
  }
}

void tToss::AppendError(const std::string& ticPath, const std::string& error) {
  std::unique_ptr<tFile> file;
  if (OpenForAppend(run_.Platform, ticPath, file) != kErrOk) {
    log_.Write(1, "Couldn't append to " + Quoted(ticPath) + "!");
  } else {
    // A killed run may have written the line already, before it could move
    // the TIC to BAD.
    const std::string tail = error + "\r\n";
    uint64_t size = 0;
    if (file->Size(size) == kErrOk && size >= tail.size()) {
      std::string last(tail.size(), '\0');
      size_t got = 0;
      if (file->Seek(size - tail.size()) == kErrOk &&
          file->Read(last.data(), last.size(), got) == kErrOk && got == last.size() &&
          last == tail) {
        if (file->Close() != kErrOk) log_.Write(1, "Couldn't close " + Quoted(ticPath) + "!");
        return;
      }
    }
    // A last line without its line end must not swallow the ERROR line.
    std::string line;
    if (size > 0) {
      char last = 0;
      size_t got = 0;
      if (file->Seek(size - 1) == kErrOk && file->Read(&last, 1, got) == kErrOk && got == 1 &&
          last != '\n') {
        line = "\r\n";
      }
      (void)file->SeekEnd();
    }
    line += error + "\r\n";
    if (file->Write(line) != kErrOk) log_.Write(1, "Error writing " + Quoted(ticPath) + "!");
    if (file->Close() != kErrOk) log_.Write(1, "Couldn't close " + Quoted(ticPath) + "!");
  }
}

std::string_view RejectText(uint8_t reason) {
  static constexpr std::string_view kTexts[] = {
      "",
      "File locked or not in InBound",
      "CRC-Error",
      "Unknown area",
      "Sender not connected to area",
      "Sender not SEND-connected to area",
      "Wrong password",
      "Couldn't move file",
      "Dupe",
      "Not for us",
      "Unlisted sender",
  };
  return reason < std::size(kTexts) ? kTexts[reason] : std::string_view();
}

}  // namespace kv
