// The animation player's state and services, shared by the play loop, the
// record handlers, the sprite movement, the colour list and the picture
// buffer. Valid between the set-up and the teardown of one zoetra_play.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

#include "lib/pvbridge.h"
#include "zoetra/anifile.h"

struct CliNodeInfo;

namespace ani {

// Display facts, copied at set-up.
extern CliNodeInfo *node;
extern Display *display;
extern int scr_num;
extern Screen *scr_ptr;
extern int dflt_depth;
extern Colormap dflt_colormap;
extern Window root_window;
extern int screen_w, screen_h;
extern unsigned char true_color;
extern Widget Wtop;
extern XtAppContext AppContext;

// The play target (play_w and play_h live with the field readers).
extern Window play_window;
extern Pixmap play_bkup_pm;
extern int play_max_w, play_max_h;

extern unsigned long black_pixel, white_pixel;
extern GC draw_gc, play_gc;
extern Region play_area_rgn, unlock_rgn;

// Stop bits. Any bit ends waits and the play loop; each waiting handler
// clears only its own, so a stop request (0x001) outlives every handler.
enum : int {
  STOP_REQUEST = 0x001,
  STOP_SPRITE_STEP = 0x002,
  STOP_SPRITE_TOTAL = 0x004,
  STOP_PAUSE = 0x008,
  STOP_SHAPE_STEP = 0x010,
  STOP_SHAPE_TOTAL = 0x020,
  STOP_WAIT_TIMEOUT = 0x040,
  STOP_BUTTON_0 = 0x080,
  STOP_BUTTON_1 = 0x100,
};
extern volatile int stop_flags;
inline void stop_set(volatile int *flags, int bits) { *flags = *flags | bits; }
inline void stop_clear(int bits) { stop_flags = stop_flags & ~bits; }
extern unsigned char running;
extern int play_depth;

// Play preferences; only 0x400 (report errors) survives into a nested play.
enum : int {
  PREF_ZOOM = 0x040,
  PREF_MAIN_ENABLED = 0x080,
  PREF_CLEAR_BEFORE = 0x100,
  PREF_PLAYBAR = 0x200,
  PREF_ERRORS = 0x400,
  PREF_LOOP = 0x800,
  PREF_CLEAR_IMAGE_AFTER = 0x1000,
  PREF_CLEAR_AFTER = 0x2000,
};
extern int preferences;

extern char zoetra_dir[128], graphics_dir[128], script_dir[128];
extern char open_filename[256];

// The picture the last picture record opened; the sprite's colour masks
// read its pixels.
extern ImageHandle *bfr_img;
// The editor's image window: never set in this program.
extern Window image_window;

// The picture buffer.
extern Pixmap image_bkup_pm;
extern std::uint16_t image_w, image_h;   // the editor window's size: 0 here

// How deep nested animation files may go: a file that names itself,
// directly or through others, would otherwise nest until the stack ends.
constexpr int NEST_MAX = 16;

}  // namespace ani

// ---- colour list

struct ColorNode {
  ColorNode *next;
  char *name;
  unsigned char allocated;   // the node owns a cell that must be released
  XColor color;
};

void color_init();
// The colour of a text (a colour name or r,g,b of 8-bit numbers), or null
// (message 57). Equal texts within one play share one node and one cell.
ColorNode *color_find(const char *text);
ColorNode *color_add(const ColorNode *node);
void color_quit();
// The cells the colour list took and will release (for tests).
int color_cells_held();

// ---- picture buffer

int image_bkup_pm_init(unsigned long background);
void image_bkup_pm_quit();
void image_set_size(int width, int height);

// ---- play loop and waits

void play_run_init();
void play_run_quit();
void run_script(AniRecord *first, AniRecord *last, int marked_only, int keep_locks);
AniRecord *play_records(AniRecord *first, AniRecord *last, int marked_only);
void play_timer_cb(XtPointer client_data, XtIntervalId *id);

// A time-out that sets a stop bit, removed only while it has not fired
// (Xt reuses the ids of fired time-outs for new ones).
struct PlayTimer {
  int bit = 0;
  bool armed = false;
  bool fired = false;
  XtIntervalId id = 0;
};
void play_timer_add(PlayTimer *timer, unsigned long ms, int bit);
void play_timer_remove(PlayTimer *timer);
// Waits `ms` milliseconds with `bit` as the wait's own stop bit.
void play_wait_ms(unsigned long ms, int bit);
// Serves queued events; with until_stop, only while no stop bit is set.
void play_drain_events(bool until_stop);

void mouse_set_button_trap(volatile int *target, int bits0, int bits1, int ignored);
void chk_stop_sign(unsigned char condition);

void play_error(int n, const char *a, const char *b, const char *c);

// A pixmap of the player's drawables, or 0 when the server refuses it.
Pixmap play_create_pixmap(unsigned width, unsigned height, unsigned depth);

// ---- record handlers

using PlayHandler = void (*)(char **fields);
void play_picture(char **fields);
void play_color_fill(char **fields);
void play_restore(char **fields);
void play_shapes(char **fields);
void play_nested(char **fields);
void play_pause(char **fields);
void play_wait(char **fields);
void play_lock(char **fields);
void play_unlock(char **fields);
void play_invert_locks(char **fields);
void play_comment(char **fields);
// The half-step pacing of a shapes record: its speed field in milliseconds.
unsigned shapes_step_ms(const char *speed);
// Its total duration in milliseconds: 16 bits, 0 counting as 1 s.
unsigned shapes_total_ms(const char *seconds);
void animate(char **fields);
// Forgets the nesting of the play before.
void play_nested_reset();

// ---- sprite movement

struct AniPoint;
AniPoint *animate_interpolate(const AniPoint *points, int n, int distance, int *count);
Pixmap animate_color_mask(const char *color, int x, int y, unsigned w, unsigned h);
Pixmap animate_polygon_mask(const char *text, unsigned w, unsigned h);
int animate_step_distance(const char *field);
int animate_step_delay(const char *field);
// Called after every sprite step is on the window (for tests and the
// benchmark): the step number and where the sprite was drawn.
extern void (*animate_step_hook)(int step, int x, int y);
