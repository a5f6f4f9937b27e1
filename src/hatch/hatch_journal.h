// The hatch journal: what HATCH and NEWFILESHATCH have begun, written before
// the file is brought into the inbound, so that a run killed half way
// through a hatch is finished by the next HATCH or NEWFILESHATCH instead of
// leaving a file in the inbound without its TIC, a TIC cut short, or a file
// that a later run hatches a second time.
//
// Lines of the toss journal's kind in "hatch.jnl" in HOMEDIR: "H" before a
// file is brought in (with everything its TIC needs, so the next run can
// write it: the journal is made with the configuration's mode, as it may
// hold a password), "C" once the TIC is whole under its temporary name and
// before it is renamed to the name the toss looks for. The journal goes when
// the command ends, after NEWFILESHATCH has written its LastHatch back.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tic/run_context.h"
#include "util/address.h"

namespace kv {

// One hatch as the journal holds it.
struct tHatchStep {
  std::string TicPath;  // the TIC's name in the inbound, chosen before the file came
  std::string Target;   // the file in the inbound
  std::string Source;   // the file as the sysop named it
  bool Move = false;
  std::string Area;
  tAddress From, To, Origin;
  std::string Replaces, Desc, Password;
  bool Whole = false;  // "C": the TIC is whole under its temporary name
};

class tHatchJournal {
 public:
  explicit tHatchJournal(tRun& run);
  ~tHatchJournal();
  tHatchJournal(const tHatchJournal&) = delete;
  tHatchJournal& operator=(const tHatchJournal&) = delete;

  // The hatches earlier runs began, in their order; empty without a journal.
  [[nodiscard]] std::vector<tHatchStep> Read();
  // False, logged, when the record cannot be written: the hatch is not begun.
  [[nodiscard]] bool Begin(const tHatchStep& step);
  [[nodiscard]] bool Whole(std::string_view ticPath);
  // The command ended: the journal goes.
  void Finish();

 private:
  [[nodiscard]] bool Append(const std::string& line);

  tRun& run_;
  std::string path_;
  std::unique_ptr<tFile> file_;
};

// The temporary name a file or TIC has in the inbound until it is whole.
[[nodiscard]] std::string HatchTempName(std::string_view path);

}  // namespace kv
