// The FrontDoor file queue: a 1024-byte header, then one variable-length
// entry per queued file, to the end of the file. The mailer reads it, marks
// entries it has sent and removes them; this system only appends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/log.h"

namespace kv {

constexpr size_t kFdHeaderSize = 1024;
constexpr std::string_view kFdSignature{"FrontDoor File Queue\x1a\0", 22};
constexpr uint16_t kFdRevision = 0x0100;
// An entry's fields before its three texts: the time queued, the flags and
// the second time, after the 16-bit length.
constexpr size_t kFdEntryFixedSize = 12;
// An entry whose length is this or less holds no file.
constexpr uint16_t kFdTooSmall = 14;

// Flag bits of an entry.
constexpr uint32_t kFdAlways = 0x04000000;  // set in every entry this system writes
constexpr uint32_t kFdDelete = 0x00000002;
constexpr uint32_t kFdTruncate = 0x00000008;
constexpr uint32_t kFdCrash = 0x00200000;
constexpr uint32_t kFdDirect = 0x00400000;
constexpr uint32_t kFdHold = 0x00100000;
// Set by the mailer only: 40 marks an archive it has taken up, 40000000 and
// 80000000 one that it is done with (80000000: sent).
constexpr uint32_t kFdTaken = 0x00000040;
constexpr uint32_t kFdDone = 0x40000000;
constexpr uint32_t kFdSent = 0x80000000;

struct tFdHeader {
  uint32_t Created = 0;  // seconds since 1970, local time
  uint32_t Second = 0;   // written equal to Created
  uint32_t Zero1 = 0;
  uint32_t Zero2 = 0;
};

enum tFdHeaderCheck : uint8_t { hcValid, hcBadSignature, hcBadRevision };

// Appends kFdHeaderSize bytes.
void EncodeFdHeader(const tFdHeader& header, std::string& out);
// hcBadSignature also when the bytes are too few to hold the header's fields.
[[nodiscard]] tFdHeaderCheck DecodeFdHeader(std::string_view in, tFdHeader& header);

struct tFdEntry {
  uint32_t Queued = 0;  // seconds since 1970, local time
  uint32_t Flags = 0;
  uint32_t Second = 0;  // written equal to Queued
  std::string Addr;     // zone:net/node[.point], no domain
  std::string Path;
  std::string Third;  // written empty
};

// Appends the length and the entry: 2 + 15 + the text lengths, each text cut
// to 255 characters.
void EncodeFdEntry(const tFdEntry& entry, std::string& out);

// The entries of a queue file (header included) that hold a file, in file
// order, and where the last whole entry ends. An entry whose length runs past
// the end of the file is not read; everything from there is `Tail` bytes.
struct tFdEntries {
  std::vector<tFdEntry> Entries;
  size_t End = kFdHeaderSize;  // offset after the last whole entry
  size_t Tail = 0;             // bytes after End
};
// Too-small entries, garbage after an entry's texts and an entry cut short
// are logged when a log is given.
[[nodiscard]] tFdEntries ReadFdEntries(std::string_view queue, tLog* log);

}  // namespace kv
