// The message bases' own result codes, beside the DOS and run-time I/O codes
// of platform/errors.h that every format also passes on. 0 is success.
#pragma once

#include <cstdint>

#include "platform/errors.h"

namespace kv {

// CreateArea could not make the area's directory (*.MSG).
constexpr int16_t kErrAreaNotCreated = 1;
// The area cannot be used: *.MSG has no directory; a format this build cannot
// use yet refuses every operation with it.
constexpr int16_t kErrAreaMissing = 500;

// *.MSG: the last open or new-message step.
constexpr int16_t kFidoErrNoMessage = 200;     // N.msg of the current number is missing
constexpr int16_t kFidoErrOpenMessage = 1000;  // it could not be opened
constexpr int16_t kFidoErrTempName = 1001;     // no temporary name for a new message
constexpr int16_t kFidoErrOpenTemp = 1002;     // the temporary file could not be opened

}  // namespace kv
