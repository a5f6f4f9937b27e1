// A random-access file through one 1024-byte window: reads and writes at any
// position go through the window, which is written back when dirty before
// another one is loaded, on Flush and on Close. Reading past the end yields
// fewer bytes; writing past it extends the file (a gap reads as zeros).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kv {

constexpr uint32_t kBufferedWindow = 1024;

class tBufferedFile {
 public:
  explicit tBufferedFile(tPlatform& platform) : platform_(platform) {}
  ~tBufferedFile() { (void)Close(); }
  tBufferedFile(const tBufferedFile&) = delete;
  tBufferedFile& operator=(const tBufferedFile&) = delete;

  // Opens (retried while another program holds the file); 0 or the code.
  [[nodiscard]] int16_t Open(std::string_view name, tOpenMode mode);
  [[nodiscard]] bool IsOpen() const { return file_ != nullptr; }

  // At the current position, which advances by the bytes moved.
  [[nodiscard]] int16_t Read(char* buf, size_t count, size_t& got);
  [[nodiscard]] int16_t Write(std::string_view data);
  void Seek(uint32_t pos) { pos_ = pos; }
  [[nodiscard]] uint32_t Pos() const { return pos_; }
  [[nodiscard]] uint32_t Size() const { return size_; }

  [[nodiscard]] int16_t Flush();
  // Flushes and closes; 0 or the first failing code. Closing a closed file is 0.
  [[nodiscard]] int16_t Close();

 private:
  [[nodiscard]] int16_t LoadWindow(uint32_t start);
  [[nodiscard]] int16_t EnsureWindow(uint32_t pos);

  tPlatform& platform_;
  std::unique_ptr<tFile> file_;
  std::string window_;  // the file's bytes from windowStart_, at most one window
  uint32_t windowStart_ = 0;
  bool windowValid_ = false;
  bool dirty_ = false;
  uint32_t size_ = 0;  // the file's size, buffered writes included
  uint32_t pos_ = 0;
};

}  // namespace kv
