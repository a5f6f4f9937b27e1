// Processing one request: the sender checked, then its lines one by one.
#include <algorithm>
#include <vector>

#include "filefix/commands.h"
#include "filefix/filefix.h"
#include "msgbase/msgid.h"
#include "util/address.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

// Blanks, not tabs, are what a request line loses at its ends.
std::string_view TrimBlanks(std::string_view text) { return TrimRight(TrimLeft(text)); }

// The first link whose ADDR matches, in configuration order; an origin
// without zone, net and node is nobody.
tUser* IdentifySender(tConfig& config, const tAddress& orig) {
  if (orig.Zone == 0 && orig.Net == 0 && orig.Node == 0) return nullptr;
  for (tUser& user : config.Users) {
    if (AddressMatches(user.Addr, orig)) return &user;
  }
  return nullptr;
}

bool LinkMay(const tFileFix& fix, uint32_t permission) { return (fix.Link->May & permission) != 0; }

enum tCommandKind : uint8_t {
  ckRescan,
  ckResend,
  ckPause,
  ckResume,
  ckCompression,
  ckList,
  ckAvail,
  ckQuery,
  ckUnlinked,
  ckHelp,
  ckQuit,
  ckNote,
  ckPassword
};

struct tCommandWord {
  std::string_view Word;  // recognised by the beginning of the command
  tCommandKind Kind;
  size_t Skip = 0;  // the word and the character after it, for the parameter
};

// In the order they are tried: COMPRESSION before COMPRESS, and %LISTING is
// %LIST.
constexpr tCommandWord kCommandWords[] = {
    {"RESCAN", ckRescan},
    {"RESEND", ckResend},
    {"PAUSE", ckPause},
    {"RESUME", ckResume},
    {"PACK", ckCompression, 5},
    {"COMPRESSION", ckCompression, 12},
    {"COMPRESS", ckCompression, 9},
    {"LIST", ckList},
    {"AVAIL", ckAvail},
    {"QUERY", ckQuery},
    {"LINKED", ckQuery},  // what most robots call the list of connected areas
    {"UNLINKED", ckUnlinked},
    {"HELP", ckHelp},
    {"QUIT", ckQuit},
    {"NOTE", ckNote},
    {"PASSWORD", ckPassword},
    {"PWD", ckPassword},
};

// `parameter`: what follows the word; an area after a blank pauses or
// resumes that area alone.
void PauseOrResume(tFileFix& fix, bool resume, std::string_view parameter) {
  tLog& log = fix.Run.Log;
  if (!LinkMay(fix, kMayPause)) {
    log.Write(2, resume ? "User isn't allowed to resume" : "User isn't allowed to pause");
    Respond(fix, frMayNotPause, "");
    return;
  }
  if (!parameter.empty() && parameter.front() == ' ' && !TrimBlanks(parameter).empty()) {
    PauseAreas(fix, TrimBlanks(parameter), resume);
    return;
  }
  SetActive(fix, resume);
  Respond(fix, resume ? frResumed : frPaused, "");
  log.Write(3, resume ? "resumed." : "paused.");
}

void Compression(tFileFix& fix, std::string_view parameter) {
  if (!LinkMay(fix, kMayCompression)) {
    fix.Run.Log.Write(2, "User isn't allowed change compression");
    Respond(fix, frMayNotCompress, "");
    return;
  }
  SetCompression(fix, parameter);
}

void AnswerAndLog(tFileFix& fix, tResponseCode code, std::string_view logLine) {
  Respond(fix, code, "");
  fix.Run.Log.Write(3, logLine);
}

// A command that looks like a password change carries a secret: the log
// shows its word, not its value.
std::string LoggableCommand(std::string_view command) {
  std::string upper = UpperCase(command);
  if (upper.rfind("PW", 0) != 0 && upper.rfind("PASS", 0) != 0) return std::string(command);
  size_t blank = command.find(' ');
  if (blank == std::string_view::npos) return std::string(command);
  return std::string(command.substr(0, blank + 1)) + std::string(command.size() - blank - 1, '*');
}

void UnknownCommand(tFileFix& fix, std::string_view command) {
  fix.Run.Log.Write(2, "Unknown command \"" + LoggableCommand(command) + "\"");
  Respond(fix, frUnknownCommand, command);
  Respond(fix, frHelp, "");
}

// The parameter of %PASSWORD and %PWD follows the word after a blank; a
// longer word (%PWDX) is no password command.
void Password(tFileFix& fix, std::string_view command, size_t wordLength) {
  std::string_view rest = command.substr(wordLength);
  if (!rest.empty() && rest.front() != ' ') {
    UnknownCommand(fix, command);
    return;
  }
  ChangePassword(fix, TrimBlanks(rest));
}

// A line that began with "%", without it.
void HandleCommand(tFileFix& fix, tRequestState& state, std::string_view command) {
  const tCommandWord* found = nullptr;
  for (const tCommandWord& word : kCommandWords) {
    if (command.substr(0, word.Word.size()) == word.Word) {
      found = &word;
      break;
    }
  }
  if (found == nullptr) {
    UnknownCommand(fix, command);
    return;
  }
  switch (found->Kind) {
    case ckRescan:
      // Alone, it asks the areas connected below for a rescan.
      if (command.size() > found->Word.size() && command[found->Word.size()] == ' ') {
        RescanArea(fix, TrimBlanks(command.substr(found->Word.size())));
      } else {
        state.Rescan = true;
      }
      break;
    case ckResend:
      ResendFile(fix, TrimBlanks(command.substr(found->Word.size())));
      break;
    case ckPause:
      PauseOrResume(fix, false, command.substr(found->Word.size()));
      break;
    case ckResume:
      PauseOrResume(fix, true, command.substr(found->Word.size()));
      break;
    case ckCompression:
      Compression(fix, command.substr(std::min(found->Skip, command.size())));
      break;
    case ckList:
      AnswerAndLog(fix, frAreaList, "sent list of available areas");
      break;
    case ckAvail:
      SendUplinkAreas(fix);
      break;
    case ckQuery:
      AnswerAndLog(fix, frConnectedList, "sent list of connected areas");
      break;
    case ckUnlinked:
      AnswerAndLog(fix, frDisconnectedList, "sent list of disconnected areas");
      break;
    case ckHelp:
      AnswerAndLog(fix, frHelp, "sent help.");
      break;
    case ckQuit:
      state.Stop = true;
      break;
    case ckPassword:
      Password(fix, command, found->Word.size());
      break;
    case ckNote:
      state.Stop = true;
      state.DeleteRequest = false;
      fix.Run.Log.Write(3, "%NOTE");
      break;
  }
}

void ConnectLine(tFileFix& fix, std::string_view text, bool rescan) {
  if (!LinkMay(fix, kMayConnect)) {
    fix.Run.Log.Write(2, "User isn't allowed to connect areas");
    Respond(fix, frMayNotConnect, "");
    return;
  }
  ConnectAreas(fix, text, rescan);
}

}  // namespace

void HandleLine(tFileFix& fix, tRequestState& state, std::string_view rawLine) {
  const std::string upper = UpperCase(rawLine);
  std::string_view line = TrimBlanks(upper);
  if (line.empty() || line.front() == kCtrlA) return;
  if (line.front() == '%') {
    HandleCommand(fix, state, line.substr(1));
  } else if (line.substr(0, 3) == "---") {
    state.Stop = true;
  } else if (line.front() == '-') {
    std::string_view pattern = TrimBlanks(line.substr(1));
    if (!pattern.empty() && pattern.front() == '-') return;
    if (!LinkMay(fix, kMayDisconnect)) {
      fix.Run.Log.Write(2, "User isn't allowed to disconnect areas");
      Respond(fix, frMayNotDisconnect, "");
      return;
    }
    DisconnectAreas(fix, pattern);
  } else if (line.front() == '=') {
    ConnectLine(fix, TrimBlanks(line.substr(1)), true);
  } else if (line.substr(0, 3) == "...") {
    return;
  } else {
    if (line.front() == '+') line = TrimBlanks(line.substr(1));
    ConnectLine(fix, line, state.Rescan);
  }
}

void Respond(tFileFix& fix, tResponseCode code, std::string_view text) {
  ++fix.Answers;
  SendResponse(fix, code, text);
}

namespace {

// The MSGID data of the request's MSGID line among the control lines that
// open its text (every format gives its kludges there); a request of any
// length is not read further for it.
std::string RequestMsgId(tMsgBase& request) {
  request.RewindText();
  while (!request.EndOfText()) {
    const std::string line = request.ReadLine();
    if (line.empty()) continue;
    if (line.front() != kCtrlA) break;
    std::string id = MsgIdOfLine(line);
    if (!id.empty()) return id;
  }
  return {};
}

// Marks the request received, logs who sent it and identifies the link;
// false, after the one response, when the sender is unknown or its password
// is wrong. `password` receives the request's password, upper-cased.
bool AcceptRequest(tFileFix& fix, std::string& password) {
  tMsgBase& request = fix.Requests;
  tLog& log = fix.Run.Log;
  log.Write(3, "Processing msg #" + IntToStr(request.GetMsgNumber()));
  // Marked before anything can stop the processing, so that no request is
  // ever carried out twice. A mark that fails is no reason to leave the
  // request undone: the change may still reach the file when it is closed.
  request.RewindText();
  tMsgHeader header = request.Header();
  header.Attrs |= maReceived;
  if (request.UpdateHeader(header) != 0) {
    log.Write(1, "Couldn't mark msg #" + IntToStr(request.GetMsgNumber()) + " as received!");
  }

  const tAddress& orig = header.Orig;
  log.Write(2, "From: " + header.From + " (" + FormatAddress(orig) + ")");
  log.Write(5, "To: " + header.To + " (" + FormatAddress(header.Dest) + ")");
  // The subject is the password: it is compared, and never logged.
  password = UpperCase(header.Subject);

  fix.Link = IdentifySender(*fix.Run.Config, orig);
  if (fix.Link == nullptr) {
    log.Write(2, "Unlisted sender: " + FormatAddress(orig));
    Respond(fix, frUnlisted, "");
    return false;
  }
  if (UpperCase(fix.Link->Pwd) != password) {
    log.Write(2, "Wrong password!");
    Respond(fix, frWrongPassword, password);
    return false;
  }
  return true;
}

// A display line of the request (what ReadLine gives, at most 80
// characters) and the text line it belongs to.
struct tRequestLine {
  std::string Text;
  size_t Number;  // 1 for the first text line that is neither empty nor a control line
};

struct tRequestText {
  std::vector<tRequestLine> Lines;
  size_t FirstUnread = 0;  // the number of the first text line left unread; 0: none was
};

// The text lines of the request up to the bound. A text line longer than
// the wrap width comes in several display lines, each a line to handle as
// before; those past its first kTextLineMax characters are dropped, and so
// is the rest of a control line, however long.
tRequestText ReadRequestText(tMsgBase& request) {
  tRequestText text;
  size_t number = 0;
  size_t kept = 0;  // characters of the text line at hand
  bool counted = false;
  bool control = false;
  for (;;) {
    const bool continues = request.LineOpen();
    std::string line = request.ReadLine();
    if (line.empty() && request.EndOfText()) break;
    if (!continues) {
      kept = 0;
      counted = false;
      std::string_view trimmed = TrimBlanks(line);
      control = !trimmed.empty() && trimmed.front() == kCtrlA;
    }
    if (control || kept >= kTextLineMax) continue;
    line.resize(std::min(line.size(), kTextLineMax - kept));
    kept += line.size();
    if (TrimBlanks(line).empty()) continue;
    if (!counted) {
      if (number == kRequestLinesMax) {
        text.FirstUnread = number + 1;
        break;
      }
      ++number;
      counted = true;
    }
    text.Lines.push_back({std::move(line), number});
  }
  return text;
}

// The one answer about the lines that were not done.
void TellNotDone(tFileFix& fix, size_t firstLine, std::string_view why) {
  const std::string number = IntToStr(static_cast<int64_t>(firstLine));
  fix.Run.Log.Write(2, "Msg #" + IntToStr(fix.Requests.GetMsgNumber()) + ": line " + number +
                           " and the lines after it not done: " + std::string(why));
  SendResponse(fix, frNotDone,
               "Line " + number + " and the lines after it were not done: " + std::string(why) +
                   "; send them in a new request");
}

// A request that a signal stopped before its line `next` is new again, for
// the next SCAN.
void Unmark(tFileFix& fix, size_t next) {
  tMsgBase& request = fix.Requests;
  tMsgHeader header = request.Header();
  header.Attrs &= ~maReceived;
  if (request.UpdateHeader(header) != 0) {
    fix.Run.Log.Write(1, "Couldn't clear the received mark of msg #" +
                             IntToStr(request.GetMsgNumber()) + ": its lines from " +
                             IntToStr(static_cast<int64_t>(next)) + " on will not be done!");
  }
}

// ProcessRequest but for the answer gathered with ONERESPONSE.
tRequestOutcome CarryOutRequest(tFileFix& fix) {
  tRequestOutcome outcome;
  std::string password;
  if (!AcceptRequest(fix, password)) return outcome;
  tMsgBase& request = fix.Requests;
  // All lines first: every response rereads the request's header and rewinds
  // its text to set the reply link.
  const tRequestText text = ReadRequestText(request);
  outcome.Lines = text.Lines.empty() ? 0 : text.Lines.back().Number;

  tRequestState state;
  state.DeleteRequest = fix.Run.Config->DelReq;
  size_t firstNotDone = 0;
  std::string whyNotDone;
  for (size_t i = 0; i < text.Lines.size() && !state.Stop; ++i) {
    const tRequestLine& line = text.Lines[i];
    if (i > 0 && line.Number != text.Lines[i - 1].Number) {
      outcome.LinesDone = line.Number - 1;
      // Between two text lines a signal stops the request, which is then done
      // again whole by the next SCAN: what it did already comes to the same a
      // second time (connects, disconnects and settings are kept as they are,
      // lists and help are sent again). Not so once it has changed the
      // password: done again, it would fail on its own old password.
      if (fix.Run.Platform.Interrupted() && UpperCase(fix.Link->Pwd) == password) {
        Unmark(fix, line.Number);
        outcome.Interrupted = true;
        return outcome;
      }
      if (fix.Answers >= kRequestAnswersMax) {
        firstNotDone = line.Number;
        whyNotDone = "a request gets at most " + IntToStr(kRequestAnswersMax) + " answers";
        break;
      }
    }
    HandleLine(fix, state, line.Text);
  }
  if (firstNotDone == 0 && !state.Stop && text.FirstUnread != 0) {
    firstNotDone = text.FirstUnread;
    whyNotDone = "FileFix reads at most " + IntToStr(static_cast<int64_t>(kRequestLinesMax)) +
                 " lines of a request";
  }
  if (firstNotDone != 0) TellNotDone(fix, firstNotDone, whyNotDone);
  outcome.LinesDone = firstNotDone != 0 ? firstNotDone - 1 : outcome.Lines;

  outcome.DeleteRequest = state.DeleteRequest;
  return outcome;
}

}  // namespace

tRequestOutcome ProcessRequest(tFileFix& fix) {
  fix.Link = nullptr;
  fix.RequestMsgId = RequestMsgId(fix.Requests);
  fix.Answers = 0;
  fix.Requeued = 0;
  fix.Collected.reset();
  const tRequestOutcome outcome = CarryOutRequest(fix);
  // However the request ended, what it has answered so far goes out.
  SendCollectedResponse(fix);
  return outcome;
}

}  // namespace kv
