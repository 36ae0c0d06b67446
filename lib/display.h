// Per-display set-up: one CliNodeInfo record per X display connection,
// created on first use and kept for the life of the program.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xutil.h>

#include <vector>

constexpr int CLI_STD_COLORS = 48;
constexpr int CLI_CUSTOM_COLORS = 16;
constexpr int CLI_COLOR_SETS = 8;
// Pixel value of a free cell record.
constexpr unsigned long CLI_FREE_PIXEL = 9999999;

struct CliColorEntry {
  char spec[32];        // X colour text, e.g. "#ffffffff8000"
  const char *name;     // null for custom colours
  XColor color;
  unsigned long pixel;
  int state;            // 1 shared, 2 private, 3 reused; 0 on a two-entry colormap
};

struct CliVisual {
  int depth;
  XVisualInfo info;
  Colormap colormap;
  int vclass;           // the class the colour code uses
  int map_entries;
};

struct CliCellRecord {
  XColor color;
  int state;            // 1 shared, 2 private; a free record: pixel 9999999, state -1
};

// Pixels a user of the colour cells obtained. The list grows as needed: a
// colormap may have more than 256 entries, and a static visual answers any
// number of requests. Only the first `count` pixels are live; a caller
// empties the list by setting the count to 0.
struct CliPixelList {
  int count = 0;
  std::vector<unsigned long> pixels;
};

// The colour modes of CV_COLOR_MODE.
enum CliColorMode { CLI_MODE_NORMAL = 0, CLI_MODE_STATIC125, CLI_MODE_STATIC225, CLI_MODE_LOCK_BOTTOM_128 };

struct CliNodeInfo;

// What the colour code asks of the server about a colormap. One table, so the
// cell policy can also run against a stand-in colormap (a two-entry screen,
// which Xvfb cannot make, is only reachable that way).
struct CliColormapOps {
  Status (*alloc_shared)(CliNodeInfo *info, XColor *color);                  // XAllocColor
  Status (*alloc_cells)(CliNodeInfo *info, unsigned long *pixels, int n);   // n read-write cells, no planes
  void (*store)(CliNodeInfo *info, XColor *colors, int n);
  void (*query)(CliNodeInfo *info, XColor *colors, int n);
  void (*free_cells)(CliNodeInfo *info, unsigned long *pixels, int n);
  Status (*parse)(CliNodeInfo *info, const char *spec, XColor *color);
};
extern const CliColormapOps cli_x_ops;

struct CliNodeInfo {
  Widget shell;                 // null for a display opened elsewhere
  XtAppContext app;
  Display *display;
  char display_name[80];
  Screen *screen;
  int screen_num;
  int width, height;
  Window root;
  CliVisual default_visual;
  CliVisual visual;
  unsigned char private_cmap;
  unsigned char colorlib_ready;
  CliColorEntry std_colors[CLI_STD_COLORS];
  CliColorEntry custom_colors[CLI_CUSTOM_COLORS];
  CliPixelList own_pixels;
  // Cell records, newest last. Sized by use, not by 256: a shared cell can be
  // recorded more than once and a colormap can have more than 256 entries.
  std::vector<CliCellRecord> cells;
  // The colour of every pixel of the colormap, indexed by pixel; as many
  // entries as the colormap has (pixels beyond it are never entered).
  std::vector<XColor> pixel_table;
  CliPixelList locked;
  int alloc_stop;               // record count when a private allocation last failed; -1 open
  unsigned char lock_mode;
  // Colour-mode state.
  int color_mode;               // CliColorMode
  unsigned long cube_base;      // first pixel of the colour cube
  CliPixelList bottom128;       // cells LOCK_BOTTOM_128 holds
  unsigned char table_read;     // the pixel table has been read back once
  // DirectColor: what each channel's entries hold, by index, once the set-up
  // has put its ramp into the free cells (entries others hold keep theirs).
  std::vector<unsigned short> direct_channel[3];
  unsigned char has_last;
  XColor last_request;          // red, green, blue of the last request
  XColor last_answer;
  GC image_gc;
  // GCs of the object part, made by it on first use (0 until then): the
  // transparency capture GC and the drag image and save-under GCs.
  GC trn_gc, drag_image_gc, drag_save_gc;
  CliPixelList sets[CLI_COLOR_SETS];
  // Screen facts the colour code needs without asking the server.
  unsigned long white_pixel, black_pixel;
  const CliColormapOps *ops;
};

extern int DPI;

CliNodeInfo *CVXopen(const char *name, const char *display_name, int *argc, char **argv);
CliNodeInfo *CLIGetNodeInfo(Display *display);
CliNodeInfo **CLIGetNodeInfoList(int *count);
int CLIInitialize(Display *display, CliNodeInfo *info);
// Lists a record whose display facts the caller filled (display key, visual
// descriptions, white and black pixels, server table) and fills its colours
// as CLIGetNodeInfo would. Returns the record.
CliNodeInfo *CLIAddNodeInfo(CliNodeInfo *info);

// The standard colour table: names and specifications.
struct CliStdColor {
  const char *name;
  const char *spec;
};
extern const CliStdColor cli_std_colors[CLI_STD_COLORS];
extern const char *const cli_custom_specs[CLI_CUSTOM_COLORS];
