// Transition effects: the words that name one, and the twelve ways of
// showing new content step by step, paced by Xt time-outs, with events
// served after every drawing step so that the user's stop key is heard.
#include "zoetra/effect.h"

#include <X11/Intrinsic.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "lib/cvstr.h"
#include "lib/display.h"
#include "lib/msgfile.h"
#include "lib/xutil.h"
#include "zoetra/ascii_lists.h"

// ---- words

MsgKeywordRow effect_words[13] = {{60020, nullptr}, {60021, nullptr}, {60022, nullptr}, {60023, nullptr},
                                  {60024, nullptr}, {60025, nullptr}, {60026, nullptr}, {60027, nullptr},
                                  {60028, nullptr}, {60029, nullptr}, {60030, nullptr}, {60031, nullptr},
                                  {0, nullptr}};
MsgKeywordRow direction_words[12] = {{60032, nullptr}, {60033, nullptr}, {60034, nullptr}, {60035, nullptr},
                                     {60036, nullptr}, {60037, nullptr}, {60038, nullptr}, {60039, nullptr},
                                     {60040, nullptr}, {60041, nullptr}, {60042, nullptr}, {0, nullptr}};
MsgKeywordRow speed_words[8] = {{60048, nullptr}, {60049, nullptr}, {60045, nullptr}, {60050, nullptr},
                                {60051, nullptr}, {60052, nullptr}, {60042, nullptr}, {0, nullptr}};
MsgKeywordRow duration_words[8] = {{60043, nullptr}, {60044, nullptr}, {60045, nullptr}, {60046, nullptr},
                                   {60047, nullptr}, {60052, nullptr}, {60042, nullptr}, {0, nullptr}};
unsigned char effect_words_unloaded = 1;

namespace {

const std::int32_t direction_values[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// The last two rows of the speed and duration words (60052 and 60042) have
// values of their own: a speed of 0 could not be performed, so they step by
// 1, and as durations they last 1 s and 3 s.
const std::int32_t speed_values[7] = {1, 3, 6, 10, 16, 1, 1};
const std::int32_t duration_seconds[7] = {120, 60, 30, 15, 0, 1, 3};

constexpr int WORD_MAX = 35;   // a row matches on its own length, so longer words need no more

// Row index of the first row whose text begins the upper-cased word, or -1.
// A row left empty (its text could not be loaded) matches nothing: it would
// otherwise take every word that reaches it.
int match_word(const char *word, const MsgKeywordRow *table) {
  char buffer[WORD_MAX + 1];
  std::snprintf(buffer, sizeof buffer, "%s", word ? word : "");
  strupr(buffer);
  for (int row = 0; table[row].number != 0; ++row) {
    const char *text = table[row].text;
    if (!text || !*text) continue;
    if (std::strncmp(buffer, text, std::strlen(text)) == 0) return row;
  }
  return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The word's leading digits as a number, held below INT32_MAX.
std::int32_t leading_digits(const char *word) {
  long long v = 0;
  for (const char *p = word; is_digit(*p); ++p) v = std::min<long long>(v * 10 + (*p - '0'), INT32_MAX);
  return static_cast<std::int32_t>(v);
}

// Seconds as a decimal number, in milliseconds; a lone "." reads as 0.
std::int32_t duration_ms(const char *word) {
  float seconds = 0;
  if (std::sscanf(word, "%f", &seconds) != 1) return 0;
  float ms = seconds * 1000.0f;
  if (!(ms > 0)) return 0;
  if (ms >= static_cast<float>(INT32_MAX)) return INT32_MAX;
  return static_cast<std::int32_t>(ms);
}

}  // namespace

void translate_effects(const char *effect, const char *direction, const char *speed, const char *fourth,
                       EffectSpec *spec) {
  if (!spec) return;
  if (effect_words_unloaded) {
    load_ascii_msg_table(effect_words, 1);
    load_ascii_msg_table(direction_words, 1);
    load_ascii_msg_table(speed_words, 1);
    load_ascii_msg_table(duration_words, 1);
    effect_words_unloaded = 0;
  }
  if (!effect) effect = "";
  if (!direction) direction = "";
  if (!fourth) fourth = "";
  spec->direction = 0;
  spec->effect = 0;
  spec->speed = 1;
  spec->duration = 0;

  int row = match_word(effect, effect_words);
  spec->effect = static_cast<std::int16_t>(row >= 0 ? row : EFFECT_COPY);
  row = match_word(direction, direction_words);
  if (row >= 0) spec->direction = static_cast<std::int16_t>(direction_values[row]);

  if (speed) {
    if (is_digit(speed[0])) {
      spec->speed = leading_digits(speed);
    } else if ((row = match_word(speed, speed_words)) >= 0) {
      spec->speed = speed_values[row];
    }
    if (is_digit(fourth[0]) || fourth[0] == '.') {
      spec->duration = duration_ms(fourth);
    } else if ((row = match_word(fourth, duration_words)) >= 0) {
      spec->duration = duration_seconds[row] * 1000;
    }
  } else {
    // The display icon's third word: a pace named by the duration words.
    if (is_digit(fourth[0])) {
      spec->speed = leading_digits(fourth);
    } else if ((row = match_word(fourth, duration_words)) >= 0) {
      spec->speed = speed_values[row];
    }
  }
  // Every stepped effect divides by its step.
  if (spec->speed < 1) spec->speed = 1;
}

// ---- the engine

namespace {

// What one do_effect works with; the handlers share it.
struct EffectRun {
  Display *display = nullptr;
  GC gc = nullptr;
  volatile int *abort = nullptr;
  XtAppContext app = nullptr;
  EffectSpec *spec = nullptr;
};
EffectRun run;
XtIntervalId pacing_timer = 0;
bool pacing_registered = false;
volatile int pacing_done = 0;

bool aborted() { return *run.abort != 0; }

// Clips a rectangle relative to the area to the area (the step geometry
// may reach past it: a dissolve cell's overlap, the box's centre square on
// a small area); false when nothing of it is left.
bool clip(int &x, int &y, int &w, int &h) {
  const int W = run.spec->width, H = run.spec->height;
  if (x < 0) { w += x; x = 0; }
  if (y < 0) { h += y; y = 0; }
  w = std::min(w, W - x);
  h = std::min(h, H - y);
  return w > 0 && h > 0;
}

// The new content of the area at (sx, sy) shown at (dx, dy) of the area on
// `to`; a fill colours (dx, dy).
void put_from(Drawable to, int sx, int sy, int dx, int dy, int w, int h) {
  const EffectSpec &s = *run.spec;
  int ox = sx - dx, oy = sy - dy;
  if (!clip(dx, dy, w, h)) return;
  if (s.fill) {
    XFillRectangle(run.display, to, run.gc, s.dst_x + dx, s.dst_y + dy, static_cast<unsigned>(w),
                   static_cast<unsigned>(h));
    return;
  }
  sx = dx + ox;
  sy = dy + oy;
  // The source part must lie in the area too.
  int cx = sx, cy = sy, cw = w, ch = h;
  if (!clip(cx, cy, cw, ch)) return;
  dx += cx - sx;
  dy += cy - sy;
  XCopyArea(run.display, s.source, to, run.gc, s.src_x + cx, s.src_y + cy, static_cast<unsigned>(cw),
            static_cast<unsigned>(ch), s.dst_x + dx, s.dst_y + dy);
}
void put(int dx, int dy, int w, int h) { put_from(run.spec->target, dx, dy, dx, dy, w, h); }
void put_all(Drawable to) { put_from(to, 0, 0, 0, 0, run.spec->width, run.spec->height); }

// Moves what the target shows at (sx, sy) of the area to (dx, dy): the old
// content pushed ahead of the new.
void shift(int sx, int sy, int w, int h, int dx, int dy) {
  const EffectSpec &s = *run.spec;
  int ox = sx - dx, oy = sy - dy;
  if (!clip(sx, sy, w, h)) return;
  dx = sx - ox;
  dy = sy - oy;
  int cx = dx, cy = dy;
  if (!clip(cx, cy, w, h)) return;
  sx += cx - dx;
  sy += cy - dy;
  XCopyArea(run.display, s.target, s.target, run.gc, s.dst_x + sx, s.dst_y + sy, static_cast<unsigned>(w),
            static_cast<unsigned>(h), s.dst_x + cx, s.dst_y + cy);
}

// Expose events and the user's stop key are served after every drawing step.
void pump() {
  if (!run.app) return;
  while (!aborted() && XEventsQueued(run.display, QueuedAfterFlush) > 0) XtAppProcessEvent(run.app, XtIMAll);
}

void effect_timer_done(XtPointer, XtIntervalId *) {
  pacing_registered = false;
  pacing_done = 1;
  CVTimerEnd(run.display, 0);
}

// Waits the pace of one step in the nested event loop; it also ends when the
// run engine's continue check fails (the stop key), leaving the time-out to
// do_effect to remove.
void effect_wait(long ms) {
  if (ms <= 0 || !run.app) return;
  // A wait that the stop key ended early leaves its time-out behind; it
  // must not end this one.
  if (pacing_registered) XtRemoveTimeOut(pacing_timer);
  pacing_timer = XtAppAddTimeOut(run.app, static_cast<unsigned long>(ms), effect_timer_done, nullptr);
  pacing_registered = true;
  sub_loop(&pacing_done);
}

long step_delay(long long steps) {
  if (steps < 1) steps = 1;
  return static_cast<long>(run.spec->duration / steps);
}

// The step of the wipe, slide and push effects: the speed's low 16 bits,
// unsigned; of the split: signed. At least 1 either way.
int step_u16() { return std::max(1, static_cast<int>(static_cast<std::uint16_t>(run.spec->speed))); }
int step_s16() { return std::max(1, static_cast<int>(static_cast<std::int16_t>(run.spec->speed))); }
int step_32() { return std::max(1, run.spec->speed); }

int effect_copy(int) {
  put_all(run.spec->target);
  pump();
  return 1;
}

int effect_dissolve(int) {
  const EffectSpec &s = *run.spec;
  const long long speed = step_32();
  const int n = static_cast<int>(100 / (2 * speed) + 1);
  const int cells = n * n;
  std::vector<std::uint16_t> slots;
  try {
    slots.assign(static_cast<std::size_t>(cells), 0);
  } catch (const std::bad_alloc &) {
    cv_error(60060, "do_effect", 316);
    return 0;
  }
  // Each cell gets a free slot drawn at random; the order is all that
  // matters, so the shared generator is used as it stands.
  for (int i = 1; i <= n && !aborted(); ++i)
    for (int j = 1; j <= n && !aborted(); ++j) {
      int k;
      do k = std::rand() % cells;
      while (slots[static_cast<std::size_t>(k)] != 0);
      slots[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(j * 256 + i);
    }
  const float cw = static_cast<float>(static_cast<double>(s.width * 2LL * speed) / 100.0);
  const float ch = static_cast<float>(static_cast<double>(s.height * 2LL * speed) / 100.0);
  const long delay = step_delay(cells);
  const float W = s.width, H = s.height;
  for (std::uint16_t e : slots) {
    if (aborted()) break;
    int c = (e & 0xFF) - 1, r = (e >> 8) - 1;
    int x = static_cast<int>(static_cast<float>(c) * cw), y = static_cast<int>(static_cast<float>(r) * ch);
    // Cells overlap their neighbours by one pixel; those past an edge stop at it.
    int w = static_cast<int>(static_cast<float>(x) + cw - W > 0 ? W - static_cast<float>(x) : cw + 1);
    int h = static_cast<int>(static_cast<float>(y) + ch - H > 0 ? H - static_cast<float>(y) : ch + 1);
    put(x, y, w, h);
    pump();
    effect_wait(delay);
  }
  return aborted() ? 0 : 1;
}

// One frame of the box at offset o, thickness s: top, left, bottom, right.
void box_frame(int o, int s) {
  const EffectSpec &sp = *run.spec;
  if (o < 0) o = 0;
  int W = std::max(0, sp.width - 2 * o), H = std::max(0, sp.height - 2 * o);
  put(o, o, W, s);
  pump();
  put(o, o, s, H);
  pump();
  put(o, o + H - s, W, s);
  pump();
  put(o + W - s, o, s, H);
  pump();
}

int effect_box(int direction) {
  const EffectSpec &sp = *run.spec;
  // Any step past the largest area draws the same frames; the cap keeps
  // the centre square's size within int.
  const int s = std::min(step_32(), 1 << 17);
  const int hw = sp.width / 2, hh = sp.height / 2;
  const long delay = step_delay(std::min<int>(sp.width, sp.height) / (2LL * s));
  // Offsets are kept in int: the 16-bit offsets of old never got past half
  // of an area 65535 wide and went round for ever.
  if (direction == 0) {
    if (!aborted()) {
      long long o = 0;
      do {
        box_frame(static_cast<int>(o), s);
        effect_wait(delay);
        o += s;
      } while (o <= hw && o <= hh && !aborted());
    }
    put(hw - s, hh - s, 2 * s, 2 * s);
    pump();
  } else {
    if (!aborted()) {
      long long o = std::max(hw, hh);
      do {
        if (o <= hw && o <= hh) box_frame(static_cast<int>(o), s);
        effect_wait(delay);
        o -= s;
      } while (o >= 0 && !aborted());
    }
    box_frame(0, s);
  }
  return aborted() ? 0 : 1;
}

// Wipe (push off) and reveal (push on): strips of new content in place;
// with push, the old content beyond the moving edge moves on by a strip.
int effect_wipe(int direction, bool push) {
  const EffectSpec &sp = *run.spec;
  const int s = step_u16(), W = sp.width, H = sp.height;
  const bool rows = direction == 2 || direction == 5;
  const int size = rows ? H : W;
  const long delay = step_delay(size / s);
  if (size == 0 || aborted()) return aborted() ? 0 : 1;
  if (direction == 2 || direction == 4) {
    int m = 0;
    do {
      if (push && m + s < size) {
        if (rows) shift(0, m, W, H - m - s, 0, m + s);
        else shift(m, 0, W - m - s, H, m + s, 0);
      }
      int strip = m + s > size ? size - m : s;
      if (rows) put(0, m, W, strip);
      else put(m, 0, strip, H);
      pump();
      effect_wait(delay);
      m += strip;
    } while (m < size && !aborted());
  } else {
    int r = size;
    do {
      if (push) {
        if (rows) shift(0, s, W, r, 0, 0);
        else shift(s, 0, r, H, 0, 0);
      }
      int strip = r < s ? r : s;
      int n = r - strip;
      if (rows) put(0, n, W, strip);
      else put(n, 0, strip, H);
      pump();
      effect_wait(delay);
      r = n;
    } while (r > 0 && !aborted());
  }
  return aborted() ? 0 : 1;
}

// Slide (push off) and slide-and-push (push on): the new content comes in
// from an edge, its far end first; with push the old content moves ahead.
int effect_slide(int direction, bool push) {
  const EffectSpec &sp = *run.spec;
  const int s = step_u16(), W = sp.width, H = sp.height;
  const bool rows = direction == 2 || direction == 5;
  const int size = rows ? H : W;
  const long delay = step_delay(size / s);
  Drawable t = sp.target;
  if (direction == 2 || direction == 4) {
    if (size != 0 && !aborted()) {
      int l = 0;
      do {
        int m = l + s;
        if (push && m < size) {
          if (rows) shift(0, l, W, H - m, 0, m);
          else shift(l, 0, W - m, H, m, 0);
        }
        // The far end of the new content: its last l rows or columns.
        if (rows) put_from(t, 0, H - l, 0, 0, W, l);
        else put_from(t, W - l, 0, 0, 0, l, H);
        pump();
        effect_wait(delay);
        l = m;
      } while (l < size && !aborted());
    }
  } else if (!aborted()) {
    int r = size;
    do {
      if (push) {
        int kept = r < s ? r : r - s;
        if (rows) shift(0, s, W, kept, 0, 0);
        else shift(s, 0, kept, H, 0, 0);
      }
      if (rows) put_from(t, 0, 0, 0, r, W, H - r);
      else put_from(t, 0, 0, r, 0, W - r, H);
      pump();
      effect_wait(delay);
      r -= s;
    } while (r >= 0 && !aborted());
  }
  put_all(t);
  pump();
  return aborted() ? 0 : 1;
}

int effect_split(int direction) {
  const EffectSpec &sp = *run.spec;
  const int s = step_s16(), W = sp.width, H = sp.height;
  const bool columns = direction == 6 || direction == 7;
  const int half = columns ? W / 2 : H / 2;
  const long delay = step_delay((columns ? W : H) / (2 * s));
  auto pair = [&](int o) {
    if (columns) {
      put(o, 0, s, H);
      pump();
      if (o < W && 0 < H) {
        put(W - o - s, 0, s, H);
        pump();
      }
    } else {
      put(0, o, W, s);
      pump();
      if (o < H && 0 < W) {
        put(0, H - o - s, W, s);
        pump();
      }
    }
  };
  if (aborted()) return 0;
  if (direction == 6 || direction == 8) {
    int o = 0;
    do {
      pair(o);
      effect_wait(delay);
      o += s;
    } while (o <= half && !aborted());
    pair(half);
  } else {
    int o = half;
    do {
      pair(o);
      effect_wait(delay);
      o -= s;
    } while (o >= 0 && !aborted());
    pair(0);
  }
  return aborted() ? 0 : 1;
}

int effect_slide_in(int d) { return effect_slide(d, false); }
int effect_slide_push(int d) { return effect_slide(d, true); }
int effect_reveal(int d) { return effect_wipe(d, true); }
int effect_wipe_only(int d) { return effect_wipe(d, false); }

using EffectProc = int (*)(int direction);

// ORDER effect numbers: the handler of each effect and its directions (a
// bit each); 0 for the copy effects, which take any.
struct EffectRow {
  EffectProc proc;
  int twice_of;        // the base effect run twice, or -1
  unsigned directions;
};
constexpr unsigned BOX_DIRS = 1u << 0 | 1u << 1;
constexpr unsigned MOVE_DIRS = 1u << 2 | 1u << 3 | 1u << 4 | 1u << 5;
constexpr unsigned SPLIT_DIRS = 1u << 6 | 1u << 7 | 1u << 8 | 1u << 9;
const EffectRow effect_handlers[12] = {
    {effect_box, 9, BOX_DIRS},          // 0 box twice
    {effect_wipe_only, 10, MOVE_DIRS},  // 1 wipe twice
    {effect_split, 11, SPLIT_DIRS},     // 2 split twice
    {effect_copy, -1, 0},               // 3 copy at once
    {effect_dissolve, -1, 0},           // 4 dissolve
    {effect_slide_in, -1, MOVE_DIRS},   // 5 slide in
    {effect_slide_push, -1, MOVE_DIRS}, // 6 slide in and push out
    {effect_copy, -1, 0},               // 7 copy at once
    {effect_reveal, -1, MOVE_DIRS},     // 8 reveal and push out
    {effect_box, -1, BOX_DIRS},         // 9 box
    {effect_wipe_only, -1, MOVE_DIRS},  // 10 wipe
    {effect_split, -1, SPLIT_DIRS},     // 11 split
};

int reverse_direction(int d) {
  static const int opposite[10] = {1, 0, 5, 4, 3, 2, 7, 6, 9, 8};
  return d >= 0 && d < 10 ? opposite[d] : d;
}

// The base effect twice at half the duration: first laid over the old
// content with a bitwise OR, then drawn properly from the opposite side.
int effect_twice(const EffectRow &row, int direction) {
  EffectSpec half = *run.spec;
  half.duration /= 2;
  EffectSpec *whole = run.spec;
  run.spec = &half;
  XSetFunction(run.display, run.gc, GXor);
  int result = row.proc(direction);
  XSetFunction(run.display, run.gc, GXcopy);
  if (result) result = row.proc(reverse_direction(direction));
  run.spec = whole;
  return result;
}

}  // namespace

int do_effect(Display *display, GC gc, volatile int *abort, EffectSpec *spec) {
  static volatile int never = 0;
  if (!display || !spec) return 0;
  CliNodeInfo *info = CLIGetNodeInfo(display);
  run = EffectRun{display, gc, abort ? abort : &never, info ? info->app : nullptr, spec};
  if (!spec->target || (!spec->fill && !spec->source)) return 0;
  if (spec->fill) XSetForeground(display, gc, spec->fill_color.pixel);
  pump();

  int effect = spec->effect, direction = spec->direction;
  int result;
  if (effect < 0 || effect > 11) {
    result = effect_copy(direction);
  } else {
    const EffectRow &row = effect_handlers[effect];
    // A direction the effect does not use shows the content at once rather
    // than leave the window as it was while reporting success.
    if (row.directions && (direction < 0 || direction > 31 || !(row.directions >> direction & 1u)))
      result = effect_copy(direction);
    else if (row.twice_of >= 0)
      result = effect_twice(row, direction);
    else
      result = row.proc(direction);
  }
  if (!result) {
    put_all(spec->target);
    pump();
  }
  if (spec->target2) {
    put_all(spec->target2);
    pump();
  }
  if (pacing_registered) {
    XtRemoveTimeOut(pacing_timer);
    pacing_registered = false;
  }
  return result;
}

int effect_pacing_pending() { return pacing_registered ? 1 : 0; }
