// DESCCHARSET=UTF-8: the toss writes descriptions into files.bbs, files.lng
// and the announcements in UTF-8, recoded from the charset the TIC names
// (CP437 without a Charset line), while the TICs it forwards keep the bytes
// and the Charset line that came. NFH labels what it reads back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// FILES is announced in echomail (group 1, C:\FIDO\ECHO); Paula wants
// netmail announcements and receives what the hub sends.
std::string CharsetConfig(const std::string& descCharset) {
  std::string cfg = TossConfig();
  cfg = ReplaceLine(cfg, "[FILEAREAS]",
                    "[ANNOUNCEGROUPS]\nGROUP=1,Echo\nAREA=FC:\\FIDO\\ECHO\nSUBJ=New files\n"
                    "FROM=File Bot,2:240/500\nTO=All,2:240/0\n[FILEAREAS]");
  cfg = ReplaceLine(cfg, "BBSAREA=bbs_files", "BBSAREA=bbs_files\nANNOUNCE=1");
  cfg = ReplaceLine(cfg, "PWD=PNT", "PWD=PNT\nFLAGS=NMANNOUNCE");
  if (!descCharset.empty()) cfg = ReplaceLine(cfg, "BBS=", "BBS=Test BBS\n" + descCharset);
  return cfg;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct tCharsetCase {
  const char* What;
  const char* Setting;             // the DESCCHARSET line; empty: none
  std::string Desc;                // the TIC's Desc, as sent
  std::vector<std::string> Extra;  // further TIC lines (LDesc, Charset), as sent
  std::string Listed;              // the description's first line in the lists
  std::string Continued;           // its second line there; empty: none
  std::string LongName;            // the files.lng line; empty: no such file
  std::string Logged;              // a log line of the toss; empty: none looked for
};

TEST(DescCharset, ListsAndAnnouncementsInUtf8ForwardedTicsAsSent) {
  const tCharsetCase cases[] = {
      {"CP437 by default: umlauts and a box line",
       "DESCCHARSET=utf-8",
       "Sch\x94ne Gr\x81\xE1"
       "e",
       {"LDesc \xC9\xCD\xCD\xBB \xC4\xC4"},
       "Schöne Grüße",
       "╔══╗ ──"},
      {"Cyrillic of CP866, with a long name",
       "DESCCHARSET=UTF-8",
       "\x8F\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0",
       {"Charset CP866 2", "LDesc Longname: \x8F\xE0\xA8\xA2\xA5\xE2.zip"},
       "Привет мир",
       "Longname: Привет.zip",
       "FILE.ZIP Привет.zip\r\n"},
      {"already UTF-8: not encoded twice",
       "DESCCHARSET=UTF-8",
       "Grüße ─ Привет",
       {},
       "Grüße ─ Привет"},
      {"an unknown charset is read as CP437",
       "DESCCHARSET=UTF-8",
       "\x84",
       {"Charset KOI8-R 2"},
       "ä",
       "",
       "",
       "Unknown charset \"KOI8-R 2\", taken as CP437"},
      {"the default keeps every byte",
       "",
       "Sch\x94ne \xC4\xC4",
       {"LDesc \x8F\xE0\xA8", "Charset CP866 2"},
       "Sch\x94ne \xC4\xC4",
       "\x8F\xE0\xA8"},
  };
  for (const tCharsetCase& c : cases) {
    tScratchNode node;
    node.Write("fido/kelvane.cfg", CharsetConfig(c.Setting));
    node.Write("fido/echo/.keep", "");
    node.Write("fido/netmail/.keep", "");
    tTicDrop drop;
    drop.Extra = c.Extra;
    node.Write("fido/inbound/a.tic",
               Replaced(TicText(drop), "Desc A test file\r\n", "Desc " + c.Desc + "\r\n"));
    node.Write("fido/inbound/file.zip", drop.Content);
    const tRunResult run = node.Run({"TOSS"});
    ASSERT_EQ(run.ExitCode, 0) << c.What << run.Console;

    const std::string continued = c.Continued.empty() ? "" : " " + c.Continued + "\r\n";
    EXPECT_EQ(node.Read("fido/FILES/FILES/files.bbs"), "FILE.ZIP " + c.Listed + "\r\n" + continued)
        << c.What;
    if (!c.LongName.empty()) {
      EXPECT_EQ(node.Read("fido/FILES/FILES/files.lng"), c.LongName) << c.What;
    }
    // The echomail announcement and Paula's netmail list the file alike:
    // further lines 34 blanks in, after the date and size columns.
    const std::string listed =
        c.Listed + "\r" + (c.Continued.empty() ? "" : std::string(34, ' ') + c.Continued + "\r");
    EXPECT_THAT(node.Read("fido/echo/2.msg"), HasSubstr(listed)) << c.What;
    EXPECT_THAT(node.Read("fido/netmail/2.msg"), HasSubstr(listed)) << c.What;

    // The TIC for Paula carries what the hub sent.
    const std::vector<std::string> tics = FilesIn(node, "fido/TICOUT");
    ASSERT_EQ(tics.size(), 1u) << c.What;
    const std::string sent = node.Read("fido/TICOUT/" + tics[0]);
    EXPECT_THAT(sent, HasSubstr("\r\nDesc " + c.Desc + "\r\n")) << c.What;
    for (const std::string& line : c.Extra) EXPECT_THAT(sent, HasSubstr(line + "\r\n")) << c.What;
    if (!c.Logged.empty()) {
      EXPECT_THAT(node.Read("fido/KELVANE.LOG"), HasSubstr(c.Logged)) << c.What;
    }
  }
}

// NFH reads a UTF-8 files.bbs back and hatches with Charset UTF-8 4, so the
// next toss keeps the text as it is and the links learn what it is.
TEST(DescCharset, NewFilesHatchLabelsUtf8Descriptions) {
  tScratchNode node;
  std::string cfg =
      ReplaceLine(CharsetConfig("DESCCHARSET=UTF-8"), "FLAGS=CRC,DUPE", "FLAGS=CRC,DUPE,HATCH");
  node.Write("fido/kelvane.cfg", cfg);
  node.Write("fido/inbound/.keep", "");
  node.Write("fido/echo/.keep", "");
  node.Write("fido/netmail/.keep", "");
  node.Write("fido/FILES/FILES/new.zip", "123456789");
  node.Write("fido/FILES/FILES/plain.zip", "12345");
  const std::string bbs = "NEW.ZIP Привет мир\r\nPLAIN.ZIP Plain text\r\n";
  node.Write("fido/FILES/FILES/files.bbs", bbs);

  ASSERT_EQ(node.Run({"NFH"}).ExitCode, 0);
  std::string newTic;
  std::string plainTic;
  for (const std::string& name : FilesIn(node, "fido/inbound")) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".tic") continue;
    const std::string text = node.Read("fido/inbound/" + name);
    (text.find("File new.zip") != std::string::npos ? newTic : plainTic) = text;
  }
  EXPECT_THAT(newTic, HasSubstr("\r\nDesc Привет мир\r\nLDesc Привет мир\r\nCharset UTF-8 4\r\n"));
  EXPECT_THAT(plainTic, HasSubstr("\r\nDesc Plain text\r\n"));
  EXPECT_THAT(plainTic, Not(HasSubstr("Charset"))) << "ASCII needs no label";

  ASSERT_EQ(node.Run({"TOSS"}).ExitCode, 0);
  const std::string after = node.Read("fido/FILES/FILES/files.bbs");
  EXPECT_THAT(after, HasSubstr("NEW.ZIP Привет мир\r\n"));
  EXPECT_THAT(after, HasSubstr("PLAIN.ZIP Plain text\r\n"));
  // The TIC that goes on to Paula tells her what the description is.
  std::string sent;
  for (const std::string& name : FilesIn(node, "fido/TICOUT")) {
    const std::string text = node.Read("fido/TICOUT/" + name);
    if (text.find("File new.zip") != std::string::npos) sent = text;
  }
  EXPECT_THAT(sent, HasSubstr("\r\nDesc Привет мир\r\n"));
  EXPECT_THAT(sent, HasSubstr("\r\nCharset UTF-8 4\r\n"));
}

}  // namespace
}  // namespace kv::test
