// DOS and run-time I/O error numbers. Every failing file operation of the
// system reports one of these; 0 means success.
#pragma once

#include <cstdint>

namespace kv {

constexpr int16_t kErrOk = 0;
constexpr int16_t kErrInvalidFunction = 1;  // also: no file-sharing support
constexpr int16_t kErrFileNotFound = 2;
constexpr int16_t kErrPathNotFound = 3;
constexpr int16_t kErrTooManyOpenFiles = 4;
constexpr int16_t kErrAccessDenied = 5;
constexpr int16_t kErrInvalidHandle = 6;
constexpr int16_t kErrNotSameDevice = 17;
constexpr int16_t kErrNoMoreFiles = 18;
constexpr int16_t kErrSharing = 32;
constexpr int16_t kErrLockViolation = 33;
constexpr int16_t kErrFileExists = 80;
constexpr int16_t kErrDiskRead = 100;
constexpr int16_t kErrDiskWrite = 101;  // also: disk full
constexpr int16_t kErrFileNotOpen = 103;

}  // namespace kv
