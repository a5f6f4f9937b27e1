// PACK and MAINT in a scratch node with a real archiver: files queued for a
// packing link end up in one archive in its outbound, queued once; the
// archive travels to the next node and is unpacked there; MAINT deletes a
// passthrough file only when nobody waits for it any more.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

constexpr const char* kPaulaArc = "fido/OUTBOUND/00f001f4.pnt/00000007.c00";
constexpr const char* kPaulaFlow = "fido/OUTBOUND/00f001f4.pnt/00000007.hlo";

// The names in a zip archive, sorted.
std::vector<std::string> ZipNames(const std::filesystem::path& archive) {
  return Lines(CommandOutput("unzip -Z1 '" + archive.string() + "' 2>&1 | sort"));
}

// A TIC of Harry's for the area, with the file's name and content.
tTicDrop Drop(const std::string& area, const std::string& ticName, const std::string& file,
              const std::string& content = "file content\r\n") {
  tTicDrop drop;
  drop.Name = ticName;
  drop.Area = area;
  drop.File = file;
  drop.Content = content;
  return drop;
}

// Paula packs files and TICs with ZIP.
std::string PackingConfig() {
  return ReplaceLine(TossConfig(), "MAIL=HOLD", "MAIL=HOLD\nPACKFILES=Y\nPACKTICS=Y\nPACKER=1") +
         "[PACKER]\nPACKER=1,ZIP,zip -j -q %A -@ < %F\n";
}

TEST(PackE2E, QueuedFilesAndTicsBecomeOneArchiveQueuedOnce) {
  if (!HaveProgram("zip") || !HaveProgram("unzip")) GTEST_SKIP() << "zip/unzip are not installed";
  tScratchNode node;
  node.Write("fido/kelvane.cfg", PackingConfig());
  DropTic(node, {});
  ASSERT_EQ(node.Run({"TOSS"}).ExitCode, 0);
  std::vector<std::string> tics = FilesIn(node, "fido/TICOUT");
  ASSERT_EQ(tics.size(), 1u);
  EXPECT_FALSE(node.Exists(kPaulaFlow)) << "a packing link gets nothing queued directly";
  EXPECT_EQ(node.Read("fido/arc.lst").size(), 2 * 332u);

  tRunResult run = node.Run({"PACK"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  std::string log = node.Read("fido/KELVANE.LOG");
  EXPECT_THAT(ZipNames(node.At(kPaulaArc)), ElementsAre("file.zip", tics[0])) << log;
  EXPECT_EQ(node.Read(kPaulaFlow), "#C:\\FIDO\\OUTBOUND\\00f001f4.pnt\\00000007.c00\r\n");
  EXPECT_TRUE(FilesIn(node, "fido/TICOUT").empty()) << "the packed TIC is deleted";
  EXPECT_TRUE(node.Exists("fido/FILES/FILES/file.zip")) << "the area's file stays";
  EXPECT_EQ(node.Read("fido/arc.lst"), "");
  EXPECT_FALSE(node.Exists("fido/files.lst"));
  EXPECT_THAT(log, HasSubstr("sending C:\\FIDO\\OUTBOUND\\00f001f4.pnt\\00000007.c00"));

  // The mailer has not sent it yet: the next PACK adds to the same archive.
  DropTic(node, Drop("FILES", "test0002.tic", "second.txt", "second\r\n"));
  ASSERT_EQ(node.Run({"TOSS"}).ExitCode, 0);
  std::string secondTic = FilesIn(node, "fido/TICOUT").at(0);
  ASSERT_EQ(node.Run({"PACK"}).ExitCode, 0);
  EXPECT_THAT(ZipNames(node.At(kPaulaArc)),
              UnorderedElementsAre("file.zip", tics[0], secondTic, "second.txt"));
  EXPECT_EQ(node.Read(kPaulaFlow), "#C:\\FIDO\\OUTBOUND\\00f001f4.pnt\\00000007.c00\r\n");
  EXPECT_EQ(node.Read("fido/arc.lst"), "");
}

// Node 2:240/500.7 receives what the packing node sent it.
std::string PointConfig() {
  return R"([GENERAL]
LOG=C:\POINT\KELVANE.LOG
LogLevel=5
DispLevel=0
CREATEDIRS=Y
FLAGDIR=C:\POINT
INBOUND=C:\POINT\INBOUND
OBTYPE=BT
OUTBOUND=C:\POINT\OUTBOUND
NETMAIL=FC:\POINT\NETMAIL
BAD=C:\POINT\BAD
PASSTHROUGH=C:\POINT\PASSTHRU
MAXDUPEAGE=30
LOCALPWD=LOCAL
SYSOP=Paula Point
BBS=Point
[ADDRESSES]
A=2:240/500.7
[GROUPS]
G=1,Files
[FILEAREAS]
AREA=FILES
PATH=C:\POINT\FILES
ADDR=2:240/500.7
FLAGS=CRC,DUPE
[USER]
USER=Sam Sysop
ADDR=2:240/500
PWD=PNT
ACTIVE=Y
AREA=FILES,RS
[UNPACKER]
UNPACKER=1,ZIP,unzip -o -j -qq %A -d %D
[ARCNAMES]
ARCNAME=*.C??,1
[MGRNAMES]
MGRNAME=FileFix
)";
}

TEST(PackE2E, ArchiveBuiltByPackIsUnpackedAndTossedByTheLink) {
  if (!HaveProgram("zip") || !HaveProgram("unzip")) GTEST_SKIP() << "zip/unzip are not installed";
  tScratchNode node;
  node.Write("fido/kelvane.cfg", PackingConfig());
  node.Write("point/kelvane.cfg", PointConfig());
  node.Write("point/inbound/.keep", "");
  DropTic(node, Drop("FILES", "test0001.tic", "file.zip", "travelling file\r\n"));
  ASSERT_EQ(node.Run({"TOSS"}).ExitCode, 0);
  ASSERT_EQ(node.Run({"PACK"}).ExitCode, 0);
  // What the mailer does: deliver the archive into the link's inbound.
  std::filesystem::copy_file(node.At(kPaulaArc), node.At("point/inbound/00000007.c00"));

  tRunResult run = node.Run({"TOSS"}, "point");
  ASSERT_EQ(run.ExitCode, 0) << run.Console << node.Read("point/KELVANE.LOG");
  std::string log = node.Read("point/KELVANE.LOG");
  EXPECT_EQ(node.Read("point/FILES/file.zip"), "travelling file\r\n") << log;
  EXPECT_FALSE(node.Exists("point/inbound/00000007.c00")) << log;
  EXPECT_TRUE(FilesIn(node, "point/BAD").empty()) << log;
}

TEST(MaintE2E, PassthroughFileStaysWhileAnyoneWaitsAndTheDupeBaseIsPurged) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg", TossConfig());
  DropTic(node, Drop("PTAREA", "test0001.tic", "pt.zip"));
  ASSERT_EQ(node.Run({"TOSS"}).ExitCode, 0);
  ASSERT_TRUE(node.Exists("fido/PASSTHRU/pt.zip"));
  std::vector<std::string> tics = FilesIn(node, "fido/TICOUT");
  ASSERT_EQ(tics.size(), 1u);
  // Paula waits for her TIC, Otto (no TIC) for the file itself.
  EXPECT_EQ(node.Read("fido/pt.lst").size(), 2 * 172u);
  // An emptied archive, and a dupe record older than MAXDUPEAGE beside the toss's.
  node.Write("fido/OUTBOUND/00f00002.c03", "");
  std::string dupes = node.Read("fido/kelvane.dup");
  std::string old = dupes;
  old[76] = old[77] = old[78] = old[79] = '\0';  // time 0: 1970
  node.Write("fido/kelvane.dup", old + dupes);

  ASSERT_EQ(node.Run({"MAINT"}).ExitCode, 0);
  EXPECT_TRUE(node.Exists("fido/PASSTHRU/pt.zip")) << "both still wait";
  EXPECT_EQ(node.Read("fido/pt.lst").size(), 2 * 172u);
  EXPECT_FALSE(node.Exists("fido/OUTBOUND/00f00002.c03"));
  EXPECT_EQ(node.Read("fido/kelvane.dup"), dupes);
  EXPECT_THAT(node.Read("fido/KELVANE.LOG"), HasSubstr("Purged DupeBase"));

  // The mailer sends Paula's TIC (and deletes it); Otto's file is still queued.
  std::filesystem::remove(node.At("fido/TICOUT/" + tics[0]));
  ASSERT_EQ(node.Run({"MAINT"}).ExitCode, 0);
  EXPECT_TRUE(node.Exists("fido/PASSTHRU/pt.zip")) << "Otto still waits";
  EXPECT_EQ(node.Read("fido/pt.lst").size(), 172u);
  EXPECT_THAT(node.Read("fido/pt.lst"), HasSubstr("!2:240/2"));

  // The mailer marks Otto's line as sent.
  node.Write("fido/OUTBOUND/00f00002.flo", "~C:\\FIDO\\PASSTHRU\\pt.zip\r\n");
  tRunResult run = node.Run({"MAINT"});
  ASSERT_EQ(run.ExitCode, 0);
  EXPECT_FALSE(node.Exists("fido/PASSTHRU/pt.zip"));
  EXPECT_EQ(node.Read("fido/pt.lst"), "");
  EXPECT_THAT(run.Console, HasSubstr("deleting \"C:\\FIDO\\PASSTHRU\\pt.zip\""));
}

}  // namespace
}  // namespace kv::test
