// The message bases' own result codes, beside the DOS and run-time I/O codes
// of platform/errors.h that every format also passes on. 0 is success.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/errors.h"

namespace kv {

// CreateArea could not make the area's directory (*.MSG).
constexpr int16_t kErrAreaNotCreated = 1;
// The area cannot be used: *.MSG has no directory; a stand-in base of
// tests refuses every operation with it.
constexpr int16_t kErrAreaMissing = 500;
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
constexpr int16_t kSqErrHeaderLen = 1001;    // base header length of 357 or more
constexpr int16_t kSqErrDamaged = 1002;      // a header, frame or chain that cannot be right
constexpr int16_t kSqErrMessageGone = 1003;  // the current message was deleted meanwhile

// Ezycom.
constexpr int16_t kEzErrAreaNumber = 1100;  // the identifier gives no area number (1 and up)
constexpr int16_t kEzErrNoMessage = 1101;   // no header of the current message to store
constexpr int16_t kEzErrAreaRange = 1102;   // an area beyond the root files' 1,536

// Hudson.
constexpr int16_t kHudErrTextFull = 99;         // MSGTXT.BBS holds more than 65,280 blocks
constexpr int16_t kHudErrLock = 5;              // the lock could not be taken or released
constexpr int16_t kHudErrInfoRead = 1;          // MSGINFO.BBS could not be read
constexpr int16_t kHudErrInconsistent = 5000;   // files missing, of the wrong size or unequal
constexpr int16_t kHudErrBoard = 5001;          // a board outside 1-200
constexpr int16_t kHudErrNumbersFull = 5002;    // no 16-bit message number left
constexpr int16_t kHudErrNoMessage = 5003;      // no header of a message loaded to change

// JAM reports the DOS codes: 2 (no header file), 5 (lock not had),
// 80 (CreateArea on an existing base), 100 (damaged or no JAM base), and
// kErrNumbersExhausted.

}  // namespace kv
