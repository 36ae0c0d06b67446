// The small dialogs a TIFF or JPEG save opens before it writes: the TIFF
// compression and the JPEG quality and smoothing. The file is written when
// the dialog's Ok arrives through the viewer's event loop; while a dialog
// is up, input meant for the viewer's other windows only rings.
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/Pv/viewer/pvdialog.h"

// Runs the TIFF and JPEG option dialogs through the same steps. A SaveParams call stores the name
// and colour kind, a Dialog call maps the window and sets its up flag, and the CheckEvent function
// takes events only while that flag is set. Ok hands the stored values and the current settings to
// the writer, whose result decides what closes: -1 leaves everything up, 0 closes the load and
// save dialog as well, and another value closes the format dialog alone. Windows are made on first
// use and kept, so settings carry over to the next save, except a compression that the new colours
// rule out.
RBUTT *tiffCompRB;
Dial qDial, smDial;

namespace {

// Sizes of the TIFF and JPEG windows in pixels; the buttons are placed back from the right and
// bottom edges, so they move with these values.
constexpr int TWIDE = 280, THIGH = 160;
constexpr int JWIDE = 400, JHIGH = 200;

// In both arrays entry 0 is Ok and entry 1 is Cancel; the hit tests and the keys rely on that
// order.
ViewerButton tbut[2], jbut[2];
std::string tiffName, jpegName;
int tiffColors, jpegColors;

// Font ascent, added to a top edge to get the baseline that text is drawn on; 10 stands in while
// no font is loaded.
int asc() { return mfinfo ? mfinfo->ascent : 10; }

// The key a key event stands for, as the dialogs read it.
int eventKey(XKeyEvent *ev) {
  char buf[16];
  KeySym ks;
  int n = LookupKey(ev, buf, sizeof buf, &ks);
  // The cast keeps bytes above 127 positive; a key that yields no text gives 0, which neither
  // dialog acts on.
  return n ? static_cast<unsigned char>(buf[0]) : 0;
}

// The saved file joins the viewer's lists unless it went to a command.
void announce(const std::string &name) {
  if (outFilePiped) return;
  PVCreatedFile(name.c_str());
  StickInCtrlList();
}

void redrawTIFF() {
  XSetForeground(theDisp, theGC, infofg);
  XSetBackground(theDisp, theGC, infobg);
  DrawString(tiffW, 10, 10 + asc(), "Save TIFF file...");
  ULineString(tiffW, 10, 40 + asc(), "Compression");
  RBRedraw(tiffCompRB, -1);
  for (ViewerButton &b : tbut) BTRedraw(&b);
}

void doTIFFOk() {
  const int r = SaveTIFFFile(tiffName.c_str(), tiffColors, RBWhich(tiffCompRB));
  if (r == -1) return;  // nothing was opened: the dialog stays
  // The load and save dialog closes only after a successful write; after a failed one it is still
  // there for another try.
  if (r == 0) DirBox(0);
  TIFFDialog(0);
  // The name is announced after both dialogs are down, and only when the write succeeded.
  if (r == 0) announce(tiffName);
}

void redrawJPEG() {
  XSetForeground(theDisp, theGC, infofg);
  XSetBackground(theDisp, theGC, infobg);
  static const char *help[] = {"Quality value determines", "compression rate: higher", "quality = bigger file.",
                               "", "Use smoothing if saving", "an 8-bit image (eg, a GIF)."};
  DrawString(jpegW, 10, 10 + asc(), "Save JPEG file...");
  // Line step for the help and the notes under the dials: with an ascent of 10, lines are 14
  // pixels apart.
  const int lh = asc() + 4;
  for (int i = 0; i < 6; i++) DrawString(jpegW, 230, 35 + asc() + i * lh, help[i]);
  static const char *qtext[] = {"Default = 75.", "Useful range", "is 5-95."};
  static const char *stext[] = {"Default = 0 (none).", "10-30 is enough", "for typical GIFs."};
  for (int i = 0; i < 3; i++) {
    DrawString(jpegW, 10, 140 + asc() + i * lh, qtext[i]);
    DrawString(jpegW, 120, 140 + asc() + i * lh, stext[i]);
  }
  // The dials are not drawn here: they have windows of their own, whose Expose events
  // JPEGCheckEvent answers.
  for (ViewerButton &b : jbut) BTRedraw(&b);
}

void doJPEGOk() {
  const int r = writeJPEG(jpegName.c_str(), jpegColors, qDial.val, smDial.val);
  if (r == -1) return;
  if (r == 0) DirBox(0);
  JPEGDialog(0);
  if (r == 0) announce(jpegName);
}

}  // namespace

int PVmodalSwallow(XEvent *ev, const Window *own, int nown) {
  // Only key and button presses are held back. Expose and other events return 0, so the remaining
  // windows can still be repainted while a dialog is up.
  if (ev->type != KeyPress && ev->type != ButtonPress) return 0;
  const Window w = ev->xany.window;
  for (int i = 0; i < nown; i++)
    if (own[i] && w == own[i]) return ev->type == ButtonPress && ev->xbutton.button != Button1 ? (XBell(theDisp, 50), 1) : 0;
  // The pop-up question of a save is answered in its own window.
  if (PVpopupWindow() && w == PVpopupWindow()) return 0;
  XBell(theDisp, 50);
  return 1;
}

void PVfreeRadioGroup(RBUTT **group) {
  for (RBUTT *rb = *group; rb;) {
    // The link is read before the node is freed, since it lies inside that node.
    RBUTT *next = rb->next;
    free(rb);
    rb = next;
  }
  *group = nullptr;
}

// ---- TIFF

void CreateTIFFW() {
  if (tiffW) return;
  tiffW = CreateWindow("pv tiff", "PVtiff", nullptr, TWIDE, THIGH, infofg, infobg, 0);
  if (!tiffW) {
    FatalError("can't create tiff window!");
    return;
  }
  XSelectInput(theDisp, tiffW, ExposureMask | ButtonPressMask | KeyPressMask);
  static const char *rows[TIFF_NROWS] = {"None", "LZW", "PackBits", "CCITT Group3", "CCITT Group4"};
  // Buttons left from an earlier window would otherwise stay at the head of the list, and the new
  // rows would be added behind them.
  PVfreeRadioGroup(&tiffCompRB);
  for (int i = 0; i < TIFF_NROWS; i++) {
    // Three rows to a column: row 2 is at (20, 100), row 3 starts the second column at (140, 60).
    const int x = i < 3 ? 20 : 140, y = 60 + (i % 3) * 20;
    RBUTT *rb = RBCreate(tiffCompRB, tiffW, x, y, rows[i], infofg, infobg, hicol, locol);
    // The first button becomes the head of the group, which the later RBCreate calls are given to
    // join.
    if (!tiffCompRB) tiffCompRB = rb;
  }
  BTCreate(&tbut[0], tiffW, TWIDE - 140, THIGH - 10 - 24, 60, 24, "Ok", infofg, infobg, hicol, locol);
  BTCreate(&tbut[1], tiffW, TWIDE - 70, THIGH - 10 - 24, 60, 24, "Cancel", infofg, infobg, hicol, locol);
}

void TIFFSaveParams(const char *name, int colors) {
  CreateTIFFW();
  tiffName = name ? name : "";
  tiffColors = colors;
  // The two CCITT rows can be chosen only for a black and white dithered save.
  const int bw = colors == F_BWDITHER;
  RBSetActive(tiffCompRB, TIFF_G3_ROW, bw);
  RBSetActive(tiffCompRB, TIFF_G4_ROW, bw);
  // The group keeps its choice between saves, so a CCITT row picked for an earlier dithered save
  // may still be selected; it falls back to no compression before the writer could be given it.
  const int sel = RBWhich(tiffCompRB);
  if (!bw && (sel == TIFF_G3_ROW || sel == TIFF_G4_ROW)) RBSelect(tiffCompRB, TIFF_NONE_ROW);
}

void TIFFDialog(int up) {
  if (up) {
    CreateTIFFW();
    if (!tiffW) return;
    // The point passed is the middle of the Ok button, here (170, 138).
    CenterMapWindow(tiffW, tbut[0].x + tbut[0].w / 2, tbut[0].y + tbut[0].h / 2, TWIDE, THIGH);
    tiffUp = 1;
  } else {
    if (tiffW) XUnmapWindow(theDisp, tiffW);
    tiffUp = 0;
  }
}

int TIFFCheckEvent(XEvent *ev) {
  if (!tiffUp || !tiffW) return 0;
  if (ev->xany.window != tiffW) return PVmodalSwallow(ev, &tiffW, 1);
  switch (ev->type) {
    case Expose:
      // A count above 0 means more Expose events follow; the whole window is drawn once, at the
      // last of them.
      if (ev->xexpose.count == 0) redrawTIFF();
      return 1;
    case ButtonPress: {
      if (ev->xbutton.button != Button1) return PVmodalSwallow(ev, &tiffW, 1);
      const int x = ev->xbutton.x, y = ev->xbutton.y;
      const int row = PVradioHit(tiffCompRB, x, y);
      if (row >= 0) {
        // A press on a radio row ends here, so it is not tested against the buttons as well.
        RBTrack(tiffCompRB, row);
        return 1;
      }
      if (InButton(tbut[0], x, y) && BTTrack(&tbut[0])) doTIFFOk();
      else if (InButton(tbut[1], x, y) && BTTrack(&tbut[1])) TIFFDialog(0);
      return 1;
    }
    case KeyPress: {
      const int c = eventKey(&ev->xkey);
      // Return and Line Feed act as Ok and Escape as Cancel by way of the buttons, so keys and
      // mouse end in the same code.
      if (c == '\r' || c == '\n') FakeButtonPress(&tbut[0]);
      else if (c == '\033') FakeButtonPress(&tbut[1]);
      return 1;
    }
    default: return 1;
  }
}

// ---- JPEG

void CreateJPEGW() {
  if (jpegW) return;
  jpegW = CreateWindow("pv jpeg", "PVjpeg", nullptr, JWIDE, JHIGH, infofg, infobg, 0);
  if (!jpegW) {
    FatalError("can't create jpeg window!");
    return;
  }
  XSelectInput(theDisp, jpegW, ExposureMask | ButtonPressMask | KeyPressMask);
  DCreate(&qDial, jpegW, 10, 30, 100, 105, 1, 100, JPEG_DEFAULT_QUALITY, 5, infofg, infobg, hicol, locol, "Quality",
          "%");
  DCreate(&smDial, jpegW, 120, 30, 100, 105, 0, 100, JPEG_DEFAULT_SMOOTHING, 5, infofg, infobg, hicol, locol,
          "Smoothing", "%");
  // Child windows do not appear with their parent unless they are mapped themselves; the dials
  // need this, while the buttons are drawn straight into jpegW.
  XMapSubwindows(theDisp, jpegW);
  BTCreate(&jbut[0], jpegW, JWIDE - 180, JHIGH - 10 - 24, 80, 24, "Ok", infofg, infobg, hicol, locol);
  BTCreate(&jbut[1], jpegW, JWIDE - 90, JHIGH - 10 - 24, 80, 24, "Cancel", infofg, infobg, hicol, locol);
}

void JPEGSaveParams(const char *name, int colors) {
  CreateJPEGW();
  jpegName = name ? name : "";
  jpegColors = colors;
}

void JPEGDialog(int up) {
  if (up) {
    CreateJPEGW();
    if (!jpegW) return;
    CenterMapWindow(jpegW, jbut[0].x + jbut[0].w / 2, jbut[0].y + jbut[0].h / 2, JWIDE, JHIGH);
    jpegUp = 1;
  } else {
    if (jpegW) XUnmapWindow(theDisp, jpegW);
    jpegUp = 0;
  }
}

int JPEGCheckEvent(XEvent *ev) {
  if (!jpegUp || !jpegW) return 0;
  // The dials' windows count as the dialog's own; without them in the list a click on a dial would
  // be swallowed as input for another window.
  const Window own[3] = {jpegW, qDial.win, smDial.win};
  const Window w = ev->xany.window;
  if (w == qDial.win || w == smDial.win) {
    Dial *dp = w == qDial.win ? &qDial : &smDial;
    if (ev->type == Expose) {
      if (ev->xexpose.count == 0) DRedraw(dp);
      return 1;
    }
    if (ev->type == ButtonPress && ev->xbutton.button == Button1) {
      DTrack(dp, ev->xbutton.x, ev->xbutton.y);
      return 1;
    }
    // A key reported on a dial is taken without ringing and presses neither button.
    if (ev->type == KeyPress) return 1;
    // Only presses of the other buttons are taken here, with a ring; the remaining event types of
    // a dial return 0 and are left to the caller.
    return PVmodalSwallow(ev, own, 3) || ev->type == ButtonPress;
  }
  if (w != jpegW) return PVmodalSwallow(ev, own, 3);
  switch (ev->type) {
    case Expose:
      if (ev->xexpose.count == 0) redrawJPEG();
      return 1;
    case ButtonPress: {
      if (ev->xbutton.button != Button1) return PVmodalSwallow(ev, own, 3);
      const int x = ev->xbutton.x, y = ev->xbutton.y;
      if (InButton(jbut[0], x, y) && BTTrack(&jbut[0])) doJPEGOk();
      else if (InButton(jbut[1], x, y) && BTTrack(&jbut[1])) JPEGDialog(0);
      return 1;
    }
    case KeyPress: {
      const int c = eventKey(&ev->xkey);
      if (c == '\r' || c == '\n') FakeButtonPress(&jbut[0]);
      else if (c == '\033') FakeButtonPress(&jbut[1]);
      return 1;
    }
    default: return 1;
  }
}
