// Per-display set-up: opening displays, the record of each display, its
// visual and colormap, and its named colours.
#include "lib/display.h"

#include <Mrm/MrmPublic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xcms.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "lib/colorcell.h"
#include "lib/setuphint.h"
#include "lib/xguard.h"
#include "lib/xutil.h"

int DPI = 0;

const CliStdColor cli_std_colors[CLI_STD_COLORS] = {
    {"WHITE", "#ffffffffffff"},  {"LTYELLOW", "#ffffffff8000"}, {"LTCYAN", "#8000ffffffff"},
    {"PLUM", "#eaeaadadeaea"},   {"LTMAGENTA", "#ffff8000ffff"}, {"YELLOW", "#ffffffff0000"},
    {"CV2", "#dbdbdbdb7070"},    {"CV3", "#d8d8d8d86f6f"},      {"LTGRAY", "#c0c0c0c0c0c0"},
    {"SILVER", "#c000c000c000"}, {"LTGREEN", "#8000ffff8000"},  {"CV4", "#dbdb7070dbdb"},
    {"LTRED", "#ffff80008000"},  {"AQUA", "#0000ffffffff"},     {"LTBLUE", "#80008000ffff"},
    {"CV5", "#7f7fffff0000"},    {"CV6", "#93937070dbdb"},      {"FUCHSIA", "#ffff0000ffff"},
    {"CV7", "#ffff7f7f0000"},    {"CV8", "#8f8f8f8f6c6c"},      {"CV9", "#6c6c8f8f8f8f"},
    {"CV10", "#32329999cccc"},   {"GRAY", "#800080008000"},     {"CV11", "#99993232cccc"},
    {"LIME", "#0000ffff0000"},   {"CV12", "#00007f7fffff"},     {"OLIVE", "#800080000000"},
    {"CV13", "#23238e8e6b6b"},   {"CV14", "#23236b6b8e8e"},     {"CV15", "#8e8e23236b6b"},
    {"CV16", "#4f4f2f2fafaf"},   {"TEAL", "#000080008000"},     {"RED", "#ffff00000000"},
    {"CV17", "#545454545454"},   {"CV18", "#a5a52a2a2a2a"},     {"CV19", "#6f6f42424242"},
    {"CV20", "#424242426f6f"},   {"PURPLE", "#800000008000"},   {"CV21", "#8e8e23232323"},
    {"CV22", "#2f2f4f4f4f4f"},   {"CV23", "#2f2f4f4f2f2f"},     {"CV24", "#4f4f2f2f2f2f"},
    {"GREEN", "#000080800000"},  {"BLUE", "#00000000ffff"},     {"CV25", "#2f2f2f2f4f4f"},
    {"MAROON", "#800000000000"}, {"NAVY", "#000000008000"},     {"BLACK", "#000000000000"},
};

// Near-whites that differ only in the last digits of blue, so each one gets
// a cell of its own.
const char *const cli_custom_specs[CLI_CUSTOM_COLORS] = {
    "#FFFFFFFFFFF1", "#FFFFFFFFFFF2", "#FFFFFFFFFFF3", "#FFFFFFFFFFF4",
    "#FFFFFFFFFFF5", "#FFFFFFFFFFF6", "#FFFFFFFFFFF7", "#FFFFFFFFFFF8",
    "#FFFFFFFFFFF9", "#FFFFFFFFFFFa", "#FFFFFFFFFFFb", "#FFFFFFFFFFFc",
    "#FFFFFFFFFFFd", "#FFFFFFFFFFFe", "#FFFFFFFFFFe1", "#FFFFFFFFFFe2",
};

namespace {

// Never destroyed: the records outlive everything that may still ask for
// them while the program ends.
std::vector<CliNodeInfo *> &node_list = *new std::vector<CliNodeInfo *>;
bool toolkit_ready = false;

void set_white(CliNodeInfo *info, XColor *c) {
  c->pixel = info->white_pixel;
  c->red = c->green = c->blue = 65535;
}

// The default colormap's colours copied into the private one, so that
// windows of other clients do not change colour while ours has the focus.
// Cells kept for that stay allocated for the life of the program.
void copy_default_colours(CliNodeInfo *info, Colormap def, Colormap copy) {
  Display *d = info->display;
  int n = info->visual.map_entries;
  if (n <= 5) return;
  std::vector<XColor> defs(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) defs[static_cast<std::size_t>(j)].pixel = static_cast<unsigned long>(j);
  XQueryColors(d, def, defs.data(), n);
  XColor five{};
  five.pixel = 5;
  XQueryColor(d, copy, &five);
  const XColor &dfive = defs[5];
  if (five.red == dfive.red && five.green == dfive.green && five.blue == dfive.blue) {
    unsigned long px[77];
    XAllocColorCells(d, copy, False, nullptr, 0, px, 77);
    std::printf("\nCLI: XCopyColormapAndFree worked, however, %d color cells were lost to system.", 77);
    return;
  }
  std::vector<unsigned long> got;
  for (int i = 0; i < n; ++i) {
    unsigned long p;
    if (!XAllocColorCells(d, copy, False, nullptr, 0, &p, 1)) break;
    got.push_back(p);
  }
  std::vector<XColor> st;
  for (unsigned long p : got) {
    // Depth 8 only: every pixel obtained is an index of the default map.
    XColor c = p < defs.size() ? defs[p] : XColor{};
    c.pixel = p;
    c.flags = DoRed | DoGreen | DoBlue;
    st.push_back(c);
  }
  if (!st.empty()) XStoreColors(d, copy, st.data(), static_cast<int>(st.size()));
  std::size_t keep = got.size() >= 200 ? 77 : 0;
  if (got.size() > keep) XFreeColors(d, copy, got.data() + keep, static_cast<int>(got.size() - keep), 0);
  std::printf("\nCLI: XCopyColormapAndFree failed. Forcing copy of default cmap. %d cells lost to system.", 77);
}

void create_private_colormap(CliNodeInfo *info) {
  Display *d = info->display;
  Colormap def = info->default_visual.colormap;
  // Xlib sets up its colour-management record of the screen inside
  // XCopyColormapAndFree while holding the display lock, and deadlocks
  // there on a threaded Xlib; set up beforehand, it is only looked up.
  XcmsDefaultCCC(d, info->screen_num);
  Colormap copy = XCopyColormapAndFree(d, def);
  if (copy) {
    info->visual.colormap = copy;
    info->private_cmap = 1;
    const char *vendor = ServerVendor(d);
    bool installs_own = MaxCmapsOfScreen(info->screen) >= 2 && vendor &&
                        (std::strstr(vendor, "Silicon Graphics") || std::strstr(vendor, "International Business Machines"));
    int c = info->visual.vclass;
    bool fixed = info->visual.info.depth != 8 || c == StaticGray || c == StaticColor || c == TrueColor;
    if (!installs_own && !fixed) copy_default_colours(info, def, copy);
  }
  if (!copy) {
    std::printf("\nCLI: Unable to Create New Colormap as requested.\nUsing Default Colormap ...\n");
    info->visual.colormap = def;
    info->private_cmap = 0;
  } else {
    std::printf("\nCLI: Created New Colormap as requested: class=%d", info->visual.vclass);
  }
  std::fflush(stdout);
}

void fill_display_facts(CliNodeInfo *info, Display *display) {
  info->display = display;
  info->screen_num = DefaultScreen(display);
  info->screen = ScreenOfDisplay(display, info->screen_num);
  info->width = WidthOfScreen(info->screen);
  info->height = HeightOfScreen(info->screen);
  info->root = RootWindowOfScreen(info->screen);
  info->white_pixel = WhitePixelOfScreen(info->screen);
  info->black_pixel = BlackPixelOfScreen(info->screen);
  info->alloc_stop = -1;
  info->ops = &cli_x_ops;

  int depth = DefaultDepthOfScreen(info->screen);
  Visual *dv = DefaultVisualOfScreen(info->screen);
  // The default visual itself: a second visual of the same class and depth
  // would not match the default colormap.
  XVisualInfo templ{};
  templ.screen = info->screen_num;
  templ.depth = depth;
  templ.c_class = dv->c_class;
  templ.visualid = XVisualIDFromVisual(dv);
  int n = 0;
  XVisualInfo *found = XGetVisualInfo(display, VisualScreenMask | VisualDepthMask | VisualClassMask | VisualIDMask,
                                      &templ, &n);
  if (!found || n == 0) {
    std::printf("\nCould Not get default visual !!!\n");
    std::fflush(stdout);
    std::exit(-1);
  }
  CliVisual v{};
  v.depth = depth;
  v.info = found[0];
  v.colormap = DefaultColormapOfScreen(info->screen);
  // Grey levels are written into writable cells; on a static visual the
  // server would refuse those requests with an error that ends the program,
  // so there the visual's own class stays.
  v.vclass = std::getenv("CV_GRAYSCALE") && CLIBdynamic_class(found[0].c_class) ? GrayScale : found[0].c_class;
  v.map_entries = dv->map_entries;
  XFree(found);
  info->default_visual = v;
  info->visual = v;

  if (std::getenv("CV_CREATE_CMAP") && depth >= 3 && depth <= 23) create_private_colormap(info);
  info->image_gc = XCreateGC(display, info->root, 0, nullptr);
}

// Gives the free cells of a 256-entry colormap the complement of their
// mirror pixel's colour (p XOR 255), so that drawing by inversion on pixels
// nobody holds still shows a contrast.
void complement_free_cells(CliNodeInfo *info) {
  const CliColormapOps *ops = info->ops;
  std::vector<unsigned long> got;
  for (int i = 0; i < 256; ++i) {
    unsigned long p;
    if (!ops->alloc_cells(info, &p, 1)) break;
    got.push_back(p);
  }
  XColor all[256];
  for (int j = 0; j < 256; ++j) all[j].pixel = static_cast<unsigned long>(j);
  ops->query(info, all, 256);
  for (unsigned long p : got) {
    // A DirectColor pixel is made of three indexes and may lie above 255:
    // its mirror is then asked of the server rather than read off the table.
    unsigned long q = p ^ 255;
    XColor src;
    if (q < 256) {
      src = all[q];
    } else {
      src.pixel = q;
      ops->query(info, &src, 1);
    }
    XColor c{};
    c.pixel = p;
    c.red = static_cast<unsigned short>(~src.red);
    c.green = static_cast<unsigned short>(~src.green);
    c.blue = static_cast<unsigned short>(~src.blue);
    c.flags = DoRed | DoGreen | DoBlue;
    ops->store(info, &c, 1);
    if (p < 256) all[p] = c;
    if (p < info->pixel_table.size()) info->pixel_table[p] = c;
  }
  if (!got.empty()) ops->free_cells(info, got.data(), static_cast<int>(got.size()));
  int count = 0;
  CLIBloadup_ctable(info->display, &count);
}

void fill_entry(CliNodeInfo *info, CliColorEntry *e, int shared, bool report_parse_error) {
  XColor c{};
  if (!info->ops->parse(info, e->spec, &c)) {
    if (report_parse_error) {
      std::printf("\nError Parsing Color String: [%s] ...\nSetting RGBS to WHITE.\n", e->spec);
      std::fflush(stdout);
    }
    set_white(info, &c);
  }
  c.flags = DoRed | DoGreen | DoBlue;
  e->state = CLIBgetColorCell(info->display, &c, &info->own_pixels, shared);
  e->color = c;
  e->pixel = c.pixel;
}

void fill_mono_entry(CliNodeInfo *info, CliColorEntry *e, bool white) {
  e->color = XColor{};
  e->color.flags = DoRed | DoGreen | DoBlue;
  if (white) set_white(info, &e->color);
  else e->color.pixel = info->black_pixel;
  e->pixel = e->color.pixel;
  e->state = 0;
}

}  // namespace

CliNodeInfo **CLIGetNodeInfoList(int *count) {
  if (count) *count = static_cast<int>(node_list.size());
  return node_list.data();
}

CliNodeInfo *CLIAddNodeInfo(CliNodeInfo *info) {
  if (!info->ops) info->ops = &cli_x_ops;
  info->alloc_stop = -1;
  // Listed before it is filled, so the colour code run during the set-up
  // finds the record.
  node_list.push_back(info);
  CLIInitialize(info->display, info);
  return info;
}

CliNodeInfo *CLIGetNodeInfo(Display *display) {
  for (CliNodeInfo *info : node_list)
    if (info->display == display) return info;
  auto *info = new (std::nothrow) CliNodeInfo{};
  if (!info) {
    std::printf("\nCLIGetNode: Could allocate memory for system info.\n");
    std::fflush(stdout);
    std::exit(-1);
  }
  node_list.push_back(info);
  fill_display_facts(info, display);
  CLIInitialize(display, info);
  return info;
}

int CLIInitialize(Display *display, CliNodeInfo *info) {
  info->own_pixels.count = 0;
  if (!info->colorlib_ready) CLIBinit(display, info);
  int entries = info->visual.map_entries;
  for (int i = 0; i < CLI_CUSTOM_COLORS; ++i) {
    CliColorEntry *e = &info->custom_colors[i];
    std::snprintf(e->spec, sizeof e->spec, "%s", cli_custom_specs[i]);
    e->name = nullptr;
  }
  for (int i = 0; i < CLI_STD_COLORS; ++i) {
    CliColorEntry *e = &info->std_colors[i];
    std::snprintf(e->spec, sizeof e->spec, "%s", cli_std_colors[i].spec);
    e->name = cli_std_colors[i].name;
  }
  if (info->visual.vclass == DirectColor) CLIBload_direct_ramp(info);
  if (entries != 2) {
    // Custom colours first, each on a private cell while one is free, so
    // the colour selector can change them in place.
    for (CliColorEntry &e : info->custom_colors) fill_entry(info, &e, 0, false);
    for (CliColorEntry &e : info->std_colors) fill_entry(info, &e, 1, true);
  } else {
    // Monochrome: no cells, white is white and everything else black.
    for (int i = 0; i < CLI_STD_COLORS; ++i) fill_mono_entry(info, &info->std_colors[i], i == 0);
    for (int i = 0; i < CLI_CUSTOM_COLORS; ++i) fill_mono_entry(info, &info->custom_colors[i], i == 0);
  }
  // On DirectColor the free cells keep the ramp that pictures and colours
  // are shown through.
  if (entries == 256 && CLIBdynamic_class(info->visual.vclass) && info->visual.vclass != DirectColor)
    complement_free_cells(info);
  return 1;
}

CliNodeInfo *CVXopen(const char *name, const char *display_name, int *argc, char **argv) {
  bool named = display_name && *display_name;
  if (named) {
    for (CliNodeInfo *info : node_list)
      if (std::strcmp(info->display_name, display_name) == 0) return info;
  }
  if (!toolkit_ready) {
    MrmInitialize();
    XtToolkitInitialize();
    toolkit_ready = true;
  }
  XtAppContext app = XtCreateApplicationContext();
  int no_args = 0;
  Display *display = XtOpenDisplay(app, named ? display_name : nullptr, name, name, nullptr, 0,
                                   argc ? argc : &no_args, argv);
  if (!display) {
    if (named) {
      XtDestroyApplicationContext(app);
      return nullptr;
    }
    std::printf("\nXtOpenDisplay failed: Unable to open default display.\n");
    std::printf("%s\n", CLIdisplayHint(argc ? *argc : 0, argv).c_str());
    std::fflush(stdout);
    std::exit(-1);
  }
  CVguard_waiting_pastes(display);
  CliNodeInfo *info = CLIGetNodeInfo(display);
  std::snprintf(info->display_name, sizeof info->display_name, "%s", named ? display_name : DisplayString(display));
  // A server that reports no physical size keeps the previous figure
  // rather than dividing by zero.
  double mm = WidthMMOfScreen(info->screen);
  if (mm > 0) DPI = static_cast<int>(info->width / (mm / 25.4));

  Arg args[2];
  XtSetArg(args[0], XtNvisual, info->visual.info.visual);
  XtSetArg(args[1], XtNcolormap, info->visual.colormap);
  Widget shell = XtAppCreateShell(name, name, applicationShellWidgetClass, display, args, 2);
  if (!shell) {
    std::printf("\nXtAppCreateShell failed: Unable to create applicationShellWidgetClass toplevel Widget.\n");
    std::fflush(stdout);
    std::exit(-1);
  }
  info->shell = shell;
  info->app = app;
  return info;
}
