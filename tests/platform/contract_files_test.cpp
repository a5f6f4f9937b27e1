// The tPlatform contract for open files: modes, errors, data, locks.
#include "platform/contract_worlds.h"
#include "platform/errors.h"

namespace kv {
namespace {

// The alias gives the shared fixture a suite name of its own. Every test below runs once per type
// in tWorlds, and gtest builds a new fixture for each run, so world_ and its files never carry
// over between tests. Members need this-> because the base class depends on W.
template <class W>
using PlatformFiles = tContract<W>;
TYPED_TEST_SUITE(PlatformFiles, tWorlds, tWorldNames);

// The refusals come first, against a tree that none of them may change. The modes that succeed
// follow, each judged by reading the file back.
TYPED_TEST(PlatformFiles, OpenModesCreateTruncateAndRefuseAsDos) {
  ASSERT_EQ(this->P().MakeDir(this->Dos("IN")), 0);
  ASSERT_EQ(this->Put(this->Dos("IN/OLD.TXT"), "old text"), 0);
  // One pointer serves all the cases. It starts null and a refused open must leave it so, which is
  // checked after the DOS style call.
  std::unique_ptr<tFile> f;
  struct {
    const char* rel;
    tOpenMode mode;
    int16_t rc;
  } cases[] = {
      {"IN/MISSING.TXT", omRead, kErrFileNotFound},
      {"IN/MISSING.TXT", omReadWrite, kErrFileNotFound},
      {"NODIR/MISSING.TXT", omRead, kErrPathNotFound},
      {"NODIR/NEW.TXT", omCreate, kErrPathNotFound},
      {"IN/OLD.TXT", omCreateNew, kErrFileExists},
      {"in/old.txt", omCreateNew, kErrFileExists},  // exists in another case
      {"IN", omRead, kErrAccessDenied},             // a directory is not a file
      {"IN", omReadWrite, kErrAccessDenied},
      {"IN", omCreateNew, kErrFileExists},
  };
  // A missing last name gives kErrFileNotFound, but a missing directory before it gives
  // kErrPathNotFound, even when creating. A directory in the way is kErrFileExists to omCreateNew
  // and kErrAccessDenied to the other two modes tried on it.
  for (const auto& c : cases) {
    EXPECT_EQ(this->P().Open(this->Dos(c.rel), c.mode, f), c.rc)
        << c.rel << " mode " << int(c.mode);
    EXPECT_EQ(f, nullptr) << c.rel;
    EXPECT_EQ(this->P().Open(this->Posix(c.rel), c.mode, f), c.rc) << c.rel << " POSIX style";
  }

  // The write starts at offset 0 of the eight bytes "old text" and covers three of them, so "
  // text" stays behind.
  EXPECT_EQ(this->Put(this->Dos("IN/OLD.TXT"), "new", omOpenOrCreate), 0);
  EXPECT_EQ(this->Get(this->Dos("IN/OLD.TXT")), "new text") << "omOpenOrCreate never truncates";
  // The same three-byte write after truncation leaves "abc"; without it the result would be "abc
  // text".
  EXPECT_EQ(this->Put(this->Dos("IN/OLD.TXT"), "abc", omCreate), 0);
  EXPECT_EQ(this->Get(this->Dos("IN/OLD.TXT")), "abc") << "omCreate truncates";
  EXPECT_EQ(this->Put(this->Posix("IN/FRESH.TXT"), "x", omOpenOrCreate), 0);
  EXPECT_EQ(this->Put(this->Posix("IN/FRESH2.TXT"), "y", omCreateNew), 0);
  EXPECT_EQ(this->Get(this->Dos("IN/FRESH.TXT")), "x");
  EXPECT_EQ(this->Get(this->Dos("IN/FRESH2.TXT")), "y");

  ASSERT_EQ(this->P().Open(this->Dos("IN/OLD.TXT"), omRead, f), 0);
  EXPECT_EQ(f->Write("z"), kErrAccessDenied) << "writing through a read-only open";
  EXPECT_EQ(f->Close(), 0);
  // Close leaves the tFile object alive but no longer open, so a second call gets an error code.
  EXPECT_EQ(f->Close(), kErrFileNotOpen);
  EXPECT_EQ(this->Get(this->Dos("IN/OLD.TXT")), "abc");
}

// OpenEntry returns both an open file and a description of what the path names. The return code
// must be read together with Kind, since a missing name also reports ekFile.
TYPED_TEST(PlatformFiles, OpenEntryOpensOnlyARegularFileAndTellsWhatIsThere) {
  ASSERT_EQ(this->P().MakeDir(this->Dos("IN")), 0);
  ASSERT_EQ(this->Put(this->Dos("IN/FILE.ZIP"), "content"), 0);
  std::unique_ptr<tFile> f;
  const struct {
    const char* rel;
    int16_t rc;
    tEntryKind kind;
  } cases[] = {
      {"IN/FILE.ZIP", kErrOk, ekFile},
      {"in/file.zip", kErrOk, ekFile},
      {"IN", kErrAccessDenied, ekDir},
      {"IN/MISSING.ZIP", kErrFileNotFound, ekFile},
      {"NODIR/FILE.ZIP", kErrPathNotFound, ekFile},
  };
  for (const auto& c : cases) {
    for (const std::string& path : {this->Dos(c.rel), this->Posix(c.rel)}) {
      // A new entry for each path, so that Kind and Size cannot be left over from the case before.
      tDirEntry entry;
      EXPECT_EQ(this->P().OpenEntry(path, f, entry), c.rc) << path;
      EXPECT_EQ(entry.Kind, c.kind) << path;
      // After a success f still points to the closed file. The "IN" case follows two successful
      // ones, so this check also demands that a failed OpenEntry resets f to null.
      EXPECT_EQ(f != nullptr, c.rc == kErrOk) << path;
      if (!f) continue;
      EXPECT_EQ(entry.Size, 7u);
      char buf[16];
      size_t got = 0;
      ASSERT_EQ(f->Read(buf, sizeof buf, got), 0);
      EXPECT_EQ(std::string(buf, got), "content");
      EXPECT_EQ(f->Write("x"), kErrAccessDenied) << "an entry is opened for reading";
      EXPECT_EQ(f->Close(), 0);
    }
  }
}

// A file with a second name (a hard link) tells how many it has, by search
// and when opened as an entry, so that one that may come from elsewhere is
// known; a file of one name has 1.
TYPED_TEST(PlatformFiles, EntriesTellHowManyNamesTheirFileHas) {
  ASSERT_EQ(this->P().MakeDir(this->Dos("IN")), 0);
  ASSERT_EQ(this->P().MakeDir(this->Dos("OUT")), 0);
  ASSERT_EQ(this->Put(this->Dos("OUT/SECRET.TXT"), "secret"), 0);
  ASSERT_EQ(this->Put(this->Dos("IN/ONE.ZIP"), "one"), 0);
  // The link is made by host path, where the host world matches case exactly, so both names are
  // spelled as they were created.
  ASSERT_TRUE(this->world_.MakeHardLink(this->Posix("OUT/SECRET.TXT"), this->Posix("IN/TWO.ZIP")));
  for (const auto& [name, links] : {std::pair{"ONE.ZIP", 1u}, std::pair{"TWO.ZIP", 2u}}) {
    const std::string path = this->Dos("IN/") + name;
    std::unique_ptr<tFile> f;
    tDirEntry entry;
    ASSERT_EQ(this->P().OpenEntry(path, f, entry), kErrOk) << name;
    EXPECT_EQ(entry.HardLinks, links) << name;
    // The count must be the same by exact name and by wildcard. The wildcard matches both
    // archives, so the name picks the entry to compare.
    for (const std::string& mask : {path, this->Dos("IN/*.ZIP")}) {
      for (const tDirEntry& e : this->P().FindFiles(mask, saFiles)) {
        if (e.Name == name) {
          EXPECT_EQ(e.HardLinks, links) << name << " by " << mask;
        }
      }
    }
  }
  // Removing one name leaves the content reachable by the other, and the count falls from 2 to 1.
  ASSERT_EQ(this->P().Remove(this->Dos("OUT/SECRET.TXT")), kErrOk);
  std::unique_ptr<tFile> f;
  tDirEntry entry;
  ASSERT_EQ(this->P().OpenEntry(this->Dos("IN/TWO.ZIP"), f, entry), kErrOk);
  EXPECT_EQ(entry.HardLinks, 1u);
}

// A file put in place of a linked one goes where the link leads, and the
// link stays; a name that is no link is given back as it was written.
TYPED_TEST(PlatformFiles, FinalPathFollowsLinksToWhereAReplacementBelongs) {
  // The links first: the host learns of a directory's entries from its
  // listing, and these are made behind its back.
  ASSERT_TRUE(this->world_.MakeSymlink(this->Posix("near.cfg"), "etc/real.cfg"));
  // This makes a chain of two: far.cfg leads by a full path to near.cfg, which leads by a relative
  // one to etc/real.cfg.
  ASSERT_TRUE(this->world_.MakeSymlink(this->Posix("far.cfg"), this->Posix("near.cfg")));
  // The target of this link is never created, so FinalPath has to follow a link without needing
  // its end to exist.
  ASSERT_TRUE(this->world_.MakeSymlink(this->Posix("gone.cfg"), "etc/none.cfg"));
  ASSERT_EQ(this->P().MakeDir(this->Posix("etc")), 0);
  ASSERT_EQ(this->Put(this->Posix("etc/real.cfg"), "old"), 0);
  // Stored in lower case, yet returned in the upper case and DOS style of the call: a path that is
  // no link is not normalised.
  EXPECT_EQ(this->P().FinalPath(this->Dos("ETC/REAL.CFG")), this->Dos("ETC/REAL.CFG"));
  EXPECT_EQ(this->P().FinalPath(this->Dos("NONE.CFG")), this->Dos("NONE.CFG"));
  const std::string real = this->P().FinalPath(this->Dos("FAR.CFG"));
  // Both sides go through HostPath, so the check is on the place reached and not on how FinalPath
  // spells it.
  EXPECT_EQ(this->P().HostPath(real), this->P().HostPath(this->Posix("etc/real.cfg")));
  EXPECT_EQ(this->P().HostPath(this->P().FinalPath(this->Posix("gone.cfg"))),
            this->P().HostPath(this->Posix("etc/none.cfg")))
      << "where the link leads, there or not";
  EXPECT_EQ(this->Get(this->Posix("far.cfg")), "old") << "read through the chain";
  ASSERT_EQ(this->Put(this->Posix("etc/real.cfg$"), "new"), 0);
  // The target is the resolved path, not far.cfg. The new text is then seen through far.cfg
  // because the links themselves were not touched.
  ASSERT_EQ(this->P().Replace(this->Posix("etc/real.cfg$"), real), 0);
  EXPECT_EQ(this->Get(this->Posix("far.cfg")), "new");
  // Here the strings are compared directly: real came from a DOS style name and this call uses a
  // POSIX one, so both must resolve to the same spelling.
  EXPECT_EQ(this->P().FinalPath(this->Posix("far.cfg")), real) << "still a link";
}

TYPED_TEST(PlatformFiles, AppendingWritesGoToTheEndAsItIsThen) {
  std::unique_ptr<tFile> mine;
  std::unique_ptr<tFile> other;
  // list.txt does not exist yet, so omAppend must create it.
  ASSERT_EQ(this->P().Open(this->Posix("list.txt"), omAppend, mine), 0);
  ASSERT_EQ(mine->Write("a\n"), 0);
  ASSERT_EQ(this->P().Open(this->Posix("list.txt"), omReadWrite, other), 0);
  // This finds offset 2 only if the first write is visible to other opens before mine is closed.
  ASSERT_EQ(other->SeekEnd(), 0);
  ASSERT_EQ(other->Write("b\n"), 0);
  // The last write through mine ended at offset 2, but the file is now 4 bytes long. Writing at
  // the remembered offset would overwrite "b\n" and give "a\nc\n".
  ASSERT_EQ(mine->Write("c\n"), 0);
  EXPECT_EQ(other->Close(), 0);
  EXPECT_EQ(mine->Close(), 0);
  EXPECT_EQ(this->Get(this->Posix("list.txt")), "a\nb\nc\n");
  ASSERT_EQ(this->Put(this->Posix("list.txt"), "d\n", omAppend), 0);
  EXPECT_EQ(this->Get(this->Posix("list.txt")), "a\nb\nc\nd\n") << "never truncated";
}

TYPED_TEST(PlatformFiles, ReadWriteSeekSizeTruncate) {
  std::unique_ptr<tFile> f;
  ASSERT_EQ(this->P().Open(this->Posix("data.bin"), omCreate, f), 0);
  ASSERT_EQ(f->Write("hello world"), 0);
  EXPECT_EQ(f->Tell(), 11u);
  uint64_t size = 0;
  ASSERT_EQ(f->Size(size), 0);
  EXPECT_EQ(size, 11u);

  char buf[32];
  size_t got = 0;
  // Offset 6 is the "w" of "hello world". Three bytes bring the position to 9, which leaves two
  // for the next read.
  ASSERT_EQ(f->Seek(6), 0);
  ASSERT_EQ(f->Read(buf, 3, got), 0);
  EXPECT_EQ(std::string(buf, got), "wor");
  ASSERT_EQ(f->Read(buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), "ld") << "short read at the end";
  // Reading at the end succeeds with a count of 0. Get relies on this when a file's size is an
  // exact multiple of its block, as its loop then needs one more read to stop.
  ASSERT_EQ(f->Read(buf, sizeof buf, got), 0);
  EXPECT_EQ(got, 0u);

  ASSERT_EQ(f->Seek(5), 0);
  // Truncate takes no size: it cuts at the current position, here 5, leaving "hello".
  ASSERT_EQ(f->Truncate(), 0);
  ASSERT_EQ(f->Size(size), 0);
  EXPECT_EQ(size, 5u);
  ASSERT_EQ(f->SeekEnd(), 0);
  EXPECT_EQ(f->Tell(), 5u);
  ASSERT_EQ(f->Write("!"), 0);
  ASSERT_EQ(f->Seek(8), 0);  // past the end: the gap reads as zero bytes
  ASSERT_EQ(f->Write("Z"), 0);
  ASSERT_EQ(f->Sync(), 0);
  ASSERT_EQ(f->Close(), 0);
  // "hello!" fills offsets 0 to 5, the gap is 6 and 7, and "Z" lands at 8. The length 9 is given
  // because a string built from the literal alone would stop at the first zero byte.
  EXPECT_EQ(this->Get(this->Dos("DATA.BIN")), std::string("hello!\0\0Z", 9));

  std::string big(100000, 'q');
  big[99999] = '\xff';
  ASSERT_EQ(this->Put(this->Dos("big.bin"), big), 0);
  ASSERT_EQ(this->P().Open(this->Posix("big.bin"), omRead, f), 0);
  // The buffer is twice the file's size, so a single Read must deliver all 100000 bytes and report
  // the true count.
  std::string back(200000, '\0');
  ASSERT_EQ(f->Read(back.data(), back.size(), got), 0);
  EXPECT_EQ(got, big.size());
  EXPECT_TRUE(back.compare(0, got, big) == 0);
}

TYPED_TEST(PlatformFiles, CopyContentCopiesTheRestFromWhereBothFilesStand) {
  std::string content(300000, '\0');  // more than one block of any copy
  // The values repeat every 251 bytes, which does not divide any power of two, so a block of such
  // a size that is dropped, repeated or misplaced shows up in the comparison.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  ASSERT_EQ(this->Put(this->Dos("SRC.BIN"), content), 0);
  ASSERT_EQ(this->Put(this->Dos("DST.BIN"), "head"), 0);
  std::unique_ptr<tFile> in;
  std::unique_ptr<tFile> out;
  ASSERT_EQ(this->P().Open(this->Dos("SRC.BIN"), omRead, in), 0);
  ASSERT_EQ(this->P().Open(this->Dos("DST.BIN"), omReadWrite, out), 0);
  // The source stands at 1000 and the target at 4, after "head". The copy moves 299000 bytes, so
  // the target must end at 299004.
  ASSERT_EQ(in->Seek(1000), 0);
  ASSERT_EQ(out->SeekEnd(), 0);
  EXPECT_EQ(this->P().CopyContent(*in, *out), 0);
  EXPECT_EQ(in->Tell(), content.size());
  EXPECT_EQ(out->Tell(), 4 + content.size() - 1000);
  ASSERT_EQ(out->Close(), 0);
  const std::string want = "head" + content.substr(1000);
  std::string copied = this->Get(this->Dos("DST.BIN")).value_or("");
  EXPECT_EQ(copied.size(), want.size());
  EXPECT_TRUE(copied == want);

  // A target open only for reading takes nothing.
  ASSERT_EQ(in->Seek(0), 0);
  // The source was rewound first, so there is content to copy and the refusal cannot be missed
  // through an empty copy.
  ASSERT_EQ(this->P().Open(this->Dos("DST.BIN"), omRead, out), 0);
  EXPECT_EQ(this->P().CopyContent(*in, *out), kErrAccessDenied);
  copied = this->Get(this->Dos("DST.BIN")).value_or("");
  EXPECT_TRUE(copied == want);
}

TYPED_TEST(PlatformFiles, NamesResolveWithoutRegardToCase) {
  ASSERT_EQ(this->P().MakeDir(this->Posix("inbound")), 0);
  ASSERT_EQ(this->Put(this->Posix("inbound/file.tic"), "ticket"), 0);
  EXPECT_EQ(this->Get(this->Dos("INBOUND/FILE.TIC")), "ticket");
  EXPECT_EQ(this->Get(this->Posix("InBound/File.Tic")), "ticket");
  std::optional<tFileInfo> st = this->P().Stat(this->Dos("Inbound/FILE.tic"));
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->Size, 6u);

  // A new file keeps the case it is given, inside the directory as stored.
  ASSERT_EQ(this->Put(this->Dos("INBOUND/New.TIC"), "n"), 0);
  std::vector<tDirEntry> dirs = this->P().FindFiles(this->Posix("*"), saDirs);
  // Had the write to "INBOUND/New.TIC" not resolved to the stored "inbound", there would be two.
  // The exact count also means that the search lists no "." or "..".
  ASSERT_EQ(dirs.size(), 1u);
  EXPECT_EQ(dirs[0].Name, "inbound") << "no second directory in another case";
  std::vector<std::string> names;
  for (const tDirEntry& e : this->P().FindFiles(this->Posix("inbound/*.*"), saFiles)) {
    names.push_back(e.Name);
  }
  // The order of FindFiles is not part of the contract. Sorting by byte value puts "New.TIC"
  // before "file.tic", as capitals come first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"New.TIC", "file.tic"}));
  // Writing to an existing name in another case writes to that file.
  ASSERT_EQ(this->Put(this->Dos("INBOUND/FILE.TIC"), "again"), 0);
  EXPECT_EQ(this->Get(this->Posix("inbound/file.tic")), "again");
  // Still two files: the upper case write replaced the content of file.tic and did not add a
  // third.
  EXPECT_EQ(this->P().FindFiles(this->Posix("inbound/*"), saFiles).size(), 2u);
}

TYPED_TEST(PlatformFiles, CopyAccessGivesTheModeOfTheModel) {
  ASSERT_EQ(this->Put(this->Posix("kelvane.cfg"), "[GENERAL]"), 0);
  ASSERT_EQ(this->Put(this->Posix("KV000001"), "new"), 0);
  const std::string target = this->Posix("KV000001");
  // 0755 must stay last, because the check after the missing model expects the target to have kept
  // it.
  for (uint32_t mode : {0600u, 0640u, 0604u, 0755u}) {
    ASSERT_TRUE(this->world_.SetMode(this->Posix("kelvane.cfg"), mode));
    // The model may be named in another case and style.
    EXPECT_EQ(this->P().CopyAccess(this->Dos("KELVANE.CFG"), target), 0) << std::oct << mode;
    EXPECT_EQ(this->world_.Mode(target), mode) << std::oct << mode;
  }
  EXPECT_EQ(this->P().CopyAccess(this->Dos("MISSING.CFG"), target), kErrFileNotFound);
  EXPECT_EQ(this->world_.Mode(target), 0755u) << "a missing model changes nothing";
  EXPECT_EQ(this->P().CopyAccess(this->Dos("KELVANE.CFG"), this->Dos("NONE")), kErrFileNotFound);
  EXPECT_EQ(this->Get(target), "new");
}

// A file written to take another's place is never more open than that one,
// not even before it is closed, and is written even when those bits forbid it.
TYPED_TEST(PlatformFiles, CreateNewLikeHasTheModelsModeFromItsFirstMoment) {
  ASSERT_EQ(this->Put(this->Posix("kelvane.cfg"), "[GENERAL]"), 0);
  // 0400 gives nobody the right to write, so the Write below succeeds only through the handle that
  // created the file.
  for (uint32_t mode : {0640u, 0604u, 0400u}) {
    ASSERT_TRUE(this->world_.SetMode(this->Posix("kelvane.cfg"), mode));
    const std::string target = this->Posix("KV000001");
    std::unique_ptr<tFile> file;
    // The model may be named in another case and style.
    ASSERT_EQ(this->P().CreateNewLike(target, this->Dos("KELVANE.CFG"), file), 0)
        << std::oct << mode;
    // The mode is read before anything is written or closed, so bits that were set only at Close
    // would fail here.
    EXPECT_EQ(this->world_.Mode(target), mode) << std::oct << mode << ": while still open";
    EXPECT_EQ(file->Write("new"), 0) << std::oct << mode;
    EXPECT_EQ(file->Close(), 0);
    EXPECT_EQ(this->Get(target), "new");
    EXPECT_EQ(this->P().CreateNewLike(target, this->Dos("KELVANE.CFG"), file), kErrFileExists);
    EXPECT_EQ(this->Get(target), "new") << "an existing file is left alone";
    // Owner write permission is given back first, so that the removal does not depend on the mode
    // under test. The name must be free again, or the next round would get kErrFileExists.
    ASSERT_TRUE(this->world_.SetMode(target, 0600));
    ASSERT_EQ(this->P().Remove(target), 0);
  }
  // Without a model the file gets the bits of any new file.
  ASSERT_EQ(this->Put(this->Posix("plain"), ""), 0);
  std::unique_ptr<tFile> file;
  // A missing model is no error here, unlike in CopyAccess.
  ASSERT_EQ(this->P().CreateNewLike(this->Posix("KV000002"), this->Dos("MISSING.CFG"), file), 0);
  EXPECT_EQ(file->Close(), 0);
  // The bits of a new file depend on the process umask in the host world, so they are compared
  // with another new file and not with a fixed number.
  EXPECT_EQ(this->world_.Mode(this->Posix("KV000002")), this->world_.Mode(this->Posix("plain")));
}

TYPED_TEST(PlatformFiles, LocksOfTwoOpensExcludeEachOther) {
  ASSERT_EQ(this->Put(this->Dos("BASE.JHR"), std::string(64, 'x')), 0);
  std::unique_ptr<tFile> a;
  std::unique_ptr<tFile> b;
  ASSERT_EQ(this->P().Open(this->Dos("BASE.JHR"), omReadWrite, a), 0);
  // Both opens are in one process and name the file differently. Classic POSIX record locks belong
  // to the process and would not conflict here, so the lock must belong to the open file.
  ASSERT_EQ(this->P().Open(this->Posix("base.jhr"), omReadWrite, b), 0);

  // The arguments are offset and length: this covers bytes 0 to 9, so b may take 10 to 14 but not
  // byte 9.
  ASSERT_EQ(a->Lock(0, 10), 0);
  EXPECT_EQ(b->Lock(5, 10), kErrLockViolation) << "overlapping range";
  EXPECT_EQ(b->Lock(9, 1), kErrLockViolation) << "last byte of a's range";
  EXPECT_EQ(b->Lock(10, 5), 0) << "range right after a's";
  EXPECT_EQ(a->Lock(12, 1), kErrLockViolation) << "b's lock excludes a too";

  ASSERT_EQ(a->Unlock(0, 10), 0);
  EXPECT_EQ(b->Lock(0, 10), 0) << "free after unlock";
  // One call releases two ranges that were locked separately, 10 to 14 and then 0 to 9.
  ASSERT_EQ(b->Unlock(0, 15), 0);

  // Opening and closing the file elsewhere keeps a's lock.
  ASSERT_EQ(a->Lock(20, 4), 0);
  {
    std::unique_ptr<tFile> other;
    ASSERT_EQ(this->P().Open(this->Dos("BASE.JHR"), omReadWrite, other), 0);
    // With classic POSIX record locks, closing any descriptor of a file drops all the locks the
    // process holds on it. Here a's lock has to survive.
    ASSERT_EQ(other->Close(), 0);
  }
  EXPECT_EQ(b->Lock(20, 4), kErrLockViolation) << "a still holds its lock";

  // Closing a (or letting it go) frees what it held.
  ASSERT_EQ(a->Close(), 0);
  EXPECT_EQ(b->Lock(20, 4), 0);
  std::unique_ptr<tFile> c;
  ASSERT_EQ(this->P().Open(this->Dos("BASE.JHR"), omReadWrite, c), 0);
  EXPECT_EQ(c->Lock(20, 1), kErrLockViolation);
  // There is no Close before this, so the destructor alone must release bytes 20 to 23.
  b.reset();
  EXPECT_EQ(c->Lock(20, 1), 0) << "destroying an open file drops its locks";
}

// A read-only open can hold only a shared lock: readers do not exclude each
// other, but they do exclude a writer.
TYPED_TEST(PlatformFiles, ReadOnlyOpensShareTheirLocks) {
  tPlatform& p = this->P();
  ASSERT_EQ(this->Put(this->Dos("BASE.SQI"), std::string(16, '\0')), 0);
  std::unique_ptr<tFile> r1;
  std::unique_ptr<tFile> r2;
  std::unique_ptr<tFile> w;
  ASSERT_EQ(p.Open(this->Dos("BASE.SQI"), omRead, r1), 0);
  ASSERT_EQ(p.Open(this->Posix("base.sqi"), omRead, r2), 0);
  ASSERT_EQ(p.Open(this->Dos("base.SQI"), omReadWrite, w), 0);
  EXPECT_EQ(r1->Lock(0, 4), 0);
  EXPECT_EQ(r2->Lock(0, 4), 0);
  EXPECT_EQ(w->Lock(2, 1), kErrLockViolation);
  // r1 must let go of its whole range first, or its shared lock would still keep the writer off
  // bytes 1 and 2.
  ASSERT_EQ(r1->Unlock(0, 4), 0);
  // Unlocking the middle splits r2's range of 0 to 3 in two. The writer then gets bytes 1 and 2
  // but is refused byte 3.
  ASSERT_EQ(r2->Unlock(1, 2), 0);  // leaves bytes 0 and 3 locked
  EXPECT_EQ(w->Lock(1, 2), 0);
  EXPECT_EQ(w->Lock(3, 1), kErrLockViolation);
}

TYPED_TEST(PlatformFiles, ClockAndRandomBehave) {
  tPlatform& p = this->P();
  for (int64_t t : {int64_t{946684800}, int64_t{1700000000}, int64_t{1704067199}}) {
    // Only the round trip is checked, not the local fields, because those depend on the time zone
    // of the machine.
    tDateTime local = p.ToLocal(t);
    EXPECT_EQ(p.FromLocal(local), t) << t;
  }
  int64_t before = p.UnixNow();
  tDateTime now = p.Now();
  EXPECT_GE(now.Year, 2000);
  EXPECT_LE(now.Sec100, 99);
  EXPECT_LE(now.DayOfWeek, 6);
  EXPECT_LE(before, p.UnixNow());

  // The same seed must give the same draws, so the sequence is recorded once and replayed after
  // seeding again.
  p.SeedRandom(42);
  std::vector<uint32_t> first;
  for (int i = 0; i < 8; ++i) first.push_back(p.Random(1000));
  p.SeedRandom(42);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.Random(1000), first[i]) << "draw " << i;
  for (uint32_t v : first) EXPECT_LT(v, 1000u);
  // The bound is exclusive, so with a bound of 1 the only possible draw is 0.
  EXPECT_EQ(p.Random(1), 0u);
  EXPECT_GT(p.MemAvail(), 0u);
}

}  // namespace
}  // namespace kv
