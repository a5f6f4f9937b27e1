/*
 * Keeps a journal on disk of the hatches under way, so that a later run can finish what a killed
 * one began. Begin appends an H record with the whole request, and Whole appends a C record naming
 * the TIC that is complete under its temporary name. Read joins the two into steps, and Finish
 * deletes the journal once nothing in it is needed. Begin must come before Whole for the same TIC,
 * since a C record marks only steps read before it.
 */
#include "hatch/hatch_journal.h"

#include <utility>

#include "config/config.h"
#include "config/config_file.h"
#include "tic/toss_journal.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr const char* kHatchJournalName = "hatch.jnl";

std::string AddressField(const tAddress& addr) {
  return addr.Empty() ? std::string() : FormatAddress4D(addr);
}

tAddress AddressOfField(const std::string& field) {
  return field.empty() ? tAddress() : ParseAddress(field);
}

}  // namespace

std::string HatchTempName(std::string_view path) { return ReplacementName(path); }

tHatchJournal::tHatchJournal(tRun& run)
    : run_(run), path_(run.Config->HomeDir + kHatchJournalName) {}

tHatchJournal::~tHatchJournal() {
  // Closes but does not delete: without Finish the records stay for the next Read.
  if (file_) (void)file_->Close();
}

std::vector<tHatchStep> tHatchJournal::Read() {
  std::vector<tHatchStep> steps;
  if (!FileExists(run_.Platform, path_)) return steps;
  std::string content;
  if (const int16_t rc = ReadWholeFile(run_.Platform, path_, content); rc != kErrOk) {
    run_.Log.Write(1, "Couldn't read " + Quoted(path_) + ": " + ErrorWithText(rc) +
                          "; what a killed hatch began cannot be finished");
    return steps;
  }
  // Only whole lines count: a record cut short by the kill is no record.
  size_t start = 0;
  for (size_t end = content.find('\n'); end != std::string::npos;
       start = end + 1, end = content.find('\n', start)) {
    std::vector<std::string> f =
        JournalFields(std::string_view(content).substr(start, end - start));
    // The letter and the eleven fields of Begin, in its order, make 12; a record with any other
    // count is skipped, so both places must change together.
    if (f[0] == "H" && f.size() == 12) {
      steps.push_back({f[1], f[2], f[3], f[4] == "1", f[5], AddressOfField(f[6]),
                       AddressOfField(f[7]), AddressOfField(f[8]), f[9], f[10], f[11], false});
    } else if (f[0] == "C" && f.size() == 2) {
      for (tHatchStep& step : steps) step.Whole = step.Whole || step.TicPath == f[1];
    }
  }
  return steps;
}

bool tHatchJournal::Append(const std::string& line) {
  tPlatform& platform = run_.Platform;
  if (!file_) {
    // Made with the configuration's mode from its first moment: its records
    // may hold a password, as the configuration does.
    int16_t rc =
        FileExists(platform, path_)
            ? OpenForAppend(platform, path_, file_)
            : platform.CreateNewLike(path_, platform.FinalPath(run_.CfgFile.FileName()), file_);
    // An open that reports success but gives no file counts as failed, as the write below
    // dereferences it.
    if (rc == kErrOk && !file_) rc = kErrAccessDenied;
    if (rc != kErrOk) {
      file_.reset();
      run_.Log.Write(
          1, "Couldn't open " + Quoted(path_) + ": " + ErrorWithText(rc) + "; nothing hatched");
      return false;
    }
  }
  // The newline goes out with the record because Read takes it as proof of a whole one: of
  // "H...\nC..." only the H record counts.
  if (const int16_t rc = AppendWhole(*file_, line + '\n'); rc != kErrOk) {
    run_.Log.Write(
        1, "Error writing " + Quoted(path_) + ": " + ErrorWithText(rc) + "; nothing hatched");
    return false;
  }
  return true;
}

bool tHatchJournal::Begin(const tHatchStep& step) {
  return Append(
      JournalRecord('H', {step.TicPath, step.Target, step.Source, step.Move ? "1" : "0", step.Area,
                          AddressField(step.From), AddressField(step.To), AddressField(step.Origin),
                          step.Replaces, step.Desc, step.Password}));
}

bool tHatchJournal::Whole(std::string_view ticPath) {
  return Append(JournalRecord('C', {ticPath}));
}

void tHatchJournal::Finish() {
  if (file_) {
    (void)file_->Close();
    // With the handle gone, a later Begin opens a new journal.
    file_.reset();
  }
  if (!FileExists(run_.Platform, path_)) return;
  if (const int16_t rc = run_.Platform.Remove(path_); rc != kErrOk) {
    run_.Log.Write(1, "Couldn't delete " + Quoted(path_) + ": " + ErrorWithText(rc) +
                          "; the next hatch finds only whole hatches in it");
  }
}

}  // namespace kv
