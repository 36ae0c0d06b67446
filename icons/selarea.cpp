// Rectangles and points of icon parameters. The menu input's selection
// areas and the pointer-position helpers come with the input icons; this
// is the parsing the window and drawing icons need.
#include "icons/selarea.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "core/packet.h"
#include "core/param.h"
#include "core/var.h"
#include "icons/runwin.h"
#include "lib/words.h"

namespace {

// The size the verbs stand for: the current run window's, else the screen's.
void current_size(int *w, int *h) {
  if (CURRENT_WINDOW >= 0 && CURRENT_WINDOW < MAX_RUN_WINDOWS && rwins[CURRENT_WINDOW].dialog) {
    *w = rwins[CURRENT_WINDOW].width;
    *h = rwins[CURRENT_WINDOW].height;
  } else {
    *w = hardware.width;
    *h = hardware.height;
  }
}

int parse_verb(int id, RunRect *r) {
  int w = 0, h = 0;
  current_size(&w, &h);
  switch (id) {
    case 125:
    case 153:
    case 156:
      *r = {0, 0, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h)};
      return 4;
    case 183:
      *r = {static_cast<std::int16_t>(w), static_cast<std::int16_t>(h), 0, 0};
      return 2;
    case 218:
      return 4;
    case 253:
      return 2;
    default:
      return 0;
  }
}

// The value of a variable named in a parameter (created when missing, as
// the variable store does for every reference).
const char *variable_value(const char *name, std::size_t length) {
  char buf[VAR_NAME_MAX + 24];
  if (length >= sizeof buf) length = sizeof buf - 1;
  std::memcpy(buf, name, length);
  buf[length] = '\0';
  VarHandle v = VARins_var(&VAR_TABLE, buf);
  const char *value = v == VAR_NONE ? nullptr : VARget_vvalue(v);
  return value ? value : "";
}

bool is_sep(char c) { return c == ',' || c == ';'; }

int parse_numbers(const char *text, RunRect *r, int count) {
  std::int16_t *out[4] = {&r->x, &r->y, &r->width, &r->height};
  if (count > 4) count = 4;
  if (text[0] == '@' && !std::strpbrk(text, ",;")) text = variable_value(text, std::strlen(text));
  int n = 0;
  const char *p = text;
  while (n < count && *p) {
    while (*p == ' ' || *p == '\t') ++p;
    const char *start = p;
    while (*p && *p != ' ' && *p != '\t' && !is_sep(*p)) ++p;
    long v;
    if (*start == '@') v = std::atol(variable_value(start, static_cast<std::size_t>(p - start)));
    else v = std::atol(start);
    *out[n++] = static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xffff));
    // After a blank the rest of the value is ignored.
    while (*p && !is_sep(*p)) ++p;
    if (!*p) break;
    ++p;
  }
  return n;
}

}  // namespace

int RUNparse_mouse(const char *text, RunRect *rect, int count) {
  *rect = RunRect{};
  if (!text) return 0;
  int verb = LIB_GetVerbID(text);
  if (verb) return parse_verb(verb, rect);
  return parse_numbers(text, rect, count);
}

int RUNparse_icondata(IcoPacket *icon, int slot, RunRect *rect, int count) {
  *rect = RunRect{};
  if (!icon || slot < 0 || slot >= icon->nslots) return 0;
  const IcoSlot &s = icon->slot[slot];
  if (!(s.id & SLOT_ID_VAR) && s.id <= SLOT_ID_MAXWORD) return parse_verb(RUNMapID(icon, slot, s.id), rect);
  const char *text = _RUNget_data(icon, slot);
  if (s.id & SLOT_ID_VAR) {
    int verb = LIB_GetVerbID(text);
    if (verb) return parse_verb(verb, rect);
  }
  return parse_numbers(text, rect, count);
}
