// Extended regular expressions for tests, through the C library's regcomp
// and regexec: std::regex inlines std::function deep enough that g++ 12
// warns falsely of an uninitialised member in the sanitizer build, where
// warnings are errors. POSIX classes stand for \w and \d ([[:alnum:]_],
// [[:digit:]]).
#pragma once
#include <regex.h>

#include <string>
#include <vector>

namespace ematch {

// True when the whole of `text` matches `pattern`; `groups` (when given)
// receives the whole match and each parenthesised group, "" for one that
// took no part.
inline bool whole(const std::string &text, const std::string &pattern, std::vector<std::string> *groups = nullptr) {
  regex_t re;
  if (regcomp(&re, ("^(" + pattern + ")$").c_str(), REG_EXTENDED) != 0) return false;
  std::vector<regmatch_t> m(re.re_nsub + 1);
  const bool ok = regexec(&re, text.c_str(), m.size(), m.data(), 0) == 0;
  if (ok && groups) {
    groups->clear();
    // Group 1 is the wrapping one added above: it is the whole match.
    for (std::size_t i = 1; i < m.size(); ++i)
      groups->push_back(m[i].rm_so < 0 ? std::string()
                                       : text.substr(static_cast<std::size_t>(m[i].rm_so),
                                                     static_cast<std::size_t>(m[i].rm_eo - m[i].rm_so)));
  }
  regfree(&re);
  return ok;
}

}  // namespace ematch
