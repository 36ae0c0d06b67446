// The X colour database read from its file, for colour names where no X
// server is asked (pvtool reading an XPM file).
#include "lib/Pv/formats/pvcolordb.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The database X ships is some 20 kB; a file much larger than this is not
// one, and is read only this far.
constexpr std::size_t MAX_DB_BYTES = 4u << 20;

std::string dbPath;
bool dbRead;
std::vector<PvNamedColor> db;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

void readDb() {
  dbRead = true;
  db.clear();
  const char *const files[] = {"/usr/share/X11/rgb.txt", "/etc/X11/rgb.txt"};
  for (const char *path : files) {
    const std::string p = dbPath.empty() ? path : dbPath;
    FILE *f = fopen(p.c_str(), "r");
    if (f) {
      std::string data;
      char buf[8192];
      std::size_t n;
      while (data.size() < MAX_DB_BYTES && (n = fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, std::min(n, MAX_DB_BYTES - data.size()));
      fclose(f);
      db = PVcolorDbParse(data.data(), data.size());
      return;
    }
    if (!dbPath.empty()) return;
  }
}

}  // namespace

int PVcolorDbLine(const char *line, std::size_t len, unsigned char rgb[3], std::string *name) {
  std::size_t i = 0;
  while (i < len && blank(line[i])) ++i;
  if (i >= len || line[i] == '!') return 0;
  for (int c = 0; c < 3; ++c) {
    if (c > 0) {
      if (i >= len || !blank(line[i])) return 0;
      while (i < len && blank(line[i])) ++i;
    }
    int v = 0, digits = 0;
    while (i < len && line[i] >= '0' && line[i] <= '9') {
      v = v * 10 + (line[i++] - '0');
      if (v > 255) return 0;  // also ends a run of digits before it can overflow
      ++digits;
    }
    if (digits == 0) return 0;
    rgb[c] = static_cast<unsigned char>(v);
  }
  if (i >= len || !blank(line[i])) return 0;
  while (i < len && blank(line[i])) ++i;
  std::size_t end = len;
  while (end > i && blank(line[end - 1])) --end;
  if (end <= i) return 0;
  name->assign(line + i, end - i);
  return 1;
}

std::vector<PvNamedColor> PVcolorDbParse(const char *data, std::size_t len) {
  std::vector<PvNamedColor> out;
  std::size_t at = 0;
  while (at < len) {
    const char *nl = static_cast<const char *>(memchr(data + at, '\n', len - at));
    const std::size_t end = nl ? static_cast<std::size_t>(nl - data) : len;
    PvNamedColor c;
    if (PVcolorDbLine(data + at, end - at, c.rgb, &c.name)) {
      c.name = lower(c.name);
      out.push_back(std::move(c));
    }
    at = end + 1;
  }
  // Sorted by name, the first listed of equal names first: that one counts.
  std::stable_sort(out.begin(), out.end(),
                   [](const PvNamedColor &a, const PvNamedColor &b) { return a.name < b.name; });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const PvNamedColor &a, const PvNamedColor &b) { return a.name == b.name; }),
            out.end());
  return out;
}

int PVlookupColorName(const char *name, unsigned char rgb[3]) {
  if (!name || !*name) return 0;
  if (!dbRead) readDb();
  const std::string key = lower(name);
  auto it = std::lower_bound(db.begin(), db.end(), key,
                             [](const PvNamedColor &c, const std::string &k) { return c.name < k; });
  if (it == db.end() || it->name != key) return 0;
  memcpy(rgb, it->rgb, 3);
  return 1;
}

void PVsetColorDbPath(const char *path) {
  dbPath = path ? path : "";
  dbRead = false;
}
