// Handlers of the animation records other than the sprite movement:
// pictures, colour fills and restores through a transition, shapes drawn
// and erased in time, nested files, pauses, waits and the locks.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/search.h"
#include "lib/cvstr.h"
#include "lib/msgfile.h"
#include "lib/pathfile.h"
#include "zoetra/ascii_lists.h"
#include "zoetra/effect.h"
#include "zoetra/player.h"
#include "zoetra/playutil.h"

using namespace ani;

namespace {

// Carries out one animation record from its array of text fields, which the readers of playutil
// turn into points, sizes and regions. Pictures, fills and restores become an EffectSpec for
// do_effect, while shapes are drawn directly. A picture record can load image_bkup_pm, and restore
// records copy out of it later. Drawing shares play_gc, whose clip is unlock_rgn, so a handler
// that changes the GC must put it back. Waiting handlers watch stop_flags and clear their own
// bits, which leaves a stop request standing for the play loop.
enum : int {
  MSG_ELLIPSES = 11, MSG_RECTANGLES = 12, MSG_POLYGONS = 13,
  MSG_NESTED_TOO_DEEP = 59,
  MSG_EFFECT_CUT = 60023, MSG_EFFECT_DEFAULT = 60027,
  MSG_VERY_SLOW = 60043, MSG_SLOW = 60044, MSG_MEDIUM = 60045, MSG_FAST = 60046, MSG_VERY_FAST = 60047,
};

// The texts are filled in by play_picture on first use. The row numbered 0 ends the search loop.
MsgKeywordRow picture_format_words[] = {{16, nullptr}, {17, nullptr}, {18, nullptr}, {0, nullptr}};

// The fields the geometry readers look at.
constexpr std::size_t GEOMETRY_CHARS = 49;

std::string first_chars(const char *text) {
  std::string s = text ? text : "";
  if (s.size() > GEOMETRY_CHARS) s.resize(GEOMETRY_CHARS);
  return s;
}

// Looks at the first character alone: "X" and "X1" count as set; a lower-case x, an empty field
// and null do not.
bool toggled(const char *field) { return field && field[0] == 'X'; }

// The integer value of a field as the readers take it: leading blanks, a
// sign, digits; out-of-range values stop at the int limits.
long field_long(const char *text) {
  if (!text) return 0;
  char *end = nullptr;
  long v = std::strtol(text, &end, 10);
  return v;
}

// Seconds as a floating-point number, to whole milliseconds toward zero;
// negative counts as 0. Values past a day are held there.
unsigned long seconds_to_ms(const char *text) {
  double v = std::strtod(text ? text : "", nullptr) * 1000.0;
  // Written as a negated test so that a NaN, which strtod accepts as text, also ends up as 0
  // instead of reaching the cast.
  if (!(v > 0)) return 0;
  if (v > 86400000.0) v = 86400000.0;
  // "1.5" gives 1500, and "0.0004" gives 0.4, which becomes 0.
  return static_cast<unsigned long>(v);
}

// Expects four consecutive words. When the first is empty the default effect is used and the other
// three are ignored, even if they are filled.
void effect_from_words(char **words, EffectSpec *spec) {
  if (!words[0] || !*words[0]) {
    std::string word = get_msg(MSG_EFFECT_DEFAULT);
    translate_effects(word.c_str(), "", "", "", spec);
  } else {
    translate_effects(words[0], words[1] ? words[1] : "", words[2] ? words[2] : "", words[3] ? words[3] : "", spec);
  }
}

void run_effect(EffectSpec *spec) { do_effect(display, play_gc, &stop_flags, spec); }

// Which of the shape words a field names, by its first character.
int shape_of(const char *word) {
  if (!word || !*word) return 0;
  // The order decides if two words share an initial: ellipses win over rectangles, and rectangles
  // over polygons. The result 0 means no shape.
  for (int m : {MSG_ELLIPSES, MSG_RECTANGLES, MSG_POLYGONS})
    if (word[0] == get_msg(static_cast<unsigned>(m))[0]) return m;
  return 0;
}

// Takes ownership of next. It must be complete before the call, because callers build it from the
// old unlock_rgn destroyed here. The GC holds its own copy of the clip, so it has to be set again
// after each change.
void replace_unlock(Region next) {
  if (unlock_rgn) XDestroyRegion(unlock_rgn);
  unlock_rgn = next;
  XSetRegion(display, play_gc, unlock_rgn);
}

// Nested plays in progress, and whether the limit was reached in this
// play: once it is, no further file nests until the play ends, so a file
// that names itself twice is not played two to the limit times.
int nest_level = 0;
bool nest_refused = false;

}  // namespace

// Without this, a refusal in one play would keep nested files out of the following one as well.
void play_nested_reset() {
  nest_level = 0;
  nest_refused = false;
}

// Fields: format word, file name, show toggle, location, then up to four effect words. The toggle
// decides whether the picture is shown now or just kept for later restores.
void play_picture(char **f) {
  // A null text in the first row marks the table as not loaded yet.
  if (!picture_format_words[0].text) load_ascii_msg_table(picture_format_words, 1);
  // Changes the field in place, so it has to be writable.
  strupr(f[0]);
  const MsgKeywordRow *format = nullptr;
  for (const MsgKeywordRow *row = picture_format_words; row->number; ++row)
    if (row->text && *row->text && std::strncmp(f[0], row->text, std::strlen(row->text)) == 0) {
      format = row;
      break;
    }
  // Both early errors return before the previous picture is closed, so bfr_img and the buffer stay
  // usable.
  if (!format) {
    cv_error(50, f[0]);
    return;
  }
  char name[256];
  if (!make_filename(f[1], nullptr, format->text, name, sizeof name)) {
    cv_error(60058, f[1]);
    return;
  }
  std::string path = CVMadd_path(PK_GRAPHIC, name);

  // bfr_img is cleared at once, so a failed open or the cut below cannot leave it pointing at a
  // closed image.
  if (bfr_img) close_image(bfr_img);
  bfr_img = nullptr;
  ImageHandle *img = open_image(display, path.c_str());
  if (!img) return;
  XRectangle rect = {0, 0, img->width, img->height};
  // The size is passed on before get_location runs, because a centred location is computed from
  // the picture size.
  image_set_size(img->width, img->height);
  mouse_set_last_wh(img->width, img->height);

  bool at = toggled(f[2]);
  AniPoint at_point = {0, 0};
  if (at) {
    get_location(f[3], &at_point);
    mouse_set_last_xy(at_point.x, at_point.y);
  }
  if (at && std::strcmp(f[4], get_msg(MSG_EFFECT_CUT)) == 0) {
    // Straight onto the window through the display's own GC: not clipped
    // by the locks.
    rect.x = at_point.x;
    rect.y = at_point.y;
    load_image(img, &rect, play_window);
    // The cut closes its picture here: bfr_img stays null and the picture is not loaded into
    // image_bkup_pm.
    close_image(img);
    if (play_bkup_pm)
      XCopyArea(display, play_window, play_bkup_pm, play_gc, rect.x, rect.y, rect.width, rect.height, rect.x, rect.y);
    mouse_set_last_xy(at_point.x, at_point.y);
    return;
  }
  // rect still has its origin at 0,0 here, which matches the zero source offset the spec below
  // starts with.
  if (image_bkup_pm) load_image(img, &rect, image_bkup_pm);
  // The image now belongs to bfr_img and stays open until the next picture record replaces it,
  // since the sprite's colour masks read its pixels.
  bfr_img = img;
  if (image_window && image_bkup_pm)
    XCopyArea(display, image_bkup_pm, image_window, draw_gc, 0, 0, image_width, image_height, 0, 0);
  if (!at) return;

  XSetClipMask(display, play_gc, None);
  EffectSpec spec{};
  effect_from_words(f + 4, &spec);
  spec.source = image_bkup_pm;
  spec.target = play_window;
  spec.target2 = play_bkup_pm;
  spec.dst_x = at_point.x;
  spec.dst_y = at_point.y;
  spec.width = img->width;
  spec.height = img->height;
  // Puts the clip removed above back before the transition draws, so that locked areas stay
  // untouched.
  XSetRegion(display, play_gc, unlock_rgn);
  run_effect(&spec);
}

// Fields: size, colour, one not read here, show toggle, location, effect words. A size of 0 stands
// for the play area's, as get_area decides.
void play_color_fill(char **f) {
  int w = 0, h = 0;
  get_area(first_chars(f[0]).c_str(), &w, &h);
  ColorNode *color = color_find(f[1]);
  // An unknown colour ends the record before anything is drawn; color_find has reported it.
  if (!color) return;
  EffectSpec spec{};
  spec.fill = 1;
  spec.fill_color = color->color;
  spec.width = static_cast<std::uint16_t>(w);
  spec.height = static_cast<std::uint16_t>(h);
  if (toggled(f[3])) {
    AniPoint p{};
    get_location(f[4], &p);
    effect_from_words(f + 5, &spec);
    spec.target = play_window;
    spec.target2 = play_bkup_pm;
    spec.dst_x = p.x;
    spec.dst_y = p.y;
  } else {
    // The editor's image window, which this program does not have: the
    // transition refuses a spec without a target and nothing changes.
    spec.effect = EFFECT_COPY;
    spec.target = image_window;
    spec.target2 = image_bkup_pm;
  }
  run_effect(&spec);
}

// Fields: source rectangle in the picture buffer, destination, effect words.
void play_restore(char **f) {
  XRectangle r{};
  get_rectangle(first_chars(f[0]).c_str(), &r);
  AniPoint p{};
  get_location(f[1], &p);
  EffectSpec spec{};
  effect_from_words(f + 2, &spec);
  spec.source = image_bkup_pm;
  spec.src_x = r.x;
  spec.src_y = r.y;
  spec.target = play_window;
  spec.target2 = play_bkup_pm;
  spec.dst_x = p.x;
  spec.dst_y = p.y;
  spec.width = r.width;
  spec.height = r.height;
  run_effect(&spec);
  // Stored after the fields have been read, so a "last" word in this record refers to the record
  // before it.
  mouse_set_last_xy(p.x, p.y);
  mouse_set_last_wh(r.width, r.height);
}

namespace {

// Kind picks which list is drawn. For ellipses, rects holds the bounding boxes from which arcs is
// made.
struct Shapes {
  int kind = 0;
  bool outline = false;
  std::vector<XRectangle> rects;
  std::vector<XArc> arcs;
  std::vector<XPoint> points;   // closed: the last point is the first again
};

void draw_shapes(const Shapes &s, Drawable on) {
  switch (s.kind) {
    case MSG_ELLIPSES:
      if (s.arcs.empty()) return;
      if (s.outline) XDrawArcs(display, on, play_gc, const_cast<XArc *>(s.arcs.data()), static_cast<int>(s.arcs.size()));
      else XFillArcs(display, on, play_gc, const_cast<XArc *>(s.arcs.data()), static_cast<int>(s.arcs.size()));
      break;
    case MSG_RECTANGLES:
      if (s.outline)
        XDrawRectangles(display, on, play_gc, const_cast<XRectangle *>(s.rects.data()), static_cast<int>(s.rects.size()));
      else
        XFillRectangles(display, on, play_gc, const_cast<XRectangle *>(s.rects.data()), static_cast<int>(s.rects.size()));
      break;
    // The outline needs the repeated first point to close, whereas XFillPolygon closes the path
    // itself, hence one point fewer. Complex permits edges that cross.
    case MSG_POLYGONS:
      if (s.outline)
        XDrawLines(display, on, play_gc, const_cast<XPoint *>(s.points.data()), static_cast<int>(s.points.size()),
                   CoordModeOrigin);
      else
        XFillPolygon(display, on, play_gc, const_cast<XPoint *>(s.points.data()),
                     static_cast<int>(s.points.size()) - 1, Complex, CoordModeOrigin);
      break;
  }
}

// Window and backup must receive the same number of XOR drawings, or a shape would stay behind in
// one of them.
void draw_everywhere(const Shapes &s) {
  draw_shapes(s, play_window);
  if (play_bkup_pm) draw_shapes(s, play_bkup_pm);
}

}  // namespace

// Gives the length of a full on-and-off cycle. A speed word must match exactly; other text is read
// as cycles per second, so "4" gives 250. Zero, non-numeric text and rates above 1000 give 0,
// meaning no wait.
unsigned shapes_step_ms(const char *speed) {
  std::string word = speed && *speed ? speed : get_msg(MSG_VERY_SLOW);
  const struct {
    int message;
    unsigned ms;
  } steps[] = {{MSG_VERY_SLOW, 500}, {MSG_SLOW, 400}, {MSG_MEDIUM, 250}, {MSG_FAST, 100}, {MSG_VERY_FAST, 50}};
  for (const auto &s : steps)
    if (word == get_msg(static_cast<unsigned>(s.message))) return s.ms;
  auto n = static_cast<std::uint16_t>(field_long(word.c_str()));
  return n ? 1000u / n : 0u;
}

// The product wraps at 65536: "70" gives 70000 - 65536 = 4464 ms. A result of 0 becomes one
// second.
unsigned shapes_total_ms(const char *seconds) {
  // Milliseconds in 16 bits, as the stored records have always been timed.
  auto total = static_cast<std::uint16_t>(static_cast<unsigned long>(field_long(seconds)) * 1000u);
  return total ? total : 1000u;
}

// Fields: shape, outline toggle, line width, geometry, repeats, speed, total seconds, leave
// toggle.
void play_shapes(char **f) {
  Shapes s;
  s.outline = toggled(f[1]);
  auto line_width = static_cast<std::int16_t>(field_long(f[2]));
  auto repeat = static_cast<std::uint16_t>(field_long(f[4]));
  if (repeat == 0) repeat = 1;
  unsigned total = shapes_total_ms(f[6]);
  bool leave = toggled(f[7]);
  // One half for the shape being visible, one for it being gone: medium speed gives 125 ms each.
  unsigned half = shapes_step_ms(f[5]) / 2;

  s.kind = shape_of(f[0]);
  if (s.kind == MSG_ELLIPSES || s.kind == MSG_RECTANGLES) {
    int n = 0;
    XRectangle *rects = get_rectangles(f[3], &n);
    if (rects) s.rects.assign(rects, rects + n);
    std::free(rects);
    // X counts angles in 64ths of a degree, so this is a full turn.
    if (s.kind == MSG_ELLIPSES)
      for (const XRectangle &r : s.rects) s.arcs.push_back({r.x, r.y, r.width, r.height, 0, 360 * 64});
    if (s.rects.empty()) return;
  } else if (s.kind == MSG_POLYGONS) {
    int n = 0;
    AniPoint *pts = get_point_list(f[3], &n);
    for (int i = 0; i < n; ++i) s.points.push_back({pts[i].x, pts[i].y});
    std::free(pts);
    // Closes an open list; one that already ends on its first point is left as it is.
    if (!s.points.empty() && (s.points.back().x != s.points.front().x || s.points.back().y != s.points.front().y))
      s.points.push_back(s.points.front());
    // The closing point counts too, so a triangle has four entries.
    if (s.points.size() < 4) return;
  } else {
    return;
  }

  if (s.outline) XSetLineAttributes(display, play_gc, static_cast<unsigned>(line_width < 0 ? 0 : line_width),
                                    LineSolid, CapButt, JoinMiter);
  // Drawn twice, a shape is gone again: no background needs saving.
  XSetFunction(display, play_gc, GXxor);
  // XOR with this value turns black pixels white and white ones black.
  XSetForeground(display, play_gc, black_pixel ^ white_pixel);
  PlayTimer total_timer;
  play_timer_add(&total_timer, total, STOP_SHAPE_TOTAL);
  for (unsigned i = 0; i < repeat && !stop_flags; ++i) {
    // The stop bits are tested between pairs, not between passes, so an interrupted shape is still
    // erased.
    for (int pass = 0; pass < 2; ++pass) {
      draw_everywhere(s);
      if (half) play_wait_ms(half, STOP_SHAPE_STEP);
      // Runs even when half is 0, so that queued events are served during a blink without waits.
      play_drain_events(true);
    }
  }
  stop_clear(STOP_SHAPE_TOTAL);
  // After an even number of drawings the shape is gone; one more leaves it visible.
  if (leave) draw_everywhere(s);
  // The timer lives on this stack frame, so it has to be removed before returning.
  play_timer_remove(&total_timer);
  // Other handlers draw with the same GC and rely on plain copying.
  XSetLineAttributes(display, play_gc, 0, LineSolid, CapButt, JoinMiter);
  XSetFunction(display, play_gc, GXcopy);
  XSetForeground(display, play_gc, black_pixel);
}

void play_nested(char **f) {
  char name[256];
  if (!make_filename(f[0], nullptr, "ani", name, sizeof name)) {
    cv_error(60057, f[0]);
    return;
  }
  std::string path = CVMadd_path(PK_ANIMATE, name);
  if (nest_refused) return;
  // Levels 0 to 15 may open another file, so at most 16 are nested at once.
  if (nest_level >= NEST_MAX) {
    nest_refused = true;
    cv_error(MSG_NESTED_TOO_DEEP, path.c_str());
    return;
  }
  AniList list{0, nullptr, nullptr};
  // Records read before a failure are released as well.
  if (!data_tmp_load(path.c_str(), &list) || !list.first) {
    data_destroy(list.first);
    return;
  }
  int saved_preferences = preferences;
  // Looping, clearing and the other preferences belong to the outer play; 0xC00 becomes 0x400
  // here.
  preferences &= PREF_ERRORS;
  AniList saved_head = anilist;
  ++nest_level;
  play_records(list.first, list.last, 0);
  --nest_level;
  anilist = saved_head;
  preferences = saved_preferences;
  // Released after anilist has gone back to the outer list, so it cannot be left on freed records.
  data_destroy(list.first);
}

void play_pause(char **f) { play_wait_ms(seconds_to_ms(f[0]), STOP_PAUSE); }

// Fields: toggles for two buttons, then a timeout in seconds.
void play_wait(char **f) {
  unsigned long timeout = seconds_to_ms(f[2]);
  mouse_set_button_trap(&stop_flags, toggled(f[0]) ? STOP_BUTTON_0 : 0, toggled(f[1]) ? STOP_BUTTON_1 : 0, 0);
  PlayTimer timer;
  // With no timeout, the wait lasts until a trapped button or another stop bit ends it.
  if (timeout) play_timer_add(&timer, timeout, STOP_WAIT_TIMEOUT);
  while (!stop_flags) XtAppProcessEvent(AppContext, XtIMAll);
  stop_clear(STOP_WAIT_TIMEOUT);
  play_timer_remove(&timer);
  // The trap goes first, so no later click can set a button bit after they are cleared.
  mouse_set_button_trap(nullptr, 0, 0, 0);
  stop_clear(STOP_BUTTON_0 | STOP_BUTTON_1);
}

namespace {

// unlock_rgn is the area open to drawing: locking cuts the shape out of it, unlocking adds it.
void change_locks(char **f, bool lock) {
  Region built = get_region(f[0], f[1]);
  // Unusable geometry leaves the locks as they were.
  if (!built) return;
  Region next = XCreateRegion();
  if (lock) XSubtractRegion(unlock_rgn, built, next);
  else XUnionRegion(unlock_rgn, built, next);
  XDestroyRegion(built);
  replace_unlock(next);
}

}  // namespace

void play_lock(char **f) { change_locks(f, true); }

void play_unlock(char **f) { change_locks(f, false); }

// With a play area 100 wide and columns 0 to 59 open, 60 to 99 are open afterwards. A second
// inversion restores the first state.
void play_invert_locks(char **) {
  Region next = XCreateRegion();
  XXorRegion(play_area_rgn, unlock_rgn, next);
  replace_unlock(next);
}

void play_comment(char **) {}
