// Saves through the load and save dialog in-process: the shown picture (8
// and 24 bits) goes out in every format row with the colours the row
// allows; JPEG, TIFF and PostScript through their own dialog, whose Ok comes
// as an event through the viewer's event handling. Each file is read back
// by the project's reader and by the format's standard tool.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lib/Pv/image/pvtools.h"
#include "lib/Pv/viewer/pvdialog.h"
#include "lib/display.h"
#include "tests/lib/Pv/pvsavetest.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using pvtest::Picture;
using pvtest::Record;
using pvtest::Rgb;
using testkit::TempDir;

enum Expect { EXACT, GREY, LOSSY, BW, NAMES };

struct Case {
  const char *name;
  int fmt, colors, bits;
  Expect expect;
};

const Case cases[] = {
    {"gif8", F_GIF, F_FULLCOLOR, 8, EXACT},
    {"gif8grey", F_GIF, F_GREYSCALE, 8, GREY},
    {"jpeg24", F_JPEG, F_FULLCOLOR, 24, LOSSY},
    {"jpeg8grey", F_JPEG, F_GREYSCALE, 8, LOSSY},
    {"tiff8", F_TIFF, F_FULLCOLOR, 8, EXACT},
    {"tiff24grey", F_TIFF, F_GREYSCALE, 24, GREY},
    {"tiffbw", F_TIFF, F_BWDITHER, 8, BW},
    {"ps8", F_PS, F_FULLCOLOR, 8, EXACT},
    {"ps24grey", F_PS, F_GREYSCALE, 24, GREY},
    {"ppmraw24", F_PBMRAW, F_FULLCOLOR, 24, EXACT},
    {"pgmascii8", F_PBMASCII, F_GREYSCALE, 8, GREY},
    {"pbmraw24", F_PBMRAW, F_BWDITHER, 24, BW},
    {"xbm8", F_XBM, F_BWDITHER, 8, BW},
    {"xpm8", F_XPM, F_FULLCOLOR, 8, EXACT},
    {"xpm8reduced", F_XPM, F_REDUCED, 8, EXACT},
    {"bmp24", F_BMP, F_FULLCOLOR, 24, EXACT},
    {"ras8", F_SUNRAS, F_FULLCOLOR, 8, EXACT},
    {"iris24", F_IRIS, F_FULLCOLOR, 24, EXACT},
    {"tga8", F_TARGA, F_FULLCOLOR, 8, EXACT},
    {"fits24", F_FITS, F_GREYSCALE, 24, GREY},
    {"pm8", F_PM, F_FULLCOLOR, 8, EXACT},
    {"list", F_FILELIST, F_FULLCOLOR, 8, NAMES},
};

const char *suffixes[F_MAXFMTS] = {"gif", "jpg", "tif", "ps",  "ppm", "pgm", "xbm", "xpm",
                                   "bmp", "ras", "rgb", "tga", "fts", "pm",  "",    "txt"};

std::vector<std::string> peerFor(int fmt, const std::string &file) {
  switch (fmt) {
    case F_GIF: return {"giftopnm", file};
    case F_JPEG: return {"djpeg", "-pnm", file};
    case F_TIFF: return {"tifftopnm", "-quiet", file};
    case F_PS:
      return {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-r72", "-sDEVICE=ppmraw",
              "-sOutputFile=-", file};
    case F_PBMRAW:
    case F_PBMASCII: return {"convert", file, "ppm:-"};
    case F_XBM: return {"xbmtopbm", file};
    case F_XPM: return {"xpmtoppm", file};
    case F_BMP: return {"bmptopnm", "-quiet", file};
    case F_SUNRAS: return {"rasttopnm", file};
    case F_IRIS: return {"sgitopnm", file};
    case F_TARGA: return {"tgatoppm", file};
    case F_FITS: return {"sh", "-c", "fitstopnm -min 0 -max 255 \"$1\" | pamflip -topbottom", "sh", file};
    default: return {};
  }
}

class SaveDialog : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    info = CLIGetNodeInfo(display);
  }
  void SetUp() override {
    PVreset(display, info);
    pvKeepPics = 1;
    snprintf(tmpdir, sizeof tmpdir, "%s", dir.path().c_str());
    mfinfo = XLoadQueryFont(display, "fixed");
    ASSERT_NE(mfinfo, nullptr);
    mfont = mfinfo->fid;
    XSetFont(display, theGC, mfont);
    PVmakeStipples();
    dirW = dnamW = 0;
    dirUp = 0;
    dirPathsUnset = 1;
    // Sources: an 8-bit GIF of 40 colours and a 24-bit ramp.
    src8 = pvtest::colourPicture(64, 48, 40, 5);
    testkit::write_file(dir.file("src8.ppm"), src8.ppm());
    testkit::write_file(dir.file("src8.gif"), pvtest::tool({"ppmtogif", dir.file("src8.ppm")}));
    src24.w = 64;
    src24.h = 48;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++)
        for (int v : {x * 4, y * 5, (x * 7 + y * 11) & 255}) src24.rgb.push_back(static_cast<unsigned char>(v));
    testkit::write_file(dir.file("src24.ppm"), src24.ppm());
  }
  void TearDown() override {
    if (dirW) XDestroyWindow(display, dirW);
    for (Window *w : {&jpegW, &tiffW, &psW})
      if (*w) XDestroyWindow(display, *w), *w = 0;
    dirW = dnamW = 0;
    dirUp = jpegUp = tiffUp = psUp = 0;
    PVdropImage();
    KillOldPics();
    XSync(display, False);
    while (XPending(display)) {
      XEvent ev;
      XNextEvent(display, &ev);
    }
  }

  // A picture shown as the viewer shows the next one: the last one goes.
  void show(const std::string &file) {
    PVdropImage();
    KillOldPics();
    PictureInfo pi;
    memset(&pi, 0, sizeof pi);
    ASSERT_EQ(PVreadFile(file.c_str(), &pi), 1);
    PVinstallPic(&pi);
    free(pi.pixels);
  }

  // Handles the events that come until `cond` holds (or 30 s pass: a guard
  // against a hang, which a busy machine does not reach).
  void pump(const std::function<bool()> &cond) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cond() && std::chrono::steady_clock::now() < end) {
      XSync(display, False);
      while (XPending(display)) {
        XEvent ev;
        XNextEvent(display, &ev);
        int done = 0;
        HandleEvent(&ev, &done);
      }
      usleep(10000);
    }
  }

  void pressReturn(Window w) {
    XEvent ev{};
    ev.xkey.type = KeyPress;
    ev.xkey.display = display;
    ev.xkey.window = w;
    ev.xkey.root = rootW;
    ev.xkey.keycode = XKeysymToKeycode(display, XK_Return);
    ev.xkey.same_screen = True;
    int done = 0;
    HandleEvent(&ev, &done);
  }

  static Display *display;
  static CliNodeInfo *info;
  TempDir dir;
  Picture src8, src24;
};
Display *SaveDialog::display;
CliNodeInfo *SaveDialog::info;

Rgb want(const Case &c, const Picture &p, int x, int y) {
  const Rgb v = p.at(x, y);
  if (c.expect != GREY && !(c.fmt == F_JPEG && c.colors == F_GREYSCALE)) return v;
  const int g = PVgrey(v.r, v.g, v.b);
  return {g, g, g};
}

TEST_P(SaveDialog, EveryFormatRowReadsBack) {
  const Case &c = GetParam();
  show(dir.file(c.bits == 8 ? "src8.gif" : "src24.ppm"));
  ASSERT_EQ(picType, c.bits == 8 ? PIC8 : PIC24);
  const Picture &p = c.bits == 8 ? src8 : src24;

  DirBox(3);
  ASSERT_EQ(dirUp, 3);
  SetDirSaveMode(1, c.fmt);
  SetDirSaveMode(0, c.colors);
  ASSERT_EQ(saveChoice.format, c.fmt);
  ASSERT_EQ(saveChoice.colors, c.fmt == F_FITS && c.colors != F_BWDITHER ? F_GREYSCALE : c.colors);
  const std::string out = dir.file(std::string(c.name) + "." + suffixes[c.fmt]);
  SetDirFName(out.c_str());
  DoSave();
  if (c.fmt == F_JPEG || c.fmt == F_TIFF || c.fmt == F_PS) {
    // The format's dialog is up and nothing is written before its Ok.
    Window w = c.fmt == F_JPEG ? jpegW : c.fmt == F_TIFF ? tiffW : psW;
    ASSERT_NE(w, 0u);
    EXPECT_EQ(c.fmt == F_JPEG ? jpegUp : c.fmt == F_TIFF ? tiffUp : psUp, 1);
    EXPECT_FALSE(testkit::file_exists(out));
    EXPECT_EQ(dirUp, 3);
    pressReturn(w);
    pump([&] { return !jpegUp && !tiffUp && !psUp; });
    EXPECT_EQ(jpegUp + tiffUp + psUp, 0);
  }
  ASSERT_TRUE(testkit::file_exists(out)) << out;
  EXPECT_EQ(dirUp, 0) << "a successful save closes the dialog";
  EXPECT_EQ(lastSaveValid, 1);
  EXPECT_EQ(lastSaveName, out);

  if (c.expect == NAMES) {
    EXPECT_EQ(testkit::read_file(out), "");  // the viewer's list is empty here
    return;
  }
  std::vector<Rgb> mine;
  if (c.fmt != F_PS) {
    Record rec;
    ASSERT_EQ(PVreadFile(out.c_str(), &rec), 1);
    ASSERT_EQ(rec.width, p.w);
    ASSERT_EQ(rec.height, p.h);
    for (int y = 0; y < p.h; y++)
      for (int x = 0; x < p.w; x++) mine.push_back(rec.at(x, y));
  }
  // PM has no peer; the others are read by the format's standard tool.
  const std::vector<std::string> peer = peerFor(c.fmt, out);
  std::vector<Rgb> theirs;
  if (!peer.empty()) {
    const savetest::Pnm pnm = savetest::parsePnm(pvtest::tool(peer));
    ASSERT_TRUE(pnm.ok) << peer[0];
    ASSERT_EQ(pnm.w, p.w);
    ASSERT_EQ(pnm.h, p.h);
    theirs = pnm.px;
  }
  if (c.expect == BW) {
    // Dithered: two colours, the same for the reader and the peer.
    for (const Rgb &v : theirs) {
      ASSERT_TRUE((v == Rgb{0, 0, 0}) || (v == Rgb{255, 255, 255})) << v;
    }
    if (!mine.empty() && !theirs.empty()) {
      EXPECT_EQ(mine, theirs);
    }
    return;
  }
  if (c.expect == LOSSY) {
    // Within what cjpeg loses at the same quality on the same picture.
    const bool grey = c.colors == F_GREYSCALE;
    std::string src = std::string(grey ? "P5\n" : "P6\n") + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
    for (int y = 0; y < p.h; y++)
      for (int x = 0; x < p.w; x++) {
        const Rgb e = want(c, p, x, y);
        src += static_cast<char>(e.r);
        if (!grey) src += {static_cast<char>(e.g), static_cast<char>(e.b)};
      }
    testkit::write_file(dir.file("ref.pnm"), src);
    pvtest::tool({"cjpeg", "-quality", "75", "-baseline", "-outfile", dir.file("ref.jpg"), dir.file("ref.pnm")});
    const savetest::Pnm ref = savetest::parsePnm(pvtest::tool({"djpeg", "-pnm", dir.file("ref.jpg")}));
    ASSERT_TRUE(ref.ok);
    auto meanError = [&](const std::vector<Rgb> &got) {
      double sum = 0;
      for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
          const Rgb e = want(c, p, x, y), g = got[static_cast<size_t>(y) * p.w + x];
          sum += std::abs(e.r - g.r) + std::abs(e.g - g.g) + std::abs(e.b - g.b);
        }
      return sum / (3.0 * p.w * p.h);
    };
    const double bar = meanError(ref.px) * 1.05 + 0.25;
    EXPECT_LE(meanError(mine), bar);
    EXPECT_LE(meanError(theirs), bar);
    return;
  }
  int bad = 0;
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      const size_t i = static_cast<size_t>(y) * p.w + x;
      const Rgb e = want(c, p, x, y);
      if (!theirs.empty() && !(theirs[i] == e) && bad++ < 3)
        ADD_FAILURE() << peer[0] << " " << x << "," << y << ": " << theirs[i] << " want " << e;
      if (!mine.empty() && !(mine[i] == e) && bad++ < 3)
        ADD_FAILURE() << "reader " << x << "," << y << ": " << mine[i] << " want " << e;
    }
  EXPECT_EQ(bad, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, SaveDialog, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// The menus' rules: what each format allows, and the suffix that follows.
TEST_F(SaveDialog, FormatAndColourRules) {
  show(dir.file("src24.ppm"));
  DirBox(3);
  SetDirFName("photo.Gif");
  SetDirSaveMode(1, F_XBM);
  EXPECT_EQ(MBWhich(&saveColorsMB), F_BWDITHER);
  EXPECT_EQ(saveColorsMB.dim[F_FULLCOLOR] + saveColorsMB.dim[F_GREYSCALE] + saveColorsMB.dim[F_REDUCED], 3);
  SetDirSaveMode(1, F_FITS);
  EXPECT_EQ(MBWhich(&saveColorsMB), F_GREYSCALE);
  EXPECT_EQ(saveColorsMB.dim[F_FULLCOLOR] + saveColorsMB.dim[F_REDUCED], 2);
  EXPECT_EQ(saveColorsMB.dim[F_BWDITHER], 0);
  SetDirSaveMode(1, F_FILELIST);
  EXPECT_EQ(saveColorsMB.active, 0);
  EXPECT_EQ(savenormCB.active, 0);
  // A 24-bit picture is never offered Reduced Color.
  SetDirSaveMode(1, F_GIF);
  EXPECT_EQ(saveColorsMB.active, 1);
  EXPECT_EQ(saveColorsMB.dim[F_REDUCED], 1);
  // The format menu's choice (the press picks its first row) fixes the suffix.
  SetDirSaveMode(1, F_JPEG);
  ClickDirW(saveFormatMB.x + 2, saveFormatMB.y + 2);
  EXPECT_STREQ(GetDirFName(), "photo.Gif");
  SetDirFName("photo.JPG");
  ClickDirW(saveFormatMB.x + 2, saveFormatMB.y + 2);
  EXPECT_STREQ(GetDirFName(), "photo.GIF");
  EXPECT_EQ(saveChoice.format, F_GIF);
}

// Whether a netpbm picture holds any pixel that is not grey.
bool hasColour(const std::string &pnmBytes) {
  const savetest::Pnm pnm = savetest::parsePnm(pnmBytes);
  for (const Rgb &v : pnm.px)
    if (v.r != v.g || v.g != v.b) return true;
  return false;
}

// A new picture changes what the colours menu offers (Reduced Color only
// for 8-bit pictures), never the row the user chose: the picture's type is
// no colours row.
TEST_F(SaveDialog, LoadingAPictureKeepsTheColoursRow) {
  SetDirSaveMode(0, F_FULLCOLOR);  // the viewer's start, before the dialog exists
  SetDirSaveMode(1, F_GIF);
  show(dir.file("src24.ppm"));
  Set824Menus(picType);
  DirBox(3);
  EXPECT_EQ(MBWhich(&saveColorsMB), F_FULLCOLOR);
  EXPECT_EQ(saveColorsMB.dim[F_REDUCED], 1);
  const std::string gif = dir.file("default.gif");
  SetDirFName(gif.c_str());
  DoSave();
  ASSERT_TRUE(testkit::file_exists(gif));
  EXPECT_TRUE(hasColour(pvtest::tool({"giftopnm", gif}))) << "a default save of a colour picture is in colour";

  // Reduced Color chosen for an 8-bit picture: a 24-bit one shows Full
  // Color in its place, the next 8-bit one has it back.
  show(dir.file("src8.gif"));
  Set824Menus(picType);
  DirBox(3);
  SetDirSaveMode(0, F_REDUCED);
  show(dir.file("src24.ppm"));
  Set824Menus(picType);
  EXPECT_EQ(MBWhich(&saveColorsMB), F_FULLCOLOR);
  show(dir.file("src8.gif"));
  Set824Menus(picType);
  EXPECT_EQ(MBWhich(&saveColorsMB), F_REDUCED);
  EXPECT_EQ(saveColorsMB.dim[F_REDUCED], 0);

  // Full Color chosen, the next picture loaded: a JPEG of three channels.
  SetDirSaveMode(0, F_FULLCOLOR);
  show(dir.file("src24.ppm"));
  Set824Menus(picType);
  EXPECT_EQ(saveChoice.colors, F_FULLCOLOR);
  SetDirSaveMode(1, F_JPEG);
  const std::string jpg = dir.file("next.jpg");
  SetDirFName(jpg.c_str());
  DoSave();
  ASSERT_EQ(jpegUp, 1);
  pressReturn(jpegW);
  pump([&] { return !jpegUp; });
  ASSERT_TRUE(testkit::file_exists(jpg));
  EXPECT_EQ(pvtest::tool({"djpeg", "-pnm", jpg}).substr(0, 2), "P6") << "three channels";
}

// X11 Bitmap and FITS choose the row they allow; leaving them gives the
// user's own row back.
TEST_F(SaveDialog, AFormatThatForcedARowGivesTheUsersRowBack) {
  show(dir.file("src24.ppm"));
  Set824Menus(picType);
  DirBox(3);
  SetDirSaveMode(1, F_GIF);
  SetDirSaveMode(0, F_FULLCOLOR);
  SetDirSaveMode(1, F_XBM);
  EXPECT_EQ(MBWhich(&saveColorsMB), F_BWDITHER);
  SetDirSaveMode(1, F_GIF);
  EXPECT_EQ(MBWhich(&saveColorsMB), F_FULLCOLOR) << "back from X11 Bitmap";
  SetDirSaveMode(1, F_FITS);
  EXPECT_EQ(MBWhich(&saveColorsMB), F_GREYSCALE);
  SetDirSaveMode(1, F_PBMASCII);
  EXPECT_EQ(MBWhich(&saveColorsMB), F_FULLCOLOR) << "back from FITS";
  const std::string ppm = dir.file("back.ppm");
  SetDirFName(ppm.c_str());
  DoSave();
  ASSERT_TRUE(testkit::file_exists(ppm));
  EXPECT_EQ(testkit::read_file(ppm).substr(0, 2), "P3") << "an ASCII PPM, not a PGM";
  EXPECT_TRUE(hasColour(testkit::read_file(ppm)));

  // The user's Greyscale comes back the same way.
  DirBox(3);
  SetDirSaveMode(0, F_GREYSCALE);
  SetDirSaveMode(1, F_XBM);
  SetDirSaveMode(1, F_PBMRAW);
  EXPECT_EQ(MBWhich(&saveColorsMB), F_GREYSCALE);
  // B/W chosen under FITS is the user's choice too.
  SetDirSaveMode(1, F_FITS);
  SetDirSaveMode(0, F_BWDITHER);
  SetDirSaveMode(1, F_BMP);
  EXPECT_EQ(MBWhich(&saveColorsMB), F_BWDITHER);
  // Only Greyscale under FITS is no choice of the user's.
  SetDirSaveMode(0, F_FULLCOLOR);
  SetDirSaveMode(1, F_FITS);
  SetDirSaveMode(0, F_GREYSCALE);
  SetDirSaveMode(1, F_GIF);
  EXPECT_EQ(MBWhich(&saveColorsMB), F_FULLCOLOR);
}

// TIFF's CCITT rows belong to black and white.
TEST_F(SaveDialog, TiffCompressionFollowsTheColours) {
  TIFFSaveParams(dir.file("a.tif").c_str(), F_BWDITHER);
  RBSelect(tiffCompRB, TIFF_G4_ROW);
  EXPECT_EQ(RBWhich(tiffCompRB), TIFF_G4_ROW);
  TIFFSaveParams(dir.file("a.tif").c_str(), F_GREYSCALE);
  EXPECT_EQ(RBWhich(tiffCompRB), TIFF_NONE_ROW);
}

// A JPEG dialog cancelled writes nothing; the dials keep their values.
TEST_F(SaveDialog, CancelledFormatDialogWritesNothing) {
  show(dir.file("src8.gif"));
  DirBox(3);
  SetDirSaveMode(1, F_JPEG);
  const std::string out = dir.file("never.jpg");
  SetDirFName(out.c_str());
  DoSave();
  ASSERT_EQ(jpegUp, 1);
  EXPECT_EQ(qDial.val, JPEG_DEFAULT_QUALITY);
  EXPECT_EQ(smDial.val, JPEG_DEFAULT_SMOOTHING);
  XEvent ev{};
  ev.xkey.type = KeyPress;
  ev.xkey.display = display;
  ev.xkey.window = jpegW;
  ev.xkey.keycode = XKeysymToKeycode(display, XK_Escape);
  int done = 0;
  HandleEvent(&ev, &done);
  pump([&] { return !jpegUp; });
  EXPECT_EQ(jpegUp, 0);
  EXPECT_EQ(dirUp, 3) << "the save dialog stays for another try";
  EXPECT_FALSE(testkit::file_exists(out));
}

}  // namespace
