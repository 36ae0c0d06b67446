// Fuzz target of the X colour database reader: the bytes are a database
// text (lines of any length, missing fields, numbers out of range). Every
// colour read must have a name without blanks around it, in lower case, and
// the names sorted, each once.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/Pv/formats/pvcolordb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const char *text = reinterpret_cast<const char *>(data);
  const std::vector<PvNamedColor> db = PVcolorDbParse(text, size);
  for (size_t i = 0; i < db.size(); ++i) {
    const std::string &n = db[i].name;
    if (n.empty() || n.front() == ' ' || n.front() == '\t' || n.back() == ' ' || n.back() == '\t') abort();
    for (unsigned char c : n)
      if (c != tolower(c)) abort();
    if (i > 0 && !(db[i - 1].name < n)) abort();
  }
  // The whole text as one line: a colour only when it has three numbers
  // within 0..255 and a name.
  unsigned char rgb[3];
  std::string name;
  if (PVcolorDbLine(text, size, rgb, &name) && (name.empty() || name.size() > size)) abort();
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
