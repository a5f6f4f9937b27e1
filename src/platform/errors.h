// DOS and run-time I/O error numbers. Every failing file operation of the
// system reports one of these; 0 means success.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// What a code means, in the words a sysop reads in the log after
// "Error {code}"; empty for a code without a fixed meaning.
[[nodiscard]] constexpr std::string_view ErrorText(int16_t code) {
  switch (code) {
    case kErrFileNotFound:
      return "no such file";
    case kErrPathNotFound:
      return "no such directory";
    case kErrTooManyOpenFiles:
      return "too many open files";
    case kErrAccessDenied:
      return "permission denied, or a read-only file system";
    case kErrNotSameDevice:
      return "not on the same file system";
    case kErrSharing:
    case kErrLockViolation:
      return "locked by another program";
    case kErrFileExists:
      return "the file exists";
    case kErrDiskRead:
      return "read error";
    case kErrDiskWrite:
      return "disk full, or a write error";
    default:
      return {};
  }
}

// "Error {code}", followed by " ({meaning})" when the code has one.
[[nodiscard]] inline std::string ErrorWithText(int16_t code) {
  std::string text = "Error " + std::to_string(code);
  if (std::string_view meaning = ErrorText(code); !meaning.empty()) {
    text += " (" + std::string(meaning) + ")";
  }
  return text;
}

}  // namespace kv
