// The colour selector on a real server, driven with xdotool: a basic colour
// picked and confirmed, a custom colour edited with a slider and a field
// (on PseudoColor its private cell changes at once), Cancel and the window
// manager's close.
#include "tests/lib/dialogkit.h"

#include <Xm/Scale.h>
#include <Xm/TextF.h>

#include "lib/display.h"
#include "lib/namedcolor.h"

namespace {

Widget part(const char *name) { return XtNameToWidget(CLISelectorDialog(), name); }
bool showing() {
  Widget d = CLISelectorDialog();
  return d && XtIsManaged(d) && XtIsRealized(d) && isviewable(top_display, XtWindow(part("basicColors")));
}
void click_swatch(const char *area, int i) {
  dlgkit::click(part(area), 5 + (i % 8) * 22 + 10, 10 + (i / 8) * 22 + 10);
}
int scale_value(const char *name) {
  int v = -1;
  XmScaleGetValue(part(name), &v);
  return v;
}
XColor cell(unsigned long pixel) {
  XColor c{};
  c.pixel = pixel;
  XQueryColors(top_display, CLIGetNodeInfo(top_display)->visual.colormap, &c, 1);
  return c;
}

// Ends the dialog's wait when a step never comes true.
void bail() { XtCallCallbacks(part("Cancel"), XmNactivateCallback, nullptr); }

class ColorSelector : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    alarm(100);
    dlgkit::open_display();
  }
};

TEST_F(ColorSelector, PicksABasicColour) {
  CliNodeInfo *info = CLIGetNodeInfo(top_display);
  dlgkit::Script script({
      [] {
        if (!showing()) return false;
        // A new dialog starts on the first basic colour.
        EXPECT_EQ(CLIGetSelection().index, 0);
        EXPECT_EQ(CLIGetSelection().custom, 0);
        EXPECT_FALSE(XtIsSensitive(part("redScale")));
        click_swatch("basicColors", 11);
        return true;
      },
      [] {
        if (CLIGetSelection().index != 11) return false;
        dlgkit::screenshot(CLISelectorDialog(), "color_selector.png");
        dlgkit::click_middle(part("Ok"));
        return true;
      },
  }, bail);
  XColor *c = CLISelector(top_level, XmDIALOG_FULL_APPLICATION_MODAL, 0, 0, nullptr);
  ASSERT_TRUE(script.finished());
  ASSERT_EQ(c, &info->std_colors[11].color);
  EXPECT_EQ(c->pixel, info->std_colors[11].pixel);
  EXPECT_FALSE(XtIsManaged(CLISelectorDialog()));
}

TEST_F(ColorSelector, EditsACustomColour) {
  CliNodeInfo *info = CLIGetNodeInfo(top_display);
  static bool private_cell;
  static unsigned long pixel_before;
  private_cell = info->custom_colors[3].state == 2;
  pixel_before = info->custom_colors[3].pixel;
  if (info->visual.vclass == PseudoColor) {
    ASSERT_TRUE(private_cell);
  }
  static int before;
  dlgkit::Script script({
      [] {
        if (!showing()) return false;
        click_swatch("customColors", 3);
        return true;
      },
      [] {
        if (!(CLIGetSelection().index == 3 && CLIGetSelection().custom == 1)) return false;
        EXPECT_TRUE(XtIsSensitive(part("redScale")));
        before = scale_value("redScale");
        EXPECT_GE(before, 10);
        // A click in the trough left of the slider moves it a page back.
        Widget trough = XtNameToWidget(part("redScale"), "Scrollbar");
        EXPECT_NE(trough, nullptr);
        Dimension h = 0;
        XtVaGetValues(trough, XmNheight, &h, nullptr);
        dlgkit::click(trough, 4, h / 2);
        return true;
      },
      [] {
        if (scale_value("redScale") >= before) return false;
        // Before Ok: the private cell has changed already.
        if (private_cell) {
          EXPECT_NEAR(cell(pixel_before).red, (before - 10) * 65535 / 100, 257);
        }
        return true;
      },
      [] {
        dlgkit::click_middle(part("greenText"));
        dlgkit::xdo({"key", "--delay", "40", "End", "BackSpace", "BackSpace", "BackSpace"});
        dlgkit::xdo({"type", "--delay", "40", "2x00"});
        dlgkit::xdo({"key", "Return"});
        return true;
      },
      [] {
        char *t = XmTextFieldGetString(part("greenText"));
        std::string text = t;
        XtFree(t);
        if (text != "200") return false;
        dlgkit::click_middle(part("Ok"));
        return true;
      },
  }, bail);
  XColor *c = CLISelector(top_level, XmDIALOG_FULL_APPLICATION_MODAL, 0, 0, nullptr);
  ASSERT_TRUE(script.finished());
  ASSERT_EQ(c, &info->custom_colors[3].color);
  const int red_percent = before - 10;
  // The server keeps 8 bits of each component.
  EXPECT_NEAR(c->red, red_percent * 65535 / 100, 257);
  EXPECT_NEAR(c->green, 200 * 257, 257);
  if (private_cell) {
    // The entry's own cell holds the colour: everything drawn with the
    // pixel changed with it.
    EXPECT_EQ(c->pixel, pixel_before);
    XColor seen = cell(pixel_before);
    EXPECT_NEAR(seen.red, red_percent * 65535 / 100, 257);
    EXPECT_NEAR(seen.green, 200 * 257, 257);
  }
}

TEST_F(ColorSelector, CancelAndCloseGiveNothing) {
  dlgkit::Script cancel({[] {
    if (!showing()) return false;
    dlgkit::click_middle(part("Cancel"));
    return true;
  }});
  EXPECT_EQ(CLISelector(top_level, XmDIALOG_MODELESS, 0, 0, nullptr), nullptr);
  EXPECT_TRUE(cancel.finished());
  dlgkit::Script close({[] {
    if (!showing()) return false;
    Widget shell = XtParent(CLISelectorDialog());
    XClientMessageEvent ev{};
    ev.type = ClientMessage;
    ev.window = XtWindow(shell);
    ev.message_type = XInternAtom(top_display, "WM_PROTOCOLS", False);
    ev.format = 32;
    ev.data.l[0] = static_cast<long>(XInternAtom(top_display, "WM_DELETE_WINDOW", False));
    ev.data.l[1] = CurrentTime;
    XSendEvent(top_display, ev.window, False, NoEventMask, reinterpret_cast<XEvent *>(&ev));
    return true;
  }});
  EXPECT_EQ(CLISelector(top_level, XmDIALOG_MODELESS, 0, 0, nullptr), nullptr);
  EXPECT_TRUE(close.finished());
  EXPECT_FALSE(XtIsManaged(CLISelectorDialog()));
}

}  // namespace
