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
// The parameter of %PACK, %COMPRESS and %COMPRESSION.
void SetCompression(tFileFix& fix, std::string_view parameter);

}  // namespace kv
