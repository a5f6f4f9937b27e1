// Where FileFix's edits land in the USER section.
#include "filefix/config_edit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config_file.h"
#include "context/log.h"
#include "fakes/mem_platform.h"
#include "tic/log_lines.h"
#include "util/address.h"

namespace kv {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test edits one configuration held in memory and compares the rendered text, so a line in
// the wrong place shows as well as a wrong value. The text has a setting named like a link's one
// outside USER, a remark between two links, and addresses written two ways: with a domain for
// Harry, without a zone for Paula.
class ConfigEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(log_.OpenLog("/kv.log", "KV", "test"));
    file_.LoadText(
        "[GENERAL]\r\nActive=keep\r\n[USER]\r\n"
        "USER=Harry\r\nADDR=2:240/1@fidonet\r\nACTIVE=Y\r\n;remark\r\n"
        "USER=Paula\r\nADDR=240/500.7\r\nAREA=NEWS,RS\r\n"
        "[MGRNAMES]\r\nMGRNAME=FileFix\r\n");
  }
  tUser Link(const char* name, const char* addr) {
    tUser user;
    user.Name = name;
    user.Addr = ParseAddress(addr);
    return user;
  }
  // Cuts from the USER header up to, not including, the MGRNAMES header. Both headers must be in
  // the text: substr throws when its start is npos.
  std::string User() {
    std::string text = file_.Render();
    size_t begin = text.find("[USER]");
    return text.substr(begin, text.find("[MGRNAMES]") - begin);
  }
  // Declared first because log_ and file_ are constructed from it; members are built in the order
  // they are declared.
  tMemPlatform platform_;
  tLog log_{platform_};
  tConfigFile file_{platform_};
};

TEST_F(ConfigEdit, SettingReplacesTheLinksOwnEntryOnly) {
  ASSERT_TRUE(WriteLinkSetting(file_, log_, Link("Harry", "2:240/1"), UserKeyword("ACTIVE"), "No"));
  EXPECT_EQ(User(),
            "[USER]\r\nUSER=Harry\r\nADDR=2:240/1@fidonet\r\nACTIVE=No\r\n;remark\r\n"
            "USER=Paula\r\nADDR=240/500.7\r\nAREA=NEWS,RS\r\n");
  // The GENERAL entry has the same keyword in another case; an edit that looked beyond the link's
  // block could hit it.
  EXPECT_NE(file_.Render().find("Active=keep"), std::string::npos);
}

TEST_F(ConfigEdit, NewSettingEndsTheBlockBeforeTheNextLinkOrAtTheSectionEnd) {
  ASSERT_TRUE(WriteLinkSetting(file_, log_, Link("Harry", "2:240/1"), UserKeyword("PACKER"), "1"));
  ASSERT_TRUE(
      WriteLinkSetting(file_, log_, Link("Paula", "2:240/500.7"), UserKeyword("ACTIVE"), "Yes"));
  // Harry's new entry goes above the remark, right after his last entry. It is written as
  // "Packer", while the replaced entry in the test above kept its spelling "ACTIVE".
  EXPECT_EQ(User(),
            "[USER]\r\nUSER=Harry\r\nADDR=2:240/1@fidonet\r\nACTIVE=Y\r\nPacker=1\r\n;remark\r\n"
            "USER=Paula\r\nADDR=240/500.7\r\nAREA=NEWS,RS\r\nActive=Yes\r\n");
  EXPECT_THAT(test::LogLines(platform_, "/kv.log"), IsEmpty());
}

TEST_F(ConfigEdit, AreaLinesAreAddedAfterAddrAndRemovedFromTheLinksBlockOnly) {
  ASSERT_TRUE(InsertAreaLine(file_, log_, Link("Harry", "2:240/1"), "FILES"));
  // NEWS stands in Paula's block, so asking for it under Harry must find nothing.
  EXPECT_EQ(RemoveAreaLine(file_, log_, Link("Harry", "2:240/1"), "NEWS"), std::nullopt);
  // The line of that tag, in any case; a pattern is no tag.
  EXPECT_EQ(RemoveAreaLine(file_, log_, Link("Paula", "2:240/500.7"), "N?WS"), std::nullopt);
  // The result is the tag as the file spells it, without the ",RS" that followed it on the line.
  EXPECT_EQ(RemoveAreaLine(file_, log_, Link("Paula", "2:240/500.7"), "news"), "NEWS");
  EXPECT_EQ(User(),
            "[USER]\r\nUSER=Harry\r\nADDR=2:240/1@fidonet\r\nArea=FILES\r\nACTIVE=Y\r\n;remark\r\n"
            "USER=Paula\r\nADDR=240/500.7\r\n");
}

TEST_F(ConfigEdit, ALinkWithoutAddrEntryIsLoggedAndNothingChanges) {
  const std::string before = file_.Render();
  tUser otto = Link("Otto", "2:240/9");
  EXPECT_FALSE(WriteLinkSetting(file_, log_, otto, UserKeyword("ACTIVE"), "No"));
  EXPECT_FALSE(InsertAreaLine(file_, log_, otto, "FILES"));
  EXPECT_EQ(file_.Render(), before);
  // One level 1 line for each of the two refused edits.
  EXPECT_THAT(test::LogLines(platform_, "/kv.log"),
              ElementsAre("1 User \"Otto\" (2:240/9) not found in ConfigFile!",
                          "1 User \"Otto\" (2:240/9) not found in ConfigFile!"));
}

}  // namespace
}  // namespace kv
