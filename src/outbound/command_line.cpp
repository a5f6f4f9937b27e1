/*
 * Expands command templates in one pass, passing placeholder values through ShellQuote and
 * inserting environment values as they are.
 */
#include "outbound/command_line.h"

namespace kv {

std::string ShellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the word is closed, a quote is added, and
      // it is reopened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string SubstitutePlaceholders(std::string_view tmpl, const std::vector<tPlaceholder>& values,
                                   const std::function<std::string(std::string_view)>& env) {
  auto find = [&values](char letter) -> const tPlaceholder* {
    for (const tPlaceholder& value : values) {
      if (value.Letter == letter) return &value;
    }
    return nullptr;
  };
  std::string out;
  size_t i = 0;
  while (i < tmpl.size()) {
    char c = tmpl[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    char next = i + 1 < tmpl.size() ? tmpl[i + 1] : '\0';
    // Placeholders come before variables: if A has a value, the template "%ARC%" gives that value,
    // then "RC", and the last "%" is dropped when env is set.
    if (const tPlaceholder* value = next != '\0' ? find(next) : nullptr) {
      out += ShellQuote(value->Value);
      i += 2;
    } else if (!env) {
      out += c;
      ++i;
    } else {
      size_t close = tmpl.find('%', i + 1);
      if (close == std::string_view::npos) {
        ++i;  // a lone "%" is dropped
        continue;
      }
      std::string_view name = tmpl.substr(i + 1, close - i - 1);
      if (!name.empty()) out += env(name);
      i = close + 1;
    }
  }
  return out;
}

}  // namespace kv
