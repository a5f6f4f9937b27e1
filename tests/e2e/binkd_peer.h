// A real binkd on loopback for end-to-end tests: an answering daemon that a
// test starts and ends by its own process, and one polling session.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "e2e/scratch_node.h"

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

// A Kelvane node of two-node tests in a scratch node, with POSIX paths below
// it: one area FILES in fido/files/{area}, the USER section `users`, and
// `extraGeneral` lines (each ending in CR LF) added to GENERAL.
[[nodiscard]] std::string PairNodeConfig(const tScratchNode& node, const std::string& address,
                                         const std::string& users, const std::string& area,
                                         const std::string& extraGeneral = "");
// binkd's configuration for that node: its inbound and outbound, answering on
// the loopback port `port`, and the peer at loopback `peerPort` without a
// password.
[[nodiscard]] std::string PairBinkdConfig(const tScratchNode& node, const std::string& address,
                                          int port, const std::string& peer, int peerPort);

}  // namespace kv::test
