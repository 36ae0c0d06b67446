// vistor: the media server's video driver, one process for the devices
// "Overlay" and "Player". Movies are decoded with FFmpeg's libraries and
// their frames drawn into the X window the overlay is given (a run window's
// drawing area or a movie object's form), scaled to the window or to the
// cropped part of it. Frames are numbered from 1; replies give frame numbers
// as decimal texts. Playing runs on the driver's event loop at the movie's
// frame rate (slow: a quarter of it, fast: twice it, scan: every fourth frame
// at twice it).
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/mainguard.h"
#include "media/drvmain.h"
#include "media/mmforms.h"
#include "media/movie.h"

namespace {

const char *const PROGRAM = "vistor";

XtAppContext app;
Display *display = nullptr;
MovieFile movie;

Window window = 0;        // where frames go, 0 when none
GC gc = nullptr;
bool cropped = false;     // frames go into `area` rather than the whole window
XRectangle area{};
bool shown = true;        // "super"/"video": frames are drawn; "graph": not
bool frozen = false;
bool sound = true;        // "audio on|off": kept; movie sound is not played here
int shown_frame = 0;      // the frame on the screen, 0 none
int last_x_error = 0;

// Playing.
XtIntervalId timer = 0;
int target = 0;           // the frame the play goes to
int step = 1;             // frames a tick (negative: backwards)
unsigned long interval = 40;
// A "playtowait" answers when its frame is reached: its caller, else -1.
int waiting_caller = -1;
std::string waiting_device;

int x_error(Display *, XErrorEvent *e) {
  last_x_error = e->error_code;
  return 0;
}

int ok() { return WriteParent(PROGRAM, nullptr, "0", nullptr); }
int ok(long value) { return WriteParent(PROGRAM, nullptr, "0", "%ld", value); }
int fail(const std::string &why) { return WriteParent(PROGRAM, nullptr, "1", "%s", why.c_str()); }

// A window id given in decimal (as the callers write it) or in hexadecimal.
bool parse_window(const char *word, Window *w) {
  if (!word || !*word) return false;
  char *end = nullptr;
  unsigned long v = std::strtoul(word, &end, 0);
  if (*end || v == 0) return false;
  *w = static_cast<Window>(v);
  return true;
}

bool use_window(Window w, std::string *why) {
  XWindowAttributes wa;
  last_x_error = 0;
  if (!XGetWindowAttributes(display, w, &wa) || last_x_error) {
    *why = "Invalid Window (" + std::to_string(w) + ")";
    return false;
  }
  if (wa.visual->c_class != TrueColor && wa.visual->c_class != DirectColor) {
    *why = "Unsupported Visual";
    return false;
  }
  if (gc && window != w) {
    XFreeGC(display, gc);
    gc = nullptr;
  }
  if (window && window != w) XSelectInput(display, window, NoEventMask);
  window = w;
  if (!gc) gc = XCreateGC(display, w, 0, nullptr);
  // Repainting the window's owner paints over the frame: it is put back.
  XSelectInput(display, w, ExposureMask | StructureNotifyMask);
  XSync(display, False);
  return true;
}

// The part of the window frames go into.
bool target_area(XRectangle *r, XWindowAttributes *wa) {
  last_x_error = 0;
  if (!window || !XGetWindowAttributes(display, window, wa) || last_x_error) return false;
  if (cropped) *r = area;
  else *r = {0, 0, static_cast<unsigned short>(wa->width), static_cast<unsigned short>(wa->height)};
  return r->width > 0 && r->height > 0;
}

int shift_of(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// Puts RGB bytes into the window through an image in its visual's format.
void put_rgb(const std::vector<std::uint8_t> &rgb, const XRectangle &r, const XWindowAttributes &wa) {
  XImage *image = XCreateImage(display, wa.visual, static_cast<unsigned>(wa.depth), ZPixmap, 0, nullptr, r.width,
                               r.height, 32, 0);
  if (!image) return;
  image->data = static_cast<char *>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * r.height));
  if (!image->data) {
    XDestroyImage(image);
    return;
  }
  unsigned long masks[3] = {wa.visual->red_mask, wa.visual->green_mask, wa.visual->blue_mask};
  int shifts[3], bits[3];
  for (int c = 0; c < 3; ++c) {
    shifts[c] = shift_of(masks[c]);
    bits[c] = __builtin_popcountl(masks[c]);
  }
  const std::uint8_t *p = rgb.data();
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x, p += 3) {
      unsigned long pixel = 0;
      for (int c = 0; c < 3; ++c) {
        unsigned long v = bits[c] >= 8 ? static_cast<unsigned long>(p[c]) << (bits[c] - 8) : p[c] >> (8 - bits[c]);
        pixel |= (v << shifts[c]) & masks[c];
      }
      XPutPixel(image, x, y, pixel);
    }
  XPutImage(display, window, gc, image, 0, 0, r.x, r.y, r.width, r.height);
  XDestroyImage(image);
}

bool show(int n) {
  if (!movie.is_open() || n < 1 || n > movie.frames()) return false;
  XRectangle r;
  XWindowAttributes wa;
  std::vector<std::uint8_t> rgb;
  if (shown && window && target_area(&r, &wa)) {
    if (!movie.frame_rgb(n, r.width, r.height, rgb)) return false;
    put_rgb(rgb, r, wa);
    XSync(display, False);
  } else if (!movie.frame_rgb(n, 1, 1, rgb)) {
    return false;
  }
  shown_frame = n;
  return true;
}

void fill_black() {
  XRectangle r;
  XWindowAttributes wa;
  if (!target_area(&r, &wa)) return;
  XSetForeground(display, gc, BlackPixelOfScreen(wa.screen));
  XFillRectangle(display, window, gc, r.x, r.y, r.width, r.height);
  XSync(display, False);
}

void answer_waiting(long frame) {
  if (waiting_caller < 0) return;
  int saved = caller_id;
  caller_id = waiting_caller;
  WriteParent(PROGRAM, waiting_device.c_str(), "0", "%ld", frame);
  caller_id = saved;
  waiting_caller = -1;
}

void stop_play() {
  if (timer) mm_remove_timeout(timer);
  timer = 0;
  answer_waiting(shown_frame);
}

void tick(XtPointer, XtIntervalId *) {
  timer = 0;
  if (frozen) return;
  int next = shown_frame + step;
  if (step > 0 && next > target) next = target;
  if (step < 0 && next < target) next = target;
  if (!show(next) || next == target) {
    answer_waiting(shown_frame);
    return;
  }
  timer = mm_add_timeout(interval, tick, nullptr);
}

// Plays from the frame shown towards `to`, `skip` frames a tick, at `speed`
// times the movie's rate.
void start_play(int to, int skip, double speed) {
  if (timer) mm_remove_timeout(timer);
  timer = 0;
  if (to < 1) to = 1;
  if (to > movie.frames()) to = movie.frames();
  target = to;
  step = to >= shown_frame ? skip : -skip;
  interval = static_cast<unsigned long>(1000.0 / (movie.fps() * speed));
  if (interval < 1) interval = 1;
  frozen = false;
  if (shown_frame != target) timer = mm_add_timeout(interval, tick, nullptr);
}

bool need_movie() {
  if (movie.is_open()) return true;
  fail("No Movie Loaded");
  return false;
}

bool frame_word(const char *word, long *n) {
  if (!mm_number(word, n)) {
    fail(std::string("Invalid Frame (") + (word ? word : "") + ")");
    return false;
  }
  return true;
}

int seek_to(char **words) {
  long n;
  if (!need_movie() || !frame_word(words[2], &n)) return 0;
  if (timer) mm_remove_timeout(timer);
  timer = 0;
  if (n < 1) n = 1;
  if (n > movie.frames()) n = movie.frames();
  if (!show(static_cast<int>(n))) return fail("Cannot Decode Frame " + std::to_string(n));
  return ok(n);
}

int step_by(int delta) {
  if (!need_movie()) return 0;
  if (timer) mm_remove_timeout(timer);
  timer = 0;
  int n = shown_frame + delta;
  if (n < 1) n = 1;
  if (n > movie.frames()) n = movie.frames();
  if (!show(n)) return fail("Cannot Decode Frame " + std::to_string(n));
  return ok(n);
}

// Overlay verbs.

int ov_init(char **words) {
  std::string why;
  if (words[2] && *words[2]) {
    Window w;
    if (!parse_window(words[2], &w)) return fail(std::string("Invalid Window (") + words[2] + ")");
    if (!use_window(w, &why)) return fail(why);
  }
  return ok();
}

int ov_term(char **) {
  stop_play();
  movie.close();
  shown_frame = 0;
  cropped = false;
  return ok();
}

// "source <window> <mode> <path>": the movie to show in that window.
int ov_source(char **words) {
  Window w;
  if (!parse_window(words[2], &w)) return fail(std::string("Invalid Window (") + (words[2] ? words[2] : "") + ")");
  if (!words[3] || !words[4] || !*words[4]) return fail("No Movie File Given");
  std::string why;
  if (!use_window(w, &why)) return fail(why);
  stop_play();
  why = movie.open(words[4]);
  shown_frame = 0;
  if (!why.empty()) return fail(std::string("Cannot Open Movie File\n   ") + words[4] + ": " + why);
  if (!show(1)) return fail("Cannot Decode Frame 1");
  return ok();
}

int ov_super(char **) {
  shown = true;
  if (shown_frame) show(shown_frame);
  return ok();
}

int ov_graph(char **) {
  shown = false;
  return ok();
}

int ov_black(char **) {
  if (!window) return fail("No Window");
  fill_black();
  return ok();
}

int ov_stop(char **) {
  stop_play();
  return ok();
}

int ov_size(char **) {
  if (!need_movie()) return 0;
  return WriteParent(PROGRAM, nullptr, "0", "%d %d", movie.width(), movie.height());
}

int ov_length(char **words) {
  if (words[2] && *words[2]) {
    int frames = 0;
    std::string why = movie_facts(words[2], &frames, nullptr, nullptr);
    if (!why.empty()) return fail(std::string("Cannot Open Movie File\n   ") + words[2] + ": " + why);
    return ok(frames);
  }
  if (!need_movie()) return 0;
  return ok(movie.frames());
}

// "crop x y width height", also written "x,y,width,height".
int ov_crop(char **words) {
  std::string joined;
  for (int i = 2; words[i]; ++i) joined += std::string(words[i]) + " ";
  for (char &c : joined)
    if (c == ',') c = ' ';
  long v[4];
  char extra;
  if (std::sscanf(joined.c_str(), "%ld %ld %ld %ld %c", &v[0], &v[1], &v[2], &v[3], &extra) < 4 || v[2] < 1 ||
      v[3] < 1 || v[0] < 0 || v[1] < 0 || v[0] > 32767 || v[1] > 32767 || v[2] > 32767 || v[3] > 32767)
    return fail("Invalid Crop (" + joined.substr(0, joined.empty() ? 0 : joined.size() - 1) + ")");
  area = {static_cast<short>(v[0]), static_cast<short>(v[1]), static_cast<unsigned short>(v[2]),
          static_cast<unsigned short>(v[3])};
  cropped = true;
  if (shown_frame) show(shown_frame);
  return ok();
}

int ov_audio(char **words) {
  if (!words[2] || (std::strcmp(words[2], "on") != 0 && std::strcmp(words[2], "off") != 0))
    return fail(std::string("Invalid Audio Mode (") + (words[2] ? words[2] : "") + ")");
  sound = std::strcmp(words[2], "on") == 0;
  return ok();
}

int ov_freeze(char **) {
  frozen = true;
  if (timer) mm_remove_timeout(timer);
  timer = 0;
  return ok();
}

int ov_unfreeze(char **) {
  if (frozen && shown_frame != target && movie.is_open()) timer = mm_add_timeout(interval, tick, nullptr);
  frozen = false;
  return ok();
}

int ov_stepf(char **) { return step_by(1); }

// Player verbs.

int pl_init(char **) { return ok(); }
int pl_term(char **) {
  stop_play();
  return ok();
}
int pl_getframe(char **) {
  if (!need_movie()) return 0;
  return ok(shown_frame);
}
int pl_stepr(char **) { return step_by(-1); }

// "playto(no)wait [<frame> [<width> <height>]]": without a frame, to the
// movie's last one.
int play_to(char **words, bool wait) {
  long n = 0;
  if (!need_movie()) return 0;
  if (!words[2] || !*words[2]) n = movie.frames();
  else if (!frame_word(words[2], &n)) return 0;
  if (n > movie.frames()) n = movie.frames();
  if (n < 1) n = 1;
  answer_waiting(shown_frame);
  start_play(static_cast<int>(n), 1, 1);
  if (wait && timer) {
    waiting_caller = caller_id;
    waiting_device = words[0];
    return 0;   // answered when the frame is reached
  }
  return wait ? ok(shown_frame) : ok(n);
}

int pl_playtowait(char **words) { return play_to(words, true); }
int pl_playtonowait(char **words) { return play_to(words, false); }

int motion(bool forward, int skip, double speed) {
  if (!need_movie()) return 0;
  answer_waiting(shown_frame);
  start_play(forward ? movie.frames() : 1, skip, speed);
  return ok();
}

int pl_playf(char **) { return motion(true, 1, 1); }
int pl_playr(char **) { return motion(false, 1, 1); }
int pl_slowf(char **) { return motion(true, 1, 0.25); }
int pl_slowr(char **) { return motion(false, 1, 0.25); }
int pl_fastf(char **) { return motion(true, 1, 2); }
int pl_fastr(char **) { return motion(false, 1, 2); }
int pl_scanf(char **) { return motion(true, 4, 2); }
int pl_scanr(char **) { return motion(false, 4, 2); }

struct Verb {
  const char *name;
  MMHandler overlay, player;
};
// One process serves both devices; the device word picks the column.
const Verb verbs[] = {
    {"init", ov_init, pl_init},        {"term", ov_term, pl_term},
    {"source", ov_source, nullptr},    {"super", ov_super, nullptr},
    {"video", ov_super, nullptr},      {"graph", ov_graph, nullptr},
    {"black", ov_black, nullptr},      {"seek", seek_to, seek_to},
    {"stop", ov_stop, ov_stop},        {"size", ov_size, nullptr},
    {"length", ov_length, nullptr},    {"crop", ov_crop, nullptr},
    {"audio", ov_audio, nullptr},      {"freeze", ov_freeze, nullptr},
    {"unfreeze", ov_unfreeze, nullptr}, {"stepf", ov_stepf, ov_stepf},
    {"stepr", nullptr, pl_stepr},      {"getframe", nullptr, pl_getframe},
    {"playtowait", nullptr, pl_playtowait}, {"playtonowait", nullptr, pl_playtonowait},
    {"playf", nullptr, pl_playf},      {"playr", nullptr, pl_playr},
    {"slowf", nullptr, pl_slowf},      {"slowr", nullptr, pl_slowr},
    {"fastf", nullptr, pl_fastf},      {"fastr", nullptr, pl_fastr},
    {"scanf", nullptr, pl_scanf},      {"scanr", nullptr, pl_scanr},
};
constexpr int VERBS = sizeof verbs / sizeof verbs[0];

// The verb tables the library runs: one a device, each with its spare row.
MMCommandRow overlay_rows[VERBS + 1], player_rows[VERBS + 1];
int overlay_count = 0, player_count = 0;


void build_tables() {
  for (const Verb &v : verbs) {
    if (v.overlay) {
      std::snprintf(overlay_rows[overlay_count].name, sizeof overlay_rows[0].name, "%s", v.name);
      overlay_rows[overlay_count++].handler = v.overlay;
    }
    if (v.player) {
      std::snprintf(player_rows[player_count].name, sizeof player_rows[0].name, "%s", v.name);
      player_rows[player_count++].handler = v.player;
    }
  }
  ++overlay_count;   // the spare rows
  ++player_count;
}

void run_command(char *message) {
  // The device word (after the caller number) picks the table.
  char copy[64] = "";
  std::snprintf(copy, sizeof copy, "%s", message);
  char *p = copy;
  while (*p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-')) ++p;
  while (*p == ' ') ++p;
  bool player = std::strncmp(p, "Player", 6) == 0;
  if (player) ExecCmd(PROGRAM, message, player_rows, player_count);
  else ExecCmd(PROGRAM, message, overlay_rows, overlay_count);
}

void x_input(XtPointer, int *, XtInputId *) {
  while (XPending(display)) {
    XEvent e;
    XNextEvent(display, &e);
    if (e.type == Expose && e.xexpose.window == window && e.xexpose.count == 0 && shown_frame && shown)
      show(shown_frame);
    if (e.type == DestroyNotify && e.xdestroywindow.window == window) {
      // The window has gone: frames go nowhere until another is given.
      stop_play();
      window = 0;
      if (gc) XFreeGC(display, gc);
      gc = nullptr;
    }
  }
}

void end_video() { movie.close(); }

}  // namespace

static int program_main(int argc, char **argv) {
  build_tables();
  DriverProgram program{PROGRAM, "Vistor", overlay_rows, overlay_count, end_video, run_command};
  Widget top;
  app = driver_start(program, &argc, argv, &top);
  // A connection of its own for drawing, so that the events of the windows
  // it draws into come to this driver's reader and not to the toolkit's.
  display = XOpenDisplay(DisplayString(XtDisplay(top)));
  if (!display) {
    std::fprintf(stderr, "vistor: cannot open display\n");
    return 1;
  }
  XSetErrorHandler(x_error);
  mm_add_input(ConnectionNumber(display), x_input, nullptr);
  mm_main_loop(app);
  return 0;
}

int main(int argc, char **argv) { return CVguard_main("vistor", program_main, argc, argv); }
