// The lines of a FileFix request and what each does to the link.
#pragma once

#include <string_view>

#include "filefix/filefix.h"

namespace kv {

// What the lines of one request have set so far.
struct tRequestState {
  bool Rescan = false;         // RESCAN seen: later connect lines rescan
  bool DeleteRequest = false;  // starts as DELREQ; %NOTE clears it
  bool Stop = false;           // %QUIT, %NOTE or a tear line: ignore the rest
};

// One line of the request text, as ReadLine returned it.
void HandleLine(tFileFix& fix, tRequestState& state, std::string_view line);

// Connects the link to the areas the text names ("pattern" or "pattern,R").
void ConnectAreas(tFileFix& fix, std::string_view text, bool rescan);
void DisconnectAreas(tFileFix& fix, std::string_view pattern);
// Pauses (off) or resumes (on) the link.
void SetActive(tFileFix& fix, bool on);
// %PAUSE <pattern> (off) and %RESUME <pattern> (on): the connected areas the
// pattern names paused or resumed for the link alone.
void PauseAreas(tFileFix& fix, std::string_view pattern, bool resume);
// The parameter of %PACK, %COMPRESS and %COMPRESSION.
void SetCompression(tFileFix& fix, std::string_view parameter);
// %PASSWORD and %PWD: the link's PWD (FileFix and TIC password) replaced by
// the parameter, for a link with the PASSWORD permission. The new password
// is never logged nor quoted back.
void ChangePassword(tFileFix& fix, std::string_view password);

// %RESEND <file> <area>: the file queued for the link again with a new TIC.
void ResendFile(tFileFix& fix, std::string_view parameter);
// %RESCAN <area> [N|Nd]: the last N files of the area, those of its last N
// days, or all of them, queued for the link again, each with a new TIC.
void RescanArea(tFileFix& fix, std::string_view parameter);

// A connect pattern that names no area here: asked for at the first uplink
// that carries each tag it names, or added to an earlier request for it.
// When only uplinks that the link's LEVEL or GROUPS keep out would take it,
// the link is told so. False, with nothing answered, when no uplink takes
// any of them, so the area is unknown.
[[nodiscard]] bool ForwardToUplinks(tFileFix& fix, std::string_view pattern);

// A connect that would take the link past its MAXAREAS (its own, or
// GENERAL's when it has none; 0: no bound) with `adding` more areas: true,
// once it is answered with the bound and logged with `what`.
[[nodiscard]] bool RefuseOverAreaLimit(tFileFix& fix, std::string_view what, size_t adding);

// %AVAIL: the list of the areas the link may ask for at the uplinks (from
// their AREALIST files) that this system does not carry.
void SendUplinkAreas(tFileFix& fix);

}  // namespace kv
