// The tPlatform contract for names and directories: rename, replace, search,
// unique names, file times.
#include <algorithm>

#include "platform/contract_worlds.h"
#include "platform/dos_path.h"
#include "platform/errors.h"

namespace kv {
namespace {

// Runs one typed suite on each platform in tWorlds. The tests make files with Put, act on them
// through tPlatform and read the result back with Get, Stat and FindFiles. Between steps they
// switch between the Dos and Posix spelling of a path and change its letter case, so a platform
// must find the same file either way and still report the name in its stored case. Failures are
// checked by exact error code in most places, since callers can tell a missing file from a missing
// directory.
template <class W>
using PlatformDirs = tContract<W>;
TYPED_TEST_SUITE(PlatformDirs, tWorlds, tWorldNames);

// Sorting makes the checks independent of search order. It goes by byte value, so expected lists
// need dot names first, then capitals, then small letters: .hidden.tic, A.TIC, b.tic.
std::vector<std::string> SortedNames(const std::vector<tDirEntry>& entries) {
  std::vector<std::string> names;
  for (const tDirEntry& e : entries) names.push_back(e.Name);
  std::sort(names.begin(), names.end());
  return names;
}

TYPED_TEST(PlatformDirs, RenameRefusesAnExistingTargetReplaceReplacesIt) {
  tPlatform& p = this->P();
  ASSERT_EQ(this->Put(this->Dos("A.TMP"), "a"), 0);
  ASSERT_EQ(this->Put(this->Posix("B.txt"), "b"), 0);

  EXPECT_EQ(p.Rename(this->Dos("A.TMP"), this->Dos("B.TXT")), kErrAccessDenied);
  EXPECT_EQ(p.Rename(this->Posix("A.TMP"), this->Posix("b.TXT")), kErrAccessDenied)
      << "the target exists in another case";
  // The refused renames must have left both files with their own content.
  EXPECT_EQ(this->Get(this->Dos("A.TMP")), "a");
  EXPECT_EQ(this->Get(this->Dos("B.TXT")), "b");

  EXPECT_EQ(p.Replace(this->Dos("a.tmp"), this->Dos("b.txt")), 0);
  EXPECT_FALSE(p.Stat(this->Dos("A.TMP")).has_value());
  EXPECT_EQ(this->Get(this->Posix("B.txt")), "a");
  // One file under the target's stored name: Replace was asked for b.txt but keeps B.txt, and the
  // source name is gone.
  EXPECT_EQ(SortedNames(p.FindFiles(this->Posix("*"), saFiles)), std::vector<std::string>{"B.txt"})
      << "replacing a name in another case keeps one file";

  ASSERT_EQ(p.MakeDir(this->Dos("SUB")), 0);
  EXPECT_EQ(p.Rename(this->Dos("B.TXT"), this->Dos("SUB/C.TXT")), 0);
  EXPECT_EQ(this->Get(this->Posix("SUB/C.TXT")), "a");
  // B.TXT has just moved into SUB, so the source is missing. The next line fails on the target's
  // directory instead, which is a different code.
  EXPECT_EQ(p.Rename(this->Dos("B.TXT"), this->Dos("D.TXT")), kErrFileNotFound);
  EXPECT_EQ(p.Rename(this->Dos("SUB/C.TXT"), this->Dos("NODIR/C.TXT")), kErrPathNotFound);
  EXPECT_EQ(p.Replace(this->Dos("MISSING"), this->Dos("D.TXT")), kErrFileNotFound);

  // A new letter case of the same name is a rename, not a clash.
  EXPECT_EQ(p.Rename(this->Dos("SUB/C.TXT"), this->Dos("SUB/c.txt")), 0);
  // Unlike Replace above, Rename takes over the new letter case.
  EXPECT_EQ(SortedNames(p.FindFiles(this->Dos("SUB/*.*"), saFiles)),
            std::vector<std::string>{"c.txt"});
}

TYPED_TEST(PlatformDirs, FindFilesMatchesMasksAndSelectsByAttribute) {
  tPlatform& p = this->P();
  ASSERT_EQ(p.MakeDir(this->Posix("in")), 0);
  ASSERT_EQ(this->Put(this->Posix("in/A.TIC"), "12345"), 0);
  ASSERT_EQ(this->Put(this->Posix("in/b.tic"), ""), 0);
  ASSERT_EQ(this->Put(this->Posix("in/c.pkt"), "pkt"), 0);
  ASSERT_EQ(this->Put(this->Posix("in/NODELIST"), "n"), 0);
  // A leading dot is what makes a name hidden, for files and directories alike.
  ASSERT_EQ(this->Put(this->Posix("in/.hidden.tic"), "h"), 0);
  ASSERT_EQ(p.MakeDir(this->Posix("in/SUB.TIC")), 0);
  ASSERT_EQ(p.MakeDir(this->Posix("in/.git")), 0);

  using tNames = std::vector<std::string>;
  // Each attribute bit admits its own sort of entry: saDirs alone leaves out files, and dot names
  // need saHidden as well. "*.*" and "NODELIST.*" also match a name without a dot, as in DOS.
  // "?.TIC" takes one character before the dot, so SUB.TIC stays out even with saDirs. The "." and
  // ".." entries are never expected.
  struct {
    const char* mask;
    uint8_t attrs;
    tNames names;
  } cases[] = {
      {"*.TIC", saFiles, {"A.TIC", "b.tic"}},
      {"*.tic", saFiles | saHidden, {".hidden.tic", "A.TIC", "b.tic"}},
      {"*.TIC", saDirs, {"SUB.TIC"}},
      {"*.*", saFiles, {"A.TIC", "NODELIST", "b.tic", "c.pkt"}},
      {"*.*", saDirs | saHidden, {".git", "SUB.TIC"}},
      {"?.TIC", saFiles | saDirs, {"A.TIC", "b.tic"}},
      {"NODELIST.*", saFiles, {"NODELIST"}},
      {"C.PKT", saFiles, {"c.pkt"}},
      {"*.ZIP", saFiles | saDirs | saHidden, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SortedNames(p.FindFiles(this->Dos(std::string("IN/") + c.mask), c.attrs)), c.names)
        << c.mask << " attrs " << int(c.attrs);
    EXPECT_EQ(SortedNames(p.FindFiles(this->Posix(std::string("in/") + c.mask), c.attrs)), c.names)
        << c.mask << " attrs " << int(c.attrs) << " POSIX style";
  }

  // A mask without wildcards finds just the one file and reports its size, here the 5 bytes of
  // "12345".
  std::vector<tDirEntry> found = p.FindFiles(this->Dos("IN/A.TIC"), saFiles);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Size, 5u);
  EXPECT_FALSE(found[0].IsDir);
  found = p.FindFiles(this->Dos("IN/SUB.*"), saDirs);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].IsDir);
  EXPECT_TRUE(p.FindFiles(this->Dos("NODIR/*.*"), saFiles | saDirs).empty());
  EXPECT_TRUE(p.FindFiles(this->Dos("IN/"), saFiles | saDirs).empty()) << "no mask, no match";
}

TYPED_TEST(PlatformDirs, CreateUniqueMakesDistinctEmptyFiles) {
  tPlatform& p = this->P();
  ASSERT_EQ(p.MakeDir(this->Posix("tmp")), 0);
  // All three spell the same directory. The path returned must begin with the directory as the
  // caller wrote it, with the matching separator added only where it is missing.
  struct {
    std::string dir;
    std::string prefix;
  } cases[] = {
      {this->Dos("TMP"), this->Dos("TMP") + "\\"},
      {this->Dos("TMP") + "\\", this->Dos("TMP") + "\\"},
      {this->Posix("tmp"), this->Posix("tmp") + "/"},
  };
  std::vector<std::string> made;
  for (const auto& c : cases) {
    for (int i = 0; i < 2; ++i) {
      std::string path;
      ASSERT_EQ(p.CreateUnique(c.dir, path), 0) << c.dir;
      EXPECT_EQ(path.compare(0, c.prefix.size(), c.prefix), 0) << path << " in " << c.dir;
      std::optional<tFileInfo> st = p.Stat(path);
      ASSERT_TRUE(st.has_value()) << path;
      EXPECT_FALSE(st->IsDir);
      EXPECT_EQ(st->Size, 0u);
      // Twelve characters are 8 for the name, the dot and 3 for the extension.
      EXPECT_LE(NamePart(path).size(), 12u) << "a DOS-sized name: " << path;
      made.push_back(std::string(NamePart(path)));
    }
  }
  // Three spellings with two calls each make six files, all in one directory, so none may have
  // overwritten another.
  EXPECT_EQ(SortedNames(p.FindFiles(this->Posix("tmp/*"), saFiles)).size(), made.size());
  std::sort(made.begin(), made.end());
  // After sorting, equal names would stand side by side.
  EXPECT_EQ(std::adjacent_find(made.begin(), made.end()), made.end()) << "names repeat";
  std::string path;
  EXPECT_NE(p.CreateUnique(this->Dos("NODIR"), path), 0);
}

TYPED_TEST(PlatformDirs, DirectoriesAndFilesComeAndGo) {
  tPlatform& p = this->P();
  EXPECT_EQ(p.MakeDir(this->Dos("OUT")), 0);
  EXPECT_EQ(p.MakeDir(this->Posix("out")), kErrFileExists) << "exists in another case";
  EXPECT_EQ(p.MakeDir(this->Dos("NODIR/SUB")), kErrPathNotFound);
  ASSERT_EQ(this->Put(this->Dos("OUT/X.PKT"), "pkt"), 0);

  std::optional<tFileInfo> dir = p.Stat(this->Dos("out"));
  ASSERT_TRUE(dir.has_value());
  EXPECT_TRUE(dir->IsDir);
  std::optional<tFileInfo> file = p.Stat(this->Posix("OUT/x.pkt"));
  ASSERT_TRUE(file.has_value());
  EXPECT_FALSE(file->IsDir);
  EXPECT_EQ(file->Size, 3u);
  EXPECT_FALSE(p.Stat(this->Dos("OUT/Y.PKT")).has_value());
  EXPECT_FALSE(p.Stat(this->Dos("NODIR/Y.PKT")).has_value());

  // Must come while X.PKT is still inside; the same call succeeds further down, once the file is
  // gone.
  EXPECT_EQ(p.RemoveDir(this->Dos("OUT")), kErrAccessDenied) << "not empty";
  EXPECT_EQ(p.Remove(this->Dos("OUT")), kErrAccessDenied) << "a directory is not a file";
  EXPECT_EQ(p.Remove(this->Dos("OUT/Y.PKT")), kErrFileNotFound);
  // A missing directory is reported as such and not as a missing file, unlike the line above.
  EXPECT_EQ(p.Remove(this->Dos("NODIR/Y.PKT")), kErrPathNotFound);
  EXPECT_EQ(p.Remove(this->Dos("out/x.PKT")), 0);
  EXPECT_FALSE(p.Stat(this->Posix("OUT/X.PKT")).has_value());
  EXPECT_EQ(p.RemoveDir(this->Dos("NODIR")), kErrPathNotFound);
  EXPECT_EQ(p.RemoveDir(this->Posix("out")), 0);
  EXPECT_FALSE(p.Stat(this->Dos("OUT")).has_value());
}

TYPED_TEST(PlatformDirs, SetFileTimeRoundTrips) {
  tPlatform& p = this->P();
  ASSERT_EQ(this->Put(this->Dos("FILE.ZIP"), "zip"), 0);
  // The second time is earlier than the first, so setting a file back must work too. The last is
  // odd, so a platform that kept only even values would fail.
  for (int64_t t : {int64_t{1000000000}, int64_t{315532800}, int64_t{1704067201}}) {
    ASSERT_EQ(p.SetFileTime(this->Dos("file.zip"), t), 0);
    std::optional<tFileInfo> st = p.Stat(this->Posix("FILE.ZIP"));
    ASSERT_TRUE(st.has_value());
    EXPECT_EQ(st->MTime, t);
    // The search must report the same time as Stat.
    std::vector<tDirEntry> found = p.FindFiles(this->Dos("*.ZIP"), saFiles);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].MTime, t);
  }
  EXPECT_EQ(p.SetFileTime(this->Dos("NONE.ZIP"), 1000000000), kErrFileNotFound);
}

}  // namespace
}  // namespace kv
