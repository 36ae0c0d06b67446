// Variable references in texts: their expansion, subscripts, blocks of
// texts, and the test for a reference.
#include "icons/vartrans.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/var.h"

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

// --- Expansion -----------------------------------------------------------------

namespace {

constexpr int kRefMax = 20;          // "@" and 19 name characters
constexpr int kValueMax = 2048;      // a value is fetched into this much

bool name_char(unsigned char c) {
  return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80;
}

// A byte that starts a two-byte character; its second byte is never an "@".
bool lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

}  // namespace

int VARGetLength(const char *text, int limit) {
  if (!text || limit < 1 || text[0] != '@') return 1;
  if (limit < 2 || !name_char(static_cast<unsigned char>(text[1]))) return 1;
  int n = 1;
  while (n < limit && n < kRefMax && name_char(static_cast<unsigned char>(text[n]))) ++n;
  if (n < limit && text[n] == '[') {
    int m = VARGetMatchingBrace(text + n + 1, limit - n - 1, 0);
    if (m == 0) return 1;
    n += 1 + m;
  }
  if (n >= limit) return limit;
  return text[n] == '\\' ? (n | VAR_REF_BACKSLASH) : n;
}

char *VARTranslateBuf(const char *text, unsigned short length) {
  if (!text) return nullptr;
  const int total = length ? length : static_cast<int>(std::strlen(text));
  // Only an "@" with at least one character after it can start a reference.
  int i = 0;
  while (i + 1 < total && text[i] != '@') i += lead_byte(static_cast<unsigned char>(text[i])) ? 2 : 1;
  if (i + 1 >= total) return nullptr;

  std::string out(text, static_cast<std::size_t>(i));
  while (i < total) {
    if (text[i] == '@' && i + 1 < total) {
      int m = VARGetLength(text + i, total - i);
      int len = m & 0xffff;
      if (len < 2) {
        out.push_back('@');
        i += (text[i + 1] == '\\') ? 2 : 1;
        continue;
      }
      std::string name(text + i, static_cast<std::size_t>(len));
      char value[kValueMax] = "";
      VARTranslateVariable(value, name.c_str(), kValueMax);
      out += value;
      i += len + ((m & VAR_REF_BACKSLASH) ? 1 : 0);
      continue;
    }
    if (lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < total) {
      out.append(text + i, 2);
      i += 2;
      continue;
    }
    out.push_back(text[i++]);
  }
  char *result = static_cast<char *>(std::malloc(out.size() + 1));
  if (!result) return nullptr;
  std::memcpy(result, out.data(), out.size());
  result[out.size()] = '\0';
  return result;
}
