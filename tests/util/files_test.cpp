/*
 * Checks the file helpers on an in-memory platform: existence, directories, moves, copies,
 * appending, and replacing a file by way of a temporary one. Tests that need a failure put a
 * tFaultyPlatform in front of the memory platform, pass it to the helper and look at the outcome
 * through the memory platform, which the faults do not touch. After a failure they check the
 * returned code and also what is left on the disk: the old content intact and no partial or
 * temporary file.
 */
#include "util/files.h"

#include <gtest/gtest.h>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "util/crc32.h"
#include "util/dates.h"
#include "util/strings.h"

namespace kv {
namespace {

using namespace std::string_literals;

// Bytes of every value, longer than one copy chunk.
std::string BigContent(size_t size) {
  std::string out(size, '\0');
  // The term i * 7 alone repeats after 256 bytes, so blocks of 64 KiB would all look alike and a
  // repeated or swapped one would go unnoticed. Adding i / 251 shifts the pattern: byte 0 is 0,
  // but byte 65536 is 261 & 0xFF = 5.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return out;
}

class FileHelpers : public ::testing::Test {
 protected:
  // The ASSERT leaves just this helper. The failure is recorded, but the calling test runs on.
  void Write(std::string_view path, std::string_view content) {
    ASSERT_TRUE(fs_.WriteFile(path, content)) << path;
  }
  // The marker keeps a missing file apart from an empty one in comparisons.
  std::string Content(std::string_view path) { return fs_.ReadFile(path).value_or("<missing>"); }

  tMemPlatform fs_;
};

TEST_F(FileHelpers, ExistenceOfFilesAndDirectories) {
  Write("C:\\FIDO\\KV.CFG", "x");
  EXPECT_TRUE(FileExists(fs_, "C:\\FIDO\\KV.CFG"));
  EXPECT_TRUE(FileExists(fs_, "c:\\fido\\kv.cfg"));
  EXPECT_FALSE(FileExists(fs_, "C:\\FIDO"));  // a directory is no file
  EXPECT_FALSE(FileExists(fs_, "C:\\FIDO\\NONE"));
  EXPECT_TRUE(DirExists(fs_, "C:\\FIDO"));
  EXPECT_TRUE(DirExists(fs_, "C:\\FIDO\\"));
  EXPECT_FALSE(DirExists(fs_, "C:\\FIDO\\KV.CFG"));  // a file is no directory
  EXPECT_FALSE(DirExists(fs_, "C:\\FIDO\\KV.CFG\\"));
  EXPECT_FALSE(DirExists(fs_, "C:\\FIDO\\NONE"));
}

TEST_F(FileHelpers, DriveRootsExistWithoutLookingAtTheDisk) {
  // Nothing creates /nowhere, so the roots below have to be accepted by their form alone: a letter
  // and a colon, with or without a slash of either kind.
  fs_.SetEnv("KV_DRIVE_C", "/nowhere");
  for (std::string_view root : {"C:", "C:\\", "c:/", "Z:"}) {
    EXPECT_TRUE(DirExists(fs_, root)) << root;
  }
  EXPECT_FALSE(DirExists(fs_, "C:\\X"));
  EXPECT_FALSE(DirExists(fs_, "1:"));
}

TEST_F(FileHelpers, MakeDirsCreatesMissingParents) {
  struct {
    std::string_view path, deepest;
  } cases[] = {
      {"C:\\A\\B\\C", "C:\\A\\B\\C"},
      {"C:\\A\\D\\E\\", "C:\\A\\D\\E"},
      {"/srv/fido/in", "/srv/fido/in"},
      {"C:\\A\\B", "C:\\A\\B"},  // already there
  };
  // The cases share one disk and depend on their order: the second finds C:\A already made, and
  // the last finds the C:\A\B of the first.
  for (const auto& c : cases) {
    EXPECT_TRUE(MakeDirs(fs_, c.path)) << c.path;
    std::optional<tFileInfo> info = fs_.Stat(c.deepest);
    EXPECT_TRUE(info && info->IsDir) << c.path;
  }
  // A file in the way fails the call, both as a parent and as the last part of the path.
  Write("C:\\F", "file");
  EXPECT_FALSE(MakeDirs(fs_, "C:\\F\\G"));
  EXPECT_FALSE(MakeDirs(fs_, "C:\\F"));
}

TEST_F(FileHelpers, MakeDirsCutsThePathTo128Characters) {
  // The path has 3 + 60 + 1 + 80 = 144 characters. The cut to 128 leaves 64 of the 80 letters b,
  // and the call still reports success for the shortened directory.
  std::string full = "C:\\" + std::string(60, 'a') + "\\" + std::string(80, 'b');
  EXPECT_TRUE(MakeDirs(fs_, full));
  EXPECT_TRUE(fs_.Exists(full.substr(0, 128)));
  EXPECT_FALSE(fs_.Exists(full));
}

TEST_F(FileHelpers, DeleteFile) {
  Write("C:\\IN\\A.TIC", "x");
  EXPECT_TRUE(DeleteFile(fs_, "C:\\IN\\A.TIC"));
  EXPECT_FALSE(fs_.Exists("C:\\IN\\A.TIC"));
  EXPECT_FALSE(DeleteFile(fs_, "C:\\IN\\A.TIC"));
}

TEST_F(FileHelpers, MoveFileRefusesAnExistingTarget) {
  Write("C:\\IN\\A.ZIP", "new");
  Write("C:\\AREA\\A.ZIP", "old");
  EXPECT_FALSE(MoveFile(fs_, "C:\\IN\\A.ZIP", "C:\\AREA\\A.ZIP"));
  EXPECT_EQ(Content("C:\\IN\\A.ZIP"), "new");
  EXPECT_EQ(Content("C:\\AREA\\A.ZIP"), "old");

  EXPECT_TRUE(MoveFile(fs_, "C:\\IN\\A.ZIP", "C:\\AREA\\B.ZIP"));
  EXPECT_FALSE(fs_.Exists("C:\\IN\\A.ZIP"));
  EXPECT_EQ(Content("C:\\AREA\\B.ZIP"), "new");
  // A missing source must not leave an empty target behind.
  EXPECT_FALSE(MoveFile(fs_, "C:\\IN\\NONE.ZIP", "C:\\AREA\\C.ZIP"));
  EXPECT_FALSE(fs_.Exists("C:\\AREA\\C.ZIP"));
}

TEST_F(FileHelpers, RenameOrCopyReplacesAnExistingTarget) {
  Write("C:\\IN\\A.ZIP", "new");
  // The old content is the longer one, so any rest of it after the new bytes would show.
  Write("C:\\AREA\\A.ZIP", "old and longer");
  EXPECT_TRUE(RenameOrCopy(fs_, "C:\\IN\\A.ZIP", "C:\\AREA\\A.ZIP"));
  EXPECT_FALSE(fs_.Exists("C:\\IN\\A.ZIP"));
  EXPECT_EQ(Content("C:\\AREA\\A.ZIP"), "new");
}

TEST(FileMoves, FailedRenameFallsBackToCopyAndDelete) {
  tMemPlatform mem;
  tFaultyPlatform fs(mem);
  // With rename failing as between two drives, the moves below have to go by way of a copy.
  fs.FailAlways(foRename, kErrNotSameDevice);
  const std::string content = BigContent(150000);
  ASSERT_TRUE(mem.WriteFile("C:\\IN\\A.ZIP", content));
  // A rename keeps the time by itself, but a copy has to set it; the old date makes a forgotten
  // one visible.
  ASSERT_EQ(mem.SetFileTime("C:\\IN\\A.ZIP", 946684800), kErrOk);
  ASSERT_TRUE(mem.WriteFile("D:\\AREA\\OLD.ZIP", "old"));

  EXPECT_TRUE(MoveFile(fs, "C:\\IN\\A.ZIP", "D:\\AREA\\A.ZIP"));
  EXPECT_FALSE(mem.Exists("C:\\IN\\A.ZIP"));
  EXPECT_EQ(mem.ReadFile("D:\\AREA\\A.ZIP"), content);
  EXPECT_EQ(mem.Stat("D:\\AREA\\A.ZIP")->MTime, 946684800);

  ASSERT_TRUE(mem.WriteFile("C:\\IN\\OLD.ZIP", "new"));
  // The refusal must also hold on the copy path: the failed rename must not lead to a copy over
  // the existing target.
  EXPECT_FALSE(MoveFile(fs, "C:\\IN\\OLD.ZIP", "D:\\AREA\\OLD.ZIP"));
  EXPECT_EQ(mem.ReadFile("D:\\AREA\\OLD.ZIP"), "old");
  EXPECT_TRUE(RenameOrCopy(fs, "C:\\IN\\OLD.ZIP", "D:\\AREA\\OLD.ZIP"));
  EXPECT_EQ(mem.ReadFile("D:\\AREA\\OLD.ZIP"), "new");
  EXPECT_FALSE(mem.Exists("C:\\IN\\OLD.ZIP"));
}

// A copy gives the CRC of what it wrote, taken on the way; a rename copies
// nothing and gives none, and neither does a copy that failed.
TEST(FileMoves, ACopyGivesTheCrcOfWhatItCopied) {
  tMemPlatform mem;
  tFaultyPlatform fs(mem);
  const std::string content = BigContent(600000);  // more than two blocks
  ASSERT_TRUE(mem.WriteFile("C:\\IN\\A.ZIP", content));
  ASSERT_TRUE(mem.MakeDirs("D:\\AREA"));
  // Starts with a value, so that the rename has to clear it. A CRC left from before would be taken
  // for that of the moved file.
  std::optional<uint32_t> crc = 1;
  EXPECT_EQ(MoveFileCode(fs, "C:\\IN\\A.ZIP", "C:\\IN\\B.ZIP", mvKeepTarget, &crc), kErrOk);
  EXPECT_EQ(crc, std::nullopt) << "renamed, not copied";

  fs.FailAlways(foRename, kErrNotSameDevice);
  EXPECT_EQ(MoveFileCode(fs, "C:\\IN\\B.ZIP", "D:\\AREA\\A.ZIP", mvKeepTarget, &crc), kErrOk);
  EXPECT_EQ(crc, Crc32(content));
  EXPECT_EQ(CopyToCode(fs, "D:\\AREA\\A.ZIP", "C:\\IN\\C.ZIP", omCreateNew, &crc), kErrOk);
  EXPECT_EQ(crc, Crc32(content));
  EXPECT_TRUE(mem.ReadFile("C:\\IN\\C.ZIP") == content);

  // The second write from here on fails; the copies above have already made theirs. The variable
  // still holds the CRC of the last copy, which the failure has to clear.
  fs.FailOn(foWrite, kErrDiskWrite, 2);
  EXPECT_EQ(CopyToCode(fs, "D:\\AREA\\A.ZIP", "C:\\IN\\D.ZIP", omCreateNew, &crc), kErrDiskWrite);
  EXPECT_EQ(crc, std::nullopt);
  EXPECT_FALSE(mem.Exists("C:\\IN\\D.ZIP"));  // the partial copy is gone
}

TEST(FileMoves, IncompleteCopyKeepsTheSource) {
  tMemPlatform mem;
  tFaultyPlatform fs(mem);
  fs.FailAlways(foRename, kErrNotSameDevice);
  fs.FailOn(foWrite, kErrDiskWrite, 2);  // the disk fills up after one chunk
  const std::string content = BigContent(150000);
  ASSERT_TRUE(mem.WriteFile("C:\\IN\\A.ZIP", content));
  ASSERT_TRUE(mem.MakeDirs("D:\\AREA"));

  EXPECT_FALSE(MoveFile(fs, "C:\\IN\\A.ZIP", "D:\\AREA\\A.ZIP"));
  // The source may be deleted only after the whole copy has succeeded, or this failure would lose
  // the file.
  EXPECT_EQ(mem.ReadFile("C:\\IN\\A.ZIP"), content);
  EXPECT_FALSE(mem.Exists("D:\\AREA\\A.ZIP"));  // the partial copy is gone
}

TEST_F(FileHelpers, CopyFileKeepsContentAndTimeStamp) {
  // 131089 bytes: two blocks of 64 KiB and a rest of 17, so the end of the file falls inside a
  // block.
  const std::string content = BigContent(65536 * 2 + 17);
  Write("C:\\IN\\A.ZIP", content);
  ASSERT_EQ(fs_.SetFileTime("C:\\IN\\A.ZIP", 1000000000), kErrOk);
  // The target directory must exist, as for the copy command.
  EXPECT_FALSE(CopyFile(fs_, "C:\\IN\\A.ZIP", "C:\\OUT\\A.ZIP"));
  EXPECT_FALSE(fs_.Exists("C:\\OUT\\A.ZIP"));
  ASSERT_TRUE(fs_.MakeDirs("C:\\OUT"));
  EXPECT_TRUE(CopyFile(fs_, "C:\\IN\\A.ZIP", "C:\\OUT\\A.ZIP"));
  EXPECT_EQ(Content("C:\\OUT\\A.ZIP"), content);
  EXPECT_EQ(Content("C:\\IN\\A.ZIP"), content);
  EXPECT_EQ(fs_.Stat("C:\\OUT\\A.ZIP")->MTime, 1000000000);

  // The two names differ in case but mean one file. Opening the target for writing would empty the
  // source before it is read, so the content is checked again.
  EXPECT_TRUE(CopyFile(fs_, "C:\\IN\\A.ZIP", "c:\\in\\a.zip"));  // onto itself
  EXPECT_EQ(Content("C:\\IN\\A.ZIP"), content);
  EXPECT_FALSE(CopyFile(fs_, "C:\\IN\\NONE.ZIP", "C:\\OUT\\NONE.ZIP"));
  EXPECT_FALSE(fs_.Exists("C:\\OUT\\NONE.ZIP"));
  // A directory is refused as the source.
  EXPECT_FALSE(CopyFile(fs_, "C:\\IN", "C:\\OUT\\IN"));
}

TEST_F(FileHelpers, SmallFileOperations) {
  Write("C:\\LOG\\KV.LOG", "abc");
  std::unique_ptr<tFile> file;
  ASSERT_EQ(OpenForAppend(fs_, "C:\\LOG\\KV.LOG", file), kErrOk);
  ASSERT_EQ(file->Write("def"), kErrOk);
  ASSERT_EQ(file->Close(), kErrOk);
  EXPECT_EQ(Content("C:\\LOG\\KV.LOG"), "abcdef");
  // Appending creates a missing file, but not a missing directory, as the open in C:\NODIR shows.
  ASSERT_EQ(OpenForAppend(fs_, "C:\\LOG\\NEW.LOG", file), kErrOk);
  ASSERT_EQ(file->Write("x"), kErrOk);
  ASSERT_EQ(file->Close(), kErrOk);
  EXPECT_EQ(Content("C:\\LOG\\NEW.LOG"), "x");
  EXPECT_NE(OpenForAppend(fs_, "C:\\NODIR\\NEW.LOG", file), kErrOk);

  // An existing file is not kept: the six bytes of the log give way to a single line end.
  EXPECT_TRUE(CreateFlagFile(fs_, "C:\\LOG\\KV.LOG"));
  EXPECT_EQ(Content("C:\\LOG\\KV.LOG"), "\r\n");
  EXPECT_FALSE(CreateFlagFile(fs_, "C:\\NODIR\\FLAG"));

  EXPECT_EQ(FileSizeOf(fs_, "C:\\LOG\\NEW.LOG"), 1u);
  // A missing file has size 0 as well, so a caller cannot tell it from an empty one by this
  // result.
  EXPECT_EQ(FileSizeOf(fs_, "C:\\LOG\\NONE"), 0u);
}

TEST_F(FileHelpers, ReadWholeFile) {
  // An empty file, exactly 64 KiB and one byte more: the sizes at which a loop reading in blocks
  // may stop too early or add a block too many.
  for (size_t size : {size_t{0}, size_t{65536}, size_t{65537}}) {
    Write("C:\\F.BIN", BigContent(size));
    std::string content = "stale";
    EXPECT_EQ(ReadWholeFile(fs_, "C:\\F.BIN", content), kErrOk) << size;
    EXPECT_EQ(content, BigContent(size)) << size;
  }
  std::string content = "stale";
  // A failed read clears the string too, so old content cannot pass for that of the file.
  EXPECT_NE(ReadWholeFile(fs_, "C:\\NONE.BIN", content), kErrOk);
  EXPECT_EQ(content, "");
}

TEST_F(FileHelpers, ReplaceFileContentLeavesOnlyTheNewFile) {
  struct {
    std::string_view name, dirMask;
  } cases[] = {
      {"C:\\FIDO\\KV.CFG", "C:\\FIDO\\*.*"},
      {"/srv/fido/kv.cfg", "/srv/fido/*"},
      {"C:\\ROOT.CFG", "C:\\*.*"},
  };
  for (const auto& c : cases) {
    Write(c.name, "old content that is longer");
    EXPECT_EQ(ReplaceFileContent(fs_, c.name, "new"), kErrOk) << c.name;
    EXPECT_EQ(Content(c.name), "new") << c.name;
    std::vector<tDirEntry> entries = fs_.FindFiles(c.dirMask, saFiles | saHidden);
    ASSERT_EQ(entries.size(), 1u) << c.name;
    EXPECT_TRUE(EqualsNoCase(entries[0].Name, NamePart(c.name))) << c.name;
  }

  // A name without a directory: the temporary file has to be made in the current directory.
  fs_.SetCwd("/work");
  ASSERT_TRUE(fs_.MakeDirs("/work"));
  EXPECT_EQ(ReplaceFileContent(fs_, "REL.CFG", "made"), kErrOk);
  EXPECT_EQ(Content("/work/REL.CFG"), "made");
  EXPECT_NE(ReplaceFileContent(fs_, "C:\\NODIR\\KV.CFG", "x"), kErrOk);
}

TEST(ReplaceFileContent, RemovesTheTemporaryFileOnFailure) {
  struct {
    tFaultOp op;
    int16_t code;
  } cases[] = {
      {foWrite, kErrDiskWrite},      {foSync, kErrDiskWrite},          {foClose, kErrDiskWrite},
      {foReplace, kErrAccessDenied}, {foCopyAccess, kErrAccessDenied},  // the old file's mode
                                                                        // cannot be kept
  };
  // A new platform for each case, so that a single operation fails and the count of files starts
  // from nothing.
  for (const auto& c : cases) {
    tMemPlatform mem;
    tFaultyPlatform fs(mem);
    fs.FailAlways(c.op, c.code);
    // Written straight to the memory platform, past the fault that is already set.
    ASSERT_TRUE(mem.WriteFile("C:\\FIDO\\KV.CFG", "old"));
    EXPECT_EQ(ReplaceFileContent(fs, "C:\\FIDO\\KV.CFG", "new"), c.code) << int(c.op);
    EXPECT_EQ(mem.ReadFile("C:\\FIDO\\KV.CFG"), "old") << int(c.op);
    EXPECT_EQ(mem.FindFiles("C:\\FIDO\\*.*", saFiles | saHidden).size(), 1u) << int(c.op);
  }
}

// The ways a file is rewritten in place: each writes a new file beside the
// old one and puts it in the old one's place.
enum tRewrite : uint8_t { rwContent, rwReplacementFile, rwReplaceKeeping };

// Brings the three ways to one signature so that the tests can loop over them. tReplacementFile
// answers with a bool, so kErrAccessDenied stands in for its failures and callers should compare
// with kErrOk alone.
int16_t Rewrite(tPlatform& fs, tRewrite how, const std::string& name, std::string_view content) {
  if (how == rwContent) return ReplaceFileContent(fs, name, content);
  if (how == rwReplacementFile) {
    tReplacementFile file(fs, name);
    if (!file.Create()) return kErrAccessDenied;
    file.Append(content);
    return file.Commit() ? kErrOk : kErrAccessDenied;
  }
  // The temporary file lies in the directory of its target, so that putting it in place needs no
  // copy to another drive.
  const std::string temp = name + ".tmp";
  std::unique_ptr<tFile> f;
  if (int16_t rc = fs.Open(temp, omCreate, f); rc != kErrOk) return rc;
  if (int16_t rc = f->Write(content); rc != kErrOk) return rc;
  // The file is closed before it takes the place of the old one, so an error that shows up at
  // closing still leaves the old file untouched.
  if (int16_t rc = f->Close(); rc != kErrOk) return rc;
  return ReplaceKeepingAccess(fs, temp, name);
}

TEST(InPlaceRewrite, KeepsTheModeOfTheFileItReplaces) {
  for (tRewrite how : {rwContent, rwReplacementFile, rwReplaceKeeping}) {
    tMemPlatform fs;
    ASSERT_TRUE(fs.WriteFile("C:\\FIDO\\KELVANE.CFG", "old"));
    // 0600 differs from the 0644 of new files, so a rewrite that forgot the mode would be noticed.
    ASSERT_TRUE(fs.SetMode("C:\\FIDO\\KELVANE.CFG", 0600));
    // The name as the configuration writes it, in another case.
    ASSERT_EQ(Rewrite(fs, how, "c:\\fido\\kelvane.cfg", "new"), kErrOk) << int(how);
    EXPECT_EQ(fs.ReadFile("C:\\FIDO\\KELVANE.CFG"), "new") << int(how);
    EXPECT_EQ(fs.Mode("C:\\FIDO\\KELVANE.CFG"), 0600u) << int(how);
    EXPECT_EQ(fs.FindFiles("C:\\FIDO\\*.*", saFiles | saHidden).size(), 1u) << int(how);

    // A file written for the first time gets the mode new files get.
    ASSERT_EQ(Rewrite(fs, how, "C:\\FIDO\\PT.LST", "first"), kErrOk) << int(how);
    EXPECT_EQ(fs.Mode("C:\\FIDO\\PT.LST"), 0644u) << int(how);
  }
}

TEST(InPlaceRewrite, AModeThatCannotBeKeptLeavesTheOldFile) {
  for (tRewrite how : {rwContent, rwReplacementFile, rwReplaceKeeping}) {
    tMemPlatform mem;
    tFaultyPlatform fs(mem);
    // Going on without the mode would open a private file to other users, so each way has to give
    // up instead.
    fs.FailAlways(foCopyAccess, kErrAccessDenied);
    ASSERT_TRUE(mem.WriteFile("C:\\FIDO\\KELVANE.CFG", "old"));
    ASSERT_TRUE(mem.SetMode("C:\\FIDO\\KELVANE.CFG", 0600));
    EXPECT_NE(Rewrite(fs, how, "C:\\FIDO\\KELVANE.CFG", "new"), kErrOk) << int(how);
    EXPECT_EQ(mem.ReadFile("C:\\FIDO\\KELVANE.CFG"), "old") << int(how);
    EXPECT_EQ(mem.Mode("C:\\FIDO\\KELVANE.CFG"), 0600u) << int(how);
  }
}

// A line feed ends a line and does not start another: CR LF alone gives one empty line, an empty
// text gives none, and a last line without a line feed still counts.
TEST(SplitTextLines, LinesEndAtLineFeedAndLoseCarriageReturn) {
  // The longest line that is kept. Of 300 letters the last 45 are dropped and do not become a line
  // of their own, so the next entry is "next".
  const std::string a255(255, 'a');
  struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},
      {"one\n\n\ntwo\n", {"one", "", "", "two"}},
      {"\r\n", {""}},
      {"", {}},
      {"a\rb\r\n", {"a\rb"}},  // only the CR before the LF goes
      {"\x84\xE9\0x\n"s, {"\x84\xE9\0x"s}},
      {std::string(300, 'a') + "\r\nnext", {a255, "next"}},
      {a255 + "\r\n", {a255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text.substr(0, 20);
  }
}

TEST_F(FileHelpers, FileDateTimeHasTwoSecondResolution) {
  Write("C:\\A.ZIP", "x");
  // The second is odd on purpose: stored in steps of two seconds, 1 becomes 0, while the other
  // fields stay as they are.
  ASSERT_EQ(fs_.SetFileTime("C:\\A.ZIP", 946688461), kErrOk);  // 2000-01-01 01:01:01 UTC
  tDateTime dt;
  ASSERT_EQ(FileDateTime(fs_, "C:\\A.ZIP", dt), kErrOk);
  EXPECT_EQ(dt.Year, 2000);
  EXPECT_EQ(dt.Month, 1);
  EXPECT_EQ(dt.Day, 1);
  EXPECT_EQ(dt.Hour, 1);
  EXPECT_EQ(dt.Min, 1);
  EXPECT_EQ(dt.Sec, 0);
  EXPECT_EQ(FileDateTime(fs_, "C:\\NONE.ZIP", dt), kErrFileNotFound);
}

TEST_F(FileHelpers, ExpandEnvReadsThePlatformEnvironment) {
  fs_.SetEnv("TEMP", "C:\\T");
  // Names are found in either case, and a variable that is not set expands to nothing.
  EXPECT_EQ(ExpandEnv("%temp%\\IN%NOTSET%", fs_), "C:\\T\\IN");
}

}  // namespace
}  // namespace kv
