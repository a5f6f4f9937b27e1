// The two worlds the tPlatform contract runs in: the POSIX host in a fresh
// scratch directory, and tMemPlatform. Both map drive T: onto their scratch
// root, so each case can name its files DOS style ("T:\IN\X.TIC") or POSIX
// style (Root() + "/in/x.tic").
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fakes/mem_platform.h"
#include "fakes/scratch_dir.h"
#include "platform/host_platform.h"
#include "platform/platform.h"

namespace kv {

class tHostWorld {
 public:
  static constexpr bool kIsHost = true;
  tHostWorld() : platform_(MakeHostPlatform()), scratch_(*platform_) {
    setenv("KV_DRIVE_T", scratch_.Path().c_str(), 1);
  }
  ~tHostWorld() { unsetenv("KV_DRIVE_T"); }
  tPlatform& Platform() { return *platform_; }
  const std::string& Root() const { return scratch_.Path(); }
  // Permission bits of a file named by its host path.
  bool SetMode(const std::string& path, uint32_t mode) { return chmod(path.c_str(), mode) == 0; }
  // A second name for a file, both named by their host paths.
  bool MakeHardLink(const std::string& existing, const std::string& path) {
    return link(existing.c_str(), path.c_str()) == 0;
  }
  // A symbolic link at the host path `path` to `target`, as written.
  bool MakeSymlink(const std::string& path, const std::string& target) {
    return symlink(target.c_str(), path.c_str()) == 0;
  }
  std::optional<uint32_t> Mode(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_mode & 07777;
  }

 private:
  std::unique_ptr<tPlatform> platform_;
  tScratchDir scratch_;
};

class tMemWorld {
 public:
  static constexpr bool kIsHost = false;
  tMemWorld() {
    mem_.SetEnv("KV_DRIVE_T", root_);
    (void)mem_.MakeDirs(root_);
  }
  tPlatform& Platform() { return mem_; }
  const std::string& Root() const { return root_; }
  bool SetMode(const std::string& path, uint32_t mode) { return mem_.SetMode(path, mode); }
  bool MakeHardLink(const std::string& existing, const std::string& path) {
    return mem_.MakeHardLink(existing, path);
  }
  bool MakeSymlink(const std::string& path, const std::string& target) {
    return mem_.MakeSymlink(path, target);
  }
  std::optional<uint32_t> Mode(const std::string& path) { return mem_.Mode(path); }

 private:
  tMemPlatform mem_;
  std::string root_ = "/scratch/t";
};

using tWorlds = ::testing::Types<tHostWorld, tMemWorld>;

class tWorldNames {
 public:
  template <class W>
  static std::string GetName(int) {
    return W::kIsHost ? "Host" : "Mem";
  }
};

template <class W>
class tContract : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(world_.Root().empty()) << "no scratch directory"; }

  tPlatform& P() { return world_.Platform(); }
  // A name under the scratch root, POSIX style: Posix("in/x.tic").
  std::string Posix(std::string_view rel) const { return world_.Root() + "/" + std::string(rel); }
  // The same name DOS style: Dos("in/x.tic") is "T:\in\x.tic".
  static std::string Dos(std::string_view rel) {
    std::string out = "T:\\" + std::string(rel);
    for (char& c : out) {
      if (c == '/') c = '\\';
    }
    return out;
  }

  int16_t Put(std::string_view path, std::string_view text, tOpenMode mode = omCreate) {
    std::unique_ptr<tFile> f;
    if (int16_t rc = P().Open(path, mode, f); rc != 0) return rc;
    if (int16_t rc = f->Write(text); rc != 0) return rc;
    return f->Close();
  }

  std::optional<std::string> Get(std::string_view path) {
    std::unique_ptr<tFile> f;
    if (P().Open(path, omRead, f) != 0) return std::nullopt;
    std::string out;
    std::string block(1 << 16, '\0');
    size_t got = block.size();
    while (got == block.size()) {
      if (f->Read(block.data(), block.size(), got) != 0) return std::nullopt;
      out.append(block, 0, got);
    }
    return out;
  }

  W world_;
};

}  // namespace kv
