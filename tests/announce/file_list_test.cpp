// The file-list block of the announcements: columns, units and description
// lines, as a reader of the message sees them.
#include "announce/file_list.h"

#include <gmock/gmock.h>

#include "announce/announce_world.h"

namespace kv::test {
namespace {

using ::testing::ElementsAre;

class FileList : public AnnounceWorld {
 protected:
  // The lines AddFileList gives for the area, read back from a message.
  std::vector<std::string> ListLines(const tNewFileArea& area) {
    fs_.MakeDirs("/mail/list");
    tFidoMsgBase base(fs_);
    base.SetAreaPath("/mail/list");
    EXPECT_EQ(base.OpenArea(), 0);
    base.SetAreaKind(akEchomail);
    std::string text;
    AddFileList(text, area);
    EXPECT_EQ(base.WriteMessage(tMsgHeader(), text), 0);
    std::vector<tReadMsg> msgs = Messages("/mail/list");
    (void)fs_.Remove("/mail/list/1.msg");
    return msgs.empty() ? std::vector<std::string>() : msgs.back().Lines;
  }
  static tNewFile File(std::string name, uint64_t size, std::string desc = "") {
    tNewFile file;
    file.Name = std::move(name);
    file.Size = size;
    file.Desc = std::move(desc);
    file.Date.Year = 1996;
    file.Date.Month = 3;
    file.Date.Day = 5;
    return file;
  }
  // A file that could not be examined when it was received.
  static tNewFile Unstamped(std::string name) {
    tNewFile file;
    file.Name = std::move(name);
    return file;
  }
  static tNewFileArea Area(std::string tag, std::vector<tNewFile> files) {
    tNewFileArea area;
    area.Area = std::move(tag);
    area.Files = std::move(files);
    return area;
  }
};

TEST_F(FileList, EntryColumnsForSizesNamesAndDates) {
  struct {
    tNewFile file;
    std::string line;
  } cases[] = {
      {File("A.ZIP", 0), "A.ZIP        05.03.96          0b "},
      {File("A.ZIP", 100000), "A.ZIP        05.03.96     100000b "},
      {File("A.ZIP", 100001), "A.ZIP        05.03.96       100kb "},
      {File("A.ZIP", 10000000), "A.ZIP        05.03.96     10000kb "},
      {File("A.ZIP", 10000001), "A.ZIP        05.03.96        10mb "},
      {File("A.ZIP", 2147483647), "A.ZIP        05.03.96      2147mb "},
      // Files of 2 GiB and more keep their size.
      {File("A.ZIP", 3221225472), "A.ZIP        05.03.96      3221mb "},
      {File("A.ZIP", 17179869184), "A.ZIP        05.03.96     17179mb "},
      {File("NEWS.ZIP", 123456, "Daily news"), "NEWS.ZIP     05.03.96       123kb Daily news"},
      {File("TWELVE12.ZIP", 7), "TWELVE12.ZIP 05.03.96          7b "},
      {File("LONGER_THAN_12.ZIP", 7), "LONGER_THAN_12.ZIP 05.03.96          7b "},
      {Unstamped("GONE.ZIP"), "GONE.ZIP     00.00.00          0b "},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(ListLines(Area("FILES", {c.file})),
                ElementsAre("Area: FILES", std::string(79, '-'), c.line))
        << c.file.Name << " " << c.file.Size;
  }
}

TEST_F(FileList, FurtherDescriptionLinesStartInTheDescriptionColumn) {
  const std::string indent(34, ' ');
  tNewFileArea area =
      Area("NODELIST", {File("NODELIST.Z12", 345678, "Nodelist\r\nday 12\r\nof 2024\r\n"),
                        File("NODEDIFF.A12", 4096, "Diff\r\n\r\nafter a gap")});
  EXPECT_THAT(ListLines(area),
              ElementsAre("Area: NODELIST", std::string(79, '-'),
                          "NODELIST.Z12 05.03.96       345kb Nodelist", indent + "day 12",
                          indent + "of 2024", "NODEDIFF.A12 05.03.96       4096b Diff", indent,
                          indent + "after a gap"));
}

// A description comes from a link's TIC: a lone CR in it must not start a
// line of its own (where a ^A would become a control line of the message),
// and a NUL must not end the message text early.
TEST_F(FileList, DescriptionBytesCannotEndALineOrTheText) {
  const std::string desc("Nice\r\x01INTL 1:1/1 2:2/2\r\nNul\0after", 33);
  EXPECT_THAT(ListLines(Area("FILES", {File("A.ZIP", 7, desc)})),
              ElementsAre("Area: FILES", std::string(79, '-'),
                          "A.ZIP        05.03.96          7b Nice \x01INTL 1:1/1 2:2/2",
                          std::string(34, ' ') + "Nul after"));
}

}  // namespace
}  // namespace kv::test
