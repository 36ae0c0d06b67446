// Input on a run window, driven the way a person drives it (xdotool moves
// the pointer, clicks and types through the X server): the input state,
// the input system variables, completion of a requested input, and the
// snapshot of a window.
#include "tests/icons/rwharness.h"

#include <algorithm>

#include "icons/drawicons.h"

using rwh::Flow;
using rwh::run_flow;

namespace {

// Where the current window's drawing area is on the screen.
void origin(int *x, int *y) {
  // Asks the server to translate the drawing area's 0,0 into root coordinates, so window manager
  // frames and moves are already accounted for. XTranslateCoordinates needs somewhere to put
  // child, though it is not used here.
  RunWindow &w = rwins[CURRENT_WINDOW];
  Window child;
  XTranslateCoordinates(w.display, w.window, DefaultRootWindow(w.display), 0, 0, x, y, &child);
}

// Takes window coordinates and adds the window's origin, because xdotool moves the pointer in
// screen coordinates. The origin is looked up on each call.
void move_to(int x, int y) {
  int ox, oy;
  origin(&ox, &oy);
  rwh::xdo({"mousemove", std::to_string(ox + x), std::to_string(oy + y)});
}

// Waits until the events the tool caused have been handled.
void settle(const std::function<bool()> &done) { EXPECT_TRUE(rwh::pump_until(done, 20000)); }

// Clears the completion flag and the last type along with setting the request, so that a later
// wait cannot be satisfied by what an earlier event left behind. A code of 0 means that nothing is
// requested.
void start_request(int code) {
  REQUESTED_INPUT = code;
  CV__FUNCTION_COMPLETE = 0;
  LAST_INPUT_TYPE = 0;
}

TEST(WindowInput, PointerMotionAndButtons) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    start_request(INPUT_MOTION);
    move_to(50, 60);
    // The wait is on the fields that the motion handler fills, since xdotool can finish before
    // this process has read the event.
    settle([&] { return w.x == 50 && w.y == 60; });
    EXPECT_EQ(LAST_INPUT_TYPE, INPUT_MOTION);
    EXPECT_EQ(CV__FUNCTION_COMPLETE, 1);
    EXPECT_EQ(rwh::sysvar(SV_INPUT_WINDOW), "inp");
    EXPECT_EQ(rwh::sysvar(SV_INPUT_WIN_XY), "50,60");

    // A click of button 3 does not complete a request for button 1; the
    // press of button 1 does.
    start_request(INPUT_B1_PRESS);
    rwh::xdo({"click", "3"});
    // A click is a press and then a release. Waiting for the release means both have been handled
    // before the flag is checked.
    settle([] { return LAST_INPUT_TYPE == INPUT_B3_RELEASE; });
    EXPECT_EQ(CV__FUNCTION_COMPLETE, 0);
    rwh::xdo({"mousedown", "1"});
    settle([] { return LAST_INPUT_TYPE == INPUT_B1_PRESS; });
    EXPECT_EQ(CV__FUNCTION_COMPLETE, 1);
    EXPECT_EQ(rwh::sysvar(SV_INPUT_WIN_WH), "400,300");
    // The whole event is kept: its position lies beyond the first 60 bytes.
    ASSERT_EQ(RUNglobal_event_ptr, &RUNglobal_event);
    EXPECT_EQ(RUNglobal_event.xbutton.button, 1u);
    EXPECT_EQ(RUNglobal_event.xbutton.x, 50);
    EXPECT_EQ(RUNglobal_event.xbutton.y, 60);
    int ox, oy;
    origin(&ox, &oy);
    // The root position must agree with the window position: the drawing area's left edge on the
    // screen plus 50.
    EXPECT_EQ(RUNglobal_event.xbutton.x_root, ox + 50);

    // Motion with the button held, then the release.
    start_request(INPUT_B1_RELEASE);
    move_to(70, 80);
    settle([&] { return w.x == 70; });
    EXPECT_EQ(LAST_INPUT_TYPE, INPUT_MOTION);
    EXPECT_EQ(CV__FUNCTION_COMPLETE, 0);
    rwh::xdo({"mouseup", "1"});
    settle([] { return LAST_INPUT_TYPE == INPUT_B1_RELEASE; });
    EXPECT_EQ(CV__FUNCTION_COMPLETE, 1);

    // Any button: the release of button 3 completes it.
    start_request(INPUT_ANY_BUTTON);
    rwh::xdo({"mousedown", "3"});
    settle([] { return LAST_INPUT_TYPE == INPUT_B3_PRESS; });
    // Cleared between press and release, so the 1 expected below can only come from the release.
    CV__FUNCTION_COMPLETE = 0;
    rwh::xdo({"mouseup", "3"});
    settle([] { return LAST_INPUT_TYPE == INPUT_B3_RELEASE; });
    EXPECT_EQ(CV__FUNCTION_COMPLETE, 1);

    // A wheel button moves the position and sets the variables but is no
    // input kind of its own.
    start_request(INPUT_B2_PRESS);
    move_to(90, 95);
    settle([&] { return w.x == 90; });
    // Set to a button value by hand, so that finding it unchanged after the wheel click shows that
    // the wheel stored no type.
    LAST_INPUT_TYPE = INPUT_B3_RELEASE;
    // The move above already stored "90,95". Emptying the variable makes the wait below depend on
    // the wheel event writing it again.
    VARset_sys_var(SV_INPUT_WIN_XY, "");
    rwh::xdo({"click", "4"});
    settle([] { return rwh::sysvar(SV_INPUT_WIN_XY) == "90,95"; });
    EXPECT_EQ(LAST_INPUT_TYPE, INPUT_B3_RELEASE);
    EXPECT_EQ(CV__FUNCTION_COMPLETE, 0);
    EXPECT_EQ(RUNglobal_event.xbutton.button, 4u);
    REQUESTED_INPUT = 0;
  };
  run_flow(Flow().create("other", "700,100,200,200").create("inp", "100,100,400,300").probe("input"));
  // The expectations in the probe run only if the flow reaches it, so without this count a flow
  // that stopped early would pass unnoticed.
  EXPECT_EQ(rwh::probes_reached().size(), 1u);
}

TEST(WindowInput, KeysAndTheirNames) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    int n = CURRENT_WINDOW;
    RunWindow &w = rwins[n];
    // Keys typed by xdotool go where the pointer is, so it must be inside the window first.
    move_to(20, 20);
    // The first column is the name xdotool understands, the second the run time's own name, the
    // third the keysym. They differ for the keypad minus: KP_Subtract is reported as "KP_-".
    struct Case {
      const char *key;
      const char *name;
      KeySym keysym;
    } cases[] = {
        {"a", "a", XK_a}, {"F5", "F5", XK_F5}, {"KP_Subtract", "KP_-", XK_KP_Subtract},
        {"Return", "RETURN", XK_Return}, {"Left", "LEFT", XK_Left}, {"shift+b", "B", XK_B},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.key);
      start_request(INPUT_KEY);
      // Emptied so that the name of the previous case cannot pass for this one.
      w.last_input[0] = '\0';
      rwh::xdo({"key", c.key});
      settle([] { return CV__FUNCTION_COMPLETE == 1; });
      EXPECT_EQ(LAST_INPUT_TYPE, INPUT_KEY);
      EXPECT_STREQ(w.last_input, c.name);
      EXPECT_EQ(static_cast<KeySym>(w.last_key), c.keysym);
      EXPECT_EQ(w.last_input_kind, 1);
      EXPECT_EQ(rwh::sysvar(SV_INPUT_WINDOW), "keys");
      // B and b sit on one key, so the keycode is looked up by the unshifted symbol.
      EXPECT_EQ(RUNglobal_event.xkey.keycode, XKeysymToKeycode(w.display, c.keysym == XK_B ? XK_b : c.keysym));
    }
    // Keys with Control are noted for the input icons.
    ctrl_seq_hit[n] = CtrlSeq{};
    start_request(INPUT_KEY);
    rwh::xdo({"key", "ctrl+x"});
    settle([] { return CV__FUNCTION_COMPLETE == 1; });
    EXPECT_EQ(ctrl_seq_hit[n].hit, 1);
    EXPECT_EQ(ctrl_seq_hit[n].shift, 0);
    EXPECT_EQ(ctrl_seq_hit[n].keysym, static_cast<std::int32_t>(XK_x));
    start_request(INPUT_KEY);
    rwh::xdo({"key", "ctrl+shift+y"});
    settle([] { return CV__FUNCTION_COMPLETE == 1; });
    EXPECT_EQ(ctrl_seq_hit[n].shift, 1);
    // With Shift held the keysym is noted in its shifted form, XK_Y, besides the shift mark;
    // ctrl+x above gives the plain XK_x.
    EXPECT_EQ(ctrl_seq_hit[n].keysym, static_cast<std::int32_t>(XK_Y));
    // Control itself is not a sequence.
    ctrl_seq_hit[n] = CtrlSeq{};
    start_request(INPUT_KEY);
    rwh::xdo({"keydown", "ctrl"});
    settle([] { return CV__FUNCTION_COMPLETE == 1; });
    rwh::xdo({"keyup", "ctrl"});
    EXPECT_EQ(ctrl_seq_hit[n].hit, 0);
    EXPECT_STREQ(w.last_input, "CONTROL");
    // Without a request a key stays open.
    start_request(0);
    rwh::xdo({"key", "z"});
    // With no request the completion flag never rises, so the wait has to use the input type
    // instead.
    settle([] { return LAST_INPUT_TYPE == INPUT_KEY; });
    EXPECT_EQ(CV__FUNCTION_COMPLETE, 0);
    REQUESTED_INPUT = 0;
  };
  run_flow(Flow().create("keys", "100,100,400,300").probe("keys"));
  EXPECT_EQ(rwh::probes_reached().size(), 1u);
}

// The hook receives nothing but the event, so it records into this shared vector, which the test
// clears before each phase.
std::vector<int> hooked;
void hook(XEvent *e) { hooked.push_back(e->type); }

TEST(WindowInput, HookOfTheExtendedInputIcon) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    // Must be set before the hook is installed: setup is expected to put this colour and the
    // current font into the window's graphics context, as the checks below read back.
    OUTLINE_COLOR = cv__find_color(w.display, "RED");
    EXPECT_EQ(setup_cv_inputx(hook), CURRENT_WINDOW);
    XGCValues v{};
    XGetGCValues(w.display, w.gc, GCForeground | GCFont, &v);
    EXPECT_EQ(v.foreground, OUTLINE_COLOR);
    EXPECT_NE(CURRENT_FONT_ID, 0u);
    EXPECT_EQ(v.font, CURRENT_FONT_ID);
    hooked.clear();
    move_to(30, 30);
    rwh::xdo({"click", "1"});
    // The release follows the press, so once it is counted the press must be in the vector as
    // well.
    settle([] { return std::count(hooked.begin(), hooked.end(), ButtonRelease) == 1; });
    EXPECT_EQ(std::count(hooked.begin(), hooked.end(), ButtonPress), 1);
    cleanup_cv_inputx();
    hooked.clear();
    rwh::xdo({"click", "1"});
    settle([] { return LAST_INPUT_TYPE == INPUT_B1_RELEASE; });
    // An absence cannot be waited for, so events are served for another 100 ms to let a stray hook
    // call show itself.
    rwh::pump(100);
    EXPECT_TRUE(hooked.empty());
  };
  run_flow(Flow().create("hook", "100,100,400,300").probe("x"));
  EXPECT_EQ(rwh::probes_reached().size(), 1u);
}

TEST(WindowInput, ExposureNamesTheWindow) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    VARset_sys_var(SV_EXPOSE, "");
    // Index 0 is "first" and 1 is "second". Their rectangles lie side by side (0 to 200 and 300 to
    // 500), and the variable is emptied before each step, so the name found belongs to the window
    // just uncovered.
    rwh::cover_and_uncover(0);
    EXPECT_TRUE(rwh::pump_until([] { return rwh::sysvar(SV_EXPOSE) == "first"; }, 20000));
    VARset_sys_var(SV_EXPOSE, "");
    rwh::cover_and_uncover(1);
    EXPECT_TRUE(rwh::pump_until([] { return rwh::sysvar(SV_EXPOSE) == "second"; }, 20000));
  };
  run_flow(Flow().create("first", "0,0,200,200").create("second", "300,0,200,200").probe("x"));
  EXPECT_EQ(rwh::probes_reached().size(), 1u);
}

TEST(Snapshots, KeepEveryPlaneAndComeBackOnce) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    // A colour whose pixel uses planes above the lowest eight on a deep
    // display; on a depth-8 display any colour other than the background.
    unsigned long colour = cv__find_color(w.display, "200,100,50");
    unsigned long bg = cv__find_color(w.display, "WHITE");
    XSetForeground(w.display, w.gc, colour);
    // Drawing goes to the pixmap, not to the window; the snapshot is expected to hold what the
    // pixmap holds.
    XFillRectangle(w.display, w.pixmap, w.gc, 0, 0, 100, 100);
    save_snap_image();
    ASSERT_NE(w.snapshot, nullptr);
    EXPECT_EQ(XGetPixel(w.snapshot, 10, 10), colour);
    // Draw over it, then restore: the window shows the snapshot again.
    XSetForeground(w.display, w.gc, bg);
    XFillRectangle(w.display, w.pixmap, w.gc, 0, 0, 100, 100);
    VARset_sys_var(SV_EXPOSE, "");
    redraw_snap_area();
    // Restoring uses the snapshot up, so each save allows one restore.
    EXPECT_EQ(w.snapshot, nullptr);
    // The pixel is read only after the exposure has been handled, because that is when the window
    // gets its contents back.
    EXPECT_TRUE(rwh::pump_until([] { return rwh::sysvar(SV_EXPOSE) == "snap"; }, 20000));
    EXPECT_EQ(rwh::pixel_at(w.display, w.window, 10, 10), colour);
    EXPECT_TRUE(rwh::reports().empty());
    // The second restore has no snapshot left. It must report this rather than draw, and the
    // harness's timer notes the text and presses OK.
    redraw_snap_area();
    ASSERT_EQ(rwh::reports().size(), 1u);
    EXPECT_EQ(rwh::reports()[0], "\n[XPutImage] Save Image is NULL ... Could Not restore image\n");
  };
  run_flow(Flow().create("snap", "10,10,300,200").probe("x"));
  EXPECT_EQ(rwh::probes_reached().size(), 1u);
}

TEST(Snapshots, AWindowLargerThanItsPixmap) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    // Untitled: the pixmap keeps the requested size while the window grows.
    XResizeWindow(w.display, rwh::shell_window(CURRENT_WINDOW), 600, 400);
    // The resize is carried out by the server and the window manager, so the stored attributes
    // follow only after events have been served.
    EXPECT_TRUE(rwh::pump_until([&] { return w.attributes.width == 600; }, 20000));
    save_snap_image();
    ASSERT_NE(w.snapshot, nullptr);
    // The snapshot takes the pixmap's 300 by 200, not the window's 600 by 400; asking the server
    // for an area beyond the pixmap would be an error.
    EXPECT_EQ(w.snapshot->width, 300);
    EXPECT_EQ(w.snapshot->height, 200);
    redraw_snap_area();
    EXPECT_TRUE(rwh::reports().empty());
  };
  run_flow(Flow().create("big", "10,10,300,200", "", "resize").probe("x"));
  EXPECT_EQ(rwh::probes_reached().size(), 1u);
}

TEST(Snapshots, ExposureOfAWindowBeingDestroyedPaintsNothing) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    unsigned long blue = cv__find_color(w.display, "BLUE");
    XSetForeground(w.display, w.gc, blue);
    XFillRectangle(w.display, w.pixmap, w.gc, 0, 0, 100, 100);
    // Built by hand and passed straight to the handler, so both calls get exactly the same event.
    // Zero initialization leaves its area starting at 0,0.
    XEvent e{};
    e.xexpose.type = Expose;
    e.xexpose.display = w.display;
    e.xexpose.window = w.window;
    e.xexpose.width = 100;
    e.xexpose.height = 100;
    VARset_sys_var(SV_EXPOSE, "");
    // While this names the window's dialog, the handler must neither copy the pixmap nor set the
    // variable. The second call, with the flag cleared, is the counterpart: the same event then
    // paints blue and stores the name.
    BRVdestroy_flag = w.dialog;
    RUN_window_refresh(w.drawing_area, &e, nullptr, nullptr);
    BRVdestroy_flag = nullptr;
    EXPECT_NE(rwh::pixel_at(w.display, w.window, 10, 10), blue);
    EXPECT_EQ(rwh::sysvar(SV_EXPOSE), "");
    RUN_window_refresh(w.drawing_area, &e, nullptr, nullptr);
    EXPECT_EQ(rwh::pixel_at(w.display, w.window, 10, 10), blue);
    EXPECT_EQ(rwh::sysvar(SV_EXPOSE), "gone");
  };
  run_flow(Flow().create("gone", "10,10,300,200").probe("x"));
  EXPECT_EQ(rwh::probes_reached().size(), 1u);
}

TEST(WindowInput, PositionsKeepFourDigits) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    XEvent e{};
    e.xmotion.type = MotionNotify;
    e.xmotion.display = w.display;
    e.xmotion.window = w.window;
    e.xmotion.x = 12345;
    e.xmotion.y = 7;
    // The handler gets the window's index packed into the client data pointer, not a pointer to
    // the window.
    RUN_window_motion(w.drawing_area, reinterpret_cast<XtPointer>(static_cast<long>(CURRENT_WINDOW)), &e, nullptr);
    // The text keeps the last four digits, so 12345 becomes "2345" and 7 stays "7" without
    // padding. Only the variable is shortened; the window's own x keeps the full value.
    EXPECT_EQ(rwh::sysvar(SV_INPUT_WIN_XY), "2345,7");
    EXPECT_EQ(w.x, 12345);
  };
  run_flow(Flow().create("far", "10,10,300,200").probe("x"));
}

}  // namespace

// The tests need a live run time, so they are run by an icon of a boot course instead of directly
// from here. The result starts as a failure and stays one if that icon is never reached.
int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
