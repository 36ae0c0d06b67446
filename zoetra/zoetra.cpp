// Animation player: set-up and teardown of one play, the play loop that
// walks the records and hands each to the handler of its type, and the
// waits every handler shares.
#include "zoetra/zoetra.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "core/search.h"
#include "lib/cvu.h"
#include "lib/display.h"
#include "lib/longread.h"
#include "lib/msgfile.h"
#include "lib/pathfile.h"
#include "zoetra/ascii_lists.h"
#include "zoetra/player.h"
#include "zoetra/playutil.h"

namespace ani {

CliNodeInfo *node = nullptr;
Display *display = nullptr;
int scr_num = 0;
Screen *scr_ptr = nullptr;
int dflt_depth = 0;
Colormap dflt_colormap = 0;
Window root_window = 0;
int screen_w = 0, screen_h = 0;
unsigned char true_color = 0;
Widget Wtop = nullptr;
XtAppContext AppContext = nullptr;

Window play_window = 0;
Pixmap play_bkup_pm = 0;
int play_max_w = 0, play_max_h = 0;

unsigned long black_pixel = 0, white_pixel = 0;
GC draw_gc = nullptr, play_gc = nullptr;
Region play_area_rgn = nullptr, unlock_rgn = nullptr;

volatile int stop_flags = 0;
unsigned char running = 0;
int play_depth = 0;
int preferences = 0x100;

char zoetra_dir[128] = "", graphics_dir[128] = "", script_dir[128] = "";
char open_filename[256] = "";

ImageHandle *bfr_img = nullptr;
Window image_window = 0;

Pixmap image_bkup_pm = 0;
std::uint16_t image_w = 0, image_h = 0;

}  // namespace ani

using namespace ani;

namespace {

// The button trap of a wait record.
volatile int *trap_target = nullptr;
int trap_bits0 = 0, trap_bits1 = 0;

// Handlers by record type. ORDER: AniRecordType.
const PlayHandler play_handlers[ANI_TYPE_COUNT] = {
    play_picture, play_color_fill, play_restore, animate,   play_shapes,       play_nested,
    play_pause,   play_wait,       play_lock,    play_unlock, play_invert_locks, play_comment,
};

int trapped_error = 0;
int trap_x_error(Display *, XErrorEvent *) {
  trapped_error = 1;
  return 0;
}

Region whole_play_area() {
  Region r = XCreateRegion();
  XRectangle all = {0, 0, static_cast<unsigned short>(play_max_w > 0 ? play_max_w : 0),
                    static_cast<unsigned short>(play_max_h > 0 ? play_max_h : 0)};
  XUnionRectWithRegion(&all, r, r);
  return r;
}

void timer_fired(XtPointer client_data, XtIntervalId *id) {
  auto *timer = static_cast<PlayTimer *>(client_data);
  timer->fired = true;
  play_timer_cb(reinterpret_cast<XtPointer>(static_cast<std::intptr_t>(timer->bit)), id);
}

// @variables in a record are replaced in the stored record, so a record
// played again keeps the values of its first play.
void translate_record(AniRecord *r) {
  if (!r->data || r->length <= 0) return;
  char *t = cvuVarTranslateBuf(r->data, r->length);
  if (!t) return;
  // The translation keeps every NUL of the data and ends with one more; the
  // fields are walked no further than that.
  int nuls = 0;
  for (int i = 0; i < r->length; ++i)
    if (r->data[i] == '\0') ++nuls;
  int n = tool_content_nfields(r->type);
  std::size_t pos = 0;
  for (int i = 0; i < n && i <= nuls; ++i) pos += std::strlen(t + pos) + 1;
  if (pos > static_cast<std::size_t>(ANI_DATA_MAX)) {
    // Longer than a record can be: the record keeps its own text.
    std::free(t);
    return;
  }
  auto *data = static_cast<char *>(std::calloc(pos + 1, 1));
  if (!data) {
    std::free(t);
    cv_error(60060, "play_run", __LINE__);
    return;
  }
  std::memcpy(data, t, pos);
  std::free(t);
  std::free(r->data);
  r->data = data;
  r->length = static_cast<std::int16_t>(pos);
}

bool file_exists(const char *path) {
  struct stat st;
  return stat(path, &st) == 0;
}

void copy_dir(char *out, std::size_t size, const char *dir) { std::snprintf(out, size, "%s", dir ? dir : ""); }

void teardown() {
  data_mgr_quit();
  data_mgr_reset(&anilist);
  image_bkup_pm_quit();
  play_run_quit();
  color_quit();
  if (draw_gc) XFreeGC(display, draw_gc);
  draw_gc = nullptr;
  display = nullptr;
  node = nullptr;
}

}  // namespace

void zoetra_stop() { stop_set(&stop_flags, STOP_REQUEST); }

int zoetra_stop_requested() { return (stop_flags & STOP_REQUEST) != 0; }

void play_timer_cb(XtPointer client_data, XtIntervalId *) {
  stop_set(&stop_flags, static_cast<int>(reinterpret_cast<std::intptr_t>(client_data)));
}

void play_timer_add(PlayTimer *timer, unsigned long ms, int bit) {
  timer->bit = bit;
  timer->fired = false;
  timer->id = XtAppAddTimeOut(AppContext, ms, timer_fired, timer);
  timer->armed = true;
}

void play_timer_remove(PlayTimer *timer) {
  if (timer->armed && !timer->fired) XtRemoveTimeOut(timer->id);
  timer->armed = false;
}

void play_wait_ms(unsigned long ms, int bit) {
  PlayTimer timer;
  play_timer_add(&timer, ms, bit);
  while (!stop_flags) XtAppProcessEvent(AppContext, XtIMAll);
  stop_clear(bit);
  play_timer_remove(&timer);
}

void play_drain_events(bool until_stop) {
  while (XEventsQueued(display, QueuedAfterFlush) > 0) {
    if (until_stop && stop_flags) break;
    XtAppProcessEvent(AppContext, XtIMAll);
  }
  // Time-outs that are due are served too: a walk that never waits would
  // otherwise never hear its total duration end.
  while (!(until_stop && stop_flags) && (XtAppPending(AppContext) & XtIMTimer))
    XtAppProcessEvent(AppContext, XtIMTimer);
}

void mouse_set_button_trap(volatile int *target, int bits0, int bits1, int) {
  trap_target = target;
  trap_bits0 = bits0;
  trap_bits1 = bits1;
}

void chk_stop_sign(unsigned char condition) {
  if (!trap_target) return;
  if (condition == 0 && trap_bits0) stop_set(trap_target, trap_bits0);
  if (condition != 0 && trap_bits1) stop_set(trap_target, trap_bits1);
}

void play_error(int n, const char *a, const char *b, const char *c) {
  if (preferences & PREF_ERRORS) cv_error(static_cast<unsigned>(n), a ? a : "", b ? b : "", c ? c : "");
}

Pixmap play_create_pixmap(unsigned width, unsigned height, unsigned depth) {
  // The protocol carries 16-bit sizes.
  if (!display || width == 0 || height == 0 || width > 32767 || height > 32767) return 0;
  Drawable on = play_window ? play_window : root_window;
  XSync(display, False);
  trapped_error = 0;
  XErrorHandler old = XSetErrorHandler(trap_x_error);
  Pixmap p = XCreatePixmap(display, on, width, height, depth);
  XSync(display, False);
  XSetErrorHandler(old);
  return trapped_error ? 0 : p;
}

void play_run_init() {
  Drawable on = play_window ? play_window : root_window;
  XGCValues v{};
  v.function = GXcopy;
  v.foreground = black_pixel;
  v.background = white_pixel;
  v.clip_x_origin = 0;
  v.clip_y_origin = 0;
  v.clip_mask = None;
  play_gc = XCreateGC(display, on, GCFunction | GCForeground | GCBackground | GCClipXOrigin | GCClipYOrigin | GCClipMask,
                      &v);
  play_area_rgn = whole_play_area();
  unlock_rgn = whole_play_area();
}

void play_run_quit() {
  if (play_gc) XFreeGC(display, play_gc);
  play_gc = nullptr;
  if (unlock_rgn) XDestroyRegion(unlock_rgn);
  unlock_rgn = nullptr;
  if (play_area_rgn) XDestroyRegion(play_area_rgn);
  play_area_rgn = nullptr;
}

AniRecord *play_records(AniRecord *first, AniRecord *last, int marked_only) {
  if (!first) return nullptr;
  play_drain_events(false);
  if (play_depth == 0) {
    XSynchronize(display, True);
    mouse_set_button_trap(&stop_flags, 0, 0, 0);
  }
  ++play_depth;
  AniRecord *end = last ? last->next : nullptr;
  AniRecord *reached = nullptr;
  for (;;) {
    bool played = false;
    for (AniRecord *r = first; !stop_flags && r && r != end; r = r->next) {
      reached = r;
      if (r->flags & ANI_FLAG_DISABLED) continue;
      if (marked_only && !(r->flags & ANI_FLAG_MARKED)) continue;
      translate_record(r);
      char *fields[20];
      // A record that does not play draws nothing and takes no time: the
      // next one follows at once (a file's zero-filled tail is a long run of
      // such records, and a trip to the server for each took seconds).
      if (tool_content_parse(r, fields, 20) >= 0 && r->type >= 0 && r->type < ANI_TYPE_COUNT) {
        play_handlers[r->type](fields + 1);
        played = true;
        play_drain_events(true);
      }
    }
    // A loop over records that never play would never end.
    if (!(preferences & PREF_LOOP) || stop_flags || !played) break;
  }
  if (--play_depth == 0) {
    XSetClipMask(display, play_gc, None);
    XSynchronize(display, False);
    XUngrabPointer(display, CurrentTime);
  }
  return reached ? reached : first;
}

void run_script(AniRecord *first, AniRecord *last, int marked_only, int keep_locks) {
  if (!first || !last || running) return;
  running = 1;
  bfr_img = nullptr;
  if (!keep_locks) {
    if (unlock_rgn) XDestroyRegion(unlock_rgn);
    unlock_rgn = whole_play_area();
  }
  XSetRegion(display, play_gc, unlock_rgn);
  stop_flags = 0;
  play_nested_reset();
  XSync(display, False);
  play_records(first, last, marked_only);
  if (bfr_img) close_image(bfr_img);
  bfr_img = nullptr;
  running = 0;
}

int zoetra_play(Widget, Display *d, const char *path, Window window, Pixmap backing, int width, int height) {
  // One play at a time: the player's state is the module's.
  if (!d || !path || display) return 0;
  CliNodeInfo *info = CLIGetNodeInfo(d);
  if (!info) return 0;
  node = info;
  Wtop = info->shell;
  AppContext = info->app;
  display = d;
  play_window = window;
  play_bkup_pm = backing;
  play_w = width;
  play_h = height;

  const char *sys = cv_var_get(PK_SYSTEM);
  if (!sys || !*sys) sys = std::getenv("BRV_ZOETRA");
  copy_dir(zoetra_dir, sizeof zoetra_dir, sys);
  copy_dir(graphics_dir, sizeof graphics_dir, CVMadd_path(PK_GRAPHIC, ""));
  copy_dir(script_dir, sizeof script_dir, CVMadd_path(PK_ANIMATE, ""));

  scr_num = info->screen_num;
  scr_ptr = info->screen;
  dflt_depth = info->visual.depth;
  dflt_colormap = info->visual.colormap;
  // The drawables drawn into decide the depth of the player's pixmaps.
  XWindowAttributes a;
  if (window && XGetWindowAttributes(d, window, &a)) dflt_depth = a.depth;
  true_color = info->visual.vclass == TrueColor || info->visual.vclass == DirectColor ||
               info->visual.vclass == StaticColor || info->visual.vclass == StaticGray;
  root_window = info->root;
  color_init();

  ColorNode *black = color_find("BLACK");
  ColorNode *white = color_find("WHITE");
  ColorNode *turquoise = color_find("MEDIUMTURQUOISE");
  screen_w = info->width;
  screen_h = info->height;
  play_max_w = screen_w;
  play_max_h = screen_h - 20;
  if (!black || !white || !turquoise) {
    color_quit();
    display = nullptr;
    node = nullptr;
    return 0;
  }
  black_pixel = black->color.pixel;
  white_pixel = white->color.pixel;
  unsigned long background = turquoise->color.pixel;

  XGCValues v{};
  v.function = GXcopy;
  v.foreground = black_pixel;
  v.background = white_pixel;
  draw_gc = XCreateGC(d, window ? window : root_window, GCFunction | GCForeground | GCBackground, &v);
  play_run_init();
  image_bkup_pm_init(background);
  yes_init(Wtop);
  data_mgr_init();

  if (!make_filename(path, script_dir, "ani", open_filename, sizeof open_filename) ||
      !file_exists(open_filename)) {
    // The icon found the name it was given; the player looks for it with
    // the extension added, which may not be there: the user is told.
    cv_error(60057, open_filename[0] ? open_filename : path);
    teardown();
    return 0;
  }
  data_load(open_filename);
  // The user's escape during the load (or during its report) ends the run:
  // nothing plays. The key may have gone to the report's box, which does
  // not ask the player to stop.
  if (!CVuser_escaped()) run_script(anilist.first, anilist.last, 0, 0);
  teardown();
  return 1;
}
