// A real binkd on loopback for end-to-end tests: an answering daemon that a
// test starts and ends by its own process, and one polling session.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace kv::test {

class tBinkdPeer {
 public:
  tBinkdPeer() = default;
  tBinkdPeer(const tBinkdPeer&) = delete;
  tBinkdPeer& operator=(const tBinkdPeer&) = delete;
  ~tBinkdPeer() { Stop(); }

  // The binkd program, or empty when it is not installed.
  [[nodiscard]] static std::string Program();
  // A loopback port that nothing listens on right now.
  [[nodiscard]] static int FreePort();

  // Starts `binkd -s config` (bounded to 60 seconds) and waits until it
  // listens on the port; false when it does not within a few seconds.
  [[nodiscard]] bool StartAnswerer(const std::filesystem::path& config, int port);
  // Ends the answerer, if one runs, and waits for it.
  void Stop();

  // One session of `binkd -p -P address config`, bounded to 30 seconds; its
  // exit code.
  [[nodiscard]] static int Poll(const std::filesystem::path& config, const std::string& address);

 private:
  pid_t pid_ = -1;
};

}  // namespace kv::test
