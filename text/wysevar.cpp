// Variable references in a rich text replaced by their values, and the
// save, measure, restore and insert wrappers of the control's messages.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/var.h"
#include "text/richtext.h"

char *(*WyseTranslateVariable)(const char *reference) = VARMallocTranslateVariable;

namespace {

constexpr std::size_t REFERENCE_MAX = 128;

bool ends_name(char c) {
  return c == ',' || c == ')' || c == '\r' || c == '\\' || c == ' ' || c == '.' || c == 0;
}

}  // namespace

int WyseHasVar(const WyseEdit *ed) { return std::memchr(WyseText(ed), '@', ed->text.used) != nullptr; }

int WyseDoVarSubstitution(WyseEdit *ed) {
  if (ed->text.used < 2) return 1;
  // The copy is scanned while the control is edited; `shift` is where a
  // position of the copy lies in the control now.
  const std::string copy(WyseText(ed), ed->text.used);
  ed->painting_suppressed = 1;
  long shift = 0;
  std::size_t i = 0;
  int result = 1;
  while (i < copy.size()) {
    std::size_t at = copy.find('@', i);
    if (at == std::string::npos || at + 1 >= copy.size()) break;
    if (copy[at + 1] == '\\') {
      // "@\" is a literal "@": only the backslash goes.
      WyseSelect(ed, static_cast<unsigned>(at + shift + 1), static_cast<unsigned>(at + shift + 2));
      WyseDelete(ed);
      --shift;
      i = at + 1;
      continue;
    }
    std::size_t end = at + 1;
    while (end < copy.size() && !ends_name(copy[end])) ++end;
    bool backslash = end < copy.size() && copy[end] == '\\';
    std::string reference = copy.substr(at, std::min(end - at, REFERENCE_MAX));
    char *value = WyseTranslateVariable ? WyseTranslateVariable(reference.c_str()) : nullptr;
    std::size_t value_len = value ? std::strlen(value) : 0;
    std::size_t removed = end - at + (backslash ? 1 : 0);

    int values[WYSE_KINDS];
    unsigned pos = static_cast<unsigned>(at + shift);
    GetTextAttribute(ed, pos, values, nullptr);
    WyseSelect(ed, pos, static_cast<unsigned>(pos + removed));
    WyseDelete(ed);
    ed->caret = static_cast<unsigned short>(std::min(pos, ed->text.used));
    if (!WyseUnBundleTxtBlk(ed, value ? value : "", value_len, 0)) {
      std::free(value);
      result = 0;
      break;
    }
    std::free(value);
    // The value looks like the "@" did. An empty value selects nothing and
    // so must not touch the text's base attributes.
    if (value_len) {
      WyseSelect(ed, pos, static_cast<unsigned>(pos + value_len));
      for (int kind = 1; kind < WYSE_KINDS; ++kind)
        if (kind != 6) WyseSetAttribute(ed, kind, values[kind]);   // no message sets kind 6
      WyseSelect(ed, 0, 0);
    }
    shift += static_cast<long>(value_len) - static_cast<long>(removed);
    i = end + (backslash ? 1 : 0);
  }
  if (result && ed->own_window) {
    WyseSelect(ed, 0, 0);
    ed->caret = 0;
  }
  ed->painting_suppressed = 0;
  return result;
}

unsigned char *SaveText(WyseEdit *ed, unsigned char *fallback, unsigned *size) {
  unsigned char *block = nullptr;
  unsigned n = 0;
  if (!WyseBundleSaveBlk(ed, WYSE_PACK_ALL, &block, &n)) return fallback;
  if (size) *size = n;
  return block;
}

unsigned GetSaveBlkSize(WyseEdit *ed, int flags) {
  unsigned char *block = nullptr;
  unsigned n = 0;
  if (!WyseBundleSaveBlk(ed, flags, &block, &n)) return 0;
  std::free(block);
  return n;
}

namespace {
int load(WyseEdit *ed, const void *data, std::size_t size, int flags) {
  if (size >= 2 && IsSaveBlk(data, nullptr, nullptr)) return WyseUnBundleSaveBlk(ed, data, size, flags);
  return WyseUnBundleTxtBlk(ed, static_cast<const char *>(data), size, flags);
}
}  // namespace

int RestoreText(WyseEdit *ed, const void *data, std::size_t size) { return load(ed, data, size, WYSE_UNPACK_REPLACE); }
int InsertText(WyseEdit *ed, const void *data, std::size_t size) { return load(ed, data, size, 0); }
