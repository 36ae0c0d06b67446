// Run windows: the table of 20 windows, the window icons, the default
// window the engine opens on demand, and destroying windows.
#include "icons/runwin.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xutil.h>
#include <Xm/BulletinB.h>
#include <Xm/DrawingA.h>
#include <Xm/MwmUtil.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>
#include <poll.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/escape.h"
#include "core/globals.h"
#include "core/param.h"
#include "core/report.h"
#include "core/runstate.h"
#include "core/startup.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/drawicons.h"
#include "icons/ifvar.h"
#include "icons/rwaction.h"
#include "icons/areas.h"
#include "icons/syscolor.h"
#include "icons/textfield.h"
#include "lib/display.h"
#include "lib/fonts.h"
#include "lib/words.h"
#include "lib/xutil.h"
#include "smo/smo.h"

// Keeps the run windows in a fixed table and creates, selects, finds and destroys them. A row is
// in use while its dialog is not null; CURRENT_WINDOW is the row the icons work on, and user_index
// holds the names. Both ways of creating a window claim a row, fill a Build and pass it to
// build_window, which makes the widgets, GC and pixmap and waits until the window shows.
// Destroying clears the row for reuse. When the current window moves to another display, the
// default colours are converted, since pixel values belong to one display.
RunWindow rwins[MAX_RUN_WINDOWS];
// Heap strings owned by this table and replaced through set_name; an entry is null until its first
// name, which name_of turns into an empty text.
char *user_index[MAX_RUN_WINDOWS];
CtrlSeq ctrl_seq_hit[MAX_RUN_WINDOWS];
CtrlSeq ctrl_seq_hlp[MAX_RUN_WINDOWS];
int TOTAL_RUN_WINDOWS = MAX_RUN_WINDOWS;
int WINDOW_COUNT = 0;
// The dialog being torn down while destroy_window works on it; null again when that is done.
Widget BRVdestroy_flag = nullptr;

namespace {

constexpr int VERB_CENTRE = 114;
constexpr int VERB_RESIZABLE = 264;
constexpr const char *DRAWING_AREA_NAME = "Runtime Graphic Window";
constexpr const char *DEFAULT_TITLE = "Corvane Run Window";
constexpr int COLOR_TEXT_MAX = 127;
constexpr int NAME_MAX_LEN = 255;
// Window creation waits for the window manager (or the server) to show the
// window; a window that never becomes viewable must not hang the run.
constexpr int VIEWABLE_WAIT_MS = 5000;

// Catches the protocol errors of one request, so that a refused pixmap is
// reported instead of ending the program in Xlib's default handler.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display *d) : display_(d) {
    // Errors of requests sent earlier must reach the previous handler, so they are flushed out
    // before this one is installed.
    XSync(display_, False);
    failed_ = false;
    previous_ = XSetErrorHandler(handler);
  }
  ~XErrorTrap() { XSetErrorHandler(previous_); }
  // X errors arrive later than the call that caused them. The round trip brings them in, so this
  // must be asked before the trap goes out of scope.
  bool failed() {
    XSync(display_, False);
    return failed_;
  }

 private:
  static int handler(Display *, XErrorEvent *) {
    failed_ = true;
    return 0;
  }
  Display *display_;
  int (*previous_)(Display *, XErrorEvent *);
  // Static because an Xlib error handler gets no pointer of its own; two traps at once would share
  // this flag.
  static inline bool failed_ = false;
};

bool lower_contains(const std::string &text, const char *word) { return text.find(word) != std::string::npos; }

void set_name(int n, const char *name) {
  // The old text is freed before the new one is copied, so `name` must not point into
  // user_index[n].
  std::free(user_index[n]);
  user_index[n] = strdup(name ? name : "");
}

const char *name_of(int n) { return user_index[n] ? user_index[n] : ""; }

// The first open window with this name (letter case ignored), else -1.
int find_by_name(const char *name) {
  for (int i = 0; i < TOTAL_RUN_WINDOWS && i < MAX_RUN_WINDOWS; ++i)
    if (rwins[i].dialog && strcasecmp(name_of(i), name) == 0) return i;
  return -1;
}

int first_free_slot() {
  for (int i = 0; i < TOTAL_RUN_WINDOWS && i < MAX_RUN_WINDOWS; ++i)
    if (!rwins[i].dialog) return i;
  return -1;
}

// A slot's text, or an empty text when the icon has no such slot.
const char *slot_text(IcoPacket *icon, int k, char *buf, int size) {
  buf[0] = '\0';
  if (k < icon->nslots) RUNget_icondata(icon, k, buf, size);
  return buf;
}

// A slot's verb: its own word id, or the verb its value names.
int slot_verb(IcoPacket *icon, int k) {
  if (k >= icon->nslots) return 0;
  int id = _RUNget_id(icon, k);
  if (id <= SLOT_ID_MAXWORD) return RUNMapID(icon, k, id);
  return LIB_GetVerbID(_RUNget_data(icon, k));
}

// Slot 0's word, or its text up to the first comma, as a verb.
int rect_verb(IcoPacket *icon) {
  if (icon->nslots < 1) return 0;
  int id = _RUNget_id(icon, 0);
  if (id <= SLOT_ID_MAXWORD) return RUNMapID(icon, 0, id);
  std::string text = _RUNget_data(icon, 0);
  std::size_t comma = text.find(',');
  if (comma != std::string::npos) text.resize(comma);
  return LIB_GetVerbID(text.c_str());
}

// Sets the stop flag and hands the link through, so that a handler can report, stop and return in
// one statement.
IcoHandle stop_run(IcoHandle result) {
  meta_v |= META_STOP;
  return result;
}

void report(const std::string &text) { CVbeep(0, text.c_str()); }

// Climbs the parents, starting with the widget itself; null when the widget is null or no shell is
// found.
Widget shell_of(Widget w) {
  while (w && !XtIsShell(w)) w = XtParent(w);
  return w;
}

// Pumps every display's events until the window is viewable.
void wait_viewable(Display *display, Window window) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(VIEWABLE_WAIT_MS);
  // Xlib buffers requests; a map request still in the buffer would never make the window viewable.
  XFlush(display);
  for (;;) {
    CVprocessEventsPending();
    if (isviewable(display, window)) return;
    if (std::chrono::steady_clock::now() >= deadline) return;
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    // Wakes early for an event on this connection; the 5 ms limit lets the loop also serve other
    // displays and test the deadline.
    poll(&p, 1, 5);
  }
}

void set_mwm_bits(Widget dialog, int functions, int decorations) {
  // The dialog and the shell around it both get the change.
  for (Widget w : {dialog, XtParent(dialog)}) {
    if (functions) remove_funct(w, functions);
    if (decorations) remove_decor(w, decorations);
  }
}

// What the two creations share, from the dialog to the viewable window.
struct Build {
  CliNodeInfo *info;
  Widget parent;
  int slot;
  std::string dialog_name;
  std::string title;
  int x, y, width, height;
  unsigned long background;
  RwOptions options;
  bool is_default;
  bool placed;   // a default window given a place of its own
};

enum class BuildResult { ok, no_gc, no_pixmap };

Widget make_drawing_area(Widget parent, int width, int height, unsigned long background) {
  Arg a[12];
  int n = 0;
  XtSetArg(a[n], XmNwidth, width); ++n;
  XtSetArg(a[n], XmNheight, height); ++n;
  XtSetArg(a[n], XmNbackground, background); ++n;
  XtSetArg(a[n], XmNborderWidth, 0); ++n;
  XtSetArg(a[n], XmNmarginWidth, 0); ++n;
  XtSetArg(a[n], XmNmarginHeight, 0); ++n;
  XtSetArg(a[n], XmNshadowThickness, 0); ++n;
  XtSetArg(a[n], XmNresizePolicy, XmRESIZE_NONE); ++n;
  XtSetArg(a[n], XmNtranslations, grapht_table); ++n;
  // The widget is returned unmanaged; build_window manages it once the window object is set up.
  return XmCreateDrawingArea(parent, const_cast<char *>(DRAWING_AREA_NAME), a, static_cast<Cardinal>(n));
}

BuildResult build_window(const Build &b) {
  RunWindow &rw = rwins[b.slot];
  Display *display = b.info->display;
  const RwOptions &o = b.options;
  bool titled = !b.title.empty();

  // Used for two argument lists in turn, of at most 9 and 11 entries; a new resource must keep
  // within the 16.
  Arg a[16];
  int n = 0;
  XmString title = nullptr;
  XtSetArg(a[n], XmNresizePolicy, XmRESIZE_NONE); ++n;
  XtSetArg(a[n], XmNnoResize, o.resize ? False : True); ++n;
  XtSetArg(a[n], XmNmarginWidth, 0); ++n;
  XtSetArg(a[n], XmNmarginHeight, 0); ++n;
  // Motif would otherwise centre the dialog over its parent and ignore the x and y set next.
  XtSetArg(a[n], XmNdefaultPosition, False); ++n;
  XtSetArg(a[n], XmNx, b.x); ++n;
  XtSetArg(a[n], XmNy, b.y); ++n;
  if (titled) {
    title = XmStringCreate(const_cast<char *>(b.title.c_str()), const_cast<char *>("ISO8859-1"));
    XtSetArg(a[n], XmNdialogTitle, title); ++n;
  }
  if (o.modal) {
    XtSetArg(a[n], XmNdialogStyle, XmDIALOG_SYSTEM_MODAL); ++n;
  }
  Widget dialog = XmCreateBulletinBoardDialog(b.parent, const_cast<char *>(b.dialog_name.c_str()), a,
                                              static_cast<Cardinal>(n));
  if (title) XmStringFree(title);
  rw.dialog = dialog;
  // Motif returns the bulletin board and not the dialog shell it made around it; the shell is the
  // parent.
  Widget shell = XtParent(dialog);

  // An untitled window that is not the default one loses its frame decorations.
  if (b.is_default || titled) CVadd_all_MWM(dialog);
  else trim_motif_popup_decor(dialog);
  if (!o.resize) remove_resize_function(dialog);
  if (o.no_close) remove_close_function(dialog);
  if (o.no_minimize) set_mwm_bits(dialog, MWM_FUNC_MINIMIZE, MWM_DECOR_MINIMIZE);
  if (o.no_maximize) set_mwm_bits(dialog, MWM_FUNC_MAXIMIZE, MWM_DECOR_MAXIMIZE);

  XtVaSetValues(dialog, XmNheight, b.height, XmNwidth, b.width, XmNbackground, b.background, XmNborderWidth, 0,
                nullptr);

  int dw = b.info->width, dh = b.info->height;
  if (o.scrollbar) {
    n = 0;
    XtSetArg(a[n], XmNwidth, b.width); ++n;
    XtSetArg(a[n], XmNheight, b.height); ++n;
    XtSetArg(a[n], XmNbackground, b.background); ++n;
    XtSetArg(a[n], XmNborderWidth, 0); ++n;
    XtSetArg(a[n], XmNmarginWidth, 0); ++n;
    XtSetArg(a[n], XmNmarginHeight, 0); ++n;
    XtSetArg(a[n], XmNshadowThickness, 0); ++n;
    XtSetArg(a[n], XmNtranslations, grapht_table); ++n;
    XtSetArg(a[n], XmNscrollingPolicy, XmAUTOMATIC); ++n;
    XtSetArg(a[n], XmNscrollBarDisplayPolicy, XmSTATIC); ++n;
    XtSetArg(a[n], XmNvisualPolicy, XmCONSTANT); ++n;
    rw.scrolled = XmCreateScrolledWindow(dialog, const_cast<char *>(DRAWING_AREA_NAME), a,
                                         static_cast<Cardinal>(n));
    // The drawing area is as large as the display while the scrolled window keeps the asked size:
    // a 400x300 window on a 1920x1080 display scrolls over 1920x1080.
    rw.drawing_area = make_drawing_area(rw.scrolled, dw, dh, b.background);
  } else {
    rw.scrolled = nullptr;
    bool full = b.is_default;
    rw.drawing_area = make_drawing_area(dialog, full ? dw : b.width, full ? dh : b.height, b.background);
  }

  CVInitWindowObj(display, b.slot);

  XtManageChild(rw.drawing_area);
  if (rw.scrolled) XtManageChild(rw.scrolled);
  XtManageChild(dialog);
  // The X windows exist only from here on; the XtWindow calls below depend on it.
  XtRealizeWidget(shell);
  // A dialog shell has no icon-name resource: the window gets it directly.
  XSetIconName(display, XtWindow(shell), b.is_default ? DEFAULT_TITLE : b.title.c_str());

  rw.display = display;
  rw.screen = b.info->screen;
  rw.screen_num = b.info->screen_num;
  rw.window = XtWindow(rw.drawing_area);
  rw.titled = titled ? 1 : 0;
  XFlush(display);
  // The attributes supply the depth for the pixmap, which must match the window's for copying
  // between the two.
  XGetWindowAttributes(display, rw.window, &rw.attributes);
  rw.gc = XCreateGC(display, rw.window, 0, nullptr);
  if (!rw.gc) return BuildResult::no_gc;

  // A window that can grow to the display (or scroll over it) keeps the
  // whole display's picture; others keep only their own size.
  bool full = b.is_default || o.scrollbar || (o.resize && !o.no_maximize && titled && !o.modal);
  int pw = full ? dw : b.width, ph = full ? dh : b.height;
  {
    // XCreatePixmap returns an id even if the server refuses the memory, so only the trap shows
    // the failure. The block puts the old handler back right after it.
    XErrorTrap trap(display);
    rw.pixmap = XCreatePixmap(display, rw.window, static_cast<unsigned>(pw), static_cast<unsigned>(ph),
                              static_cast<unsigned>(rw.attributes.depth));
    // The id of a refused pixmap is dropped so that destroy_window does not free it.
    if (trap.failed()) rw.pixmap = 0;
  }
  if (!rw.pixmap) return BuildResult::no_pixmap;
  XSetForeground(display, rw.gc, b.background);
  // A new pixmap has undefined contents; it starts out in the window's background colour.
  XFillRectangle(display, rw.pixmap, rw.gc, 0, 0, static_cast<unsigned>(pw), static_cast<unsigned>(ph));

  window_add_handlers(b.slot);
  XtVaSetValues(shell, XmNinput, True, nullptr);
  if (!b.is_default) {
    CVPositionRunWindow(display, dialog, b.x, b.y);
    XMapWindow(display, XtWindow(shell));
    XMapWindow(display, XtWindow(dialog));
    XMapWindow(display, rw.window);
    set_destroy_cb(shell, CV_WMdelete, nullptr);
  } else if (b.placed) {
    CVPositionRunWindow(display, dialog, b.x, b.y);
  }
  wait_viewable(display, XtWindow(dialog));
  if (b.is_default) {
    // The server answers a focus request for a window that is not viewable with an error, and the
    // wait above may have run out.
    if (isviewable(display, XtWindow(dialog)))
      XSetInputFocus(display, XtWindow(dialog), RevertToNone, CurrentTime);
    set_destroy_cb(shell, CV_WMdelete, nullptr);
  }
  loadup_ctable(display);
  return BuildResult::ok;
}

// The -geometry of the command line, which the toolkit keeps as the main
// shell's geometry, gives the first run window of the program its size and
// place (the main shell itself is never shown). Only the first window: the
// later ones are the application's. True when it gave a place.
bool first_window_geometry(const CliNodeInfo *info, int &x, int &y, int &width, int &height) {
  static bool used = false;
  if (used) return false;
  // Set before the other tests, so the first call uses up the chance even if its window is on
  // another display or no geometry was given.
  used = true;
  if (info->display != top_display || !top_level) return false;
  String spec = nullptr;
  XtVaGetValues(top_level, XtNgeometry, &spec, nullptr);
  if (!spec || !*spec) return false;
  int gx = 0, gy = 0;
  unsigned gw = 0, gh = 0;
  const int given = XParseGeometry(spec, &gx, &gy, &gw, &gh);
  // Limits the size to the screen: a width of 5000 on a 1920 pixel screen becomes 1920. A part
  // that was not given leaves the caller's value as it is.
  if ((given & WidthValue) && gw > 0) width = static_cast<int>(std::min(gw, static_cast<unsigned>(info->width)));
  if ((given & HeightValue) && gh > 0) height = static_cast<int>(std::min(gh, static_cast<unsigned>(info->height)));
  // A negative offset counts from the right or bottom edge of the screen.
  if (given & XValue) x = (given & XNegative) ? info->width - width + gx : gx;
  // Needs the final size, so width and height come first: 400x300-10-20 on 1920x1080 gives x =
  // 1920 - 400 - 10 = 1510 and y = 1080 - 300 - 20 = 760.
  if (given & YValue) y = (given & YNegative) ? info->height - height + gy : gy;
  return (given & (XValue | YValue)) != 0;
}

}  // namespace

// Looks for words anywhere in the text, whatever their case or separators; null or empty text
// leaves all options off.
RwOptions RWparse_options(const char *text) {
  std::string t = text ? text : "";
  for (char &c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  RwOptions o{};
  // The text "no-resize" also contains "resize", hence the second search. A plain "yes" is
  // accepted as well, but only as the whole text.
  o.resize = (lower_contains(t, "resize") && !lower_contains(t, "no-resize")) || t == "yes";
  o.scrollbar = lower_contains(t, "scrollbar") && !lower_contains(t, "no-scrollbar");
  o.modal = lower_contains(t, "modal") && !lower_contains(t, "no-modal");
  o.no_close = lower_contains(t, "no-close");
  o.no_minimize = lower_contains(t, "no-minimize");
  o.no_maximize = lower_contains(t, "no-maximize");
  return o;
}

RwGeometry RWfit_geometry(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                          int display_width, int display_height, bool centre) {
  // The arguments are unsigned 16-bit values, so a negative position arrives as a large one: -5 is
  // 65531, fails the next test and becomes 0.
  RwGeometry g{x, y, width, height};
  if (g.x > display_width - 20) g.x = 0;
  if (g.y > display_height - 20) g.y = 0;
  // Sizes below 20 pixels or beyond the display become the full display size, so 0 or a missing
  // size fills it.
  if (g.width < 20 || g.width > display_width) g.width = display_width;
  if (g.height < 20 || g.height > display_height) g.height = display_height;
  // Comes last because it needs the corrected size: 800x600 on 1920x1080 is placed at 560, 240.
  if (centre) {
    g.x = (display_width - g.width) / 2;
    g.y = (display_height - g.height) / 2;
  }
  return g;
}

IcoHandle window_create_proc(CvHandle, IcoPacket *icon) {
  // Type 112 creates the window named "window" and numbers its slots differently: title 1,
  // resizing 2, colour 3. Other types have size 1, title 2, options 3, colour 4, name 5 and
  // display 6.
  bool fixed_name = icon->type == 112;
  CliNodeInfo *main_info = CLIGetNodeInfo(top_display);
  // Read before CURRENT_WINDOW changes, because the default colours are pixels of this display.
  Display *from = RUNcurrent_display();

  RunRect r{};
  int count = RUNparse_icondata(icon, 0, &r, 4);
  std::uint16_t x = static_cast<std::uint16_t>(r.x), y = static_cast<std::uint16_t>(r.y);
  std::uint16_t w = static_cast<std::uint16_t>(r.width), h = static_cast<std::uint16_t>(r.height);
  // Without four numbers in slot 0 the size comes from slot 1; its two values land in the x and y
  // fields of `s`.
  if (count != 4 && !fixed_name) {
    RunRect s{};
    RUNparse_icondata(icon, 1, &s, 2);
    w = static_cast<std::uint16_t>(s.x);
    h = static_cast<std::uint16_t>(s.y);
  }
  RwGeometry g = RWfit_geometry(x, y, w, h, main_info->width, main_info->height, rect_verb(icon) == VERB_CENTRE);

  char buf[NAME_MAX_LEN + 1];
  std::string name = fixed_name ? "window" : slot_text(icon, 5, buf, sizeof buf);
  CliNodeInfo *info = main_info;
  if (!fixed_name) {
    // An icon without slot 6 names no display, so its window opens on the main one.
    if (icon->nslots < 7) {
      CVChangeDefaultRGBs(from, top_display);
    } else {
      std::string where = slot_text(icon, 6, buf, sizeof buf);
      if (where.empty() || strcasecmp(where.c_str(), "0:0") == 0) {
        VARset_sys_var(SV_DISPLAY_OPEN, "TRUE");
      } else {
        int argc = 1;
        char prog[] = "corvano";
        char *argv[] = {prog, nullptr};
        info = CVXopen("CORVANE", where.c_str(), &argc, argv);
        if (!info) {
          VARset_sys_var(SV_DISPLAY_OPEN, "FALSE");
          report("Error [CreateRunWindow] : Window Id [" + name + "]" + "\nCould Not Open Display: " + where);
          return icon->next;
        }
        VARset_sys_var(SV_DISPLAY_OPEN, "TRUE");
        CVadd_actions(info->app);
        CVChangeDefaultRGBs(from, info->display);
      }
    }
  }

  char color[COLOR_TEXT_MAX + 1];
  slot_text(icon, fixed_name ? 3 : 4, color, sizeof color);
  // A pixel value holds for one display only, so the colour is looked up where the window will
  // open.
  unsigned long background = cv__find_color(info->display, color);

  RwOptions options{};
  if (fixed_name) {
    options.resize = slot_verb(icon, 2) == VERB_RESIZABLE;
  } else {
    options = RWparse_options(slot_text(icon, 3, buf, sizeof buf));
  }

  // Names are unique among open windows. Type 112 replaces the earlier window of its name, while
  // other types stop the run.
  if (find_by_name(name.c_str()) >= 0) {
    if (!fixed_name) {
      report("Error [CreateRunWindow] : Window Id [" + name + "] Already exists.");
      return stop_run(ICO_NONE);
    }
    window_destroy_by_name(name.c_str());
  }

  // Searched after a window of the same name was destroyed, so its row can be taken again even
  // when the table was full.
  int slot = first_free_slot();
  if (slot < 0) {
    report("WindowCreate> BAD INDEX : Ran out of Window memory space.");
    return stop_run(ICO_NONE);
  }
  // Applied after RWfit_geometry, so a command-line geometry wins over the icon's. The result is
  // not needed: build_window positions these windows in any case.
  first_window_geometry(info, g.x, g.y, g.width, g.height);
  CURRENT_WINDOW = slot;
  RunWindow &rw = rwins[slot];
  // Clears what an earlier window left in the row before build_window fills it.
  rw = RunWindow{};
  rw.width = g.width;
  rw.x = g.x;
  rw.y = g.y;
  rw.height = g.height;
  rw.scrolled = nullptr;
  set_name(slot, name.c_str());

  Build b{};
  b.info = info;
  b.parent = info->shell ? info->shell : top_level;
  b.slot = slot;
  b.title = slot_text(icon, fixed_name ? 1 : 2, buf, sizeof buf);
  b.dialog_name = b.title;
  b.x = g.x;
  b.y = g.y;
  b.width = g.width;
  b.height = g.height;
  b.background = background;
  b.options = options;
  b.is_default = false;
  switch (build_window(b)) {
    case BuildResult::no_gc:
      report("CreateWindow > \nCould not Graphics Context.");
      return stop_run(icon->next);
    case BuildResult::no_pixmap:
      report("CreateWindow > Could not create Pixmap memory to build window.");
      return stop_run(ICO_NONE);
    case BuildResult::ok:
      break;
  }
  return icon->next;
}

// Returns 1 when the window was built and 0 otherwise; a name clash is reported but, unlike the
// other failures, does not set the stop flag.
int cv__create_default_window(void *, IcoPacket *) {
  CliNodeInfo *info = CLIGetNodeInfo(top_display);
  int slot = first_free_slot();
  if (slot < 0) {
    report("WindowCreate> BAD INDEX : Ran out of Window memory space.");
    meta_v |= META_STOP;
    return 0;
  }
  if (find_by_name("window") >= 0) {
    report("Error [CreateRunWindow] : Window Id [window] Already exists.");
    return 0;
  }
  int x = 0, y = 0, width = info->width, height = info->height;
  // Without a place from the command line, build_window makes no positioning call for this window.
  const bool placed = first_window_geometry(info, x, y, width, height);
  CURRENT_WINDOW = slot;
  RunWindow &rw = rwins[slot];
  rw = RunWindow{};
  rw.x = x;
  rw.y = y;
  rw.width = width;
  rw.height = height;
  set_name(slot, "window");

  Build b{};
  b.info = info;
  b.parent = top_level;
  b.slot = slot;
  b.dialog_name = "RunWindow";
  b.title = DEFAULT_TITLE;
  b.x = x;
  b.y = y;
  b.width = width;
  b.height = height;
  b.placed = placed;
  b.background = cv__find_color(top_display, "WHITE");
  b.options.resize = true;
  b.is_default = true;
  switch (build_window(b)) {
    case BuildResult::no_gc:
      report("CreateDefaultWindow > \nCould not create Graphics Context.");
      meta_v |= META_STOP;
      return 0;
    case BuildResult::no_pixmap:
      report("CreateDefaultWindow > \nCould not create Pixmap memory to build window.");
      meta_v |= META_STOP;
      return 0;
    case BuildResult::ok:
      break;
  }
  return 1;
}

// An empty or unknown name stops the run.
IcoHandle window_set_proc(CvHandle, IcoPacket *icon) {
  char buf[NAME_MAX_LEN + 1];
  std::string name = slot_text(icon, 0, buf, sizeof buf);
  if (name.empty()) {
    report("Error (WINDOW_SET): Window Id Must not Be Null.");
    return stop_run(ICO_NONE);
  }
  int n = find_by_name(name.c_str());
  if (n < 0) {
    report("Error (WINDOW_SET): Window Id [ " + name + " ] not found.");
    return stop_run(ICO_NONE);
  }
  Display *from = RUNcurrent_display();
  CURRENT_WINDOW = n;
  CVChangeDefaultRGBs(from, rwins[n].display);
  return icon->next;
}

IcoHandle window_destroy_proc(CvHandle, IcoPacket *icon) {
  char buf[NAME_MAX_LEN + 1];
  const char *name = slot_text(icon, 0, buf, sizeof buf);
  // An empty name is no error here: the flow simply goes on.
  if (!*name) return icon->next;
  return window_destroy_by_name(name) ? icon->next : ICO_NONE;
}

int window_destroy_by_name(const char *name) {
  int n = find_by_name(name);
  if (n < 0) {
    report(std::string("Error (WINDOW_DESTROY): Window Id [ ") + name + " ] not found.");
    std::printf("\nUSER_INDEX DUMP ...\n");
    for (int i = 0; i < MAX_RUN_WINDOWS; ++i) std::printf("\n%s", name_of(i));
    std::printf("\n");
    std::fflush(stdout);
    meta_v |= META_STOP;
    return 0;
  }
  Display *from = RUNcurrent_display();
  // The highest open row becomes current: with rows 0, 1 and 4 open, destroying a current row 4
  // selects 1. When none is left, CURRENT_WINDOW stays -1.
  if (n == CURRENT_WINDOW) {
    CURRENT_WINDOW = -1;
    for (int i = MAX_RUN_WINDOWS - 1; i >= 0; --i)
      if (i != n && rwins[i].dialog) {
        CURRENT_WINDOW = i;
        break;
      }
  }
  destroy_window(n);
  set_name(n, "");
  rwins[n].scrolled = nullptr;
  // With no window left the second argument is the main display, so the colours return there.
  CVChangeDefaultRGBs(from, RUNcurrent_display());
  return 1;
}

// Widgets go first, then the pixmap and GC. A bad index or a free row is only printed to the
// standard output.
void destroy_window(int n) {
  if (n < 0 || n >= TOTAL_RUN_WINDOWS || n >= MAX_RUN_WINDOWS || !rwins[n].dialog) {
    unsigned widget = 0;
    if (n >= 0 && n < MAX_RUN_WINDOWS)
      widget = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(rwins[n].dialog));
    std::printf("\nerror attempting to destroy window | index = %d widget = %x\n", n, widget);
    std::fflush(stdout);
    return;
  }
  RunWindow &rw = rwins[n];
  // A text widget belonging to the drawing area is removed while that area still exists, since the
  // lookup goes by the area.
  if (lookup_text_widget(rw.drawing_area)) DESTROY_TEXT_WIDGET(rw.drawing_area);
  XtUnmanageChild(rw.dialog);
  if (rw.snapshot) {
    XDestroyImage(rw.snapshot);
    rw.snapshot = nullptr;
  }
  BRVdestroy_flag = rw.dialog;
  CVdestroyAllObjs(n);
  CVDeleteWindowObj(n);
  UtDestroyWidget(rw.dialog);   // its dialog shell goes with it
  rw.dialog = nullptr;
  // A free slot must not be found by a widget that now lives elsewhere.
  rw.scrolled = nullptr;
  rw.drawing_area = nullptr;
  Display *display = rw.display;
  if (rw.pixmap) XFreePixmap(display, rw.pixmap);
  rw.pixmap = 0;
  if (rw.gc) XFreeGC(display, rw.gc);
  rw.gc = nullptr;
  rw.window = 0;
  // The row's widget fields are already null, so find_tag and RUN_window_config pass over it while
  // these events are served.
  CVprocessEventsPending();
  if (display) XSynchronize(display, False);
  set_name(n, "");
  BRVdestroy_flag = nullptr;
}

// Accepts a window's dialog or drawing area, not the scrolled window between them; null or an
// unknown widget gives -1.
int find_tag(Widget w) {
  if (!w) return -1;
  for (int i = 0; i < MAX_RUN_WINDOWS; ++i)
    if (rwins[i].dialog && (rwins[i].dialog == w || rwins[i].drawing_area == w)) return i;
  return -1;
}

void CVPositionRunWindow(Display *display, Widget dialog, int x, int y) {
  Widget shell = shell_of(dialog);
  if (!shell) return;
  XtRealizeWidget(shell);
  XWindowAttributes a{};
  XGetWindowAttributes(display, XtWindow(dialog), &a);
  CliNodeInfo *info = CLIGetNodeInfo(display);
  // The far edge is corrected before the near one, so a window larger than the screen ends at 0.
  // For x = 1800 and width 400 on 1920 pixels, x becomes 1520.
  if (x + a.width > info->width) x = info->width - a.width;
  if (x < 0) x = 0;
  if (y + a.height > info->height) y = info->height - a.height;
  if (y < 0) y = 0;
  XtVaSetValues(shell, XmNx, x, XmNy, y, nullptr);
  XSizeHints hints{};
  long supplied = 0;
  // Reads the present hints first so that only the position changes in them.
  XGetWMNormalHints(display, XtWindow(shell), &hints, &supplied);
  // USPosition marks the position as the user's choice, which window managers usually honour
  // instead of placing the window themselves.
  hints.flags |= USPosition;
  hints.x = x;
  hints.y = y;
  XSetWMNormalHints(display, XtWindow(shell), &hints);
}

static void wait_popup_viewable(Display *display, Widget popup) {
  // An unrealized popup has no X window to wait for.
  if (!XtIsRealized(popup)) return;
  XtAppContext app = XtWidgetToApplicationContext(popup);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(VIEWABLE_WAIT_MS);
  while (!isviewable(display, XtWindow(popup)) && std::chrono::steady_clock::now() < deadline) {
    XSync(display, False);
    while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    poll(&p, 1, 5);
  }
}

void CVPositionPopup(Display *display, Widget popup, int x, int y) {
  // The frame can be measured only once the popup is on the screen, so each move is preceded by a
  // wait.
  wait_popup_viewable(display, popup);
  CVmv_popup(display, popup, x, y);
  wait_popup_viewable(display, popup);
  Window frame = CV_GetMwmShell(popup);
  if (!frame) return;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, frame, &a)) return;
  // Moves by the opposite of the error the frame caused: asked for 100 and found at 105, it
  // requests 2 * 100 - 105 = 95.
  if (a.x != x || a.y != y) CVmv_popup(display, popup, 2 * x - a.x, 2 * y - a.y);
}

Window CV_GetMwmShell(Widget w) {
  if (!w || !XtParent(w) || !XtIsRealized(XtParent(w))) return 0;
  Display *d = XtDisplay(w);
  Window win = XtWindow(XtParent(w));
  // Goes up two levels from the shell's window, which fits a window manager that wraps it in two
  // windows. A shell directly under the root gives 0, as the root has no parent.
  for (int level = 0; level < 2; ++level) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, win, &root, &parent, &children, &count)) return 0;
    // Only the parent is wanted, but Xlib allocates the list of children too and the caller must
    // free it.
    if (children) XFree(children);
    win = parent;
    if (!win) return 0;
  }
  return win;
}

void CVChangeDefaultRGBs(Display *from, Display *to) {
  if (!from || !to || from == to) return;
  CliNodeInfo *src = CLIGetNodeInfo(from);
  // The largest pixel the display's depth allows, 0xffffff for 24 bits. At 32 bits or more the
  // shift could overflow, so all bits are set instead.
  unsigned long limit = src->visual.depth >= 32 ? ~0ul : (1ul << src->visual.depth) - 1;
  for (unsigned long *pixel : {&OUTLINE_COLOR, &FILL_COLOR, &SCREEN_COLOR}) {
    if (*pixel > limit) continue;   // not a pixel of that display
    XColor c{};
    c.pixel = *pixel;
    XQueryColor(from, src->visual.colormap, &c);
    c.flags = DoRed | DoGreen | DoBlue;
    // The colour goes in as red, green and blue, and the matching pixel of the target display is
    // read back from the same structure.
    cv__best_color_match(to, &c);
    *pixel = c.pixel;
  }
}

void Rfocus_event(Widget, XtPointer window, XEvent *event, Boolean *) {
  // The pointer is not an address: window_add_handlers packs the row number into it.
  long n = reinterpret_cast<long>(window);
  if (event && event->type == EnterNotify) CVswapObjs(static_cast<int>(n));
  else CVLeaveWindow();
}

void window_add_handlers(int n) {
  RunWindow &rw = rwins[n];
  XtPointer id = reinterpret_cast<XtPointer>(static_cast<long>(n));
  XtAddEventHandler(rw.drawing_area, EnterWindowMask | LeaveWindowMask, False, CV_SmoEnterLeave,
                    reinterpret_cast<XtPointer>(rw.window_object));
  XtAddEventHandler(rw.drawing_area, EnterWindowMask | LeaveWindowMask, False, Rfocus_event, id);
  XtAddEventHandler(rw.drawing_area, KeyPressMask, False, RUN_window_keys, id);
  // Size changes are watched on the dialog, the widget RUN_window_config insists on; the other
  // events come from the drawing area.
  XtAddEventHandler(rw.dialog, StructureNotifyMask, False, RUN_window_config, id);
  XtAddEventHandler(rw.drawing_area, PointerMotionMask, False, RUN_window_motion, id);
}

void RUN_window_config(Widget w, XtPointer window, XEvent *event, Boolean *) {
  long n = reinterpret_cast<long>(window);
  if (n < 0 || n >= MAX_RUN_WINDOWS || !event || event->type != ConfigureNotify) return;
  RunWindow &rw = rwins[n];
  if (!rw.dialog || w != rw.dialog) return;
  int width = event->xconfigure.width & 0xffff, height = event->xconfigure.height & 0xffff;
  // With scroll bars only the scrolled window follows the new size and the drawing area keeps its
  // own; without them the drawing area follows.
  Widget inner = rw.scrolled ? rw.scrolled : rw.drawing_area;
  if (inner) XtVaSetValues(inner, XmNwidth, width, XmNheight, height, nullptr);
  rw.attributes.width = width;
  rw.attributes.height = height;
}

// Reads the state hint that set_state_hint writes, not the state the window manager keeps; a
// window without hints counts as no icon.
int window_is_icon(Widget w) {
  Widget shell = shell_of(w);
  if (!shell || !XtIsRealized(shell)) return 0;
  XWMHints *hints = XGetWMHints(XtDisplay(shell), XtWindow(shell));
  if (!hints) return 0;
  int iconic = (hints->flags & StateHint) && hints->initial_state == IconicState;
  XFree(hints);
  return iconic;
}

static void set_state_hint(Widget w, int state) {
  Widget shell = shell_of(w);
  if (!shell || !XtIsRealized(shell)) return;
  XWMHints *old = XGetWMHints(XtDisplay(shell), XtWindow(shell));
  // Starts from the existing hints, because XSetWMHints replaces the whole property and the others
  // would be lost.
  XWMHints hints = old ? *old : XWMHints{};
  if (old) XFree(old);
  hints.flags |= StateHint;
  hints.initial_state = state;
  XSetWMHints(XtDisplay(shell), XtWindow(shell), &hints);
}

void window_iconify(Widget w) { set_state_hint(w, IconicState); }

void window_uniconify(Widget w) { set_state_hint(w, NormalState); }

void window_deiconify(Widget w) {
  if (!window_is_icon(w)) return;
  Widget shell = shell_of(w);
  Display *d = XtDisplay(shell);
  XWithdrawWindow(d, XtWindow(shell), DefaultScreen(d));
  set_state_hint(w, NormalState);
  XtManageChild(w);
  XtUnmanageChild(w);
}

void RUN_window_destroy() {}

// Forgets the widgets, images and pixmaps without releasing them, so an open window must go
// through destroy_window first. Only the old names are freed.
void RUNclear_run_windows() {
  for (int i = 0; i < MAX_RUN_WINDOWS; ++i) {
    rwins[i].dialog = nullptr;
    rwins[i].snapshot = nullptr;
    rwins[i].pixmap = 0;
    rwins[i].drawing_area = nullptr;
    rwins[i].objects = nullptr;
    rwins[i].object_count = 0;
    ctrl_seq_hit[i] = CtrlSeq{};
    ctrl_seq_hlp[i] = CtrlSeq{};
    set_name(i, "");
  }
}

// Null when no window is current or its row is free. The pointer is into the table, so it shows a
// different window once the row is reused.
RunWindow *RUNcurrent_window() {
  if (CURRENT_WINDOW < 0 || CURRENT_WINDOW >= MAX_RUN_WINDOWS || !rwins[CURRENT_WINDOW].dialog) return nullptr;
  return &rwins[CURRENT_WINDOW];
}

// Falls back to the main display, so that callers have a display before the first window and after
// the last.
Display *RUNcurrent_display() {
  RunWindow *rw = RUNcurrent_window();
  return rw ? rw->display : top_display;
}

// Null without a current window or before it has its GC, so callers must test the result.
XFontStruct *RUNcurrent_font_struct() {
  RunWindow *rw = RUNcurrent_window();
  if (!rw || !rw->gc) return nullptr;
  return cv__get_font_struct(rw->display, CURRENT_FONT_ID);
}
