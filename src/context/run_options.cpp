#include "context/run_options.h"

#include <array>
#include <cstdint>
#include <optional>

#include "util/strings.h"

namespace kv {

namespace {

constexpr size_t kOptionTextMax = 255;
constexpr size_t kHatchDescMax = 65535;
// STATS reads at most ten years of days.
constexpr int64_t kStatsDaysMax = 3660;

enum tHatchField : uint8_t {
  hfArea,
  hfFile,
  hfDesc,
  hfPassword,
  hfReplace,
  hfFrom,
  hfTo,
  hfOrigin
};

struct tValueRule {
  std::string_view Keyword;
  tHatchField Field;
};

// Tried in this order, so PWD is seen before PW. The character right behind
// the keyword ("=" as a rule) is skipped whatever it is.
constexpr std::array<tValueRule, 10> kValueRules = {{
    {"AREA", hfArea},
    {"FILE", hfFile},
    {"DESC", hfDesc},
    {"PASSWORD", hfPassword},
    {"PWD", hfPassword},
    {"PW", hfPassword},
    {"REPLACE", hfReplace},
    {"FROM", hfFrom},
    {"TO", hfTo},
    {"ORIGIN", hfOrigin},
}};

constexpr std::array<std::string_view, 9> kCommandWords = {
    "SCAN", "TOSS", "HATCH", "NEWFILESHATCH", "MAINT", "PACK", "CHECK", "STATS", "STATUS"};

// A start beyond the text gives an empty view, where substr would throw. For a bare "FILE" the
// value would start at 5, past its 4 characters, so the value is empty.
std::string_view Rest(std::string_view text, size_t from) {
  return from < text.size() ? text.substr(from) : std::string_view();
}

void StoreHatchValue(tHatchField field, std::string_view value, tRunOptions& options) {
  switch (field) {
    case hfArea:
      options.HatchArea = Cut(value, kOptionTextMax);
      break;
    case hfFile:
      options.HatchFile = Cut(value, kOptionTextMax);
      break;
    case hfDesc:
      options.HatchDesc = Cut(ReplaceChar(value, '_', ' '), kHatchDescMax);
      break;
    case hfPassword:
      options.HatchPassword = Cut(value, kOptionTextMax);
      break;
    case hfReplace:
      options.HatchReplace = Cut(value, kOptionTextMax);
      break;
    case hfFrom:
      options.HatchFrom = ParseAddress(value);
      break;
    case hfTo:
      options.HatchTo = ParseAddress(value);
      break;
    case hfOrigin:
      options.HatchOrigin = ParseAddress(value);
      break;
  }
}

// Yes in English and German, as well as the usual switch words.
bool MoveSwitch(std::string_view keyForm, const tEnvLookup& getEnv) {
  // "MOVE" and the character behind it make the 5 skipped. Upper-casing comes last here, so a
  // variable's lower-case "yes" counts too. A bare "MOVE" leaves an empty value, which means no.
  const std::string value = UpperCase(ExpandEnv(Rest(keyForm, 5), getEnv));
  if (value == "TRUE" || value == "ON" || value == "1") return true;
  return !value.empty() && (value.front() == 'Y' || value.front() == 'J');
}

bool IsCommandWord(std::string_view keyForm) {
  for (std::string_view word : kCommandWords) {
    if (keyForm == word) return true;
  }
  return false;
}

// The rule for a parameter that names a value of the hatch; false when none
// matches.
bool ClassifyHatchValue(std::string_view param, std::string_view keyForm, const tEnvLookup& getEnv,
                        tRunOptions& options) {
  for (const tValueRule& rule : kValueRules) {
    if (!keyForm.starts_with(rule.Keyword)) continue;
    // The value keeps the case in which it was typed.
    StoreHatchValue(rule.Field, ExpandEnv(Rest(param, rule.Keyword.size() + 1), getEnv), options);
    return true;
  }
  return false;
}

// After STATS: its number of days, --json, --prometheus.
bool ClassifyStatsValue(std::string_view keyForm, tRunOptions& options) {
  if (keyForm == "--JSON") {
    options.Json = true;
    return true;
  }
  if (keyForm == "--PROMETHEUS") {
    options.StatsPrometheus = true;
    return true;
  }
  const std::optional<int64_t> days = StrToNum(keyForm);
  if (!days || *days < 1 || *days > kStatsDaysMax) return false;
  options.StatsDays = static_cast<uint32_t>(*days);
  return true;
}

// The rules are tried in order and the first match decides; false when the
// parameter matches none.
bool ClassifyOne(std::string_view param, std::string_view keyForm, const tEnvLookup& getEnv,
                 tRunOptions& options) {
  if (keyForm.starts_with("-D")) {
    options.Debug = true;
    return true;
  }
  if (keyForm.starts_with("-C")) {
    options.ConfigFile = Cut(ExpandEnv(Rest(param, 2), getEnv), kOptionTextMax);
    return true;
  }
  if (keyForm == "-NODUPE") {
    options.DupeCheck = false;
    return true;
  }
  // After STATUS only (STATS takes it with its other forms).
  if (keyForm == "--JSON" && options.Command == "STATUS") {
    options.Json = true;
    return true;
  }
  if (keyForm == "-N" && options.Command == "MAINT") {
    options.DryRun = true;
    return true;
  }
  if (keyForm == "NFH") {
    options.Command = "NEWFILESHATCH";
    return true;
  }
  if (IsCommandWord(keyForm)) {
    options.Command = keyForm;
    return true;
  }
  if (options.Command == "STATS" && ClassifyStatsValue(keyForm, options)) return true;
  if (ClassifyHatchValue(param, keyForm, getEnv, options)) return true;
  if (keyForm.starts_with("MOVE")) {
    options.HatchMove = MoveSwitch(keyForm, getEnv);
    return true;
  }
  return false;
}

std::string UsageLine(std::string_view option, std::string_view description) {
  constexpr size_t kDescriptionColumn = 30;  // descriptions start in column 31
  std::string line(option);
  // Only shorter options are padded, since resize would cut a longer one. The longest here, the
  // Move line, has 28 characters and gets two blanks.
  if (line.size() < kDescriptionColumn) line.resize(kDescriptionColumn, ' ');
  return line + "- " + std::string(description) + "\n";
}

}  // namespace

tClassifyResult ClassifyParameters(const std::vector<std::string>& params, const tEnvLookup& getEnv,
                                   tRunOptions& options) {
  tClassifyResult result;
  for (const std::string& param : params) {
    const std::string keyForm = ExpandEnv(UpperCase(param), getEnv);
    if (!ClassifyOne(param, keyForm, getEnv, options)) {
      result.Ok = false;
      result.UnknownKey = keyForm;
      break;
    }
  }
  return result;
}

std::string UsageText() {
  std::string text;
  text += "Syntax: Kelvane <Command> [options]\n";
  text += "\n";
  text += "Valid commands:\n";
  text += UsageLine("TOSS", "Process TICs");
  text += UsageLine("SCAN", "Scan for Mails");
  text += UsageLine("HATCH", "Hatch file");
  text += UsageLine("NEWFILESHATCH / NFH", "Hatch new files");
  text += UsageLine("MAINT", "daily maintenance");
  text += UsageLine("PACK", "create archives");
  text += UsageLine("CHECK", "check config");
  text += "\n";
  text += "Valid options:\n";
  text += UsageLine("-D[ebug]", "debug mode");
  text += UsageLine("-C<Config>", "use <Config> as config");
  text += UsageLine("-nodupe", "do not perform dupechecking");
  text += UsageLine("File=<File>", "[H] file");
  text += UsageLine("Area=<Area>", "[H] area");
  text += UsageLine("From=<Addr>", "[H] from-address");
  text += UsageLine("To=<Addr>", "[H] to-address");
  text += UsageLine("Origin=<Addr>", "[H] origin-address");
  text += UsageLine("Desc=<Desc>", "[H] description");
  text += UsageLine("Replace=<FileMask>", "[H] files to replace");
  text += UsageLine("Move=<Yes|No|0|1|True|False>", "[H] delete files after hatching");
  text += UsageLine("PW=<PassWord>", "[H] password");
  text += "H = Hatch\n";
  text += "\n";
  return text;
}

// kVersion starts with its own slash, so no separator is added: the result is "--- Kelvane/16
// 0.8beta13".
std::string TearLine() { return "--- " + std::string(kProductName) + std::string(kVersion); }

}  // namespace kv
