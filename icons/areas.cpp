// Rectangles and points of icon parameters, selection areas, pointer
// positions in variables, and the trivial icons of the group.
#include "icons/areas.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/packet.h"
#include "core/param.h"
#include "core/var.h"
#include "icons/runwin.h"
#include "lib/words.h"

// Turns parameter texts into rectangles or points, highlights areas, finds the one under a point
// and stores pointer positions in variables. The three RUNparse functions clear the caller's
// rectangles first, then pass a verb to parse_verb, which works from the current window or screen
// size, and other text to parse_number_list. RUNis_in_area gives an index into such an array, and
// RUNselect_area takes one. The functions work on arrays their callers pass; the table below is
// just defined here.
RunRect sel_areas[SEL_AREA_MAX];

namespace {

bool is_sep(char c) { return c == ',' || c == ';'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The variable a name stands for, created when missing; the store wants
// room for an "@" in front.
VarHandle variable(const std::string &name) {
  // The copy is writable, and the extra NUL leaves one spare byte for the "@".
  std::string buf = name;
  buf.push_back('\0');
  return VARins_var(&VAR_TABLE, buf.data());
}

// Reading a name that does not exist creates it. A variable without a value gives an empty text,
// which atol turns into 0.
std::string value_of(const std::string &name) {
  VarHandle v = variable(name);
  const char *value = v == VAR_NONE ? nullptr : VARget_vvalue(v);
  return value ? value : "";
}

RunWindow *current_window() { return RUNcurrent_window(); }

}  // namespace

namespace {

// Fills the fields of consecutive rectangles (x, y, width, height, then the
// next one) with up to `limit` numbers and @variables separated by "," or
// ";". A text that is one reference and nothing else stands for the list
// its value holds. Returns how many numbers were read.
int parse_number_list(const char *text, RunRect *rects, int limit) {
  std::string whole;
  // With "@A" holding "1,2,3,4", the list is parsed from the value. The value is kept in `whole`,
  // as `text` points into it until the loop ends.
  if (text[0] == '@' && !std::strpbrk(text, ",;")) {
    whole = value_of(text);
    text = whole.c_str();
  }
  int n = 0;
  const char *p = text;
  // An empty item counts as 0, so "5,,7" gives 5, 0, 7. A separator at the very end adds nothing:
  // "5,7," gives two numbers.
  while (n < limit && *p) {
    while (is_blank(*p)) ++p;
    const char *start = p;
    while (*p && !is_blank(*p) && !is_sep(*p)) ++p;
    long v = *start == '@' ? std::atol(value_of(std::string(start, static_cast<std::size_t>(p - start))).c_str())
                           : std::atol(start);
    // Number n goes to field n % 4 of rectangle n / 4: the sixth (n = 5) is y of the second. The
    // value keeps its low 16 bits, so 65535 becomes -1.
    RunRect &r = rects[n / 4];
    std::int16_t *fields[4] = {&r.x, &r.y, &r.width, &r.height};
    *fields[n % 4] = static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xffff));
    ++n;
    // After a blank the rest of the value is ignored.
    while (*p && !is_sep(*p)) ++p;
    if (!*p) break;
    ++p;
  }
  return n;
}

}  // namespace

int RUNparse_areas(const char *text, RunRect *areas, int max_areas) {
  if (max_areas <= 0) return 0;
  // Areas the text does not reach stay all zero, as do the missing fields of the last one.
  for (int i = 0; i < max_areas; ++i) areas[i] = RunRect{};
  if (!text) return 0;
  if (LIB_GetVerbID(text)) return RUNparse_mouse(text, areas, 4);
  return parse_number_list(text, areas, max_areas * 4);
}

int RUNselect_area(const RunRect *areas, int style, int index) {
  RunWindow *w = current_window();
  // The index is checked against SEL_AREA_MAX, not the array's real length, so a caller with a
  // shorter array must keep it in range.
  if (!w || !areas || index < 0 || index >= SEL_AREA_MAX || (style != 0 && style != 1)) return 0;
  const RunRect &r = areas[index];
  if (style == 0) {
    cv__invert_box(w->display, w->window, w->gc, r.x, r.y, r.width, r.height);
    // The pixmap gets the same change as the window, so both agree on what is highlighted.
    cv__invert_box(w->display, w->pixmap, w->gc, r.x, r.y, r.width, r.height);
  } else {
    cv__invert_rec(w->display, w->window, w->gc, r.x, r.y, r.width, r.height);
    cv__invert_rec(w->display, w->pixmap, w->gc, r.x, r.y, r.width, r.height);
  }
  XFlush(w->display);
  return 0;
}

bool PtInRect(const RunRect *area, std::uint32_t point) {
  // The casts through int16_t bring the sign back: a half of 0xffff is -1.
  int x = static_cast<std::int16_t>(point >> 16), y = static_cast<std::int16_t>(point & 0xffff);
  // Both edges count: x 10 with width 5 takes 10 to 15. A zeroed area therefore still contains the
  // point 0,0.
  return x >= area->x && x <= area->x + area->width && y >= area->y && y <= area->y + area->height;
}

// Where areas overlap, the lowest index wins. `count` should cover just the areas filled in, since
// a cleared one matches 0,0.
int RUNis_in_area(const RunRect *areas, int count, std::uint32_t point) {
  for (int i = 0; i < count; ++i)
    if (PtInRect(&areas[i], point)) return i;
  return -1;
}

void cv__invert_rec(Display *display, Drawable drawable, GC gc, int x, int y, int width, int height) {
  if (!display || !drawable || width <= 0 || height <= 0) return;
  XFillRectangle(display, drawable, gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display);
}

void cv__invert_box(Display *display, Drawable drawable, GC gc, int x, int y, int width, int height) {
  // Unlike the filled form, a width or height of 0 is let through, as the outline is then still a
  // line. Negative sizes would turn huge in the unsigned casts.
  if (!display || !drawable || width < 0 || height < 0) return;
  XDrawRectangle(display, drawable, gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display);
}

void RUNrect_to_string(const RunRect *rect, char *text, std::size_t size) {
  if (size) std::snprintf(text, size, "%d,%d,%d,%d", rect->x, rect->y, rect->width, rect->height);
}

int RUNassign_mouse(std::uint32_t position, const char *names) {
  if (!names || !*names) return 0;
  // The halves lie the other way round than in PtInRect: RUNpack_position(10, 20) is 0x0014000a,
  // read here as x 10 and y 20.
  const unsigned x = position & 0xffff, y = position >> 16;
  std::string text = names;
  std::size_t cut = text.find_first_of(", ");
  std::string first = text.substr(0, cut), second;
  if (cut != std::string::npos) {
    // Skips the whole run of separators, so "PX, PY" splits like "PX,PY". With nothing after it,
    // the single-variable form is used.
    std::size_t at = text.find_first_not_of(", ", cut);
    if (at != std::string::npos) second = text.substr(at);
  }
  if (!second.empty()) {
    if (second[0] != '@') second.insert(second.begin(), '@');
    VARput_vvalue(variable(first), std::to_string(x).c_str());
    VARput_vvalue(variable(second), std::to_string(y).c_str());
  } else {
    VARput_vvalue(variable(first), (std::to_string(x) + "," + std::to_string(y)).c_str());
  }
  return 1;
}

IcoHandle RUNadmin_proc(CvHandle, IcoPacket *icon) { return icon->next; }

int pushbtn_pressed(int) { return 0; }

// --- Rectangles and points of icon parameters ---------------------------------

namespace {

// The size the verbs stand for: the current run window's, else the screen's.
void current_size(int *w, int *h) {
  if (const RunWindow *rw = RUNcurrent_window()) {
    *w = rw->width;
    *h = rw->height;
  } else {
    *w = hardware.width;
    *h = hardware.height;
  }
}

// Returns how many values the verb stands for, 0 for a verb that gives no rectangle or point. In a
// 640 by 480 window, 125 gives 0,0,640,480 and 183 the point 640,480.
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
    // These two write nothing and rely on the caller having zeroed the rectangle.
    case 218:
      return 4;
    case 253:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

int RUNparse_mouse(const char *text, RunRect *rect, int count) {
  *rect = RunRect{};
  if (!text) return 0;
  int verb = LIB_GetVerbID(text);
  if (verb) return parse_verb(verb, rect);
  // `rect` is a single rectangle, so more than four numbers would run past it.
  return parse_number_list(text, rect, count > 4 ? 4 : count);
}

int RUNparse_icondata(IcoPacket *icon, int slot, RunRect *rect, int count) {
  *rect = RunRect{};
  if (!icon || slot < 0 || slot >= icon->nslots) return 0;
  const IcoSlot &s = icon->slot[slot];
  // A slot holding a word id has no text to parse: the id is mapped to a verb id directly.
  if (!(s.id & SLOT_ID_VAR) && s.id <= SLOT_ID_MAXWORD) return parse_verb(RUNMapID(icon, slot, s.id), rect);
  const char *text = _RUNget_data(icon, slot);
  // A variable's value may itself be a verb word, so it is looked up before being read as numbers.
  if (s.id & SLOT_ID_VAR) {
    int verb = LIB_GetVerbID(text);
    if (verb) return parse_verb(verb, rect);
  }
  return parse_number_list(text, rect, count > 4 ? 4 : count);
}
