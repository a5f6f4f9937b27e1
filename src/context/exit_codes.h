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
constexpr int kExitBusy = 7;          // busy semaphore found or not created
constexpr int kExitPtList = 8;        // the PTList cannot be opened
// HATCH wrote no TIC, whatever the reason: event scripts must be able to tell.
constexpr int kExitNotHatched = 9;
// CHECK logged at least one level-1 message about the configuration.
constexpr int kExitConfigErrors = 10;
constexpr int kExitBadOutbound = 250;  // outbound type not usable
constexpr int kExitBreak = 255;        // stopped by SIGINT, SIGTERM or SIGHUP

}  // namespace kv
