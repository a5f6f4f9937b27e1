/*
 * Checks the reading and writing of TIC files: text goes through ReadTic or WriteTic on an
 * in-memory host, and the resulting record, file and log lines are compared with literal
 * expectations. Describe flattens a record into one string, and LogLines turns the log into level
 * and text, so that a single comparison also catches a field or log line that should not be there.
 * The reading tests share one log that grows with each call, so they compare only what was added.
 * The writing tests send file operations and random numbers through a scriptable platform laid
 * over the in-memory one, while the log uses the in-memory one directly. Names of written TICs are
 * thus known beforehand, and injected errors cannot hit the log.
 */
#include "tic/tic_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"

namespace kv {
namespace {

// Log lines as "{level} {text}", without the begin line.
std::vector<std::string> LogLines(tMemPlatform& platform, std::string_view logPath) {
  // "! 05 Jan 09:07:03 T text": mark, date, time and the ID "T" take 20 bytes.
  constexpr size_t kPrefix = 20;
  std::vector<std::string> lines;
  // A log that cannot be read counts as empty and gives no lines.
  std::string text = platform.ReadFile(logPath).value_or("");
  size_t start = 0;
  bool first = true;
  // Only text ended by CR LF counts as a line; a rest without a line end is dropped.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string line = text.substr(start, end - start);
    // The length test also protects the substr below, which throws if it starts beyond the end of
    // the line.
    if (first || line.size() < kPrefix) {
      first = false;
      continue;
    }
    const std::string marks = "!+:# ";
    // The position of the mark gives the level: "!" is 1, "+" 2, ":" 3, "#" 4 and a blank 5. For
    // another mark find returns npos, and adding 1 wraps that to 0, so an unexpected mark shows up
    // as level 0.
    lines.push_back(std::to_string(marks.find(line[0]) + 1) + " " + line.substr(kPrefix));
  }
  return lines;
}

// The fields of a TIC that are not empty, in record order.
std::string Describe(const tTic& tic) {
  std::vector<std::string> parts;
  auto add = [&parts](const char* name, const std::string& value) {
    if (!value.empty()) parts.push_back(std::string(name) + "=" + value);
  };
  // An empty address becomes an empty string, which add then drops, so unset addresses need no
  // test of their own at the calls.
  auto addr = [](const tAddress& a) { return a.Empty() ? std::string() : FormatAddress(a); };
  add("Area", tic.Area);
  add("AreaDesc", tic.AreaDesc);
  // Numbers are left out only when they are 0, so a value that was refused and read as 0 looks the
  // same as a missing line. The log line tells the two apart. A negative number would be shown.
  if (tic.Release != 0) add("Release", std::to_string(tic.Release));
  add("Replaces", tic.Replaces);
  add("File", tic.File);
  add("Desc", tic.Desc);
  for (const std::string& line : tic.LDesc) add("LDesc", line);
  if (tic.Size != 0) add("Size", std::to_string(tic.Size));
  if (tic.Date != 0) add("Date", std::to_string(tic.Date));
  if (tic.Crc != 0) add("Crc", std::to_string(tic.Crc));
  if (!tic.Sha256.empty()) add("Sha256", tic.Sha256);
  add("Origin", addr(tic.Origin));
  add("From", addr(tic.From));
  add("Dest", addr(tic.Dest));
  add("ToName", tic.ToName);
  add("Pw", tic.Pw);
  add("Created", tic.Created);
  for (const tAddress& a : tic.SeenBy) add("SeenBy", FormatAddress(a));
  for (const std::string& line : tic.App) add("App", line);
  for (const std::string& line : tic.Path) add("Path", line);
  std::string out;
  // A part is never empty, as it holds at least the name and "=", so an empty result means that
  // this is the first part and needs no separator. OwnSha256 is not among the parts; tests that
  // need it look at the written text.
  for (const std::string& part : parts) out += (out.empty() ? "" : " | ") + part;
  return out;
}

// Fixture for the reading tests: one log per test, kept over repeated calls of Read, and a new
// record for each call.
class ReadTicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform_.MakeDirs("/log"));
    // The ID must stay one character long, because LogLines cuts a fixed 20 bytes off each line.
    // If opening fails, the fatal assertion keeps the test body from running.
    ASSERT_TRUE(log_.OpenLog("/log/kv.log", "T", "test"));
  }
  tTic Read(std::string_view content) {
    tTic tic;
    // No file exists under this path in the fixture; what is parsed comes from the content alone.
    ReadTic(content, tic, log_, "C:\\IN\\X.TIC");
    return tic;
  }
  std::vector<std::string> Log() { return LogLines(platform_, "/log/kv.log"); }

  // Must be declared before log_, which is constructed from it and destroyed before it.
  tMemPlatform platform_;
  tLog log_{platform_};
};

// Each row is a TIC of one line without a line end. Numbers show how strictly values are read:
// "Release 5f5e1000" is hexadecimal and gives 1600000000, "Size 12345 " gives 0 because of the
// trailing blank, and "CRC 11A2B3C4D" gives 0 because nine digits exceed 32 bits. Leading zeros do
// no harm: "Date 0068b1c2a0" gives 1756480160. A line whose keyword is not recognised goes to App
// whole, leading blank included.
TEST_F(ReadTicTest, RecognisesEachKeywordInItsSpellings) {
  const struct {
    const char* line;
    const char* fields;
    const char* log;  // "" = no log line
  } cases[] = {
      {"Area FOO", "Area=FOO", "3 Area FOO"},
      {"AREA   foo", "Area=FOO", "3 Area FOO"},
      {"area:foo", "Area=FOO", "3 Area FOO"},
      {"Area\tFOO", "App=Area\tFOO", "4 App Area\tFOO"},
      {"AreaDesc  Weekly lists ", "AreaDesc=Weekly lists ", "5 AreaDesc Weekly lists "},
      {"Release 5f5e1000", "Release=1600000000", "3 Release 1600000000"},
      {"ReleaseTime 5f5e1000", "App=ReleaseTime 5f5e1000", "4 App ReleaseTime 5f5e1000"},
      {"Replaces NODELIST.Z*", "Replaces=nodelist.z*", "3 Replaces nodelist.z*"},
      {"file: FOO.ZIP", "File=foo.zip", "3 File \"foo.zip\""},
      {"Size 12345", "Size=12345", "5 Size 12345"},
      {"Size 12345 ", "", "5 Size 0"},
      {"Date 3fc05c1c", "Date=1069571100", "5 Date 1069571100"},
      {"Created by Other 1.0", "Created=by Other 1.0", "5 Created by Other 1.0"},
      {"CRC 1A2B3C4D", "Crc=439041101", "3 CRC 1a2b3c4d"},
      {"crc 1a2b3c4d", "Crc=439041101", "3 CRC 1a2b3c4d"},
      {"CRC ABC", "Crc=2748", "3 CRC 00000abc"},
      {"CRC ", "", "3 CRC 00000000"},
      {"CRC", "App=CRC", "4 App CRC"},
      // The Sha256 line is read as given, for the toss to check, and kept
      // whole to go on with the TIC.
      {"Sha256 AbC1 ", "Sha256=AbC1 | App=Sha256 AbC1 ", "3 Sha256 AbC1"},
      {"SHA256:  ab", "Sha256=ab | App=SHA256:  ab", "3 Sha256 ab"},
      {"Sha256x ab", "App=Sha256x ab", "4 App Sha256x ab"},
      // Values beyond 32 bits are no numbers, never their low bits; sizes
      // have 64 bits, as files of 2 GiB and more are common.
      {"Date 1756500000", "", "5 Date 0"},
      {"Date 0068b1c2a0", "Date=1756480160", "5 Date 1756480160"},
      {"Size 2147483647", "Size=2147483647", "5 Size 2147483647"},
      {"Size 2147483648", "Size=2147483648", "5 Size 2147483648"},
      {"Size 5000000000", "Size=5000000000", "5 Size 5000000000"},
      {"Size 99999999999999999999", "", "5 Size 0"},
      {"CRC FFFFFFFF", "Crc=4294967295", "3 CRC ffffffff"},
      {"CRC 11A2B3C4D", "", "3 CRC 00000000"},
      {"Release 100000000", "", "3 Release 0"},
      {"Origin 2:240/1", "Origin=2:240/1", "4 Origin 2:240/1"},
      {"From 2:240/1@fidonet", "From=2:240/1@FIDONET", "3 From 2:240/1@FIDONET"},
      // "Name, address", as the To line: the address follows the comma.
      {"From Somebody, 7:5023/24", "From=7:5023/24", "3 From 7:5023/24"},
      {"Origin Sam Sysop,2:240/1.5@fidonet", "Origin=2:240/1.5@FIDONET",
       "4 Origin 2:240/1.5@FIDONET"},
      {"To Sysop, 2:240/5", "Dest=2:240/5 | ToName=Sysop", "4 To Sysop, 2:240/5"},
      {"To 2:240/5", "Dest=2:240/5", "4 To 2:240/5"},
      {"To Sysop", "ToName=Sysop", "4 To Sysop"},
      {"To 240/5", "ToName=240/5", "4 To 240/5"},
      {"ToName  Joe Link", "ToName= Joe Link", "4 ToName  Joe Link"},
      {"Dest 2:240/5", "Dest=2:240/5", "4 Dest 2:240/5"},
      {"Destination 2:240/5,Sysop", "Dest=2:240/5 | ToName=Sysop", "4 Dest 2:240/5"},
      {"Destination 2:240/5", "ToName=2:240/5", "4 Dest 0:0/0"},
      {"dEsTiNaTiOn:2:240/5,Sysop", "Dest=2:240/5 | ToName=Sysop", "4 Dest 2:240/5"},
      {"DESTX 2:240/5", "App=DESTX 2:240/5", "4 App DESTX 2:240/5"},
      {"sEEnbY 2:240/7", "SeenBy=2:240/7", "5 SeenBy 2:240/7"},
      {"Desc  A nodelist", "Desc=A nodelist", "3 Desc A nodelist"},
      {" Desc A nodelist", "App= Desc A nodelist", "4 App  Desc A nodelist"},
      {"LDesc  more text", "LDesc=more text", "3 LDesc more text"},
      {"ERROR #3: Unknown area", "", "3 Previous error #3: Unknown area"},
      {"Path 2:240/1 3fc05c1c Sun", "Path=2:240/1 3fc05c1c Sun", "4 Path 2:240/1 3fc05c1c Sun"},
      {"PW secret", "Pw=SECRET", ""},
      {"Magic NODELIST", "App=Magic NODELIST", "4 App Magic NODELIST"},
      // Just outside the letters: no keyword begins there.
      {"@REA FOO", "App=@REA FOO", "4 App @REA FOO"},
      {"[REA FOO", "App=[REA FOO", "4 App [REA FOO"},
      {"`rea foo", "App=`rea foo", "4 App `rea foo"},
      {"{rea foo", "App={rea foo", "4 App {rea foo"},
  };
  size_t logged = 0;
  for (const auto& c : cases) {
    tTic tic = Read(c.line);
    EXPECT_EQ(Describe(tic), c.fields) << c.line;
    std::vector<std::string> log = Log();
    // The log holds the lines of the earlier rows too, so only those from index `logged` on belong
    // to this row: after a first row with one line, the second starts at index 1.
    std::vector<std::string> fresh(log.begin() + static_cast<ptrdiff_t>(logged), log.end());
    logged = log.size();
    std::vector<std::string> expected;
    // A row with an empty log text expects no new line at all. The PW row relies on this: the
    // password must reach the record but not the log.
    if (*c.log != '\0') expected.push_back(c.log);
    EXPECT_EQ(fresh, expected) << c.line;
  }
}

// An entry takes the parts it lacks from the entry before it, even from the previous line. After
// 2:240/1 the bare "2" and "3" become 2:240/2 and 2:240/3, and "241/7" keeps zone 2. The full
// address 1:1/1.5@fidonet then sets zone and net anew, so "6" becomes 1:1/6, without the point and
// domain of its predecessor.
TEST_F(ReadTicTest, SeenByEntriesInheritZoneAndNetAcrossLines) {
  tTic tic = Read(
      "SeenBy 2:240/1 2\r\n"
      "SeenBy 3 241/7 1:1/1.5@fidonet\r\n"
      "SeenBy 6  7\r\n");
  EXPECT_EQ(Describe(tic),
            "SeenBy=2:240/1 | SeenBy=2:240/2 | SeenBy=2:240/3 | SeenBy=2:241/7 | "
            "SeenBy=1:1/1.5@FIDONET | SeenBy=1:1/6 | SeenBy=1:1/7");
  // Each entry gets its own log line with the completed address, so index 1 is the second entry,
  // written as "2" in the TIC.
  EXPECT_EQ(Log().at(1), "5 SeenBy 2:240/2");
}

TEST_F(ReadTicTest, ReadsTheSameRecordWhenTheLogDropsItsLines) {
  const std::string content =
      "Area NODELIST\r\nAreaDesc Lists\r\nRelease 5f5e1000\r\nReplaces NODELIST.*\r\n"
      "File NODELIST.Z23\r\nSize 12\r\nDate 3fc05c1c\r\nCreated by Other\r\nCRC 1A2B\r\n"
      "Origin 2:240/1\r\nFrom Sam, 2:240/2\r\nTo Sysop, 2:240/5\r\nDesc A list\r\n"
      "LDesc more\r\nSeenBy 2:240/1 7\r\nPath 2:240/1 x\r\nPW pw\r\nMagic FOO\r\n";
  const std::string full = Describe(Read(content));
  // From here on lines of levels 2 to 5 are dropped. Parsing must not depend on work done only for
  // the log, so the second record has to equal the first.
  log_.SetLogLevel(1);
  // Counted after the first read, which did log its lines; the second read must add none.
  const size_t logged = Log().size();
  EXPECT_EQ(Describe(Read(content)), full);
  EXPECT_EQ(Log().size(), logged);
}

// Every common line end ends a line, alone or mixed with others: CR LF, LF,
// CR and LF CR; empty lines between them are skipped. A line end read as
// part of a value would make the sender unlisted or the password wrong.
TEST_F(ReadTicTest, ReadsAWholeFileLineByLineWhateverItsLineEnds) {
  const std::string fields =
      "Area=NODELIST | File=nodelist.z23 | Desc=Nodelist | LDesc=one | LDesc=two | "
      "From=2:240/1 | Pw=HUB";
  const struct {
    const char* what;
    const char* end;  // between the lines; "" for the mixed case below
  } cases[] = {{"CR LF", "\r\n"}, {"LF", "\n"},           {"CR", "\r"},
               {"LF CR", "\n\r"}, {"CR CR LF", "\r\r\n"}, {"LF LF", "\n\n"}};
  const std::vector<std::string> lines = {"Area NODELIST", "File NODELIST.Z23", "Desc Nodelist",
                                          "LDesc one",     "LDesc two",         "From 2:240/1",
                                          "Pw hub"};
  for (const auto& c : cases) {
    std::string content;
    for (const std::string& line : lines) content += line + c.end;
    EXPECT_EQ(Describe(Read(content)), fields) << c.what;
    // Without the last line end, too.
    content.resize(content.size() - std::string_view(c.end).size());
    // The password is the last line here, so a reader that needs a closing line end would lose it.
    EXPECT_EQ(Describe(Read(content)), fields) << c.what;
    EXPECT_EQ(ReadTicFileName(content), "nodelist.z23") << c.what;
  }
  // Here a blank line and all four kinds of line end meet in one text, so the reader cannot settle
  // on the kind it finds first.
  EXPECT_EQ(Describe(Read("Area NODELIST\r\n\r\nFile NODELIST.Z23\nDesc Nodelist\r"
                          "LDesc one\n\rLDesc two\r\nFrom 2:240/1\rPw hub")),
            fields);
}

// Two limits apply in turn: the line is cut to 255 characters, then the value to the maximum of
// its field. For Desc the first one decides: "Desc " takes 5 characters, which leaves 250 of the
// 300.
TEST_F(ReadTicTest, CutsFieldsAndLinesToTheirMaximum) {
  const std::string long300(300, 'x');
  tTic tic = Read("Area " + std::string(40, 'a') + "\r\nFile " + std::string(300, 'F') +
                  "\r\nLDesc " + long300 + "\r\nPath " + long300 + "\r\nApp" + long300 +
                  "\r\nDesc " + long300 + "\r\nToName " + long300 + "\r\nPW " + long300 +
                  "\r\nAreaDesc " + long300 + "\r\nReplaces " + long300 + "\r\n");
  // The area tag is converted to upper case as well as cut, from 40 characters to 30.
  EXPECT_EQ(tic.Area, std::string(30, 'A'));
  // A long name keeps its case, and one byte too many tells the toss to refuse it.
  EXPECT_EQ(tic.File, std::string(kTicFileMax + 1, 'F'));
  EXPECT_EQ(tic.LDesc.at(0), std::string(80, 'x'));
  EXPECT_EQ(tic.Path.at(0), std::string(128, 'x'));
  // An unrecognised line is kept with its keyword, so the limit of 150 covers both: 3 characters
  // of "App" and 147 of "x".
  EXPECT_EQ(tic.App.at(0), "App" + std::string(147, 'x'));
  EXPECT_EQ(tic.Desc, std::string(250, 'x'));  // the line itself holds 255
  EXPECT_EQ(tic.ToName, std::string(40, 'x'));
  EXPECT_EQ(tic.Pw, std::string(20, 'X'));
  EXPECT_EQ(tic.AreaDesc, std::string(80, 'x'));
  EXPECT_EQ(tic.Replaces, std::string(kTicReplacesMax, 'x'));  // it may name a long name
}

// Each list is given more entries than it can hold, numbered so that the last one kept shows that
// the surplus was dropped from the end and not from the front.
TEST_F(ReadTicTest, KeepsTheFirstEntriesWhenAListIsFull) {
  std::string content;
  for (int i = 1; i <= 30; ++i) content += "Path p" + std::to_string(i) + "\r\n";
  for (int i = 1; i <= 110; ++i) content += "LDesc l" + std::to_string(i) + "\r\n";
  for (int i = 1; i <= 25; ++i) content += "X-" + std::to_string(i) + " app\r\n";
  // A line holds at most 255 characters, so the entries come in lines of 20.
  for (int line = 0; line < 15; ++line) {
    content += "SeenBy";
    // The numbers run from 1 to 300 over the 15 lines; the last one kept, 255, is entry 15 of the
    // line with index 12 (12 * 20 + 15). A line has at most 6 + 20 * 10 = 206 characters, so the
    // cut at 255 takes nothing away.
    for (int i = 1; i <= 20; ++i) content += " 2:240/" + std::to_string(line * 20 + i);
    content += "\r\n";
  }
  tTic tic = Read(content);
  // The sizes are asserted fatally because back() on an empty list is undefined.
  ASSERT_EQ(tic.Path.size(), kTicPathLines);
  EXPECT_EQ(tic.Path.back(), "p20");
  ASSERT_EQ(tic.LDesc.size(), kTicLDescLines);
  EXPECT_EQ(tic.LDesc.back(), "l100");
  ASSERT_EQ(tic.App.size(), kTicAppLines);
  EXPECT_EQ(tic.App.back(), "X-20 app");
  ASSERT_EQ(tic.SeenBy.size(), kTicSeenByMax);
  EXPECT_EQ(FormatAddress(tic.SeenBy.back()), "2:240/255");
}

// ReadTicFileName and ReadTic must agree on what a File line is. Of two File lines the last one
// wins, and "FileDate", a leading blank, a tab after the keyword or the word inside a Desc line do
// not make one.
TEST_F(ReadTicTest, FileNameAloneIsReadAsTheWholeReaderReadsIt) {
  const struct {
    const char* content;
    const char* file;
  } cases[] = {
      {"Area FILES\r\nFile FOO.ZIP\r\nDesc x\r\n", "foo.zip"},
      {"file:  Bar.Txt", "bar.txt"},
      {"File A.ZIP\nFile B.ZIP\n", "b.zip"},
      {"File 123456789012345678901234.zip", "123456789012345678901234.zip"},
      {"FileDate 5\r\n File x.zip\r\nFile\tx.zip\r\nDesc File x.zip", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadTicFileName(c.content), c.file) << c.content;
    EXPECT_EQ(Read(c.content).File, c.file) << c.content;
  }
}

TEST(TicLists, AddRefusesBeyondTheLimitsAndCutsPathEntries) {
  tTic tic;
  // Entries of 130 bytes are accepted and shortened, not refused; only a full list makes AddPath
  // return false.
  for (size_t i = 0; i < kTicPathLines; ++i) ASSERT_TRUE(tic.AddPath(std::string(130, 'p')));
  EXPECT_FALSE(tic.AddPath("one more"));
  EXPECT_EQ(tic.Path.size(), kTicPathLines);
  EXPECT_EQ(tic.Path.front().size(), kTicPathMax);
  // The same address is added each time, so this also shows that duplicates are kept and use up
  // room.
  for (size_t i = 0; i < kTicSeenByMax; ++i) ASSERT_TRUE(tic.AddSeenBy(ParseAddress("2:240/1")));
  EXPECT_FALSE(tic.AddSeenBy(ParseAddress("2:240/2")));
  EXPECT_EQ(tic.SeenBy.size(), kTicSeenByMax);
}

TEST(IsPlainFileName, AcceptsOnlyNamesThatStayInTheirDirectory) {
  const struct {
    // A std::string and not a C string, so that a name can hold a zero byte; the last row passes
    // its length of 3 for the same reason.
    std::string name;
    bool plain;
  } cases[] = {
      {"nodelist.z23", true},
      {"a", true},
      {"..x", true},
      {"", false},
      {".", false},
      {"..", false},
      {"..\\x", false},
      {"dir/x", false},
      {"c:x", false},
      {"x\\", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
}

// Random numbers from a script, so the TIC names are known in advance.
class tScriptedRandom : public tFaultyPlatform {
 public:
  using tFaultyPlatform::tFaultyPlatform;
  uint32_t Random(uint32_t range) override {
    // Recorded before a value is chosen, so scripted and counted draws both appear in Ranges().
    ranges_.push_back(range);
    // Once the script is used up, a counter supplies changing values, so a caller that draws until
    // a name is free still gets new names. The range must not be 0 here. Scripted values are
    // returned as they are, without a check against the range.
    if (script_.empty()) return counter_++ % range;
    uint32_t value = script_.front();
    script_.pop_front();
    return value;
  }
  // Replaces what is left of an earlier script but leaves the counter and the recorded ranges
  // alone.
  void Script(std::initializer_list<uint32_t> values) { script_.assign(values); }
  [[nodiscard]] const std::vector<uint32_t>& Ranges() const { return ranges_; }

 private:
  std::deque<uint32_t> script_;
  std::vector<uint32_t> ranges_;
  uint32_t counter_ = 0;
};

// Fixture for the writing tests: a link, an area and a TIC with just enough set to be written, and
// two scripted random words that make the first name kv123456.tic.
class WriteTicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mem_.MakeDirs("/log"));
    ASSERT_TRUE(mem_.MakeDirs("C:\\FIDO\\TICOUT"));
    ASSERT_TRUE(log_.OpenLog("/log/kv.log", "T", "test"));
    config_.TicOut = "C:\\FIDO\\TICOUT";
    link_.Name = "Bob Link";
    link_.Addr = ParseAddress("2:241/7");
    tic_.Area = "NODELIST";
    tic_.File = "nodelist.z23";
    platform_.Script({0x1234, 0x5678});
  }
  // Writes the TIC and returns its content, or "<failed>".
  std::string Write() {
    if (!WriteTic(platform_, log_, config_, link_, tic_, area_, ticPath_)) return "<failed>";
    // Reads back the path that WriteTic handed out, so a reported success without a file shows as
    // "<missing>".
    return mem_.ReadFile(ticPath_).value_or("<missing>");
  }
  std::vector<std::string> Log() { return LogLines(mem_, "/log/kv.log"); }

  tMemPlatform mem_;
  // Wraps mem_, so written files can be inspected there. It must be declared after mem_, and log_
  // is built on mem_ itself so that counted or failing operations are those of WriteTic alone.
  tScriptedRandom platform_{mem_};
  tLog log_{mem_};
  tConfig config_;
  tUser link_;
  tFileArea area_;
  tTic tic_;
  std::string ticPath_;
};

TEST_F(WriteTicTest, WritesEveryLineInItsOrder) {
  tic_.AreaDesc = "Weekly nodelist";
  tic_.Origin = ParseAddress("2:240/1");
  area_.Addr = ParseAddress("2:240/5");
  link_.Pwd = "SECRET";
  tic_.Desc = "Nodelist for day 23";
  tic_.LDesc = {"line one", "line two"};
  tic_.Crc = 0x0a1b2c3d;
  tic_.Path = {"2:240/1 3fc05c1c Sun Nov 23 07:05:00 2003 Other", "2:240/5 x"};
  tic_.SeenBy = {ParseAddress("2:240/1"), ParseAddress("2:241/7@fidonet")};
  tic_.Release = 0x5f5e1000;
  tic_.Replaces = "nodelist.z*";
  tic_.Size = 12345;
  tic_.Date = 0x3fc05c1c;
  tic_.App = {" Desc odd line", "Magic FOO"};
  // These three fields belong to the TIC as it was received. The new one names the link in its To
  // line, carries the link's password and has a Created line of this program.
  tic_.ToName = "not copied";
  tic_.Pw = "NOTCOPIED";
  tic_.Created = "by Other";
  EXPECT_EQ(Write(),
            "Area NODELIST\r\n"
            "AreaDesc Weekly nodelist\r\n"
            "Origin 2:240/1\r\n"
            "From 2:240/5\r\n"
            "To Bob Link, 2:241/7\r\n"
            "File nodelist.z23\r\n"
            "Desc Nodelist for day 23\r\n"
            "LDesc line one\r\n"
            "LDesc line two\r\n"
            "CRC 0a1b2c3d\r\n"
            "Created by Kelvane/16 0.8beta13\r\n"
            "Path 2:240/1 3fc05c1c Sun Nov 23 07:05:00 2003 Other\r\n"
            "Path 2:240/5 x\r\n"
            "SeenBy 2:240/1\r\n"
            "SeenBy 2:241/7@FIDONET\r\n"
            "PW SECRET\r\n"
            "ReleaseTime 5f5e1000\r\n"
            "Replaces nodelist.z*\r\n"
            "Size 12345\r\n"
            "Date 3fc05c1c\r\n"
            " Desc odd line\r\n"
            "Magic FOO\r\n");
  EXPECT_EQ(ticPath_, "C:\\FIDO\\TICOUT\\kv123456.tic");
  // Comparing the whole log shows that a successful write leaves just this one line.
  EXPECT_EQ(Log(), std::vector<std::string>{"4 creating TIC: C:\\FIDO\\TICOUT\\kv123456.tic"});
}

// A Sha256 line of this system's follows the CRC and takes the place of
// one the TIC came with; without it that one goes on as it came.
TEST_F(WriteTicTest, OwnSha256LineReplacesTheOneReceived) {
  tic_.Crc = 0x0a1b2c3d;
  tic_.App = {"SHA256 ABCD", "Magic FOO"};
  const std::string received = Write();
  EXPECT_THAT(received, ::testing::EndsWith("\r\nSHA256 ABCD\r\nMagic FOO\r\n"));
  EXPECT_THAT(received, ::testing::HasSubstr("CRC 0a1b2c3d\r\nCreated by"));
  tic_.OwnSha256 = Sha256("abc");
  ticPath_.clear();
  // The script is used up by the first Write, so this one draws 0 and 1 from the counter and gets
  // kv000000.tic, which does not clash with the first file.
  const std::string own = Write();
  EXPECT_THAT(own, ::testing::HasSubstr("CRC 0a1b2c3d\r\nSha256 " + Sha256Hex(Sha256("abc")) +
                                        "\r\nCreated by"));
  // The received line is found although its keyword is in capitals, and is dropped from the App
  // lines while "Magic FOO" stays.
  EXPECT_THAT(own, ::testing::Not(::testing::HasSubstr("ABCD")));
  EXPECT_THAT(own, ::testing::EndsWith("\r\nMagic FOO\r\n"));
}

// Release, Size and Date are written only when greater than 0; a CRC of 0, missing addresses and
// an empty password give no line either.
TEST_F(WriteTicTest, LeavesOutEmptyAndNonPositiveFields) {
  tic_.Release = -5;
  tic_.Size = 0;
  tic_.Date = -1;
  EXPECT_EQ(Write(),
            "Area NODELIST\r\n"
            "To Bob Link, 2:241/7\r\n"
            "File nodelist.z23\r\n"
            "Created by Kelvane/16 0.8beta13\r\n");
}

// The order of preference is the link's OwnAddr, the area's address, then the Dest of the TIC. An
// address with nothing but a domain does not count as empty, so "@fidonet" yields a From line with
// 0:0/0.
TEST_F(WriteTicTest, FromLineNamesTheFirstAddressGiven) {
  const struct {
    const char* ownAddr;
    const char* areaAddr;
    const char* dest;
    const char* fromLine;  // "" = none
  } cases[] = {
      {"2:240/50", "2:240/5", "2:240/500", "From 2:240/50\r\n"},
      {"", "2:240/5", "2:240/500", "From 2:240/5\r\n"},
      {"", "", "2:240/500", "From 2:240/500\r\n"},
      {"", "", "", ""},
      {"@fidonet", "", "", "From 0:0/0@FIDONET\r\n"},
  };
  for (const auto& c : cases) {
    link_.OwnAddr = ParseAddress(c.ownAddr);
    area_.Addr = ParseAddress(c.areaAddr);
    tic_.Dest = ParseAddress(c.dest);
    // Each round needs the script again and the old file gone; otherwise the name would be taken
    // and WriteTic would draw another one.
    platform_.Script({0x1234, 0x5678});
    (void)mem_.Remove("C:\\FIDO\\TICOUT\\kv123456.tic");
    EXPECT_EQ(Write(), "Area NODELIST\r\n" + std::string(c.fromLine) +
                           "To Bob Link, 2:241/7\r\nFile nodelist.z23\r\n"
                           "Created by Kelvane/16 0.8beta13\r\n")
        << c.ownAddr << "|" << c.areaAddr << "|" << c.dest;
  }
}

// The name takes all four hex digits of the first word and the upper two of the second: 0x000f and
// 0xfe00 give 000f and fe, thus kv000ffe.tic. Leading zeros are kept, so the name is always eight
// characters long.
TEST_F(WriteTicTest, NamesTheTicFromTwoRandomWords) {
  const struct {
    uint32_t high;
    uint32_t low;
    const char* name;
  } cases[] = {
      {0x1234, 0x5678, "kv123456.tic"},
      {0x000f, 0xfe00, "kv000ffe.tic"},
      {0xfffe, 0x0000, "kvfffe00.tic"},
  };
  for (const auto& c : cases) {
    platform_.Script({c.high, c.low});
    ASSERT_NE(Write(), "<failed>") << c.name;
    EXPECT_EQ(ticPath_, std::string("C:\\FIDO\\TICOUT\\") + c.name);
  }
  // Three TICs with two draws each make six calls. 0xfffe in the last row is the largest value
  // below this range.
  EXPECT_EQ(platform_.Ranges(), std::vector<uint32_t>(6, 65535));
}

TEST_F(WriteTicTest, NeverOverwritesAnExistingFile) {
  ASSERT_TRUE(mem_.WriteFile("C:\\FIDO\\TICOUT\\kv123456.tic", "OLD"));
  // The second pair is for the new attempt: a taken name costs both words, not just one.
  platform_.Script({0x1234, 0x5678, 0xabcd, 0xef01});
  ASSERT_NE(Write(), "<failed>");
  EXPECT_EQ(ticPath_, "C:\\FIDO\\TICOUT\\kvabcdef.tic");
  EXPECT_EQ(mem_.ReadFile("C:\\FIDO\\TICOUT\\kv123456.tic"), "OLD");
}

TEST_F(WriteTicTest, DrawsAgainWhenTheNameIsTakenBeforeCreation) {
  // The exclusive creation finds the name taken: another process was quicker.
  platform_.FailOn(foOpen, kErrFileExists, 1);
  platform_.Script({0x1234, 0x5678, 0xabcd, 0xef01});
  ASSERT_NE(Write(), "<failed>");
  EXPECT_EQ(ticPath_, "C:\\FIDO\\TICOUT\\kvabcdef.tic");
  EXPECT_FALSE(mem_.Exists("C:\\FIDO\\TICOUT\\kv123456.tic"));
}

TEST_F(WriteTicTest, GivesUpAfterTenThousandTakenNames) {
  platform_.FailAlways(foOpen, kErrFileExists, "TICOUT");
  EXPECT_EQ(Write(), "<failed>");
  // Opens of the log are not counted, as it does not go through platform_.
  EXPECT_EQ(platform_.Calls(foOpen), 10000u);
  ASSERT_EQ(Log().size(), 2u);
  // The attempts together leave just two log lines, and ticPath_ holds the name that the error
  // line mentions even though the call failed.
  EXPECT_EQ(Log()[1], "1 Couldn't create \"" + ticPath_ + "\"!");
}

// A failed write and a failed close end differently: after the first the file is removed and the
// call returns false, after the second the file stays and the call returns true, with only an
// error in the log.
TEST_F(WriteTicTest, ReportsEachFailureAsItsMessage) {
  const struct {
    tFaultOp op;
    uint32_t nth;
    bool written;
    std::vector<std::string> errors;
  } cases[] = {
      // A TIC that could not be written whole is removed and not sent.
      {foWrite, 1, false, {"1 Error writing \"C:\\FIDO\\TICOUT\\kv123456.tic\"!"}},
      {foClose, 1, true, {"1 Couldn't close \"C:\\FIDO\\TICOUT\\kv123456.tic\"!"}},
  };
  for (const auto& c : cases) {
    platform_.ClearFaults();
    platform_.FailOn(c.op, kErrDiskWrite, c.nth, 1, "TICOUT");
    platform_.Script({0x1234, 0x5678});
    (void)mem_.Remove("C:\\FIDO\\TICOUT\\kv123456.tic");
    const size_t before = Log().size();
    std::string ticPath;
    EXPECT_EQ(WriteTic(platform_, log_, config_, link_, tic_, area_, ticPath), c.written)
        << int(c.op) << "/" << c.nth;
    EXPECT_EQ(mem_.Exists("C:\\FIDO\\TICOUT\\kv123456.tic"), c.written);
    std::vector<std::string> log = Log();
    // The extra 1 is the "creating TIC" line, which comes before the errors and is skipped in the
    // comparison below.
    ASSERT_EQ(log.size(), before + 1 + c.errors.size());
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<ptrdiff_t>(before) + 1, log.end()),
              c.errors)
        << int(c.op) << "/" << c.nth;
  }
}

// The error line still has the first name, kv123456.tic: an open that fails for another reason
// than a taken name ends the attempt without drawing again.
TEST_F(WriteTicTest, FailsWhenTicOutCannotHoldTheFile) {
  config_.TicOut = "C:\\FIDO\\MISSING";
  EXPECT_EQ(Write(), "<failed>");
  EXPECT_EQ(Log(),
            (std::vector<std::string>{"4 creating TIC: C:\\FIDO\\MISSING\\kv123456.tic",
                                      "1 Couldn't create \"C:\\FIDO\\MISSING\\kv123456.tic\"!"}));
}

// What comes back differs from tic_ where WriteTic puts in its own data: the To line returns as
// Dest and ToName of the link, and Created names this program. There is no From or Pw, because no
// address for the From line and no password is set.
TEST_F(WriteTicTest, WrittenTicReadsBackToTheSameRecord) {
  tic_.Desc = "Nodelist";
  tic_.LDesc = {"one"};
  tic_.Crc = 0xdeadbeef;
  tic_.Origin = ParseAddress("2:240/1");
  tic_.Path = {"2:240/1 x"};
  tic_.SeenBy = {ParseAddress("2:240/1"), ParseAddress("2:241/7")};
  tic_.Replaces = "nodelist.*";
  tic_.Size = 99;
  tic_.Date = 1069571100;
  tic_.App = {"Magic FOO"};
  std::string text = Write();
  tTic back;
  ReadTic(text, back, log_, ticPath_);
  EXPECT_EQ(Describe(back),
            "Area=NODELIST | Replaces=nodelist.* | File=nodelist.z23 | Desc=Nodelist | "
            "LDesc=one | Size=99 | Date=1069571100 | Crc=3735928559 | Origin=2:240/1 | "
            "Dest=2:241/7 | ToName=Bob Link | Created=by Kelvane/16 0.8beta13 | "
            "SeenBy=2:240/1 | SeenBy=2:241/7 | App=Magic FOO | Path=2:240/1 x");
}

}  // namespace
}  // namespace kv
