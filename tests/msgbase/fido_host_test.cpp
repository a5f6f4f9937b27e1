// *.MSG areas in a real directory of the host.
#include <gtest/gtest.h>

#include <algorithm>

#include "fakes/scratch_dir.h"
#include "msgbase/fido_msg.h"
#include "msgbase/open_area.h"
#include "platform/host_platform.h"

namespace kv {
namespace {

using namespace std::string_literals;

// Uses *.MSG areas through the host platform instead of the in-memory one, to check the letter
// case of file names and the creation of directories. SetUp makes an empty netmail directory
// inside a scratch directory. Names and Read look at the disk past the area object, so what it
// wrote is judged independently of what it reports.
class FidoHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    dir_ = scratch_.Path() + "/netmail";
    ASSERT_EQ(host_->MakeDir(dir_), 0);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const tDirEntry& e : host_->FindFiles(dir_ + "/*", saFiles | saHidden)) {
      names.push_back(e.Name);
    }
    // The order of a real directory listing is not fixed, so names are sorted before a test
    // compares them.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Failures come back as marker texts that show up in a failed comparison. Content past 4096
  // bytes is cut.
  std::string Read(std::string_view name) {
    std::unique_ptr<tFile> file;
    if (host_->Open(dir_ + "/" + std::string(name), omRead, file) != 0) return "<missing>";
    std::string out(4096, '\0');
    size_t got = 0;
    if (file->Read(out.data(), out.size(), got) != 0) return "<unreadable>";
    out.resize(got);
    return out;
  }

  std::unique_ptr<tPlatform> host_ = MakeHostPlatform();
  tScratchDir scratch_{*host_};
  std::string dir_;
};

TEST_F(FidoHost, WritesLowerCaseNamesAndReadsUpperCaseOnes) {
  std::unique_ptr<tFile> file;
  ASSERT_EQ(host_->Open(dir_ + "/3.MSG", omCreate, file), 0);
  ASSERT_EQ(file->Write(std::string(190, '\0') + "theirs\r" + '\0'), 0);
  ASSERT_EQ(file->Close(), 0);

  // The F in front of the directory gives a *.MSG area, as the files checked below show.
  tOpenedArea opened = OpenMsgArea(*host_, "F" + dir_);
  ASSERT_EQ(opened.Result, oaOpened);
  tMsgBase& base = *opened.Base;
  base.SetAreaKind(akNetmail);
  tMsgHeader header;
  header.To = "Joe";
  header.Dest = ParseAddress("2:240/5.1");
  header.Orig = ParseAddress("2:240/1");
  ASSERT_EQ(base.WriteMessage(header, "ours\r"), 0);
  EXPECT_EQ(base.GetMsgNumber(), 4);
  // 3.MSG counts in spite of its upper case, so the new message is number 4.
  EXPECT_EQ(Names(), (std::vector<std::string>{"3.MSG", "4.msg"}));
  // Past the 190-byte header, TOPT carries the destination's point 1 and INTL both addresses
  // without points, ahead of the caller's text.
  EXPECT_EQ(Read("4.msg").substr(190), "\x01TOPT 1\r\x01INTL 2:240/5 2:240/1\rours\r"s + '\0');

  // There is no message 1, so the seek stops at the next number that exists, 3.
  base.SeekFirst(1);
  base.ReadHeader();
  EXPECT_EQ(base.GetMsgNumber(), 3);
  base.RewindText();
  EXPECT_EQ(base.ReadLine(), "theirs");
  base.SeekNext();
  const tMsgHeader& read = base.ReadHeader();
  EXPECT_EQ(read.To, "Joe");
  EXPECT_EQ(FormatAddress(read.Dest), "2:240/5.1");
  EXPECT_EQ(base.KillMessage(), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"3.MSG"});
  EXPECT_EQ(base.CloseArea(), 0);
}

TEST_F(FidoHost, CreateAreaMakesTheDirectories) {
  tFidoMsgBase base(*host_);
  base.SetAreaPath(scratch_.Path() + "/a/b/c");
  EXPECT_FALSE(base.AreaExists());
  // Three levels, a, b and c, are missing and are made by this one call.
  EXPECT_EQ(base.CreateArea(0, 0), 0);
  EXPECT_TRUE(base.AreaExists());
  // OpenArea has not been called: the last-read pointer needs just the directory.
  EXPECT_EQ(base.SetLastRead(5), 0);
  EXPECT_EQ(base.GetLastRead(), 5);
}

}  // namespace
}  // namespace kv
