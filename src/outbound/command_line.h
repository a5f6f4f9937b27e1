// Command lines for the command interpreter, built from a configured
// template: the archivers' and the file areas' commands.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// A word for the shell that stands for exactly this text: single quotes, with
// each quote inside written as '\''.
[[nodiscard]] std::string ShellQuote(std::string_view text);

// A placeholder of a template: "%" and an upper-case letter, replaced by the
// value as one quoted word.
struct tPlaceholder {
  char Letter = 0;
  std::string Value;
};

// The template with each placeholder replaced by its value, quoted for the
// shell. One pass from the left: what a placeholder inserts is never scanned
// again. A "%" that starts no placeholder stays as written, unless `env` is
// given: then "%NAME%" becomes env(NAME) unquoted, a lone "%" is dropped and
// "%%" gives nothing.
[[nodiscard]] std::string SubstitutePlaceholders(
    std::string_view tmpl, const std::vector<tPlaceholder>& values,
    const std::function<std::string(std::string_view)>& env = {});

}  // namespace kv
