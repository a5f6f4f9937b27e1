// FileFix, the file-area manager reached by netmail: one request at a time
// from the netmail area that SCAN walks, answered by netmail into the same
// area.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/config_file.h"
#include "msgbase/msg_base.h"
#include "msgbase/system_netmail.h"
#include "tic/run_context.h"

namespace kv {

// Response codes: one netmail answers one result.
enum tResponseCode : uint8_t {
  frUnlisted = 1,
  frWrongPassword = 2,
  frUnknownCommand = 3,
  frMayNotDisconnect = 4,
  frMayNotConnect = 5,
  frMayNotRescan = 6,
  frUnknownArea = 7,
  frAlreadyConnected = 8,
  frNotConnected = 9,
  frMayNotPause = 10,
  frMayNotCompress = 11,
  frUnknownPacker = 12,
  frAreaList = 13,
  frNotImplemented = 14,
  frHelp = 15,
  frParameterNeeded = 16,
  frLinked = 17,
  frUnlinked = 18,
  frPaused = 19,
  frResumed = 20,
  frPackFiles = 21,
  frPackTics = 22,
  frPacker = 23,
  frNoRemoteChange = 24,
  frMandatory = 25,
  frConnectedList = 26,
  frDisconnectedList = 27,
  // Beyond the classic set: forwarding to uplinks and password changes.
  frRequestedFromUplink = 28,
  frPasswordChanged = 29,
  frMayNotChangePassword = 30,
  frInvalidPassword = 31,
  frUplinkNotAllowed = 32,  // an uplink has it; the link's LEVEL or GROUPS keep it out
  // What a request asked for and did not get (the lines past its bounds),
  // and why.
  frNotDone = 33,
  // %RESEND and %RESCAN: files queued again, or why not.
  frSentAgain = 34,
  frNotSentAgain = 35,
  // One area paused or resumed for the link alone, or not to be paused.
  frAreaPaused = 36,
  frAreaResumed = 37,
  frAreaNoPause = 38,
  // %AVAIL: the areas of the uplinks' area lists that are not here.
  frUplinkAreaList = 39,
  // A connect past the link's MAXAREAS; the text is the bound.
  frAreaLimit = 40,
};

// What one request may cost. Its text is read up to kRequestLinesMax lines
// (empty lines and control lines not counted; of a longer line the first
// kTextLineMax characters are kept, as of any text line read), and no line is
// begun once the request has had kRequestAnswersMax answers. One more answer
// says where the lines not done begin, and why.
constexpr size_t kRequestLinesMax = 200;
constexpr uint32_t kRequestAnswersMax = 50;

// What the processing of the requests of one SCAN works with. Requests is
// positioned on the request being processed; responses are written through
// Responses, an object of its own on the same area.
struct tFileFix {
  tRun& Run;
  tMsgBase& Requests;
  tMsgBase& Responses;
  tUser* Link = nullptr;          // the sender, once identified
  std::string RequestMsgId = {};  // MSGID data of the request; answers name it in REPLY
  uint32_t Answers = 0;           // those of the request at hand, by Respond
  uint32_t Requeued = 0;          // files it had sent again, against RESCANMAX
  // With ONERESPONSE: the one answer of the request at hand, its results
  // gathered in order until the request ends.
  std::optional<tSystemNetmail> Collected = {};
};

// How the processing of one request ended.
struct tRequestOutcome {
  // A signal stopped it between two lines; it is not marked received, so
  // the next SCAN carries it out again.
  bool Interrupted = false;
  size_t LinesDone = 0;  // the text lines carried out
  size_t Lines = 0;      // the text lines read
  // DELREQ is on and no %NOTE kept it: the request goes once its changes to
  // the configuration are written.
  bool DeleteRequest = false;
};

// Processes the request that Requests is positioned on (its header loaded):
// marks it received, checks sender and password, carries out its lines and
// answers each result.
[[nodiscard]] tRequestOutcome ProcessRequest(tFileFix& fix);

// Writes one response to the request and links the request to it as a reply;
// with ONERESPONSE, adds it to the request's one answer instead.
void SendResponse(tFileFix& fix, tResponseCode code, std::string_view text);
// With ONERESPONSE, writes the answer gathered for the request, if any.
void SendCollectedResponse(tFileFix& fix);
// SendResponse for a result of the request's lines, counted in Answers.
void Respond(tFileFix& fix, tResponseCode code, std::string_view text);

}  // namespace kv
