// What STATUS found, gathered once (node_status.cpp) and written as text
// (status_text.cpp) or as a JSON document (status_json.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tic/run_context.h"

namespace kv {

// The version of the JSON document; a program checks it before it reads on.
constexpr int kStatusSchema = 1;

// Times are seconds since 1970 UTC; 0 stands for none.

enum tTicState : uint8_t {
  tsReady,    // its file is there whole: the next toss takes it
  tsLate,     // its file is missing or short, and TICWAIT still holds the TIC
  tsMissing,  // the same without TICWAIT, or after it: the next toss rejects it
};

struct tInboundTic {
  std::string Name, Area, File, From;
  int64_t Time = 0;
  tTicState State = tsReady;
  int64_t SecondsLeft = 0;  // of TICWAIT, for a late TIC
};

struct tBadTic {
  std::string Name, Area, File;
  int64_t Time = 0;
};

// The rejected TICs of one reason and one sender, newest first.
struct tBadGroup {
  int Reason = 0;  // the number of the ERROR line; 0 for a TIC without one
  std::string Text;
  std::string From;  // empty: the TIC names no sender
  std::vector<tBadTic> Tics;
};

struct tBadStatus {
  std::vector<tBadGroup> Groups;  // newest TIC first
  uint64_t Tics = 0;
  uint64_t OtherFiles = 0;  // files of BAD that are no TICs
  uint64_t OtherBytes = 0;
};

struct tLinkQueue {
  std::string Address, Name;
  uint64_t Files = 0, Bytes = 0;        // in the mailer's queue
  uint64_t Missing = 0;                 // queued, but not there any more
  uint64_t ArcFiles = 0, ArcBytes = 0;  // in the ArcList, to be packed
  int64_t Oldest = 0;                   // queued since
  bool Readable = true;
  bool Old = false;  // older than STATUSQUEUEDAYS
};

struct tPassthroughFile {
  std::string Name;
  uint64_t Size = 0;
  int64_t Time = 0;
  std::vector<std::string> WaitFor;  // link addresses, or "TIC {path}"
};

struct tPendingRequest {
  std::string Area, Uplink, Date;
  int64_t AgeDays = 0;
  std::vector<std::string> Links;
};

struct tDupeStatus {
  std::string File;
  bool Present = false;
  uint64_t Records = 0, Bytes = 0;
  int64_t Oldest = 0, Newest = 0;
};

enum tSemaphoreState : uint8_t { ssNone, ssHeld, ssStale, ssUnknown };

struct tSemaphoreStatus {
  std::string Path;
  tSemaphoreState State = ssNone;
  uint32_t Pid = 0;  // the run it names; 0: none
  int64_t Time = 0;
};

// One thing that needs a person: its kind ("bad", "queue", "semaphore") and
// a line that says what.
struct tAttention {
  std::string Kind, Text;
};

struct tNodeStatus {
  std::string Node;  // the first address
  int64_t Now = 0;
  int64_t LocalOffset = 0;  // local clock minus UTC, in seconds
  uint32_t TicWait = 0;
  uint32_t QueueDays = 0;
  std::vector<tInboundTic> Inbound;  // oldest first
  tBadStatus Bad;
  std::vector<tLinkQueue> Links;  // those with something queued
  std::vector<tPassthroughFile> Passthrough;
  std::vector<tPendingRequest> Requests;
  tDupeStatus Dupes;
  tSemaphoreStatus Semaphore;
  std::vector<tAttention> Attention;
};

[[nodiscard]] tNodeStatus GatherStatus(tRun& run);
[[nodiscard]] std::string StatusText(const tNodeStatus& status);
[[nodiscard]] std::string StatusJson(const tNodeStatus& status);
[[nodiscard]] std::string_view TicStateName(tTicState state);
[[nodiscard]] std::string_view SemaphoreStateName(tSemaphoreState state);

}  // namespace kv
