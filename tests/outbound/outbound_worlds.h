// The worlds the tOutbound contract runs in: one outbound of one kind over a
// platform, with the part of the mailer that the suite needs. A new kind
// joins with one world struct and one line in tOutboundWorlds.
//
// A world gives:
//   Name()                 the world's name in the test list
//   kBusyFiles             whether SetBusy makes IsBusy true in this kind
//   Platform(), Log()      what the outbound works on
//   Path(rel)              a path below the world's scratch directory
//   Outbound()             the outbound under test
//   MailerSent(link, path) the mailer has sent the file to the link and takes
//                          it off its queue (what it then does with the file
//                          itself is the suite's part)
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "context/log.h"
#include "fakes/fake_outbound.h"
#include "outbound/binkley.h"
#include "outbound/fd_outbound.h"
#include "outbound/fd_queue.h"
#include "platform/contract_worlds.h"
#include "util/address.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {

// Opens the world's log and makes the directories its outbound needs.
inline void PrepareWorld(tPlatform& platform, tLog& log, const std::string& root,
                         const std::vector<std::string>& dirs) {
  ASSERT_TRUE(log.OpenLog(root + "/kv.log", "KV", "contract"));
  for (const std::string& dir : dirs) ASSERT_TRUE(MakeDirs(platform, root + "/" + dir));
}

// The BinkleyTerm-style outbound in "fido/out", on the host or in memory.
template <class tPlace>
class tBinkleyWorld {
 public:
  static constexpr bool kBusyFiles = true;
  static std::string Name() { return tPlace::kIsHost ? "BinkleyHost" : "BinkleyMem"; }

  tBinkleyWorld() { PrepareWorld(Platform(), log_, place_.Root(), {"fido/out"}); }
  tPlatform& Platform() { return place_.Platform(); }
  tLog& Log() { return log_; }
  std::string Path(std::string_view rel) const { return place_.Root() + "/" + std::string(rel); }
  tOutbound& Outbound() { return outbound_; }

  // As binkd does: the file's line is marked done with "~", and the flow
  // file goes once all its lines are done.
  void MailerSent(const tUser& link, std::string_view path) {
    std::string flow = outbound_.FlowPath(link);
    for (char flavour : {'f', 'c', 'd', 'h'}) {
      flow[flow.size() - 3] = flavour;
      std::string content;
      if (ReadWholeFile(Platform(), flow, content) != kErrOk) continue;
      std::string left;
      bool pending = false;
      for (const std::string& line : SplitTextLines(content)) {
        std::string_view entry = line;
        if (!entry.empty() && (entry[0] == '#' || entry[0] == '^')) entry.remove_prefix(1);
        const bool done = line.rfind('~', 0) == 0 || entry == path;
        left += (done && line[0] != '~' ? "~" : "") + line + "\r\n";
        pending = pending || !done;
      }
      std::unique_ptr<tFile> file;
      if (!pending) {
        ASSERT_EQ(Platform().Remove(flow), kErrOk) << flow;
      } else {
        ASSERT_EQ(Platform().Open(flow, omCreate, file), kErrOk) << flow;
        ASSERT_EQ(file->Write(left), kErrOk) << flow;
        ASSERT_EQ(file->Close(), kErrOk) << flow;
      }
    }
  }

 private:
  // A second network, fsxnet, whose own zone 21 goes to the bare directory
  // "fido/fsxnet" beside the outbound.
  static tConfig MakeConfig() {
    tConfig config;
    config.Addresses = {ParseAddress("2:240/500@fidonet"), ParseAddress("21:1/100@fsxnet")};
    config.Domains = {{"fsxnet", "fsxnet"}};
    return config;
  }

  tPlace place_;
  tConfig config_ = MakeConfig();
  tLog log_{place_.Platform()};
  tBTOutbound outbound_{place_.Platform(), config_, log_, place_.Root() + "/fido/out",
                        config_.Addresses.front()};
};

// The FrontDoor-style outbound with its queue and lock in "fido/fd" and
// its archives below "fido/ticout", on the host or in memory.
template <class tPlace>
class tFrontDoorWorld {
 public:
  static constexpr bool kBusyFiles = false;
  static std::string Name() { return tPlace::kIsHost ? "FrontDoorHost" : "FrontDoorMem"; }

  tFrontDoorWorld() {
    PrepareWorld(Platform(), log_, place_.Root(), {"fido/fd", "fido/ticout", "fido/flags"});
  }
  tPlatform& Platform() { return place_.Platform(); }
  tLog& Log() { return log_; }
  std::string Path(std::string_view rel) const { return place_.Root() + "/" + std::string(rel); }
  tOutbound& Outbound() { return outbound_; }

  // As the mailer does: the file's entries get the sent bit 80000000.
  void MailerSent(const tUser& link, std::string_view path) {
    std::string queue;
    ASSERT_EQ(ReadWholeFile(Platform(), Path("fido/fd/queue.stq"), queue), kErrOk);
    std::string marked = queue.substr(0, kFdHeaderSize);
    for (tFdEntry entry : ReadFdEntries(queue, nullptr).Entries) {
      if (entry.Path == path && AddressMatches(ParseAddress(entry.Addr), link.Addr)) {
        entry.Flags |= kFdSent;
      }
      EncodeFdEntry(entry, marked);
    }
    std::unique_ptr<tFile> file;
    ASSERT_EQ(Platform().Open(Path("fido/fd/queue.stq"), omCreate, file), kErrOk);
    ASSERT_EQ(file->Write(marked), kErrOk);
    ASSERT_EQ(file->Close(), kErrOk);
  }

 private:
  tPlace place_;
  tLog log_{place_.Platform()};
  tFDOutbound outbound_{place_.Platform(),         log_,
                        Path("fido/fd/queue.stq"), Path("fido/fd/queue.lck"),
                        Path("fido/ticout"),       Path("fido/flags")};
};

// The fake that the tests of the outbound's callers use, naming its
// archives in "fido/arc".
class tFakeWorld {
 public:
  static constexpr bool kBusyFiles = true;
  static std::string Name() { return "Fake"; }

  tFakeWorld() { PrepareWorld(Platform(), log_, place_.Root(), {"fido/arc"}); }
  tPlatform& Platform() { return place_.Platform(); }
  tLog& Log() { return log_; }
  std::string Path(std::string_view rel) const { return place_.Root() + "/" + std::string(rel); }
  tOutbound& Outbound() { return outbound_; }
  void MailerSent(const tUser& link, std::string_view path) { outbound_.MarkSent(link.Addr, path); }

 private:
  tMemWorld place_;
  tLog log_{place_.Platform()};
  tFakeOutbound outbound_{place_.Platform(), place_.Root() + "/fido/arc"};
};

using tOutboundWorlds =
    ::testing::Types<tBinkleyWorld<tMemWorld>, tBinkleyWorld<tHostWorld>, tFakeWorld,
                     tFrontDoorWorld<tMemWorld>, tFrontDoorWorld<tHostWorld>>;

class tOutboundWorldNames {
 public:
  template <class W>
  static std::string GetName(int) {
    return W::Name();
  }
};

}  // namespace kv
