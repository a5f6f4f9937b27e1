/*
 * Checks SHA-256 against known digests, in pieces, in hex form and over files. The one-call Sha256
 * is first tied to fixed answers and then serves as the yardstick for split updates and for
 * FileSha256. Failures are simulated on the memory platform, while the last test uses the real
 * host, because an outside program has to read the same files.
 */
#include "util/sha256.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <random>
#include <string>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "platform/dos_path.h"
#include "platform/host_platform.h"
#include "util/files.h"

namespace kv {
namespace {

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

TEST(Sha256, StandardTestVectors) {
  EXPECT_EQ(Sha256Hex(Sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(Sha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // This text has 56 bytes. With the 0x80 byte and the 8 bytes of length it exceeds 64, so the
  // padding needs a second block.
  EXPECT_EQ(Sha256Hex(Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Sha256Hex(Sha256(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Every split of the input into two updates, across the block and padding
// edges (55, 56, 63, 64 bytes), gives the digest of one update.
TEST(Sha256, UpdatesInPiecesEqualOneUpdate) {
  const std::string data = RandomBytes(200, 1);
  // 55 + 1 + 8 = 64 just fills one block and 56 needs another; 119 and 120 are the same edge one
  // block later.
  for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 200u}) {
    const std::string_view whole(data.data(), length);
    const tSha256Digest once = Sha256(whole);
    // The first and the last cut make one of the updates empty, which must change nothing.
    for (size_t cut = 0; cut <= length; ++cut) {
      tSha256 sha;
      sha.Update(whole.substr(0, cut));
      sha.Update(whole.substr(cut));
      ASSERT_EQ(sha.Final(), once) << length << " cut at " << cut;
    }
  }
}

TEST(Sha256, HexIsReadInEitherCaseAndNothingElse) {
  const tSha256Digest abc = Sha256("abc");
  const std::string lower = Sha256Hex(abc);
  std::string upper = lower;
  // toupper is defined for the values of unsigned char, hence the cast before the call.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(ParseSha256Hex(lower), abc);
  EXPECT_EQ(ParseSha256Hex(upper), abc);
  // The rejected texts are one digit short, one too long, of the right length with a wrong
  // character at either end, and empty.
  EXPECT_FALSE(ParseSha256Hex(lower.substr(1)));
  EXPECT_FALSE(ParseSha256Hex(lower + "0"));
  EXPECT_FALSE(ParseSha256Hex(lower.substr(1) + "g"));
  EXPECT_FALSE(ParseSha256Hex(" " + lower.substr(1)));
  EXPECT_FALSE(ParseSha256Hex(""));
}

TEST(Sha256, FileFailuresGiveTheirCodeAndLeaveTheDigest) {
  tMemPlatform mem;
  tFaultyPlatform faulty{mem};
  tSha256Digest digest{};
  // A mark in the first byte shows whether a failed call has written to the digest.
  digest[0] = 0x5A;
  // Has to come before the WriteFile below: C:\IN does not exist yet, so the path is missing and
  // not just the file.
  EXPECT_EQ(FileSha256(mem, "C:\\IN\\NONE.ZIP", digest), kErrPathNotFound);
  ASSERT_TRUE(mem.WriteFile("C:\\IN\\A.ZIP", "abc"));
  faulty.FailAlways(foRead, kErrDiskRead);
  EXPECT_EQ(FileSha256(faulty, "C:\\IN\\A.ZIP", digest), kErrDiskRead);
  EXPECT_EQ(digest[0], 0x5A);
  EXPECT_EQ(FileSha256(mem, "C:\\IN\\A.ZIP", digest), kErrOk);
  EXPECT_EQ(digest, Sha256("abc"));
}

// Files on the host, from empty to several read blocks, against sha256sum.
TEST(Sha256, FilesAgreeWithSha256sum) {
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  std::string dir;
  ASSERT_EQ(host->CreateUnique(host->GetEnv("TMPDIR").value_or("/tmp"), dir), kErrOk);
  // CreateUnique leaves a file of that name, which has to go before a directory can take its
  // place.
  ASSERT_EQ(host->Remove(dir), kErrOk);
  ASSERT_EQ(host->MakeDir(dir), kErrOk);
  // Raised for each file, so that their contents differ beyond the length.
  size_t seed = 0;
  for (size_t size : {0u, 1u, 64u, 1000u, 256u * 1024u, 600u * 1024u + 17u}) {
    const std::string path = JoinPath(dir, "f" + std::to_string(size));
    ASSERT_EQ(ReplaceFileContent(*host, path, RandomBytes(size, static_cast<uint32_t>(++seed))),
              kErrOk);
    tSha256Digest digest{};
    ASSERT_EQ(FileSha256(*host, path, digest), kErrOk);
    std::string expected;
    if (FILE* pipe = popen(("sha256sum '" + path + "'").c_str(), "r")) {
      // Room for 64 hex digits and the closing zero. fgets stops there, so the file name that
      // sha256sum prints after them is not read.
      std::array<char, 65> out{};
      if (fgets(out.data(), out.size(), pipe) != nullptr) expected = out.data();
      pclose(pipe);
    }
    EXPECT_EQ(Sha256Hex(digest), expected) << size;
    (void)host->Remove(path);
  }
  (void)host->RemoveDir(dir);
}

}  // namespace
}  // namespace kv
