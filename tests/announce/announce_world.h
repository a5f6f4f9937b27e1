// A run on the in-memory host for the announcement tests: a configuration
// built in code, files received through the run's new-files list, and the
// *.MSG messages the announcements stored, read back through tFidoMsgBase.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/mem_platform.h"
#include "msgbase/fido_msg.h"
#include "run/run.h"
#include "tic/log_lines.h"
#include "tic/run_lists.h"

namespace kv::test {

// The fixed clock makes the dates and times in messages and file lists predictable, so the tests
// can compare them literally.
constexpr int64_t kJan5At090703 = 1704445623;  // 2024-01-05 09:07:03

// A stored message as the message base reports it.
struct tReadMsg {
  std::string From, To, Subject, Date, Time;
  tAddress Orig, Dest;
  bool Local = false, Private = false, KillSent = false;
  // A last line without a closing CR is kept too.
  std::vector<std::string> Lines;  // the text split at CR
};

// A test first adds groups and areas, then notes files with Receive, runs the announcement on run_
// and lists_, and finally checks Messages, Log and the console text of fs_.
class AnnounceWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    fs_.SetNow(kJan5At090703);
    ASSERT_TRUE(fs_.MakeDirs("/fido"));
    ASSERT_TRUE(run_.Log.OpenLog("/fido/kv.log", "KV", "test"));
    // Config() dereferences this pointer, so the object must exist before the settings below.
    run_.Config = std::make_unique<tConfig>();
    Config().BBS = "Test BBS";
    Config().MsgIdFile = "/fido/msgid.dat";
    // The first character is the type of the message base, the rest its path; AddGroup splits its
    // area the same way.
    Config().Netmail = "F/fido/netmail";
    ASSERT_TRUE(fs_.MakeDirs("/fido/netmail"));
  }

  tConfig& Config() { return *run_.Config; }

  tAnnounceGroup& AddGroup(uint8_t number, const std::string& area, uint8_t type = atEchomail) {
    tAnnounceGroup& group = Config().AnnounceGroups.emplace_back();
    group.Number = number;
    group.Area = area;
    group.Type = type;
    group.FromName = "Ann Bot";
    group.From = ParseAddress("2:240/500");
    group.ToName = "All";
    group.To = ParseAddress("2:240/0");
    group.Subj = "New files";
    // Creates the directory without the type letter, "F/mail/echo" giving "/mail/echo". A test
    // that needs a missing directory has to remove it again.
    if (area.size() > 1) fs_.MakeDirs(area.substr(1));
    return group;
  }
  tFileArea& AddArea(const std::string& tag, std::initializer_list<int> announce = {}) {
    tFileArea& area = Config().FileAreas.emplace_back();
    area.Area = tag;
    area.Path = "/files/" + tag;
    area.Addr = ParseAddress("2:240/500");
    // The group number itself is the index in the set, so the order of the list passed in doesn't
    // matter.
    for (int g : announce) area.Announce.set(static_cast<size_t>(g));
    return area;
  }
  tUser& AddLink(const std::string& name, const std::string& addr) {
    tUser& user = Config().Users.emplace_back();
    user.Name = name;
    user.Addr = ParseAddress(addr);
    user.Active = true;
    user.Flags = kUserNmAnnounce;
    return user;
  }
  static void Connect(tFileArea& area, tUser& user, bool receive = true) {
    // The link stores the address of the user, which must therefore stay in place as long as the
    // area is used.
    area.Links.push_back({&user, receive, true});
  }
  // A file of `size` bytes placed into the area and noted as received.
  void Receive(const tFileArea& area, const std::string& name, size_t size,
               const std::string& from = "2:240/1", const std::string& desc = "") {
    // The file is written before it is listed. A failed assertion leaves only this helper, and the
    // test itself runs on.
    ASSERT_TRUE(fs_.WriteFile(area.Path + "/" + name, std::string(size, 'x')));
    lists_.AddNewFile(fs_, area, area.Area, name, desc, ParseAddress(from));
  }

  // Every message of the *.MSG directory, in number order.
  std::vector<tReadMsg> Messages(const std::string& dir) {
    std::vector<tReadMsg> out;
    tFidoMsgBase base(fs_);
    base.SetAreaPath(dir);
    // A directory that can't be opened gives an empty list, just like one without messages; a test
    // for emptiness doesn't tell them apart.
    if (base.OpenArea() != 0) return out;
    for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
      base.ReadHeader();
      tReadMsg& msg = out.emplace_back();
      msg.From = base.GetFrom();
      msg.To = base.GetTo();
      msg.Subject = base.GetSubject();
      msg.Date = base.GetDate();
      msg.Time = base.GetTime();
      msg.Orig = base.GetOrig();
      msg.Dest = base.GetDest();
      msg.Local = base.GetAttrs(maLocal) != 0;
      msg.Private = base.GetAttrs(maPrivate) != 0;
      msg.KillSent = base.GetAttrs(maKillSent) != 0;
      base.RewindText();
      std::string line;
      // EndOfText is asked after each read, so the character returned by the read that meets the
      // end is not added to the line.
      for (char c = base.ReadChar(); !base.EndOfText(); c = base.ReadChar()) {
        if (c == '\r') {
          msg.Lines.push_back(line);
          line.clear();
        } else if (c != '\0') {
          line += c;
        }
      }
      if (!line.empty()) msg.Lines.push_back(line);
    }
    return out;
  }
  std::vector<std::string> Log() { return LogLines(fs_, "/fido/kv.log"); }

  // Must stay declared before run_, which is constructed with it and destroyed before it.
  tMemPlatform fs_;
  tOwnedRun run_{fs_};
  tRunLists lists_;
};

}  // namespace kv::test
