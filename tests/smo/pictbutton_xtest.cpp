// The picture push button inside the run time: its faces are cut from a
// strip of three frames made by ImageMagick, the pressed face shows while
// xdotool holds the button down, and its control command reaches the
// object it names; the cut never reads outside the picture.
#include "tests/icons/rwharness.h"

#include <Xm/PushB.h>

#include <cstdlib>

#include "smo/objlist.h"
#include "smo/pictbutton.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "tests/support/pagewriter.h"

using rwh::Flow;
using rwh::run_flow;
namespace pw = pagewriter;

namespace {

std::string T(const std::string &t) { return Flow::text(t); }

// The file goes into the harness's temporary directory, and the returned path is what the page and
// the flow refer to, so it has to be written before run_flow starts.
std::string save(const std::string &name, const std::string &bytes) {
  std::string path = rwh::tmp().file(name);
  testkit::write_file(path, bytes);
  return path;
}

// Red, a white column, green, blue: frames of 30 at x 0, 31 and 61.
std::string strip() {
  // +append sets the pieces side by side, 30 + 1 + 30 + 30 = 91 pixels wide and 20 high, and ppm:-
  // writes the picture to standard output, so r.out holds the bytes to save.
  auto r = rwh::tool({"/usr/bin/convert", "-size", "30x20", "xc:red", "-size", "1x20", "xc:white", "-size", "30x20",
                      "xc:lime", "-size", "30x20", "xc:blue", "+append", "ppm:-"});
  EXPECT_EQ(r.status, 0) << r.err;
  return save("strip.ppm", r.out);
}

// XQueryColor gives 16-bit components; the shift keeps the high byte, so 0xFFFF becomes 255. The
// pixel must come from a drawable that uses this display's colormap.
std::vector<int> rgb(Display *d, unsigned long pixel) {
  XColor c{};
  c.pixel = pixel;
  XQueryColor(d, CLIGetNodeInfo(d)->visual.colormap, &c);
  return {c.red >> 8, c.green >> 8, c.blue >> 8};
}

// Every pixel of the pixmap's w x h, as colours.
std::vector<std::vector<int>> colours_of(Display *d, Pixmap p, int w, int h) {
  std::vector<std::vector<int>> out;
  XImage *img = XGetImage(d, p, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  // An image that cannot be read gives an empty list, which all_near counts as a failure.
  // Otherwise the pixels come row by row, from the top.
  if (!img) return out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(rgb(d, XGetPixel(img, x, y)));
  XDestroyImage(img);
  return out;
}

// Each component may be off by up to 48, so 207 still passes for 255 and 206 does not. Red, green,
// blue and white differ by 255 in at least one component, so the tolerance cannot mix them up.
bool near(const std::vector<int> &a, const std::vector<int> &b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 48) return false;
  return true;
}

bool all_near(const std::vector<std::vector<int>> &pixels, const std::vector<int> &want) {
  // Without this, the loop would accept a picture with no pixels as matching.
  if (pixels.empty()) return false;
  for (const auto &p : pixels)
    if (!near(p, want)) return false;
  return true;
}

const std::vector<int> RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255};

SmoObject *named(const std::string &name) {
  RunWindow &w = rwins[CURRENT_WINDOW];
  for (int i = 0; i < w.object_count; ++i) {
    const char *n = SMOvalText(w.objects[i], SMOpropTagToIndex(w.objects[i], TAG_NAME));
    if (n && name == n) return w.objects[i];
  }
  return nullptr;
}

// The frame is the width divided by the count, rounded down but at least 1: 91 / 3 gives 30, and 1
// / 2 gives 1. The offsets are 0, frame + 1 and 2 * frame + 1, here 0, 31 and 61. All three are
// filled in whatever the count, so for a single frame of 64 the last two, 65 and 129, lie beyond
// the picture.
TEST(PictButton, FrameOffsetsOfStrips) {
  struct Case {
    int width, count, frame;
    std::vector<int> offsets;
  } cases[] = {
      {91, 3, 30, {0, 31, 61}}, {90, 3, 30, {0, 31, 61}}, {1, 2, 1, {0, 2, 3}},
      {3, 3, 1, {0, 2, 3}},     {64, 1, 64, {0, 65, 129}}, {100, 2, 50, {0, 51, 101}},
  };
  for (const Case &c : cases) {
    int fw = 0, off[3];
    SMOPictButtonFrameOffsets(c.width, c.count, &fw, off);
    EXPECT_EQ(fw, c.frame) << c.width << "/" << c.count;
    EXPECT_EQ(std::vector<int>(off, off + 3), c.offsets) << c.width << "/" << c.count;
  }
}

TEST(PictButton, FacesCutFromAStripPressedWhileHeldAndTheCommandSent) {
  const std::string picture = strip();
  pw::Page page{"Shown", {}};
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  page.objects.push_back(bg);
  // The button is placed at the size of one frame, 30 by 20, not of the whole strip.
  page.objects.push_back(pw::placed("PictButton", "pb", 40, 40, 30, 20,
                                {pw::short_text(TAG_FILE, 9, picture), pw::word(4192, 6094),
                                 pw::text(TAG_TARGET_COMMAND, "Stop"), pw::text(TAG_TARGET_OBJECT, "var1"),
                                 pw::boolean(TAG_BUTTON1_UP, true)}));
  page.objects.push_back(pw::placed("Variable", "var1", 200, 40, 40, 20));
  const std::string path = save("pb.smt", pw::page_file({page}));
  std::vector<int> held, after;
  pid_t presser = -1;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    SmoObject *pb = named("pb");
    ASSERT_NE(pb, nullptr);
    if (name == "look") {
      // The frames: 30 wide, red, green and blue, nothing of the white column.
      EXPECT_EQ(std::vector<int>({pb->width, pb->height}), std::vector<int>({30, 20}));
      EXPECT_TRUE(all_near(colours_of(w.display, SMOPictButtonFrame(pb, 0), 30, 20), RED));
      // Every pixel is compared, so a cut one column too early, at 30 instead of 31, would bring
      // in the white column and fail.
      EXPECT_TRUE(all_near(colours_of(w.display, SMOPictButtonFrame(pb, 1), 30, 20), GREEN));
      EXPECT_TRUE(all_near(colours_of(w.display, SMOPictButtonFrame(pb, 2), 30, 20), BLUE));
      // Held down: the pressed face.
      CV_FlushQueue();
      int x = 0, y = 0;
      Window child;
      // xdotool moves the pointer in screen coordinates, so the middle of the button, 15, 10, is
      // translated to the root window first.
      XTranslateCoordinates(w.display, pb->window, DefaultRootWindow(w.display), 15, 10, &x, &y, &child);
      // The press runs in a process of its own, so that this one can go on handling events and
      // draw the pressed face during the second the button is down.
      presser = rwh::xdo_later(
          {"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1", "sleep", "1", "mouseup", "1"});
      rwh::pump_until([&] { return near(rgb(w.display, rwh::pixel_at(w.display, pb->window, 15, 10)), GREEN); },
                      3000);
      // Read again after the wait, so that if green never came, the check after the flow prints
      // the colour that was there.
      held = rgb(w.display, rwh::pixel_at(w.display, pb->window, 15, 10));
      rwh::reap(presser);
      rwh::pump_until([&] { return near(rgb(w.display, rwh::pixel_at(w.display, pb->window, 15, 10)), RED); },
                      3000);
      after = rgb(w.display, rwh::pixel_at(w.display, pb->window, 15, 10));
    } else if (name == "layout") {
      // Two frames: the insensitive face is the normal one.
      EXPECT_NE(SMOPictButtonFrame(pb, 1), 0u);
      EXPECT_EQ(SMOPictButtonFrame(pb, 2), 0u);
      Pixmap insensitive = 0, label = 0;
      XtVaGetValues(pb->widgets[0], XmNlabelInsensitivePixmap, &insensitive, XmNlabelPixmap, &label, nullptr);
      EXPECT_EQ(insensitive, label);
      // An unknown layout: no face; a picture then gives the whole size.
      const int layout = SMOpropTagToIndex(pb, 4192);
      SMOsetPropValue(pb, layout, "Nothing");
      // The old frames are freed before new ones are built from the value just set.
      SMOPictButtonFreeFrames(pb);
      SMOPictButtonBuildFrames(pb, 0);
      EXPECT_EQ(SMOPictButtonFrame(pb, 0), 0u);
      // 91 by 20 is the whole strip, where the earlier layout gave the button one frame's size.
      EXPECT_EQ(std::vector<int>({pb->width, pb->height}), std::vector<int>({91, 20}));
      SMOunsetPropValue(pb, layout);
    }
  };
  Flow f;
  f.create("pw", "100,100,400,300");
  f.add(1, "show", {"slot id=235", T(path), T("0,0"), T("SHOWN")}).probe("look");
  // The click was made in the look probe, before this step, so its release is taken from the event
  // queue, which was emptied just before the press. The system variables checked below name that
  // event and its object.
  f.add(36, "events", {"slot id=261", T("3")});
  // The page gives var1 no command, so the "Stop" read into @CMD has to come from the button's
  // target command.
  f.add(34, "get", {T("Object"), T("var1"), T("Command"), T("@CMD")});
  f.add(33, "change", {T("Object"), T("pb"), T("Picture Layout"), T("Two Frames")}).probe("layout");
  run_flow(f);
  EXPECT_TRUE(near(held, GREEN)) << held[0] << "," << held[1] << "," << held[2];
  EXPECT_TRUE(near(after, RED));
  EXPECT_EQ(rwh::sysvar(SV_OBJECT_EVENT), "Button1Up");
  EXPECT_EQ(rwh::sysvar(SV_OBJECT_NAME), "pb");
  char buf[64];
  VARTranslateVariable(buf, "@CMD", sizeof buf);
  EXPECT_STREQ(buf, "Stop");
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
