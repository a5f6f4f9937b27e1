// The message bases' own result codes, beside the DOS and run-time I/O codes
// of platform/errors.h that every format also passes on. 0 is success.
#pragma once

#include <cstdint>
#include <iterator>
#include <limits>

#include "platform/errors.h"

namespace kv {

// Keeps the first failing code of a series of steps in `first` (a later
// failure is a consequence, or at least not the cause to report); gives rc
// back, so that a step can return its own code.
constexpr int16_t KeepFirstFailure(int16_t& first, int16_t rc) {
  if (first == 0) first = rc;
  return rc;
}

// Every code below is the message bases' own: none is a code of
// platform/errors.h, and no two share a number (checked below), so that
// "Error {code}" in the log names one cause. The shared codes are 500-502,
// each format has a block of its own (*.MSG 1000, Ezycom 1100, Squish 1200,
// Hudson 5000); codes that sysops already know from the log (200, 99, 176,
// 300, 999, 1003) keep their numbers.

// The area cannot be used: *.MSG has no directory; a stand-in base of
// tests refuses every operation with it.
constexpr int16_t kErrAreaMissing = 500;
// CreateArea could not make the area's directory (*.MSG).
constexpr int16_t kErrAreaNotCreated = 501;
// The base's message numbers run beyond the signed 32-bit numbers that every
// format answers with (JAM's base number, Squish's next id): the base is
// refused rather than numbers wrapping to negative or colliding.
constexpr int16_t kErrNumbersExhausted = 502;
// The highest message number the interface carries.
constexpr int64_t kMaxMsgNumber = std::numeric_limits<int32_t>::max();

// *.MSG: the last open or new-message step.
constexpr int16_t kFidoErrNoMessage = 200;     // N.msg of the current number is missing
constexpr int16_t kFidoErrOpenMessage = 1000;  // it could not be opened
constexpr int16_t kFidoErrTempName = 1001;     // no temporary name for a new message
constexpr int16_t kFidoErrOpenTemp = 1002;     // the temporary file could not be opened

// Squish.
constexpr int16_t kSqErrAreaOpen = 176;      // CreateArea on a base this object has open
constexpr int16_t kSqErrIndexSeek = 300;     // the index file could not be positioned
constexpr int16_t kSqErrNoIndex = 999;       // no index loaded
constexpr int16_t kSqErrMessageGone = 1003;  // the current message was deleted meanwhile
constexpr int16_t kSqErrHeaderLen = 1201;    // base header length of 357 or more
constexpr int16_t kSqErrDamaged = 1202;      // a header, frame or chain that cannot be right

// Ezycom.
constexpr int16_t kEzErrAreaNumber = 1100;  // the identifier gives no area number (1 and up)
constexpr int16_t kEzErrNoMessage = 1101;   // no header of the current message to store
constexpr int16_t kEzErrAreaRange = 1102;   // an area beyond the root files' 1,536

// Hudson.
constexpr int16_t kHudErrTextFull = 99;        // MSGTXT.BBS holds more than 65,280 blocks
constexpr int16_t kHudErrInconsistent = 5000;  // files missing, of the wrong size or unequal
constexpr int16_t kHudErrBoard = 5001;         // a board outside 1-200
constexpr int16_t kHudErrNumbersFull = 5002;   // no 16-bit message number left
constexpr int16_t kHudErrNoMessage = 5003;     // no header of a message loaded to change
constexpr int16_t kHudErrLock = 5004;          // the lock could not be taken or released
constexpr int16_t kHudErrInfoRead = 5005;      // MSGINFO.BBS could not be read

// JAM reports the DOS codes: 2 (no header file), 5 (lock not had),
// 80 (CreateArea on an existing base), 100 (damaged or no JAM base), and
// kErrNumbersExhausted.

namespace msg_errors_check {
constexpr int16_t kOwn[] = {
    kErrAreaMissing,     kErrAreaNotCreated,  kErrNumbersExhausted, kFidoErrNoMessage,
    kFidoErrOpenMessage, kFidoErrTempName,    kFidoErrOpenTemp,     kSqErrAreaOpen,
    kSqErrIndexSeek,     kSqErrNoIndex,       kSqErrMessageGone,    kSqErrHeaderLen,
    kSqErrDamaged,       kEzErrAreaNumber,    kEzErrNoMessage,      kEzErrAreaRange,
    kHudErrTextFull,     kHudErrInconsistent, kHudErrBoard,         kHudErrNumbersFull,
    kHudErrNoMessage,    kHudErrLock,         kHudErrInfoRead};
constexpr int16_t kPlatform[] = {kErrOk,
                                 kErrInvalidFunction,
                                 kErrFileNotFound,
                                 kErrPathNotFound,
                                 kErrTooManyOpenFiles,
                                 kErrAccessDenied,
                                 kErrInvalidHandle,
                                 kErrNotSameDevice,
                                 kErrNoMoreFiles,
                                 kErrSharing,
                                 kErrLockViolation,
                                 kErrFileExists,
                                 kErrDiskRead,
                                 kErrDiskWrite,
                                 kErrFileNotOpen};
constexpr bool Distinct() {
  for (size_t i = 0; i < std::size(kOwn); ++i) {
    for (size_t j = i + 1; j < std::size(kOwn); ++j) {
      if (kOwn[i] == kOwn[j]) return false;
    }
    for (const int16_t platform : kPlatform) {
      if (kOwn[i] == platform) return false;
    }
  }
  return true;
}
static_assert(Distinct(), "a message base code shares its number with another code");
}  // namespace msg_errors_check

}  // namespace kv
