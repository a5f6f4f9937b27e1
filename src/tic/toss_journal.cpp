#include "tic/toss_journal.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "context/run_context.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr char kSep = '\t';

// Fields are written with "%" and control characters as %XX, so that a tab
// or line end in a name can never split a record.
void AppendEscaped(std::string& out, std::string_view field) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Paths rarely hold a byte to escape: the plain runs between two such
  // bytes go in whole, not byte by byte.
  size_t run = 0;
  for (size_t i = 0; i < field.size(); ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    if (c >= 0x20 && c != '%') continue;
    out.append(field, run, i - run);
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
    run = i + 1;
  }
  out.append(field, run, field.size() - run);
}

// Appends a record to `out`: its type, then each field after a tab.
void AppendRecord(std::string& out, char type, std::initializer_list<std::string_view> fields) {
  size_t size = 1;
  for (std::string_view field : fields) size += 1 + field.size();
  out.reserve(out.size() + size + 8);
  out += type;
  for (std::string_view field : fields) {
    out += kSep;
    AppendEscaped(out, field);
  }
}

std::string Record(char type, std::initializer_list<std::string_view> fields) {
  std::string line;
  AppendRecord(line, type, fields);
  return line;
}

// Reverses AppendEscaped. A "%" without two characters after it, or one that HexToNum does not
// accept, is kept as it stands.
std::string Unescaped(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    std::optional<uint32_t> code;
    if (field[i] == '%' && i + 2 < field.size()) code = HexToNum(field.substr(i + 1, 2));
    if (code) {
      out += static_cast<char>(*code);
      i += 2;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Splits before unescaping, so a tab restored from "%09" stays inside its field. Empty fields are
// kept and the result has at least one element, which lets Read look at fields[0] unchecked.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t at = line.find(kSep); at != std::string_view::npos; at = line.find(kSep, start)) {
    fields.push_back(Unescaped(line.substr(start, at - start)));
    start = at + 1;
  }
  fields.push_back(Unescaped(line.substr(start)));
  return fields;
}

}  // namespace

std::string JournalRecord(char type, std::initializer_list<std::string_view> fields) {
  return Record(type, fields);
}

std::vector<std::string> JournalFields(std::string_view line) { return Fields(line); }

tTossJournal::tTossJournal(tPlatform& platform, tLog& log, std::string path, uint8_t diskSync)
    : platform_(platform), log_(log), path_(std::move(path)), diskSync_(diskSync) {}

tTossJournal::~tTossJournal() {
  if (file_) (void)file_->Close();
}

tJournalContent tTossJournal::Read() {
  tJournalContent journal;
  std::string content;
  textKnown_ = false;
  if (!FileExists(platform_, path_)) {
    text_.clear();
    textKnown_ = true;
    return journal;
  }
  if (const int16_t rc = ReadWholeFile(platform_, path_, content); rc != kErrOk) {
    log_.Write(1, "Couldn't read " + Quoted(path_) + ": " + ErrorWithText(rc) +
                      "; what a killed run began cannot be finished");
    return journal;
  }
  text_ = content;
  textKnown_ = true;
  return Parse(content);
}

tJournalContent tTossJournal::Parse(const std::string& content) {
  tJournalContent journal;
  std::vector<tBegunTic>& begun = journal.Begun;
  std::unordered_map<std::string, size_t> index;  // TIC path -> entry
  tBegunTic* current = nullptr;  // the entry of the last T record; valid until the next one
  // Only whole lines count: a record cut short by the kill is no record.
  size_t start = 0;
  for (size_t end = content.find('\n'); end != std::string::npos;
       start = end + 1, end = content.find('\n', start)) {
    std::vector<std::string> fields = Fields(std::string_view(content).substr(start, end - start));
    if (fields[0] == "E") {
      // A run ended here: what came before is done with.
      journal = tJournalContent{};
      index.clear();
      current = nullptr;
    } else if (fields[0] == "D" && fields.size() == 2) {
      journal.Done.push_back(fields[1]);
    } else if (fields[0] == "T" && fields.size() >= 2) {
      auto [it, added] = index.emplace(fields[1], begun.size());
      if (added) begun.push_back(tBegunTic{fields[1], {}, {}, {}, {}, {}, {}});
      // Taken after the push_back: the vector may have moved.
      current = &begun[it->second];
      // A TIC finished again repeats the names: each is kept once.
      std::vector<std::string>& replaced = current->Replaced;
      for (size_t i = 2; i < fields.size(); ++i) {
        if (std::find(replaced.begin(), replaced.end(), fields[i]) == replaced.end()) {
          replaced.push_back(fields[i]);
        }
      }
    } else if (fields[0] == "L" && fields.size() == 3 && current != nullptr) {
      const tAddress addr = ParseAddress(fields[1]);
      tBegunLink link{addr, fields[2]};
      bool known = false;
      for (tBegunLink& old : current->Links) {
        if (old.Addr == addr) {
          // The later record names the TIC the link is to get.
          if (!link.TicPath.empty()) old.TicPath = link.TicPath;
          known = true;
        }
      }
      if (!known) current->Links.push_back(link);
    } else if (fields[0] == "I" && fields.size() == 3 && current != nullptr &&
               current->TicPath == fields[1]) {
      current->InboundName = fields[2];
    } else if (fields[0] == "P" && fields.size() == 5 && current != nullptr &&
               current->TicPath == fields[1]) {
      current->Copy = fields[2];
      current->CopiedFrom = fields[3];
      current->CopiedTo = fields[4];
    } else if (fields[0] == "A" && fields.size() == 6) {
      journal.Accepted.push_back(
          {fields[1], fields[2], fields[3], fields[5], ParseAddress(fields[4])});
    } else if (fields[0] == "C" && fields.size() == 2) {
      journal.Copies.push_back(fields[1]);
    } else if (fields[0] == "N" && fields.size() == 2) {
      journal.NewAreas.push_back(fields[1]);
    } else if (fields[0] == "K" && fields.size() == 2) {
      journal.Announcing.emplace_back(fields[1], journal.Accepted.size());
    } else if (fields[0] == "W" && fields.size() == 3) {
      // The first size of a list is the one before any killed run appended.
      std::optional<int64_t> size = StrToNum(fields[2]);
      bool known = !size || *size < 0;
      for (const auto& [path, old] : journal.ListSizes) known = known || path == fields[1];
      if (!known) journal.ListSizes.emplace_back(fields[1], static_cast<uint64_t>(*size));
    }
  }
  return journal;
}

namespace {

std::string LinkLine(const tAddress& addr, std::string_view ticPath) {
  return Record('L', {FormatAddress4D(addr), ticPath});
}

// The "T" record of a TIC, its "I" record when inboundName is not empty and
// an "L" record per link, each with its line end.
void AppendTicRecords(std::string& out, std::string_view ticPath,
                      const std::vector<std::string>& replaced,
                      const std::vector<tBegunLink>& links, std::string_view inboundName) {
  AppendRecord(out, 'T', {ticPath});
  for (const std::string& name : replaced) {
    out += kSep;
    AppendEscaped(out, name);
  }
  out += '\n';
  if (!inboundName.empty()) {
    AppendRecord(out, 'I', {ticPath, inboundName});
    out += '\n';
  }
  for (const tBegunLink& link : links) {
    AppendRecord(out, 'L', {FormatAddress4D(link.Addr), link.TicPath});
    out += '\n';
  }
}

}  // namespace

void tTossJournal::BeginTic(std::string_view ticPath, const std::vector<std::string>& replaced,
                            const std::vector<tBegunLink>& links, std::string_view inboundName) {
  std::string line;
  AppendTicRecords(line, ticPath, replaced, links, inboundName);
  line.pop_back();
  // A file moved out of the inbound whose record a power cut took would
  // make the next toss refuse its TIC.
  Append(line, diskSync_ == dsTic);
}

void tTossJournal::BeginLink(const tAddress& addr, std::string_view ticPath) {
  Append(LinkLine(addr, ticPath));
}

void tTossJournal::Accepted(const tAcceptedFile& file) {
  Append(
      Record('A', {file.TicPath, file.Area, file.File, FormatAddress4D(file.Sender), file.Desc}));
}

void tTossJournal::NewArea(std::string_view tag) { Append(Record('N', {tag})); }

void tTossJournal::Copying(std::string_view path) { Append(Record('C', {path})); }

void tTossJournal::Placing(std::string_view ticPath, std::string_view copy, std::string_view source,
                           std::string_view target) {
  Append(Record('P', {ticPath, copy, source, target}));
}

void tTossJournal::ListAppend(std::string_view path, uint64_t size) {
  Append(Record('W', {path, IntToStr(static_cast<int64_t>(size))}));
}

void tTossJournal::Announcing(std::string_view token) { Append(Record('K', {token})); }

void tTossJournal::Append(std::string line, bool durable) {
  if (failed_) return;
  const bool created = !file_;
  if (created && OpenForAppend(platform_, path_, file_) != kErrOk) {
    failed_ = true;
    log_.Write(1, "Couldn't open " + Quoted(path_) + "! A killed run could not be finished");
    return;
  }
  line += '\n';
  if (textKnown_) text_ += line;
  if (file_->Write(line) != kErrOk) {
    failed_ = true;
    log_.Write(1, "Error writing " + Quoted(path_) + "! A killed run could not be finished");
    return;
  }
  // A failed sync is logged once; the records still go in, for a kill.
  if (!durable || syncFailed_) return;
  const std::string atRisk = "a power cut may make the next toss refuse the TICs it begins";
  if (created) {
    syncFailed_ = !SyncToDisk(platform_, log_, atRisk);
  } else if (const int16_t rc = file_->Sync(); rc != kErrOk) {
    syncFailed_ = true;
    log_.Write(1, "Couldn't sync " + Quoted(path_) + ": " + ErrorWithText(rc) + "; " + atRisk);
  }
}

std::string tTossJournal::KeptRecords(const std::set<std::string>& unfinished,
                                      const std::vector<std::string>& undeleted) {
  std::string kept;
  if (!unfinished.empty()) {
    // The records of the finished TICs, the accepted files and the list
    // appends are done with; the unfinished TICs' records stay as they were.
    const tJournalContent content = textKnown_ ? Parse(text_) : Read();
    for (const tBegunTic& tic : content.Begun) {
      if (unfinished.count(UpperCase(tic.TicPath)) == 0) continue;
      AppendTicRecords(kept, tic.TicPath, tic.Replaced, tic.Links, tic.InboundName);
      if (!tic.Copy.empty()) {
        kept += Record('P', {tic.TicPath, tic.Copy, tic.CopiedFrom, tic.CopiedTo}) + '\n';
      }
    }
  }
  for (const std::string& tic : undeleted) kept += Record('D', {tic}) + '\n';
  return kept;
}

void tTossJournal::MarkEnd(const std::string& kept) {
  std::unique_ptr<tFile> file;
  int16_t rc = OpenForAppend(platform_, path_, file);
  if (rc == kErrOk) {
    rc = file->Write(Record('E', {}) + '\n' + kept);
    if (const int16_t closeRc = file->Close(); rc == kErrOk) rc = closeRc;
  }
  if (rc != kErrOk) {
    log_.Write(1, "Couldn't mark the end of the run in " + Quoted(path_) + ": " +
                      ErrorWithText(rc) + "; the next toss takes this run's files for a " +
                      "killed run's and lists and announces them again");
  } else {
    log_.Write(2, "Marked the end of the run in " + Quoted(path_) +
                      ": the next toss takes up only what it kept");
  }
}

void tTossJournal::Finish(const std::set<std::string>& unfinished,
                          const std::vector<std::string>& undeleted) {
  if (file_) {
    if (file_->Close() != kErrOk && !failed_) {
      log_.Write(1, "Couldn't close " + Quoted(path_) + "! A killed run could not be finished");
    }
    file_.reset();
  }
  const std::string kept = KeptRecords(unfinished, undeleted);
  // What the journal stood for must be on the disk before it goes: the
  // run's lists and the announcements it kept.
  if (diskSync_ != dsNone) {
    (void)SyncToDisk(platform_, log_, "a power cut may lose this toss's lists and announcements");
  }
  if (!kept.empty()) {
    // The new journal takes the old one's place whole: until then a kill
    // leaves the old one, which the next toss takes up as a killed run's.
    const int16_t rc = ReplaceFileContent(platform_, path_, kept);
    if (rc == kErrOk) return;
    log_.Write(1, "Couldn't replace " + Quoted(path_) + ": " + ErrorWithText(rc));
  } else {
    if (!FileExists(platform_, path_)) return;
    const int16_t rc = platform_.Remove(path_);
    if (rc == kErrOk || rc == kErrFileNotFound || rc == kErrPathNotFound) return;
    log_.Write(1, "Couldn't delete " + Quoted(path_) + ": " + ErrorWithText(rc));
  }
  // The old records stay: an end record after them says they are done.
  MarkEnd(kept);
}

}  // namespace kv
