/*
 * Exercises the outbound that queues files for a mailer as lines in per-link flow files, and
 * checks paths, file bytes, log lines and console text against literal values. The outbound and
 * the log both run on a fault-injecting wrapper around an in-memory host. The tests set up and
 * inspect files on the inner host directly, so an injected fault hits the code under test and not
 * the test's own access. The log is itself a file on that host, which is why the faults carry a
 * part of a file name as a filter. Cases that rely on what an outbound remembers keep one object;
 * the others build a new one per call.
 */
#include "outbound/binkley.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"

namespace kv {
namespace {

constexpr std::string_view kLogPath = "C:\\LOG\\KV.LOG";
// The parent directory matters as much as this one: domain directories are expected beside OUT,
// below C:\FIDO, and the purge starts from that parent.
constexpr std::string_view kOut = "C:\\FIDO\\OUT";

// Builds a link with the three things that choose its file names: address, flavour and ARCADDR.
// The empty default for arcAddr leaves the node and point at 0, so the files are named after addr.
tUser Link(std::string_view addr, uint8_t mail = mfNormal, std::string_view arcAddr = "") {
  tUser link;
  link.Name = "Rita Link";
  link.Addr = ParseAddress(addr);
  link.ArcAddr = ParseAddress(arcAddr);
  link.Mail = mail;
  return link;
}

// The outbound over a faulty wrapper of the in-memory host, with the log
// lines it writes as "{level} {text}".
class BTOutboundTest : public ::testing::Test {
 protected:
  // Both entries match FSXNET when case is ignored. The expected directory fsx, not fsx1, shows
  // that the later entry wins.
  BTOutboundTest() { config_.Domains = {{"fsxnet", "fsx1"}, {"FSXNET", "fsx"}}; }
  // The set-up is here and not in the constructor because the ASSERT macros return from the
  // function they are in, which a constructor does not allow.
  void SetUp() override {
    ASSERT_TRUE(mem_.MakeDirs("C:\\LOG"));
    ASSERT_TRUE(mem_.MakeDirs(kOut));
    ASSERT_TRUE(log_.OpenLog(kLogPath, "KELVANE", "test"));
  }

  // Each call builds a new object that has not looked at any directory or flow file yet. A test
  // about remembered state has to hold the result in a variable.
  tBTOutbound Outbound(std::string_view dir = kOut, std::string_view main = "2:241/1") {
    return tBTOutbound(platform_, config_, log_, std::string(dir), ParseAddress(main));
  }

  // Reads the log back from the inner host. If the file cannot be read, text is empty, npos + 2
  // wraps round to 1, and the search from there finds nothing, so the result is an empty list.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::string text = mem_.ReadFile(kLogPath).value_or("");
    size_t pos = text.find("\r\n") + 2;  // after the begin line
    // A line counts only once its line end is there; text after the last line end is left out.
    for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
      // "! 05 Jan 09:07:03 KELVANE text": the mark tells the level.
      std::string line = text.substr(pos, end - pos);
      // The position of the mark plus 1 is the level: "!" is at 0 and gives 1, ":" is at 2 and
      // gives 3. The text starts at 26: 2 characters for the mark, 16 for date and time with their
      // blanks, and 8 for "KELVANE ". Another program name in OpenLog would move that offset.
      lines.push_back(std::to_string(std::string_view("!+:# ").find(line[0]) + 1) + " " +
                      line.substr(26));
    }
    return lines;
  }

  tMemPlatform mem_;
  // The order of these members counts: the wrapper is built on mem_ and the log on the wrapper,
  // and members are constructed in the order of declaration.
  tFaultyPlatform platform_{mem_};
  tLog log_{platform_};
  tConfig config_;
};

TEST_F(BTOutboundTest, FlowPathFollowsZoneDomainPointAndFlavour) {
  // Net and node are four hex digits each: 240/5 is 00f0 and 0005. A point adds a directory and
  // names the file, so 123/45.6 becomes 007b002d.pnt\00000006. A zone other than the main one is a
  // hex extension of at least three digits, 4095 giving .fff and 4096 giving .1000. In a domain
  // directory just the low three digits stay: 4097 is 0x1001 and gives .001. A main address
  // without a domain makes the link's domain count for nothing.
  const struct {
    std::string_view outbound, main, addr, arcAddr;
    uint8_t mail;
    std::string_view flow;
  } cases[] = {
      {kOut, "2:241/1", "2:240/5", "", mfNormal, "C:\\FIDO\\OUT\\00f00005.flo"},
      {kOut, "2:241/1", "2:240/5", "", mfNotSet, "C:\\FIDO\\OUT\\00f00005.flo"},
      {kOut, "2:241/1", "2:240/5", "", mfDirect, "C:\\FIDO\\OUT\\00f00005.dlo"},
      {kOut, "2:241/1", "2:240/5", "", mfHold, "C:\\FIDO\\OUT\\00f00005.hlo"},
      {kOut, "2:241/1", "1:123/45.6", "", mfCrash, "C:\\FIDO\\OUT.001\\007b002d.pnt\\00000006.clo"},
      {kOut, "2:241/1", "2:241/1.65535", "", mfNormal, "C:\\FIDO\\OUT\\00f10001.pnt\\0000ffff.flo"},
      {kOut, "2:241/1", "4095:1/2", "", mfNormal, "C:\\FIDO\\OUT.fff\\00010002.flo"},
      {kOut, "2:241/1", "4096:1/2", "", mfNormal, "C:\\FIDO\\OUT.1000\\00010002.flo"},
      // ARCADDR names the files, unless its node and point are 0.
      {kOut, "2:241/1", "2:240/5", "2:240/7", mfNormal, "C:\\FIDO\\OUT\\00f00007.flo"},
      {kOut, "2:241/1", "2:240/5", "3:240/0", mfNormal, "C:\\FIDO\\OUT\\00f00005.flo"},
      // Domains: beside the outbound, by the last matching DOMAINS entry or the domain itself.
      {kOut, "2:241/1@FIDONET", "21:1/100@FSXNET", "", mfNormal, "C:\\FIDO\\fsx.015\\00010064.flo"},
      {kOut, "2:241/1@FIDONET", "2:1/100@AMIGANET", "", mfNormal,
       "C:\\FIDO\\AMIGANET.002\\00010064.flo"},
      {kOut, "2:241/1@FIDONET", "4097:1/2@AMIGANET", "", mfNormal,
       "C:\\FIDO\\AMIGANET.001\\00010002.flo"},
      {kOut, "2:241/1@FIDONET", "2:240/5@FIDONET", "", mfNormal, "C:\\FIDO\\OUT\\00f00005.flo"},
      {kOut, "2:241/1", "1:240/5@FSXNET", "", mfNormal, "C:\\FIDO\\OUT.001\\00f00005.flo"},
      {"OUT", "2:241/1@FIDONET", "2:1/100@FSXNET", "", mfNormal, "fsx.002\\00010064.flo"},
      // A POSIX outbound gives POSIX paths.
      {"/srv/out", "2:241/1", "1:123/45.6", "", mfCrash, "/srv/out.001/007b002d.pnt/00000006.clo"},
      {"/srv/out", "2:241/1@FIDONET", "21:1/100.2@FSXNET", "", mfNormal,
       "/srv/fsx.015/00010064.pnt/00000002.flo"},
  };
  for (const auto& c : cases) {
    // FlowPath can create directories and remembers them, so each case gets an outbound of its
    // own.
    tBTOutbound outbound = Outbound(c.outbound, c.main);
    EXPECT_EQ(outbound.FlowPath(Link(c.addr, c.mail, c.arcAddr)), c.flow)
        << c.outbound << " " << c.main << " " << c.addr << " arc " << c.arcAddr;
  }
}

// A mailer configured with a domain's directory and its zone looks for that
// zone's files in the bare directory, and for other zones of the domain in
// the directory with the zone's extension. The zone is that of our first
// address in the domain, unless its DOMAINS entry names one; a domain with
// neither has only zone directories. Busy marks, queued files and archive
// names, which MAINT and PACK read, are found under the same names.
TEST_F(BTOutboundTest, ADomainsOwnZoneIsInItsBareDirectory) {
  // FSXNET has addresses in zones 21 and 22. The first one listed decides, so zone 21 gets the
  // bare directory and zone 22 the extension .016.
  config_.Addresses = {ParseAddress("2:241/1@FIDONET"), ParseAddress("21:1/100@FSXNET"),
                       ParseAddress("21:2/100@FSXNET"), ParseAddress("22:1/1@FSXNET")};
  // The third value is the domain's own zone, and leaving it out means 0, none named. AMIGANET has
  // no address of ours, so its bare directory rests on the 39 alone. The fidonet entry has no
  // effect on the paths below, because the main domain stays in OUT.
  config_.Domains = {{"fsxnet", "fsx"}, {"amiganet", "amiga", 39}, {"fidonet", "fido"}};
  const struct {
    std::string_view addr, flow;
  } cases[] = {
      {"21:1/200@FSXNET", "C:\\FIDO\\fsx\\000100c8.flo"},
      {"21:1/200.3@FSXNET", "C:\\FIDO\\fsx\\000100c8.pnt\\00000003.flo"},
      {"22:1/5@FSXNET", "C:\\FIDO\\fsx.016\\00010005.flo"},
      {"39:1/2@AMIGANET", "C:\\FIDO\\amiga\\00010002.flo"},
      {"40:1/2@AMIGANET", "C:\\FIDO\\amiga.028\\00010002.flo"},
      {"2:1/2@OTHERNET", "C:\\FIDO\\OTHERNET.002\\00010002.flo"},
      // The main domain keeps OUTBOUND and its zone directories.
      {"2:240/5@FIDONET", "C:\\FIDO\\OUT\\00f00005.flo"},
      {"1:240/5@FIDONET", "C:\\FIDO\\OUT.001\\00f00005.flo"},
      {"21:1/200", "C:\\FIDO\\OUT.015\\000100c8.flo"},
  };
  for (const auto& c : cases) {
    tBTOutbound outbound = Outbound(kOut, "2:241/1@FIDONET");
    EXPECT_EQ(outbound.FlowPath(Link(c.addr)), c.flow) << c.addr;
  }
  // Zone 22 now gets the bare directory although our first address is in zone 21, and zone 21
  // moves to fsx.015.
  config_.Domains[0].Zone = 22;
  EXPECT_EQ(Outbound(kOut, "2:241/1@FIDONET").FlowPath(Link("22:1/5@FSXNET")),
            "C:\\FIDO\\fsx\\00010005.flo")
      << "the entry's zone before our address's";
  EXPECT_EQ(Outbound(kOut, "2:241/1@FIDONET").FlowPath(Link("21:1/200@FSXNET")),
            "C:\\FIDO\\fsx.015\\000100c8.flo");
  // Back to no named zone, so that the checks below find 21:1/200 in the bare directory again.
  config_.Domains[0].Zone = 0;

  tBTOutbound outbound = Outbound(kOut, "2:241/1@FIDONET");
  const tUser link = Link("21:1/200@FSXNET");
  // These three files stand for what the mailer and earlier runs leave: a busy mark, a waiting
  // file in the hold flavour, and an archive already emptied. The link itself is of normal
  // flavour, so the queue check has to look beyond its own .flo.
  ASSERT_TRUE(mem_.WriteFile("C:\\FIDO\\fsx\\000100c8.bsy", ""));
  ASSERT_TRUE(mem_.WriteFile("C:\\FIDO\\fsx\\000100c8.hlo", "C:\\IN\\WAITING.ZIP\r\n"));
  ASSERT_TRUE(mem_.WriteFile("C:\\FIDO\\fsx\\000100c8.c00", ""));
  EXPECT_TRUE(outbound.IsBusy(link));
  EXPECT_TRUE(outbound.QueuedFiles(link).Holds("C:\\IN\\WAITING.ZIP"));
  EXPECT_FALSE(outbound.IsSent(link, "C:\\IN\\WAITING.ZIP"));
  // The empty c00 counts as sent and its name as used up, so the next name is offered. Asking for
  // the name does not create the file.
  EXPECT_EQ(outbound.GetArchiveName(link), "C:\\FIDO\\fsx\\000100c8.c01");
  // New lines go to the flavour of the link, here .flo, even though a .hlo for the same node
  // exists.
  EXPECT_TRUE(outbound.SendFile(link, "C:\\IN\\NEW.ZIP", skPlain));
  EXPECT_EQ(mem_.ReadFile("C:\\FIDO\\fsx\\000100c8.flo"), "C:\\IN\\NEW.ZIP\r\n");
  outbound.PurgeSent();
  EXPECT_FALSE(mem_.Exists("C:\\FIDO\\fsx\\000100c8.c00")) << "the purge covers it";
  EXPECT_EQ(log_.ErrorLines(), 0u);
}

TEST_F(BTOutboundTest, CreatesTheFlowDirectoryOnceAndLogsIt) {
  tBTOutbound outbound = Outbound();
  // Asking for the path is enough to create the point's directory; no file has to be sent first.
  const tUser point = Link("1:123/45.6");
  (void)outbound.FlowPath(point);
  EXPECT_TRUE(mem_.Exists("C:\\FIDO\\OUT.001\\007b002d.pnt"));
  // Taken after FlowPath has looked at the directory, so an equal count afterwards means that
  // neither send looked again.
  const uint32_t stats = platform_.Calls(foStat);
  outbound.SendFile(point, "C:\\IN\\A.ZIP", skPlain);
  outbound.SendFile(point, "C:\\IN\\B.ZIP", skPlain);
  EXPECT_EQ(platform_.Calls(foStat), stats);  // known to exist: not looked at again
  EXPECT_EQ(LogLines(),
            std::vector<std::string>{"2 Created directory \"C:\\FIDO\\OUT.001\\007b002d.pnt\""});
}

TEST_F(BTOutboundTest, ADirectoryThatCannotBeMadeIsLoggedAndTheSendFailsAfterIt) {
  // The missing directory does not stop the send: it goes on to open the flow file and fails
  // there. Error 3 in the second line comes from that open, not from the access-denied error
  // injected here, which prints as 5.
  platform_.FailAlways(foMakeDir, kErrAccessDenied);
  tBTOutbound outbound = Outbound();
  EXPECT_FALSE(outbound.SendFile(Link("2:240/5.1"), "C:\\IN\\A.ZIP", skPlain));
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{
                "1 Couldn't create directory \"C:\\FIDO\\OUT\\00f00005.pnt\"!",
                "1 Couldn't open \"C:\\FIDO\\OUT\\00f00005.pnt\\00000001.flo\": Error 3, 3!"}));
}

TEST_F(BTOutboundTest, SendFileAppendsOneLinePerFileWithTheKindMark) {
  // The line marked "~" is one already handled. It has to stay as it is, with the new lines added
  // behind it.
  ASSERT_TRUE(mem_.WriteFile("C:\\FIDO\\OUT\\00f00005.flo", "~C:\\IN\\OLD.ZIP\r\n"));
  tBTOutbound outbound = Outbound();
  const tUser link = Link("2:240/5");
  outbound.SendFile(link, "C:\\IN\\A.ZIP", skPlain);
  outbound.SendFile(link, "C:\\FIDO\\TICOUT\\KV000001.TIC", skDelete);
  outbound.SendFile(link, "C:\\FIDO\\OUT\\00f00005.c00", skTruncate);
  // The kind is the first character of the line: none for plain, "^" for delete and "#" for
  // truncate.
  EXPECT_EQ(mem_.ReadFile("C:\\FIDO\\OUT\\00f00005.flo"),
            "~C:\\IN\\OLD.ZIP\r\n"
            "C:\\IN\\A.ZIP\r\n"
            "^C:\\FIDO\\TICOUT\\KV000001.TIC\r\n"
            "#C:\\FIDO\\OUT\\00f00005.c00\r\n");
  EXPECT_EQ(LogLines(), std::vector<std::string>{});
}

TEST_F(BTOutboundTest, ALastLineWithoutItsLineEndIsNotJoinedByTheNext) {
  // Plain appending would give "C:\IN\OLD.ZIPC:\IN\A.ZIP", one path that names neither file. The
  // missing line end has to be written first.
  ASSERT_TRUE(mem_.WriteFile("C:\\FIDO\\OUT\\00f00005.flo", "C:\\IN\\OLD.ZIP"));
  tBTOutbound outbound = Outbound();
  outbound.SendFile(Link("2:240/5"), "C:\\IN\\A.ZIP", skPlain);
  EXPECT_EQ(mem_.ReadFile("C:\\FIDO\\OUT\\00f00005.flo"), "C:\\IN\\OLD.ZIP\r\nC:\\IN\\A.ZIP\r\n");
}

// Between two of this run's additions, another program may append a line
// without its end, or the mailer may take the flow file and a new one come.
TEST_F(BTOutboundTest, AFlowFileChangedBetweenTwoAdditionsIsLookedAtAgain) {
  const std::string flow = "C:\\FIDO\\OUT\\00f00005.flo";
  tBTOutbound outbound = Outbound();
  const tUser link = Link("2:240/5");
  // Writes the file as a plain line and its TIC with the delete mark. From here on the outbound
  // has seen this flow file end in a complete line.
  outbound.SendFileAndTic(link, "C:\\IN\\A.ZIP", "C:\\TICS\\A.TIC");
  // Simulates the other program: the file has grown and no longer ends in a line end, so what was
  // known about it is out of date.
  ASSERT_TRUE(mem_.WriteFile(flow, mem_.ReadFile(flow).value_or("") + "C:\\IN\\OTHER.ZIP"));
  outbound.SendFile(link, "C:\\IN\\B.ZIP", skPlain);
  EXPECT_EQ(mem_.ReadFile(flow),
            "C:\\IN\\A.ZIP\r\n^C:\\TICS\\A.TIC\r\nC:\\IN\\OTHER.ZIP\r\nC:\\IN\\B.ZIP\r\n");
  // Taken, and a new one made that lacks its last line end.
  const std::string before = mem_.ReadFile(flow).value_or("");
  // The replacement is one byte shorter than the file the outbound last wrote, so a check that
  // looks for growth alone would miss it.
  ASSERT_TRUE(mem_.WriteFile(flow, std::string(before.size() - 1, 'x')));
  outbound.SendFile(link, "C:\\IN\\C.ZIP", skPlain);
  EXPECT_EQ(mem_.ReadFile(flow), std::string(before.size() - 1, 'x') + "\r\nC:\\IN\\C.ZIP\r\n");
}

TEST_F(BTOutboundTest, SendFileLogsEachFailingStep) {
  const struct {
    tFaultOp op;
    // Opening needs two failures because a failed append is followed by an attempt to create the
    // file. With one failure, the second attempt would succeed and nothing would be logged.
    uint32_t times;
    std::string_view line;
  } cases[] = {
      // Opening for appending fails, and so does creating.
      {foOpen, 2, "1 Couldn't open \"C:\\FIDO\\OUT\\00f00005.flo\": Error 5, 5!"},
      {foWrite, 1, "1 Error writing \"C:\\FIDO\\OUT\\00f00005.flo\"!"},
      {foClose, 1, "1 Couldn't close \"C:\\FIDO\\OUT\\00f00005.flo\"!"},
  };
  for (const auto& c : cases) {
    platform_.ClearFaults();
    // The name filter keeps the fault off the log, which writes through the same wrapper and has
    // to record the failure.
    platform_.FailOn(c.op, kErrAccessDenied, 1, c.times, "00f00005");
    // The log keeps growing over the cases, so the count before the send is needed to show that
    // one failure gives one line.
    const size_t before = LogLines().size();
    Outbound().SendFile(Link("2:240/5"), "C:\\IN\\A.ZIP", skPlain);
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), before + 1) << c.line;
    EXPECT_EQ(lines.back(), c.line);
  }
}

TEST_F(BTOutboundTest, ALineCutShortByAFullDiskIsTakenOutAgain) {
  const std::string flow = "C:\\FIDO\\OUT\\00f00005.flo";
  const std::string before = "C:\\IN\\OLD.ZIP\r\n";
  // The bytes that still reach the disk before the write fails. The line is "^C:\IN\A.ZIP", so 1
  // byte leaves the bare mark, 7 bytes leave "^C:\IN\", and 0 is the case with nothing to take
  // out.
  for (size_t keep : {size_t{0}, size_t{1}, size_t{7}}) {
    ASSERT_TRUE(mem_.WriteFile(flow, before));
    platform_.ClearFaults();
    platform_.ShortWrites(keep);
    platform_.FailOn(foWrite, kErrDiskWrite, 1, 1, "00f00005");
    Outbound().SendFile(Link("2:240/5"), "C:\\IN\\A.ZIP", skDelete);
    EXPECT_EQ(mem_.ReadFile(flow), before) << keep;
    // The fault was for a single write, so this one succeeds. Any stump left over would show up in
    // front of B.ZIP.
    Outbound().SendFile(Link("2:240/5"), "C:\\IN\\B.ZIP", skPlain);
    EXPECT_EQ(mem_.ReadFile(flow), before + "C:\\IN\\B.ZIP\r\n") << keep;
  }
  EXPECT_EQ(LogLines().back(), "1 Error writing \"C:\\FIDO\\OUT\\00f00005.flo\"!");
}

TEST_F(BTOutboundTest, IsSentLooksAtEveryFlavourAndSkipsHandledLines) {
  // The marks matter here: "~" means handled, while "#" and "^" belong to lines still waiting.
  // C.ZIP is written without a line end and has to count all the same.
  ASSERT_TRUE(
      mem_.WriteFile("C:\\FIDO\\OUT\\00f00005.flo", "~C:\\IN\\DONE.ZIP\r\n#c:\\in\\a.zip\r\n"));
  ASSERT_TRUE(mem_.WriteFile("C:\\FIDO\\OUT\\00f00005.clo", "^C:\\FIDO\\TICOUT\\B.TIC\r\n"));
  ASSERT_TRUE(mem_.WriteFile("C:\\FIDO\\OUT\\00f00005.hlo", "C:\\IN\\C.ZIP"));
  ASSERT_TRUE(mem_.WriteFile("C:\\FIDO\\OUT\\00f00006.flo", "C:\\IN\\D.ZIP\r\n"));
  tBTOutbound outbound = Outbound();
  // Sent means that no waiting line of this link names the path. Case is ignored, but the whole
  // path has to match: "A.ZI" does not match "a.zip", and a path given with its "#" mark matches
  // nothing.
  const struct {
    std::string_view path;
    bool sent;
  } cases[] = {
      {"C:\\IN\\A.ZIP", false}, {"C:\\FIDO\\TICOUT\\b.tic", false},
      {"C:\\IN\\C.ZIP", false}, {"C:\\IN\\DONE.ZIP", true},
      {"C:\\IN\\A.ZI", true},   {"C:\\IN\\D.ZIP", true},  // another link's
      {"#c:\\in\\a.zip", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outbound.IsSent(Link("2:240/5", mfDirect), c.path), c.sent) << c.path;
  }
}

// The listing STATUS reads beside a toss: every flavour, the kind of each
// line, nothing made on the disk (not even a point's directory) and
// nothing logged.
TEST_F(BTOutboundTest, ListQueuedGivesEveryFlavourWithItsKindAndChangesNothing) {
  ASSERT_TRUE(mem_.WriteFile("C:\\FIDO\\OUT\\00f00005.flo",
                             "~C:\\IN\\DONE.ZIP\r\n#c:\\in\\a.zip\r\nC:\\IN\\E.ZIP\r\n"));
  ASSERT_TRUE(mem_.WriteFile("C:\\FIDO\\OUT\\00f00005.hlo", "^C:\\FIDO\\TICOUT\\B.TIC"));
  tBTOutbound outbound = Outbound();
  // The link is of direct flavour and has no .dlo, so the entries can only come from the other
  // flavours.
  const tQueueListing listing = outbound.ListQueued(Link("2:240/5", mfDirect));
  EXPECT_TRUE(listing.Readable);
  std::vector<std::string> got;
  for (const tQueueEntry& entry : listing.Entries) {
    // The kind prints as a number: 0 plain, 1 delete, 2 truncate. The time is 0 because a flow
    // file line holds none.
    got.push_back(std::to_string(entry.Kind) + " " + entry.Path + " " +
                  std::to_string(entry.Queued));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"2 c:\\in\\a.zip 0", "0 C:\\IN\\E.ZIP 0",
                                           "1 C:\\FIDO\\TICOUT\\B.TIC 0"}));
  // A point whose directory does not exist is the hard case, since FlowPath would create it. The
  // listing has to come back empty without doing so.
  const size_t made = mem_.Created().size();
  EXPECT_TRUE(outbound.ListQueued(Link("2:240/5.7")).Entries.empty());
  EXPECT_FALSE(mem_.Exists("C:\\FIDO\\OUT\\00f00005.pnt"));
  EXPECT_EQ(mem_.Created().size(), made);
  EXPECT_TRUE(LogLines().empty());
  // A flow file that is there but cannot be read.
  platform_.FailOn(foOpen, kErrAccessDenied, 1, 1, "00f00005.flo");
  // An unreadable flow file must be told apart from an empty queue, or waiting files would look as
  // if they were gone.
  EXPECT_FALSE(outbound.ListQueued(Link("2:240/5")).Readable);
}

TEST_F(BTOutboundTest, ArchiveNamesRunThroughNineteenExtensions) {
  tBTOutbound outbound = Outbound();
  const tUser link = Link("2:240/5");
  // Ten names from c00 to c09, then nine whose last digit stays 9 while the first counts up, from
  // c19 to c99.
  const char* const extensions[] = {"c00", "c01", "c02", "c03", "c04", "c05", "c06",
                                    "c07", "c08", "c09", "c19", "c29", "c39", "c49",
                                    "c59", "c69", "c79", "c89", "c99"};
  for (const char* ext : extensions) {
    const std::string name = std::string("C:\\FIDO\\OUT\\00f00005.") + ext;
    ASSERT_EQ(outbound.GetArchiveName(link), name);
    ASSERT_TRUE(mem_.WriteFile(name, ""));  // sent and emptied by the mailer
  }
  // With all nineteen names taken, the answer is an empty string and an error line, so a caller
  // has to check for it before using the name.
  EXPECT_EQ(outbound.GetArchiveName(link), "");
  EXPECT_EQ(LogLines(),
            std::vector<std::string>{"1 no free archive name for \"Rita Link\" (2:240/5)!"});
}

TEST_F(BTOutboundTest, AnArchiveThatStillHoldsDataIsFilledFurther) {
  // The empty c00 is passed over as sent, and the search stops at c01 because it still holds data.
  // New mail joins it instead of starting c02.
  ASSERT_TRUE(mem_.WriteFile("C:\\FIDO\\OUT\\00f00005.c00", ""));
  ASSERT_TRUE(mem_.WriteFile("C:\\FIDO\\OUT\\00f00005.c01", "PK"));
  EXPECT_EQ(Outbound().GetArchiveName(Link("2:240/5")), "C:\\FIDO\\OUT\\00f00005.c01");
}

TEST_F(BTOutboundTest, BusyFileSitsBesideTheFlowFile) {
  tBTOutbound outbound = Outbound();
  const tUser link = Link("2:240/5.1", mfCrash);
  EXPECT_FALSE(outbound.IsBusy(link));
  outbound.SetBusy(link);
  // The comparison holds only if the file exists and is empty; a missing file would give no value
  // at all. The crash flavour leaves no trace in the name, so one mark covers all flavours.
  EXPECT_EQ(mem_.ReadFile("C:\\FIDO\\OUT\\00f00005.pnt\\00000001.bsy"), "");
  EXPECT_TRUE(outbound.IsBusy(link));
  outbound.ClearBusy(link);
  EXPECT_FALSE(outbound.IsBusy(link));
  // Clearing a mark that is already gone is logged as an error, unlike a first clear.
  outbound.ClearBusy(link);
  platform_.FailOn(foOpen, kErrAccessDenied, 1, 1, ".bsy");
  outbound.SetBusy(link);
  const std::vector<std::string> lines = LogLines();
  // The first line is the creation of the point's directory, so the two errors are at 1 and 2.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "1 Could not remove BusyFile \"C:\\FIDO\\OUT\\00f00005.pnt\\00000001.bsy\"!");
  EXPECT_EQ(lines[2], "1 Could not create BusyFile \"C:\\FIDO\\OUT\\00f00005.pnt\\00000001.bsy\"!");
}

// binkd keeps "{node}.bsy" while in a session with a node and "{node}.csy"
// while it calls it. Within one second the answer seen is given again
// (mlRecent), so that a toss does not look twice per file and link; mlNow
// always looks.
TEST_F(BTOutboundTest, MailerMarksAreTheLinksBusyAndCallFiles) {
  tBTOutbound outbound = Outbound();
  const tUser point = Link("2:240/5.1", mfCrash);
  const tUser other = Link("2:240/6", mfHold);
  const std::string bsy = "C:\\FIDO\\OUT\\00f00005.pnt\\00000001.bsy";
  const std::string csy = "C:\\FIDO\\OUT\\00f00005.pnt\\00000001.csy";
  // The clock stands still until it is set again, which puts all the checks up to the next SetNow
  // in the same second.
  mem_.SetNow(1700000000);
  EXPECT_EQ(outbound.MailerMark(point, mlRecent), "");
  ASSERT_TRUE(mem_.WriteFile(csy, ""));
  EXPECT_EQ(outbound.MailerMark(point, mlRecent), "") << "seen free in this second";
  EXPECT_EQ(outbound.MailerMark(point, mlNow), csy);
  // The number inside has no influence on the answer; the mark is the existence of the file.
  ASSERT_TRUE(mem_.WriteFile(bsy, " 4711\n"));
  EXPECT_EQ(outbound.MailerMark(point, mlNow), bsy) << "a session is named before a call";
  ASSERT_EQ(mem_.Remove(bsy), kErrOk);
  ASSERT_EQ(mem_.Remove(csy), kErrOk);
  // The remembered answer is now the busy file, so a look with mlNow also renews what mlRecent
  // gives back.
  EXPECT_EQ(outbound.MailerMark(point, mlRecent), bsy) << "seen busy in this second";
  mem_.SetNow(1700000001);
  EXPECT_EQ(outbound.MailerMark(point, mlRecent), "") << "a new second looks again";
  // Named after ARCADDR like the flow file; another link's marks are its own.
  tUser routed = Link("2:240/7", mfNormal);
  routed.ArcAddr = ParseAddress("2:240/6");
  ASSERT_TRUE(mem_.WriteFile("C:\\FIDO\\OUT\\00f00006.bsy", ""));
  EXPECT_EQ(outbound.MailerMark(other, mlNow), "C:\\FIDO\\OUT\\00f00006.bsy");
  EXPECT_EQ(outbound.MailerMark(routed, mlNow), "C:\\FIDO\\OUT\\00f00006.bsy");
  EXPECT_EQ(outbound.MailerMark(point, mlNow), "");
  EXPECT_EQ(outbound.MailerMark(Link("2:240/5", mfNormal), mlNow), "");
}

TEST_F(BTOutboundTest, PurgeSentDeletesEmptiedArchivesBelowTheOutboundParent) {
  // Only the first, the seventh and the ninth qualify: an empty file whose extension is "c" in
  // either case and two digits. The others fail on their contents, on letters or the wrong number
  // of digits, on a directory starting with a dot, or by lying outside C:\FIDO.
  const char* const files[][2] = {
      {"C:\\FIDO\\OUT\\00f00005.c00", ""},
      {"C:\\FIDO\\OUT\\00f00005.c01", "PK"},
      {"C:\\FIDO\\OUT\\00f00005.cab", ""},
      {"C:\\FIDO\\OUT\\00f00005.c1", ""},
      {"C:\\FIDO\\OUT\\00f00005.c000", ""},
      {"C:\\FIDO\\OUT\\00f00005.flo", ""},
      {"C:\\FIDO\\OUT.001\\007b002d.pnt\\00000006.C19", ""},
      {"C:\\FIDO\\.hidden\\00f00005.c00", ""},
      {"C:\\FIDO\\00f00005.c05", ""},
      {"C:\\OTHER\\00f00005.c00", ""},
  };
  for (const auto& f : files) ASSERT_TRUE(mem_.WriteFile(f[0], f[1]));
  platform_.FailOn(foRemove, kErrAccessDenied, 1, 1, ".c05");
  // The trailing backslash must not change the parent, which is still C:\FIDO.
  Outbound("C:\\FIDO\\OUT\\").PurgeSent();

  // The name is printed before the attempt and "Done" only after it succeeds, so a failed delete
  // leaves the line without it.
  EXPECT_EQ(mem_.ConsoleText(),
            "Deleting C:\\FIDO\\OUT\\00f00005.c00... Done\n"
            "Deleting C:\\FIDO\\OUT.001\\007b002d.pnt\\00000006.C19... Done\n"
            "Deleting C:\\FIDO\\00f00005.c05...\n");
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{
                "3 Deleted \"C:\\FIDO\\OUT\\00f00005.c00\": sent, emptied by the mailer",
                "3 Deleted \"C:\\FIDO\\OUT.001\\007b002d.pnt\\00000006.C19\": sent, emptied by the "
                "mailer",
                "1 Couldn't delete C:\\FIDO\\00f00005.c05!",
            }));
  EXPECT_FALSE(mem_.Exists("C:\\FIDO\\OUT\\00f00005.c00"));
  EXPECT_FALSE(mem_.Exists("C:\\FIDO\\OUT.001\\007b002d.pnt\\00000006.C19"));
  // Indexes 0 and 6 are the deleted ones. Index 8 is still there only because its removal was made
  // to fail.
  for (size_t i : {1, 2, 3, 4, 5, 7, 8, 9}) EXPECT_TRUE(mem_.Exists(files[i][0])) << files[i][0];
}

TEST_F(BTOutboundTest, PurgeSentOfAPosixOutboundWritesPosixPaths) {
  // The separator follows the configured outbound, here for the paths found by walking the disk
  // and not just for those built from an address.
  ASSERT_TRUE(mem_.WriteFile("/srv/fido/out/00f00005.c00", ""));
  Outbound("/srv/fido/out").PurgeSent();
  EXPECT_EQ(mem_.ConsoleText(), "Deleting /srv/fido/out/00f00005.c00... Done\n");
}

}  // namespace
}  // namespace kv
