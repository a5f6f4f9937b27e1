// The exit codes of the program, each named once.
#pragma once

namespace kv {

constexpr int kExitOk = 0;
constexpr int kExitNoParams = 1;      // usage shown
constexpr int kExitUnknownParam = 2;  // a parameter that matches no rule
constexpr int kExitBadConfig = 3;     // fatal configuration error
constexpr int kExitNoConfig = 4;      // configuration file not found
constexpr int kExitLog = 5;           // no log defined, or it cannot be opened
constexpr int kExitArcList = 6;       // the toss cannot open the ArcList
constexpr int kExitBusy = 7;          // another run holds the busy semaphore
constexpr int kExitPtList = 8;        // the PTList cannot be opened
// HATCH wrote no TIC, whatever the reason: event scripts must be able to tell.
constexpr int kExitNotHatched = 9;
// CHECK logged at least one level-1 message about the configuration.
constexpr int kExitConfigErrors = 10;
// The busy semaphore cannot be created (FLAGDIR missing or not writable),
// or a run could not remove its own: waiting will not help, unlike 7, so a
// hook must not retry it.
constexpr int kExitBusyNotCreated = 11;
// A step failed (disk full, I/O error, a queue that stays locked) and what it
// left unfinished is kept for the next run: a TIC in the journal, an
// announcement still to write, an archive's records in the ArcList.
constexpr int kExitUnfinished = 12;
// STATUS found something that needs a person: TICs or files in BAD, a link's
// queue older than STATUSQUEUEDAYS, a stale busy semaphore.
constexpr int kExitNeedsPerson = 13;
constexpr int kExitBadOutbound = 250;  // outbound type not usable
constexpr int kExitBreak = 255;        // stopped by SIGINT, SIGTERM or SIGHUP

}  // namespace kv
