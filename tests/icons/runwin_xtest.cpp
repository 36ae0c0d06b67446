// Run windows on a real X server, opened by the window icons of generated
// flows: where they appear, their titles and window-manager hints, what
// they show after an exposure, which window is current, and how the icons
// fail. Runs at depth 24 and depth 8.
#include "tests/icons/rwharness.h"

#include "lib/words.h"

#include <Xm/MwmUtil.h>
#include <fcntl.h>
#include <signal.h>

using rwh::Flow;
using rwh::run_flow;

namespace {

// A slot of rwins counts as open while its dialog widget is set. Tests use it inside a probe to
// count live windows and after run_flow to see that the run left none behind.
int open_windows() {
  int n = 0;
  for (const RunWindow &w : rwins) n += w.dialog ? 1 : 0;
  return n;
}

// Asks the X server rather than the run time's own records, so it gives the pixmap's real size.
// The position, border and depth are fetched because the call demands places for them, and are
// dropped.
void pixmap_size(int n, unsigned *w, unsigned *h) {
  Window root;
  int x, y;
  unsigned b, d;
  *w = *h = 0;
  XGetGeometry(rwins[n].display, rwins[n].pixmap, &root, &x, &y, w, h, &b, &d);
}

// The members stand in the order in which the longs of the _MOTIF_WM_HINTS property are read. They
// start at 0, so a window without the property compares as having no hints at all.
struct MwmHints {
  long flags = 0, functions = 0, decorations = 0, input_mode = 0, status = 0;
};

// Reads the hints back from the shell window, where a window manager would look for them, so the
// tests check what was published and not what was asked for.
MwmHints mwm_hints(int n) {
  MwmHints out;
  Display *d = rwins[n].display;
  Atom prop = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char *data = nullptr;
  // Asks for five 32-bit items but accepts four: the last one, the status, is optional and then
  // stays 0. A shorter or missing property leaves the defaults in place.
  if (XGetWindowProperty(d, rwh::shell_window(n), prop, 0, 5, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data && count >= 4) {
    // Xlib hands out format 32 data as an array of long, also where a long has 64 bits, so the
    // cast must be to long and not to a 32-bit type.
    long *v = reinterpret_cast<long *>(data);
    out = {v[0], v[1], v[2], v[3], count >= 5 ? v[4] : 0};
  }
  if (data) XFree(data);
  return out;
}

TEST(RunWindows, DefaultWindowOpensBeforeTheFirstDrawingIcon) {
  // The checks sit in a callback that a broken run might never call, and the test would then pass
  // without checking anything. The flag, tested after the run, rules that out.
  bool looked = false;
  rwh::probe() = [&](const std::string &, IcoPacket *) {
    looked = true;
    // A failed ASSERT returns from the probe callback alone; the flow goes on. It guards the
    // checks below, which read slot 0.
    ASSERT_EQ(CURRENT_WINDOW, 0);
    EXPECT_STREQ(user_index[0], "window");
    EXPECT_EQ(rwh::window_title(0), "Corvane Run Window");
    EXPECT_TRUE(isviewable(rwins[0].display, XtWindow(rwins[0].dialog)));
    rwh::Geometry g = rwh::xwininfo(rwh::shell_window(0));
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, hardware.width);
    EXPECT_EQ(g.height, hardware.height);
    unsigned pw, ph;
    pixmap_size(0, &pw, &ph);
    EXPECT_EQ(static_cast<int>(pw), hardware.width);
    EXPECT_EQ(static_cast<int>(ph), hardware.height);
    EXPECT_EQ(rwh::pixel_at(rwins[0].display, rwins[0].window, 640, 500), cv__find_color(top_display, "WHITE"));
    // The default window takes the keyboard.
    Window focus;
    int revert;
    XGetInputFocus(top_display, &focus, &revert);
    EXPECT_EQ(focus, XtWindow(rwins[0].dialog));
  };
  // RUN_F_WINDOW marks the probe as an icon that draws, which is what makes the default window
  // open before it. The next test passes 0 and gets no window.
  run_flow(Flow().probe("draw"), RUN_F_WINDOW);
  EXPECT_TRUE(looked);
  EXPECT_EQ(open_windows(), 0) << "the end of the run destroys its windows";
}

TEST(RunWindows, NoWindowForIconsThatDoNotDraw) {
  rwh::probe() = [](const std::string &, IcoPacket *) { EXPECT_EQ(CURRENT_WINDOW, -1); };
  run_flow(Flow().probe("flow"), 0);
  // Proves that the probe ran, since its check for CURRENT_WINDOW -1 would otherwise be skipped
  // unnoticed.
  EXPECT_EQ(rwh::probes_reached().size(), 1u);
}

TEST(RunWindows, CreateIconPlacesTheWindowOnTheDisplay) {
  // The rows test the edges of a 1280 x 1024 display. 1260 + 20 = 1280 just fits and stays; 1261 +
  // 20 = 1281 is one pixel too far and the window goes to 0,0. The row at 1200 with width 200
  // would end at 1400 and is moved left to 1280 - 200 = 1080. A width of 2000 is cut to 1280 and x
  // becomes 0.
  struct Case {
    const char *rect, *size;
    rwh::Geometry want;
  } cases[] = {
      {"100,50,300,200", "", {100, 50, 300, 200}},
      {"-5,-5,10,10", "", {0, 0, 1280, 1024}},
      {"1260,1004,20,20", "", {1260, 1004, 20, 20}},
      {"1261,1005,20,20", "", {0, 0, 20, 20}},
      {"1200,10,200,100", "", {1080, 10, 200, 100}},   // kept on the display
      {"10,10,2000,100", "", {0, 10, 1280, 100}},
      {"30,40", "250,150", {30, 40, 250, 150}},        // the size from slot 1
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rect);
    rwh::Geometry seen;
    // The geometry is copied out while the window lives, because the end of the run destroys it.
    // Each row is a run of its own, so its window is in slot 0 every time.
    rwh::probe() = [&](const std::string &, IcoPacket *) { seen = rwh::xwininfo(rwh::shell_window(0)); };
    run_flow(Flow().create("w", c.rect, "Title", "", "WHITE", c.size).probe("look"));
    EXPECT_EQ(seen.x, c.want.x);
    EXPECT_EQ(seen.y, c.want.y);
    EXPECT_EQ(seen.width, c.want.width);
    EXPECT_EQ(seen.height, c.want.height);
  }
}

TEST(RunWindows, CreateIconRecordsTheWindow) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    ASSERT_EQ(CURRENT_WINDOW, 0);
    const RunWindow &w = rwins[0];
    EXPECT_EQ(w.x, 100);
    EXPECT_EQ(w.y, 50);
    EXPECT_EQ(w.width, 300);
    EXPECT_EQ(w.height, 200);
    EXPECT_EQ(w.titled, 1);
    EXPECT_EQ(w.attributes.width, 300);
    EXPECT_EQ(w.attributes.height, 200);
    EXPECT_STREQ(user_index[0], "Main Window");
    EXPECT_EQ(rwh::window_title(0), "A Title");
    // Xlib allocates the icon name, so it is freed below. It stays null when the window has none;
    // the string comparison then fails cleanly and the free is skipped.
    char *icon = nullptr;
    XGetIconName(w.display, rwh::shell_window(0), &icon);
    EXPECT_STREQ(icon, "A Title");
    if (icon) XFree(icon);
    EXPECT_STREQ(XtName(w.drawing_area), "Runtime Graphic Window");
    EXPECT_EQ(rwh::pixel_at(w.display, w.window, 150, 100), cv__find_color(top_display, "LTGRAY"));
    // The loader gives a six-slot create icon its seventh, empty display
    // slot: the main display, opened.
    EXPECT_EQ(rwh::sysvar(SV_DISPLAY_OPEN), "TRUE");
  };
  // A value the run would not write itself, so that the "TRUE" seen in the probe must come from
  // this run's create icon and not from an earlier test.
  VARset_sys_var(SV_DISPLAY_OPEN, "unchanged");
  run_flow(Flow().create("Main Window", "100,50,300,200", "A Title", "", "LTGRAY").probe("look"));
  EXPECT_EQ(rwh::probes_reached().size(), 1u);
}

TEST(RunWindows, CentringVerb) {
  rwh::Geometry seen;
  rwh::probe() = [&](const std::string &, IcoPacket *) { seen = rwh::xwininfo(rwh::shell_window(0)); };
  // Slot 0 holds the verb of id 114 as a word id.
  run_flow(Flow().add(120, "create", {"slot id=114", Flow::text("640,480"), Flow::text("T"), Flow::text(""),
                                      Flow::text("WHITE"), Flow::text("c")})
               .probe("look"));
  // Centred on 1280 x 1024: (1280 - 640) / 2 = 320 and (1024 - 480) / 2 = 272.
  EXPECT_EQ(seen.x, 320);
  EXPECT_EQ(seen.y, 272);
  EXPECT_EQ(seen.width, 640);
  EXPECT_EQ(seen.height, 480);
}

TEST(RunWindows, VerbWordsOfTheWindowIcons) {
  // The words are looked up in the verb table, so without one these flows could not mean what the
  // test expects. The test above needs no table because it gives the verb by its id.
  if (LIB_GetVerbID("centre") != 114 || LIB_GetVerbID("yes") != 264) GTEST_SKIP() << "no verb table";
  rwh::Geometry seen;
  rwh::probe() = [&](const std::string &, IcoPacket *) { seen = rwh::xwininfo(rwh::shell_window(CURRENT_WINDOW)); };
  // The centring word is slot 0's text up to its first comma.
  run_flow(Flow().create("c", "Centre, 1, 2", "T", "", "WHITE", "640,480").probe("centred"));
  EXPECT_EQ(seen.x, 320);
  EXPECT_EQ(seen.y, 272);
  // The fixed-name window is resizable when slot 2 holds the word of id 264.
  MwmHints h;
  // Both runs below store into the same h, so the result of the first must be checked before the
  // second run overwrites it.
  auto hints = [&](const std::string &, IcoPacket *) { h = mwm_hints(CURRENT_WINDOW); };
  rwh::probe() = hints;
  run_flow(Flow()
               .add(112, "fixed", {Flow::text("10,10,200,100"), Flow::text("F"), Flow::text("YES"), Flow::text("")})
               .probe("resizable"));
  EXPECT_EQ(h.functions, MWM_FUNC_ALL);
  rwh::probe() = hints;
  run_flow(Flow().fixed("10,10,200,100", "F").probe("fixed"));
  // Beside MWM_FUNC_ALL, the other bits name functions to take away. This value therefore means
  // everything but resizing, while MWM_FUNC_ALL alone, as for the resizable window, means
  // everything.
  EXPECT_EQ(h.functions, MWM_FUNC_ALL | MWM_FUNC_RESIZE);
}

TEST(RunWindows, BackingPixmapSize) {
  // The pixmap has the size of the display where the drawing area can come to need it: a titled
  // window with "resize", or one with scroll bars. An empty title, "modal" or "no-maximize" brings
  // it back to the window's own 200 x 100, even though "resize" is given.
  struct Case {
    const char *title, *options;
    bool full;
  } cases[] = {
      {"T", "resize", true},       {"T", "resize modal", false}, {"", "resize", false},
      {"T", "", false},            {"T", "scrollbar", true},     {"T", "resize,no-maximize", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.title) + "/" + c.options);
    unsigned pw = 0, ph = 0;
    rwh::probe() = [&](const std::string &, IcoPacket *) { pixmap_size(0, &pw, &ph); };
    run_flow(Flow().create("w", "10,10,200,100", c.title, c.options).probe("look"));
    EXPECT_EQ(pw, c.full ? 1280u : 200u);
    EXPECT_EQ(ph, c.full ? 1024u : 100u);
  }
}

TEST(RunWindows, WindowManagerHintsFollowTheOptions) {
  // As MWM_FUNC_ALL and MWM_DECOR_ALL turn the other bits into exclusions, "no-close" adds
  // MWM_FUNC_CLOSE. For the untitled row, 59 = 1 + 2 + 8 + 16 + 32 is every function bit but move
  // (4), and 125 = 1 + 4 + 8 + 16 + 32 + 64 is every decoration bit but the border (2): what is
  // missing from the sum is what the window keeps.
  struct Case {
    const char *title, *options;
    long functions, decorations, input_mode;
  } cases[] = {
      {"T", "", MWM_FUNC_ALL | MWM_FUNC_RESIZE, MWM_DECOR_ALL | MWM_DECOR_RESIZEH, 0},
      {"T", "Resize,No-Close", MWM_FUNC_ALL | MWM_FUNC_CLOSE, MWM_DECOR_ALL, 0},
      {"T", "resize no-minimize no-maximize", MWM_FUNC_ALL | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE,
       MWM_DECOR_ALL | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE, 0},
      // Untitled: a border and the move function only.
      {"", "resize", 59, 125, 0},
      {"T", "resize modal", MWM_FUNC_ALL, MWM_DECOR_ALL, MWM_INPUT_SYSTEM_MODAL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.title) + "/" + c.options);
    MwmHints h;
    std::string title;
    rwh::probe() = [&](const std::string &, IcoPacket *) {
      h = mwm_hints(0);
      title = rwh::window_title(0);
    };
    run_flow(Flow().create("w", "10,10,200,100", c.title, c.options).probe("look"));
    EXPECT_EQ(h.functions, c.functions);
    EXPECT_EQ(h.decorations, c.decorations);
    EXPECT_EQ(h.input_mode, c.input_mode);
    // A window created with an empty title carries a single space as its title, not an empty
    // string.
    EXPECT_EQ(title, *c.title ? c.title : " ");
  }
}

TEST(RunWindows, ExposureRepaintsFromTheBackingPixmap) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    unsigned long bg = cv__find_color(w.display, "LTGRAY"), blue = cv__find_color(w.display, "BLUE");
    // If the two colours shared a pixel value, the checks below could not tell a repaint from
    // none.
    ASSERT_NE(bg, blue);
    // Content that only the backing pixmap holds.
    XSetForeground(w.display, w.gc, blue);
    XFillRectangle(w.display, w.pixmap, w.gc, 10, 10, 50, 40);
    // The drawing went to the pixmap alone, so the window must still show its background here.
    // Without this check the blue seen later would not prove that the exposure copied it.
    EXPECT_EQ(rwh::pixel_at(w.display, w.window, 20, 20), bg);
    // Cleared first, so that the wait below ends on the exposure caused here and not on one left
    // from opening the window.
    VARset_sys_var(SV_EXPOSE, "");
    rwh::cover_and_uncover(CURRENT_WINDOW);
    EXPECT_TRUE(rwh::pump_until([] { return rwh::sysvar(SV_EXPOSE) == "pic"; }, 20000));
    EXPECT_EQ(rwh::pixel_at(w.display, w.window, 20, 20), blue);
    // The rectangle starts at 10,10 and is 50 x 40, so its last pixel is 59,49 and 60,50 is the
    // first one diagonally outside. The two checks show that the copy is neither shifted nor cut
    // short.
    EXPECT_EQ(rwh::pixel_at(w.display, w.window, 59, 49), blue);
    EXPECT_EQ(rwh::pixel_at(w.display, w.window, 60, 50), bg);
  };
  // There are two windows so that the id noted in SV_EXPOSE has to be that of the exposed one.
  // They do not overlap: "pic" ends at x = 400 and y = 300, and "other" starts at 400,400.
  run_flow(Flow().create("other", "400,400,200,100").create("pic", "100,100,300,200", "P", "", "LTGRAY").probe("x"));
  EXPECT_EQ(rwh::probes_reached().size(), 1u);
}

TEST(RunWindows, CreateIconWithoutSlotsOpensADisplaySizedWindow) {
  rwh::Geometry seen;
  rwh::probe() = [&](const std::string &, IcoPacket *) { seen = rwh::xwininfo(rwh::shell_window(CURRENT_WINDOW)); };
  // With no slots there is neither a rectangle nor a size, and the window takes the size of the
  // display.
  run_flow(Flow().add(120, "create", {}).probe("look"));
  EXPECT_EQ(seen.width, 1280);
  EXPECT_EQ(seen.height, 1024);
  EXPECT_EQ(rwh::probes_reached().size(), 1u);
}

TEST(RunWindows, ScrollBarsHoldADisplaySizedDrawingArea) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    ASSERT_NE(w.scrolled, nullptr);
    // The drawing area must not hang directly below the dialog: with scroll bars it lies inside
    // the scrolled window.
    EXPECT_EQ(XtParent(w.drawing_area) != w.dialog, true);
    // XtVaGetValues writes through these pointers in the resource's own type, so they must be
    // Dimension; an int would be filled in part only.
    Dimension sw = 0, sh = 0, dw = 0, dh = 0;
    XtVaGetValues(w.scrolled, XmNwidth, &sw, XmNheight, &sh, nullptr);
    XtVaGetValues(w.drawing_area, XmNwidth, &dw, XmNheight, &dh, nullptr);
    EXPECT_EQ(sw, 300);
    EXPECT_EQ(sh, 200);
    EXPECT_EQ(dw, 1280);
    EXPECT_EQ(dh, 1024);
    EXPECT_STREQ(XtName(w.scrolled), "Runtime Graphic Window");
    // Clicks in the drawing area are the window's input.
    XEvent e{};
    e.xbutton.type = ButtonPress;
    e.xbutton.display = w.display;
    e.xbutton.window = w.window;
    e.xbutton.button = Button2;
    e.xbutton.x = 700;
    e.xbutton.y = 600;
    // The handler is called directly with a made-up event. The point 700,600 lies outside the
    // visible 300 x 200, so the result also shows that positions count from the corner of the
    // drawing area, not of the visible part.
    RUN_window_buttons(w.drawing_area, &e, nullptr, nullptr);
    EXPECT_EQ(LAST_INPUT_TYPE, INPUT_B2_PRESS);
    EXPECT_EQ(rwh::sysvar(SV_INPUT_WIN_XY), "700,600");
  };
  run_flow(Flow().create("s", "10,10,300,200", "S", "scrollbar").probe("x"));
  EXPECT_EQ(rwh::probes_reached().size(), 1u);
}

TEST(RunWindows, FrameOfAReparentedShell) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    EXPECT_EQ(CV_GetMwmShell(w.dialog), 0u) << "no window manager: the shell sits on the root";
    // What a reparenting window manager does: a frame with an inner window
    // around the shell.
    Display *d = w.display;
    Window frame = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 400, 300, 0, 0, 0);
    Window inner = XCreateSimpleWindow(d, frame, 5, 20, 390, 275, 0, 0, 0);
    XReparentWindow(d, rwh::shell_window(CURRENT_WINDOW), inner, 0, 0);
    XSync(d, False);
    // With two windows between the shell and the root, the answer must be the outermost one, not
    // the shell's direct parent.
    EXPECT_EQ(CV_GetMwmShell(w.dialog), frame);
    // The shell goes back to the root before the frame is destroyed, since destroying a window
    // destroys everything inside it and the run still needs the shell.
    XReparentWindow(d, rwh::shell_window(CURRENT_WINDOW), DefaultRootWindow(d), 0, 0);
    XDestroyWindow(d, frame);
    XSync(d, False);
  };
  run_flow(Flow().create("f", "10,10,300,200").probe("x"));
}

TEST(RunWindows, IconicStateHint) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    Widget d = rwins[CURRENT_WINDOW].dialog;
    // Checked before, between and after the two calls, so that a function that always gives the
    // same answer fails.
    EXPECT_FALSE(window_is_icon(d));
    window_iconify(d);
    EXPECT_TRUE(window_is_icon(d));
    window_uniconify(d);
    EXPECT_FALSE(window_is_icon(d));
  };
  run_flow(Flow().create("i", "10,10,300,200").probe("x"));
}

TEST(RunWindows, ResizeFollowsTheWindow) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    RunWindow &w = rwins[0];
    XResizeWindow(w.display, rwh::shell_window(0), 500, 300);
    // The new size reaches the run time as an event from the server, so events have to be handled
    // until attributes has followed. The fields width and height keep the size the icon asked for.
    EXPECT_TRUE(rwh::pump_until([&] { return w.attributes.width == 500 && w.attributes.height == 300; }, 20000));
    Dimension dw = 0, dh = 0;
    XtVaGetValues(w.drawing_area, XmNwidth, &dw, XmNheight, &dh, nullptr);
    EXPECT_EQ(dw, 500);
    EXPECT_EQ(dh, 300);
    EXPECT_EQ(w.width, 200) << "the requested size stays";
  };
  run_flow(Flow().create("r", "10,10,200,100", "R", "resize").probe("x"));
}

TEST(RunWindows, SetAndDestroyChooseTheCurrentWindow) {
  std::vector<std::pair<int, std::string>> seen;
  rwh::probe() = [&](const std::string &, IcoPacket *) {
    // With no window open CURRENT_WINDOW is -1, which must not be used as an index.
    seen.emplace_back(CURRENT_WINDOW, CURRENT_WINDOW >= 0 ? user_index[CURRENT_WINDOW] : "");
  };
  run_flow(Flow()
               .create("a", "0,0,100,100")
               .create("b", "100,0,100,100")
               .create("c", "200,0,100,100")
               .probe("p1")
               .set("A")   // names are compared without regard to case
               .probe("p2")
               .destroy("a")
               .probe("p3")
               .destroy("c")
               .probe("p4")
               .destroy("b")
               .probe("p5"),   // a drawing icon with no window left: the default window opens
           RUN_F_WINDOW);
  // The windows a, b and c take slots 0, 1 and 2. Setting "A" makes slot 0 current; destroying a
  // moves on to c in slot 2, destroying c to b in slot 1. After b none is left, so the default
  // window opens for p5 and takes slot 0, which is free again.
  std::vector<std::pair<int, std::string>> want = {{2, "c"}, {0, "a"}, {2, "c"}, {1, "b"}, {0, "window"}};
  EXPECT_EQ(seen, want);
  EXPECT_TRUE(rwh::reports().empty());
}

TEST(RunWindows, FixedNameWindowReplacesWindow) {
  int windows = 0;
  std::string title;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    // The first probe is there to make the default window open, so that the fixed window has
    // something to replace. Only the state after the replacement is recorded.
    if (name != "after") return;
    windows = open_windows();
    title = rwh::window_title(CURRENT_WINDOW);
  };
  run_flow(Flow().probe("before").fixed("50,50,300,200", "Fixed").probe("after"), RUN_F_WINDOW);
  // One window, not two: the default window was closed and not left open behind the new one.
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(title, "Fixed");
  EXPECT_TRUE(rwh::reports().empty());
}

TEST(RunWindows, FailuresOfTheWindowIcons) {
  // An empty report means that no message may appear. The field stops says whether the failure
  // ends the run, which shows in whether the probe added behind the flow is reached. The two are
  // independent: "no display" reports and goes on.
  struct Case {
    const char *what;
    Flow flow;
    std::string report;
    bool stops;
  } cases[] = {
      {"duplicate", Flow().create("Main", "0,0,100,100").create("MAIN", "0,0,100,100"),
       "Error [CreateRunWindow] : Window Id [MAIN] Already exists.", true},
      {"set empty", Flow().set(""), "Error (WINDOW_SET): Window Id Must not Be Null.", true},
      {"set unknown", Flow().create("x", "0,0,100,100").destroy("x").set("x"),
       "Error (WINDOW_SET): Window Id [ x ] not found.", true},
      {"destroy unknown", Flow().destroy("gone"), "Error (WINDOW_DESTROY): Window Id [ gone ] not found.", true},
      {"destroy empty", Flow().destroy(""), "", false},
      {"no display", Flow().create_on("far", "0,0,100,100", "unix:4242"),
       "Error [CreateRunWindow] : Window Id [far]\nCould Not Open Display: unix:4242", false},
      // Icons whose file gave them no slots at all read empty parameters.
      {"set without slots", Flow().add(121, "set", {}), "Error (WINDOW_SET): Window Id Must not Be Null.", true},
      {"destroy without slots", Flow().add(122, "destroy", {}), "", false},
  };
  // The row is taken by plain reference because adding the probe changes the flow stored in it.
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Destroying an unknown window also prints to standard output. The capture is ended right
    // after the run, before any check can leave the test, so that the next row can start its own.
    testing::internal::CaptureStdout();
    run_flow(c.flow.probe("after"));
    std::string out = testing::internal::GetCapturedStdout();
    if (c.report.empty()) {
      EXPECT_TRUE(rwh::reports().empty());
    } else {
      ASSERT_EQ(rwh::reports().size(), 1u);
      EXPECT_EQ(rwh::reports()[0], c.report);
    }
    EXPECT_EQ(rwh::probes_reached().empty(), c.stops);
    if (std::string(c.what) == "destroy unknown") {
      std::string dump = "\nUSER_INDEX DUMP ...\n";
      // The printed table has one line for each window slot. No window is open in this flow, so
      // every line is empty.
      for (int i = 0; i < MAX_RUN_WINDOWS; ++i) dump += "\n";
      EXPECT_EQ(out, dump + "\n");
    }
    if (std::string(c.what) == "no display") {
      EXPECT_EQ(rwh::sysvar(SV_DISPLAY_OPEN), "FALSE");
      EXPECT_EQ(rwh::probes_reached().size(), 1u);
    }
  }
}

TEST(RunWindows, TwentyFirstWindowStopsTheRun) {
  Flow f;
  // The windows are w0 to w20, placed 10 pixels apart. The first twenty fill the table and the
  // last one finds no slot.
  for (int i = 0; i < 21; ++i) f.create('w' + std::to_string(i), std::to_string(i * 10) + ",0,40,40", "");
  int windows = 0;
  rwh::probe() = [&](const std::string &, IcoPacket *) { windows = open_windows(); };
  run_flow(f.probe("after"));
  EXPECT_TRUE(rwh::probes_reached().empty());
  ASSERT_EQ(rwh::reports().size(), 1u);
  EXPECT_EQ(rwh::reports()[0], "WindowCreate> BAD INDEX : Ran out of Window memory space.");
  // The windows that did open before the failure must be destroyed too, although the run was cut
  // short.
  EXPECT_EQ(open_windows(), 0);
}

TEST(RunWindows, CloseRequestStopsTheRun) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    Display *d = rwins[0].display;
    // The message a window manager sends when the user closes a window, built by hand because none
    // is running here.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = rwh::shell_window(0);
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is this program itself.
    XSendEvent(d, rwh::shell_window(0), False, NoEventMask, &e);
    EXPECT_TRUE(rwh::pump_until([] { return USER_ESCAPE != 0; }, 20000));
  };
  run_flow(Flow().create("w", "0,0,200,200").probe("close").probe("never"));
  // The close request only sets USER_ESCAPE while the first probe is running; the run then ends
  // before the next icon.
  EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"close"});
  EXPECT_EQ(USER_ESCAPE, 0) << "cleared at the end of the run";
  EXPECT_EQ(open_windows(), 0);
}

TEST(RunWindows, DestroyingAWindowLeavesNoShellBehind) {
  auto top_windows = [] {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    // Counts the direct children of the root, which is where shells live without a window manager.
    // The list is allocated by Xlib and freed after use.
    XQueryTree(top_display, DefaultRootWindow(top_display), &root, &parent, &kids, &n);
    if (kids) XFree(kids);
    return n;
  };
  // A first run before counting, so that windows made once on first use are in both counts. The
  // second run opens and destroys two more, and any shell left over would raise the number.
  run_flow(Flow().create("w", "0,0,200,200").destroy("w"));
  unsigned before = top_windows();
  run_flow(Flow().create("w", "0,0,200,200").destroy("w").create("v", "0,0,100,100").destroy("v"));
  EXPECT_EQ(top_windows(), before);
}

TEST(RunWindows, SecondDisplayThroughSlotSix) {
  testkit::XServer second("800x600x8");  // a second display
  ASSERT_FALSE(second.name().empty());
  // A pixel value of the main display. On another display the same number may stand for a
  // different colour, so the fill colour must be converted when the current window changes
  // display.
  unsigned long red_main = cv__find_color(top_display, "RED");
  bool looked = false;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "main") {
      EXPECT_EQ(rwins[CURRENT_WINDOW].display, top_display);
      EXPECT_EQ(rwh::sysvar(SV_DISPLAY_OPEN), "TRUE");
      // Set while the window on the main display is current, so that opening the "far" window has
      // a colour to carry over.
      FILL_COLOR = red_main;
      return;
    }
    looked = true;
    RunWindow &w = rwins[CURRENT_WINDOW];
    ASSERT_NE(w.display, top_display);
    EXPECT_EQ(std::string(DisplayString(w.display)), second.name());
    EXPECT_EQ(rwh::sysvar(SV_DISPLAY_OPEN), "TRUE");
    EXPECT_TRUE(isviewable(w.display, XtWindow(w.dialog)));
    // Window ids belong to one server, so the query has to be sent to the second display by name.
    rwh::Geometry g = rwh::xwininfo(rwh::shell_window(CURRENT_WINDOW), {"DISPLAY=" + second.name()});
    EXPECT_EQ(g.x, 20);
    EXPECT_EQ(g.width, 300);
    // The fill colour came over as the nearest colour of that display.
    XColor c{};
    // The pixel is turned back into a colour through that display's own colormap. The channels run
    // to 0xffff, and the limits leave room because at depth 8 the nearest red need not be pure.
    c.pixel = FILL_COLOR;
    XQueryColor(w.display, DefaultColormap(w.display, DefaultScreen(w.display)), &c);
    EXPECT_GT(c.red, 0xe000);
    EXPECT_LT(c.green, 0x2000);
    EXPECT_LT(c.blue, 0x2000);
    // Its exposures are repainted too: the actions exist in its context.
    unsigned long green = cv__find_color(w.display, "LIME");
    XSetForeground(w.display, w.gc, green);
    XFillRectangle(w.display, w.pixmap, w.gc, 0, 0, 30, 30);
    VARset_sys_var(SV_EXPOSE, "");
    rwh::cover_and_uncover(CURRENT_WINDOW);
    EXPECT_TRUE(rwh::pump_until([] { return rwh::sysvar(SV_EXPOSE) == "far"; }, 20000));
    EXPECT_EQ(rwh::pixel_at(w.display, w.window, 5, 5), green);
    // A text field there blinks its caret with a GC of that display.
    Font font = XLoadFont(w.display, "fixed");
    setup_my_text_widget(w.drawing_area, w.display, w.gc, font, 10, 40, 0, 1, -1, 1, 0, 0, w.pixmap);
    MANAGE_TEXT_WIDGET(w.drawing_area);
    TEXT_WIDGET_KEYS(w.drawing_area, 'k', "k", 0);
    TwsSlot *field = lookup_text_widget(w.drawing_area);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(rwh::pump_until([&] { return field->caret_shown == 1; }, 20000));
    // Waits until the server has handled the drawing requests, so that an X error from the caret
    // shows up here and not at some later call.
    XSync(w.display, False);
    // The escape key on that display is found by the escape check.
    int x = 0, y = 0;
    Window child;
    // The key press is given in positions on the whole screen, so the window's corner is first
    // converted to root coordinates; 50,50 further in lies inside the 300 x 200 window.
    XTranslateCoordinates(w.display, w.window, DefaultRootWindow(w.display), 0, 0, &x, &y, &child);
    runkit::press_escape(x + 50, y + 50, second.name());
    // Only the escape check runs: nothing else takes events meanwhile.
    bool escaped = false;
    // Tries up to 300 times with a pause of 10 ms, about three seconds, as the key takes a while
    // to arrive from the other server.
    for (int i = 0; i < 300 && !escaped; ++i) {
      escaped = check_event() != 0;
      if (!escaped) poll(nullptr, 0, 10);
    }
    EXPECT_TRUE(escaped);
    EXPECT_EQ(USER_ESCAPE, 1);
  };
  // "0:0" must lead to the connection already open, as the first probe checks. The escape found in
  // the "far" probe stays set, so the last probe must not be reached.
  run_flow(Flow()
               .create_on("here", "0,0,100,100", "0:0")
               .probe("main")
               .create_on("far", "20,20,300,200", second.name())
               .probe("far")
               .probe("never"));
  EXPECT_TRUE(looked);
  EXPECT_EQ(rwh::probes_reached(), (std::vector<std::string>{"main", "far"}));
  EXPECT_EQ(open_windows(), 0);
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
