// Variable references in texts: subscripts, blocks of texts, and the test
// for a reference.
#include "icons/vartrans.h"

#include <cctype>
#include <cstring>

namespace {

// Characters a subscript may hold between its brackets: the variable store
// resolves subscripts in buffers of 128 with their "]".
constexpr int SUBSCRIPT_MAX = 127;

}  // namespace

int VARGetMatchingBrace(const char *text, int remaining, int used) {
  if (!text) return 0;
  int depth = 1;
  for (int i = 0; i < remaining && used + i <= SUBSCRIPT_MAX; ++i) {
    if (text[i] == '\0') return 0;
    if (text[i] == '[') ++depth;
    else if (text[i] == ']' && --depth == 0) return i + 1;
  }
  return 0;
}

char *VARTranslateStrings(const char *block, int count) {
  if (!block || count <= 0) return nullptr;
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) total += std::strlen(block + total) + 1;
  // The expansion takes a 16-bit length: a longer block stays unexpanded,
  // as after any failure of the expansion.
  if (total > 0xffff) return nullptr;
  return VARTranslateBuf(block, static_cast<unsigned short>(total));
}

bool CVisvariable(const char *text) {
  if (!text) return false;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  if (text[0] != '@') return false;
  unsigned char c = static_cast<unsigned char>(text[1]);
  return c == '_' || std::isalnum(c);
}
