/*
 * Serves reads and writes at any position from one in-memory window that starts at a multiple of
 * kBufferedWindow. Read and Write move through their range window by window: EnsureWindow compares
 * the wanted start with the loaded one, and LoadWindow flushes changed bytes before it replaces
 * them. pos_ and size_ are kept here, so the underlying file is positioned anew before each window
 * transfer.
 */
#include "msgbase/buffered_file.h"

#include <algorithm>
#include <cstring>

#include "msgbase/msg_files.h"

namespace kv {

int16_t tBufferedFile::Open(std::string_view name, tOpenMode mode) {
  if (int16_t rc = Close(); rc != 0) return rc;
  std::unique_ptr<tFile> file;
  if (int16_t rc = OpenRetried(platform_, name, mode, file); rc != 0) return rc;
  uint64_t size = 0;
  if (int16_t rc = file->Size(size); rc != 0) {
    (void)file->Close();
    return rc;
  }
  file_ = std::move(file);
  size_ = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
  pos_ = 0;
  windowValid_ = false;
  dirty_ = false;
  window_.clear();
  return 0;
}

int16_t tBufferedFile::Flush() {
  if (!file_ || !dirty_) return 0;
  if (int16_t rc = file_->Seek(windowStart_); rc != 0) return rc;
  if (int16_t rc = WriteRetried(*file_, window_); rc != 0) return rc;
  // Cleared only after the write succeeded, so the bytes of a failed flush stay due for the next
  // one.
  dirty_ = false;
  return 0;
}

int16_t tBufferedFile::Close() {
  if (!file_) return 0;
  int16_t rc = Flush();
  int16_t closeRc = file_->Close();
  // The file is released even when the flush failed; the unwritten bytes are then dropped and the
  // caller learns of it only from the code.
  file_.reset();
  windowValid_ = false;
  dirty_ = false;
  window_.clear();
  return rc != 0 ? rc : closeRc;
}

int16_t tBufferedFile::LoadWindow(uint32_t start) {
  if (int16_t rc = Flush(); rc != 0) return rc;
  // Invalid while being refilled: a failed read would otherwise leave wrong bytes that
  // EnsureWindow takes for the old window.
  windowValid_ = false;
  window_.assign(kBufferedWindow, '\0');
  size_t have = 0;
  if (start < size_) {
    if (int16_t rc = file_->Seek(start); rc != 0) return rc;
    while (have < kBufferedWindow) {
      size_t got = 0;
      if (int16_t rc = ReadRetried(*file_, window_.data() + have, kBufferedWindow - have, got);
          rc != 0) {
        return rc;
      }
      if (got == 0) break;
      have += got;
    }
  }
  window_.resize(have);
  windowStart_ = start;
  windowValid_ = true;
  return 0;
}

int16_t tBufferedFile::EnsureWindow(uint32_t pos) {
  // Position 2500 gives 2500 - 452 = 2048, the start of the third window.
  uint32_t start = pos - pos % kBufferedWindow;
  if (windowValid_ && windowStart_ == start) return 0;
  return LoadWindow(start);
}

int16_t tBufferedFile::Read(char* buf, size_t count, size_t& got) {
  got = 0;
  if (!file_) return kErrFileNotOpen;
  while (got < count && pos_ < size_) {
    if (int16_t rc = EnsureWindow(pos_); rc != 0) return rc;
    size_t offset = pos_ - windowStart_;
    if (offset >= window_.size()) break;  // the file is shorter than it said
    size_t n = std::min(count - got, window_.size() - offset);
    std::memcpy(buf + got, window_.data() + offset, n);
    got += n;
    pos_ += static_cast<uint32_t>(n);
  }
  return 0;
}

int16_t tBufferedFile::Write(std::string_view data) {
  if (!file_) return kErrFileNotOpen;
  while (!data.empty()) {
    if (int16_t rc = EnsureWindow(pos_); rc != 0) return rc;
    size_t offset = pos_ - windowStart_;
    // 100 bytes at position 1000 go in as 24 up to the window's end, then 76 into the window at
    // 1024.
    size_t n = std::min<size_t>(data.size(), kBufferedWindow - offset);
    if (window_.size() < offset + n) window_.resize(offset + n, '\0');
    window_.replace(offset, n, data.substr(0, n));
    dirty_ = true;
    pos_ += static_cast<uint32_t>(n);
    size_ = std::max(size_, pos_);
    data.remove_prefix(n);
  }
  return 0;
}

}  // namespace kv
