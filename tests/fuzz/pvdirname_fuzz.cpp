// Fuzz target of the save dialog's name field: the bytes are key strokes
// typed into the field (with Tab completing against a listing made from the
// same bytes), then the name goes through tilde expansion, the output name
// and the suffix fixing of every format and colours row. The field must
// keep its bounds: at most the longest name, the cursor and the visible
// slice inside the text.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/Pv/viewer/pvdialog.h"

namespace {

int width(const char *s, int n) {
  int w = 0;
  for (int i = 0; i < n; i++) w += 4 + (static_cast<unsigned char>(s[i]) & 7);
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // Up to the first NUL: names of the listing, split at newlines.
  size_t i = 0;
  std::vector<std::string> entries;
  std::string cur;
  for (; i < size && data[i]; i++) {
    if (data[i] == '\n') {
      entries.push_back(" " + cur);
      cur.clear();
    } else {
      cur += static_cast<char>(data[i]);
    }
  }
  if (!cur.empty()) entries.push_back("d" + cur);
  std::sort(entries.begin(), entries.end(), DirEntryLess);

  DirNameField f;
  for (i++; i < size; i++) {
    const int c = data[i];
    if (c == '\t') {
      const std::string before = f.text;
      const int r = CompleteDirFName(&f.text, entries);
      if (r == 0 && f.text != before) abort();
      if (r != 0 && f.text.compare(0, before.size(), before) != 0) abort();
      f.cur = static_cast<int>(f.text.size());
    } else {
      const std::string before = f.text;
      if (DirNameEdit(&f, c) != 0 && f.text != before) abort();
    }
    DirNameView(&f, width);
    const int len = static_cast<int>(f.text.size());
    if (f.cur < 0 || f.cur > len || f.st < 0 || f.st > f.cur || f.en < f.cur || f.en > len) abort();
    if (DirSearchEntry(entries, f.text) >= static_cast<int>(entries.size())) abort();
  }
  std::string g = f.text;
  const int r = Globify(&g);
  if (r != 0 && g != f.text) abort();
  const std::string full = DirFullName(f.text, "/some/dir/");
  if (full.empty() && !f.text.empty()) abort();
  for (int fmt = 0; fmt < F_MAXFMTS; fmt++)
    for (int colors = 0; colors < 4; colors++) {
      const std::string fixed = FixSaveSuffix(f.text.c_str(), fmt, colors);
      const size_t dot = f.text.rfind('.');
      // Only the text after the last dot may change.
      if (dot == std::string::npos ? fixed != f.text : fixed.compare(0, dot + 1, f.text, 0, dot + 1) != 0) abort();
    }
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
