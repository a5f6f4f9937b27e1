// A tPlatform that hands every call to another one. A fake that changes a few
// calls (fails them, counts them, scripts them) derives from it and overrides
// only those.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kv {

// Passes the calls of tPlatform on to the platform it was built with, arguments and results
// unchanged, and keeps no state but that reference. A derived fake overrides a method, does its
// own part and reaches the real work through Inner(). An override sees only the calls made on this
// object: calls the inner platform makes on itself stay inside it. With a tMemPlatform inside,
// CreateNewLike runs that object's own Open, so a fake that counts Open calls misses that one
// unless it overrides CreateNewLike too.
class tForwardingPlatform : public tPlatform {
 public:
  // Holds a reference and takes no ownership, so inner must outlive this object.
  explicit tForwardingPlatform(tPlatform& inner) : inner_(inner) {}

  int16_t Open(std::string_view path, tOpenMode mode, std::unique_ptr<tFile>& file) override {
    return inner_.Open(path, mode, file);
  }
  std::optional<tFileInfo> Stat(std::string_view path) override { return inner_.Stat(path); }
  int16_t OpenEntry(std::string_view path, std::unique_ptr<tFile>& file,
                    tDirEntry& entry) override {
    return inner_.OpenEntry(path, file, entry);
  }
  int16_t Remove(std::string_view path) override { return inner_.Remove(path); }
  int16_t Rename(std::string_view from, std::string_view to) override {
    return inner_.Rename(from, to);
  }
  int16_t Replace(std::string_view from, std::string_view to) override {
    return inner_.Replace(from, to);
  }
  int16_t MakeDir(std::string_view path) override { return inner_.MakeDir(path); }
  int16_t RemoveDir(std::string_view path) override { return inner_.RemoveDir(path); }
  int16_t SetFileTime(std::string_view path, int64_t mtime) override {
    return inner_.SetFileTime(path, mtime);
  }
  std::vector<tDirEntry> FindFiles(std::string_view pattern, uint8_t attrs) override {
    return inner_.FindFiles(pattern, attrs);
  }
  // Goes to the inner method of the same name, not through FindFiles above, so a fake that fails
  // listings has to override both.
  int16_t FindFilesCode(std::string_view pattern, uint8_t attrs,
                        std::vector<tDirEntry>& found) override {
    return inner_.FindFilesCode(pattern, attrs, found);
  }
  int16_t CreateUnique(std::string_view dir, std::string& path) override {
    return inner_.CreateUnique(dir, path);
  }
  int16_t CopyAccess(std::string_view model, std::string_view path) override {
    return inner_.CopyAccess(model, path);
  }
  int16_t CreateNewLike(std::string_view path, std::string_view model,
                        std::unique_ptr<tFile>& file) override {
    return inner_.CreateNewLike(path, model, file);
  }
  std::string FinalPath(std::string_view path) override { return inner_.FinalPath(path); }
  std::string HostPath(std::string_view path) override { return inner_.HostPath(path); }
  int16_t SyncChanges() override { return inner_.SyncChanges(); }

  using tPlatform::RunCommand;
  // The using line above keeps the other RunCommand overloads of tPlatform callable on this class;
  // declaring this override alone would hide them.
  int RunCommand(std::string_view cmdLine, const tCommandBounds& bounds) override {
    return inner_.RunCommand(cmdLine, bounds);
  }
  uint32_t ProcessId() override { return inner_.ProcessId(); }
  std::string HostName() override { return inner_.HostName(); }
  tProcessState ProcessState(uint32_t pid) override { return inner_.ProcessState(pid); }

  tDateTime Now() override { return inner_.Now(); }
  int64_t UnixNow() override { return inner_.UnixNow(); }
  tDateTime ToLocal(int64_t unixTime) override { return inner_.ToLocal(unixTime); }
  int64_t FromLocal(const tDateTime& local) override { return inner_.FromLocal(local); }
  void SleepMs(uint32_t ms) override { inner_.SleepMs(ms); }

  std::optional<std::string> GetEnv(std::string_view name) override { return inner_.GetEnv(name); }

  void SeedRandom(uint32_t seed) override { inner_.SeedRandom(seed); }
  uint32_t Random(uint32_t range) override { return inner_.Random(range); }

  uint64_t MemAvail() override { return inner_.MemAvail(); }

  std::string_view Interruption() override { return inner_.Interruption(); }

  void ConsoleWrite(std::string_view text) override { inner_.ConsoleWrite(text); }
  std::string ConsoleReadLine() override { return inner_.ConsoleReadLine(); }

 protected:
  // Lets an override hand the call on; calling the same method on this object instead would come
  // back to the override and recurse.
  [[nodiscard]] tPlatform& Inner() { return inner_; }

 private:
  // Bound once in the constructor; a reference member also rules out assigning one of these
  // objects to another.
  tPlatform& inner_;
};

}  // namespace kv
