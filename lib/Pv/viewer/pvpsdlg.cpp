// The PostScript dialog: where the picture lies on the page and how large
// it prints, on which paper and turned which way, with or without a preview
// and run-length coding. Its Ok writes the file (or feeds the print
// command) through the PostScript writer.
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "lib/Pv/viewer/pvdialog.h"

// Keeps one layout in psd, in inches from the page's top left corner, which the dials, buttons,
// arrow keys and preview all edit. PSCheckEvent receives the input, a helper updates psd, and
// changed() redraws the preview and the figures from it. The percentages belong to the two dials
// and recompute copies them into psd, so code that sets psd.wdial or psd.hdial must set the dials
// too. PSSaveParams supplies the file name and colour kind that doOk later passes to writePS
// together with the layout. PSSetPaper must run before any sizing or centring, which need the page
// size.
PSDialogState psd;

namespace {

constexpr int PSWIDE = 431, PSHIGH = 350;
constexpr int PREV_X = 20, PREV_Y = 30, PREV_SIZE = 201;
enum { P_OK, P_CANCEL, P_CENTER, P_ORIGIN, P_MAX, P_HMODE, P_VMODE, P_NBUTS };

Window prevW;
ViewerButton pbut[P_NBUTS];
Dial wDial, hDial;
CheckBox encapsCB, pscompCB, lockCB;
RBUTT *orientRB, *paperRB;
std::string psName;
int psColors;

const char *const paperLabels[PS_NPAPERS] = {"8.5\"x11\"", "A4", "B5", "A3", "8.5\"x14\"", "11\"x17\"", "4\"x5\"",
                                             "35mm slide"};
const char *const paperValues[PS_NPAPERS] = {"8.5x11", "a4", "b5", "a3", "8.5x14", "11x17", "4x5", "35mm"};

// Works to a thousandth of an inch, the precision drawTexts prints, so 1.23456 is stored as 1.235.
double round3(double x) { return floor(x * 1000 + 0.5) / 1000; }

// Keeps the picture's centre on the page while its edges may hang over: on a page 8.5 wide a
// picture 4 wide may have posx from -2 to 6.5. Width, height and page size must be set beforehand.
void clampPosition(PSDialogState *s) {
  if (s->posx < -s->width / 2) s->posx = -s->width / 2;
  if (s->posx > s->pageW - s->width / 2) s->posx = s->pageW - s->width / 2;
  if (s->posy < -s->height / 2) s->posy = -s->height / 2;
  if (s->posy > s->pageH - s->height / 2) s->posy = s->pageH - s->height / 2;
  s->posx = round3(s->posx);
  s->posy = round3(s->posy);
}

struct Rect {
  int x, y, w, h;
};

// Page outline in preview pixels, centred on pixel 100 of the 201-pixel window. PSSetPaper chooses
// the scale so that the paper's second table size spans 200 pixels in either orientation.
Rect pageRect() {
  return {static_cast<int>(100 - psd.pageW * 0.5 * psd.scale), static_cast<int>(100 - psd.pageH * 0.5 * psd.scale),
          static_cast<int>(psd.pageW * psd.scale), static_cast<int>(psd.pageH * psd.scale)};
}

// Picture outline in the same pixels, offset from the page corner. It is not clipped, so it can
// reach past the page.
Rect imageRect() {
  const Rect p = pageRect();
  return {p.x + static_cast<int>(psd.posx * psd.scale), p.y + static_cast<int>(psd.posy * psd.scale),
          static_cast<int>(psd.width * psd.scale), static_cast<int>(psd.height * psd.scale)};
}

void saveSize(int *w, int *h) {
  GetSaveSize(w, h);
  // PSMax divides by both numbers, so neither may be zero.
  if (*w < 1) *w = 1;
  if (*h < 1) *h = 1;
}

// Takes the percentages from the dials, overwriting those in psd, then derives the printed size
// and clamps the position again. Needed after a dial or the picture's save size changes.
void recompute() {
  int w, h;
  saveSize(&w, &h);
  psd.wdial = wDial.val;
  psd.hdial = hDial.val;
  PSComputeSize(&psd, w, h);
}

void drawPreview() {
  if (!prevW) return;
  XClearWindow(theDisp, prevW);
  const Rect p = pageRect();
  // Papers 6 and 7, the 4x5 and the slide, are shown as black pages, and the picture's lines below
  // turn white to stay visible on them.
  XSetForeground(theDisp, theGC, (psd.paper == 6 || psd.paper == 7) ? black : white);
  XFillRectangle(theDisp, prevW, theGC, p.x, p.y, p.w, p.h);
  XSetForeground(theDisp, theGC, infofg);
  XDrawRectangle(theDisp, prevW, theGC, p.x, p.y, p.w, p.h);
  // The image box and its diagonals, kept on the page.
  XRectangle clip = {static_cast<short>(p.x), static_cast<short>(p.y), static_cast<unsigned short>(p.w + 1),
                     static_cast<unsigned short>(p.h + 1)};
  XSetClipRectangles(theDisp, theGC, 0, 0, &clip, 1, Unsorted);
  const Rect r = imageRect();
  XSetForeground(theDisp, theGC, (psd.paper == 6 || psd.paper == 7) ? white : black);
  XDrawRectangle(theDisp, prevW, theGC, r.x, r.y, r.w, r.h);
  XDrawLine(theDisp, prevW, theGC, r.x, r.y, r.x + r.w, r.y + r.h);
  XDrawLine(theDisp, prevW, theGC, r.x, r.y + r.h, r.x + r.w, r.y);
  // theGC is shared with the other drawing code, which would stay confined to the page if this
  // clip were left in place.
  XSetClipMask(theDisp, theGC, None);
}

void drawTexts() {
  static const char *hlabels[3] = {"Left: ", "Right:", "X Mid:"};
  static const char *vlabels[3] = {"Top:  ", "Bot:  ", "Y Mid:"};
  const double hv[3] = {psd.posx, psd.pageW - (psd.posx + psd.width), psd.posx + psd.width / 2};
  const double vv[3] = {psd.posy, psd.pageH - (psd.posy + psd.height), psd.posy + psd.height / 2};
  char line[4][128];
  // XDrawImageString paints the background behind its text, so the trailing spaces wipe out what
  // remains of a longer earlier line.
  snprintf(line[0], sizeof line[0], "%s %.3f\" (%.2fcm)       ", hlabels[psd.hmode], hv[psd.hmode],
           hv[psd.hmode] * 2.54);
  snprintf(line[1], sizeof line[1], "%s %.3f\" (%.2fcm)       ", vlabels[psd.vmode], vv[psd.vmode],
           vv[psd.vmode] * 2.54);
  char size1[128], size2[128], res[128];
  snprintf(size1, sizeof size1, "%.3f\" x %.3f\"        ", psd.width, psd.height);
  snprintf(size2, sizeof size2, "%.2fcm x %.2fcm        ", psd.width * 2.54, psd.height * 2.54);
  // At 100 percent one picture pixel prints as 1/72 inch, so a dial at 50 gives 144 dpi and one at
  // 200 gives 36.
  const int rx = static_cast<int>(72 / (wDial.val / 100.0)), ry = static_cast<int>(72 / (hDial.val / 100.0));
  snprintf(res, sizeof res, "%ddpi x %ddpi        ", rx, ry);
  if (monofont) XSetFont(theDisp, theGC, monofont);
  XSetForeground(theDisp, theGC, infofg);
  XSetBackground(theDisp, theGC, infobg);
  const int fa = monofinfo ? monofinfo->ascent : 10;
  auto put = [&](int x, int y, const char *t) { XDrawImageString(theDisp, psW, theGC, x, y + fa, t, strlen(t)); };
  put(30, 276, line[0]);
  put(30, 292, line[1]);
  put(250, 282, size1);
  put(250, 297, size2);
  put(30, 326, res);
  if (mfont) XSetFont(theDisp, theGC, mfont);
}

void redrawPS() {
  XSetForeground(theDisp, theGC, infofg);
  XSetBackground(theDisp, theGC, infobg);
  const int a = mfinfo ? mfinfo->ascent : 10;
  DrawString(psW, 20, 5 + a, "Save PostScript File...");
  ULineString(psW, 240, 6 + a, "Orientation:");
  ULineString(psW, 240, 46 + a, "Paper Size:");
  ULineString(psW, 10, 260 + a, "Position:");
  ULineString(psW, 240, 266 + a, "Size:");
  ULineString(psW, 10, 310 + a, "Resolution:");
  for (ViewerButton &b : pbut) BTRedraw(&b);
  RBRedraw(orientRB, -1);
  RBRedraw(paperRB, -1);
  CBRedraw(&encapsCB);
  // The same test guards the click in PSCheckEvent; the two must agree, or an undrawn box would
  // react to the pointer.
  if (psColors != F_BWDITHER && picType == PIC8) CBRedraw(&pscompCB);
  CBRedraw(&lockCB);
  // The brackets that join the lock to the two dials.
  const int lx = lockCB.x + 8;
  XDrawLine(theDisp, psW, theGC, lx, lockCB.y - 4, lx, lockCB.y - 24);
  XDrawLine(theDisp, psW, theGC, lx - 4, lockCB.y - 24, lx, lockCB.y - 24);
  XDrawLine(theDisp, psW, theGC, lx, lockCB.y + 20, lx, lockCB.y + 40);
  XDrawLine(theDisp, psW, theGC, lx, lockCB.y + 40, lx + 4, lockCB.y + 40);
  drawTexts();
}

// Shows a changed layout. It recomputes nothing, so psd must already be final when this is called.
void changed() {
  drawPreview();
  if (psW && psUp) drawTexts();
}

// A result of -1 from writePS leaves the dialog open for another try. Any other result closes it,
// but only 0 also closes the directory box and, unless the output went to a pipe, registers the
// new file.
void doOk() {
  PSLayout lay;
  lay.paper = psd.paper;
  lay.landscape = psd.landscape;
  lay.pageW = psd.pageW;
  lay.pageH = psd.pageH;
  lay.width = psd.width;
  lay.height = psd.height;
  lay.posx = psd.posx;
  lay.posy = psd.posy;
  lay.preview = encapsCB.val;
  // Compression needs the tick, an active box and an 8-bit picture all together.
  lay.compress = pscompCB.val && pscompCB.active && picType == PIC8;
  const int r = writePS(psName.c_str(), psColors, lay);
  if (r == -1) return;
  if (r == 0) DirBox(0);
  PSDialog(0);
  if (r == 0 && !outFilePiped) {
    PVCreatedFile(psName.c_str());
    StickInCtrlList();
  }
}

// A new paper or orientation: new page and preview scale, the image
// centred on it.
void paperChanged() {
  // The page must change first, because recompute clamps against it and PSCenter needs both the
  // new page and the size.
  PSSetPaper(&psd, RBWhich(paperRB), RBWhich(orientRB));
  recompute();
  PSCenter(&psd);
  if (prevW) XClearWindow(theDisp, prevW);
  changed();
}

// With the lock on, the other dial gets the same percentage before recompute reads the two, so the
// picture keeps its proportions.
void dialMoved(Dial *moved) {
  Dial *other = moved == &wDial ? &hDial : &wDial;
  if (lockCB.val && other->val != moved->val) DSetVal(other, moved->val);
  recompute();
  changed();
}

// Follows the pointer by polling until Button1 is released, so the dialog handles no other event
// during the drag. A press outside the picture's outline does nothing.
void dragImage(int x, int y) {
  const Rect r = imageRect();
  if (x < r.x || x > r.x + r.w || y < r.y || y > r.y + r.h) return;
  // The distance from the pointer to the picture's corner is held throughout, which keeps the
  // picture from jumping to the pointer at the first move.
  const int dx = x - r.x, dy = y - r.y;
  const Rect p = pageRect();
  int px, py;
  unsigned mask;
  while (PVqueryPointer(prevW, &px, &py, &mask) && (mask & Button1Mask)) {
    const double ox = psd.posx, oy = psd.posy;
    psd.posx = (px - dx - p.x) / psd.scale;
    psd.posy = (py - dy - p.y) / psd.scale;
    clampPosition(&psd);
    // Compared after clamping, so pushing against the limit causes no redraw.
    if (psd.posx != ox || psd.posy != oy) changed();
    Timer(20);
  }
}

}  // namespace

// Turns pixels and percentages into inches at 72 pixels an inch: 720 pixels at 50 percent give 5
// inches. The position is clamped again because its limits depend on the size.
void PSComputeSize(PSDialogState *s, int w, int h) {
  s->width = round3(w / 72.0 * (s->wdial / 100.0));
  s->height = round3(h / 72.0 * (s->hdial / 100.0));
  clampPosition(s);
}

// Leaves size and position alone, so callers recompute or centre afterwards. An unknown paper
// number falls back to paper 0.
void PSSetPaper(PSDialogState *s, int paper, int landscape) {
  if (paper < 0 || paper >= PS_NPAPERS) paper = 0;
  s->paper = paper;
  s->landscape = landscape ? 1 : 0;
  s->pageW = psPaperSizes[paper][s->landscape ? 1 : 0];
  s->pageH = psPaperSizes[paper][s->landscape ? 0 : 1];
  // Taken from the same entry for both orientations, so turning the page does not change the
  // preview's scale. A paper 11 inches long gets about 18.18 pixels an inch.
  s->scale = 200.0 / psPaperSizes[paper][1];
}

// A picture larger than the page gets a negative position, which clampPosition permits.
void PSCenter(PSDialogState *s) {
  s->posx = round3((s->pageW - s->width) / 2);
  s->posy = round3((s->pageH - s->height) / 2);
}

// Positions count from the top, so putting the picture in the lower left corner, where PostScript
// has its origin, means page height less picture height.
void PSOrigin(PSDialogState *s) {
  s->posx = 0;
  s->posy = round3(s->pageH - s->height);
}

// Finds the largest equal percentage for both directions and centres the result. The margin is the
// total for each direction, half of it falling on either side. Both w and h must be at least 1.
void PSMax(PSDialogState *s, int w, int h) {
  const double m = psPaperMargins[s->paper];
  const double aw = s->pageW - m, ah = s->pageH - m;
  // The tighter direction decides. With 8 by 10.5 inches free, a picture of 720 by 360 pixels is
  // limited by its width, giving 8 inches and therefore 80 percent.
  const double width = aw / w < ah / h ? aw : ah * w / h;
  const int d = static_cast<int>(width * 72 * 100 / w + 0.5);
  // Held to the 10 to 800 range the dials are created with.
  s->wdial = s->hdial = d < 10 ? 10 : d > 800 ? 800 : d;
  PSComputeSize(s, w, h);
  PSCenter(s);
}

// Each setting applies on its own: a null text or a resolution outside 10 to 720 changes nothing,
// and an unknown name is reported on stderr and otherwise ignored. The caller still has to bring
// the dials and radio buttons into line.
void PSApplyResources(PSDialogState *s, const char *paper, const char *orient, int res) {
  if (paper) {
    int found = -1;
    for (int i = 0; i < PS_NPAPERS && found < 0; i++)
      if (strcasecmp(paper, paperValues[i]) == 0) found = i;
    if (found >= 0) {
      PSSetPaper(s, found, s->landscape);
    } else {
      fprintf(stderr, "%s: unknown 'pspaper' value:  %s\n", cmd ? cmd : "pv", paper);
      fprintf(stderr, "\tValid choices:  8.5x11 A4 B5 A3 8.5x14 11x17 4x5 35mm\n");
    }
  }
  if (orient) {
    if (strcasecmp(orient, "portrait") == 0) PSSetPaper(s, s->paper, 0);
    else if (strcasecmp(orient, "landscape") == 0) PSSetPaper(s, s->paper, 1);
    else {
      fprintf(stderr, "%s: unknown 'psorient' value:  %s\n", cmd ? cmd : "pv", orient);
      fprintf(stderr, "\tValid choices:  portrait landscape\n");
    }
  }
  // Converts dpi to percent by whole-number division: 72 gives 100, 300 gives 24, and 720 gives
  // 10, the dials' minimum.
  if (res >= 10 && res <= 720) s->wdial = s->hdial = 7200 / res;
}

// Builds the window once; later calls return at once while psW exists, so both PSSaveParams and
// PSDialog can call it freely.
void CreatePSD() {
  if (psW) return;
  psW = CreateWindow("pv postscript", "PVps", nullptr, PSWIDE, PSHIGH, infofg, infobg, 0);
  if (!psW) {
    FatalError("can't create postscript window!");
    return;
  }
  XSelectInput(theDisp, psW, ExposureMask | ButtonPressMask | KeyPressMask);
  prevW = XCreateSimpleWindow(theDisp, psW, PREV_X, PREV_Y, PREV_SIZE, PREV_SIZE, 1, infofg, locol);
  if (prevW) {
    // A grey made of a checkerboard of the window's two colours.
    Pixmap tile = grayTile;
    if (!tile && (tile = XCreatePixmap(theDisp, prevW, 2, 2, dispDEEP)) != 0) {
      XSetForeground(theDisp, theGC, infobg);
      XFillRectangle(theDisp, tile, theGC, 0, 0, 2, 2);
      XSetForeground(theDisp, theGC, infofg);
      XDrawPoint(theDisp, tile, theGC, 0, 0);
      XDrawPoint(theDisp, tile, theGC, 1, 1);
    }
    if (tile) XSetWindowBackgroundPixmap(theDisp, prevW, tile);
    XSelectInput(theDisp, prevW, ExposureMask | ButtonPressMask);
  }
  DCreate(&wDial, psW, 232, 164, 85, 100, 10, 800, 100, 5, infofg, infobg, hicol, locol, "Width", "%");
  DCreate(&hDial, psW, 337, 164, 85, 100, 10, 800, 100, 5, infofg, infobg, hicol, locol, "Height", "%");
  // Comes after the preview and the dials are created, since it maps only the subwindows that
  // exist at this moment.
  XMapSubwindows(theDisp, psW);
  CBCreate(&encapsCB, psW, 240, 142, "preview", infofg, infobg, hicol, locol);
  CBCreate(&pscompCB, psW, 330, 142, "compress", infofg, infobg, hicol, locol);
  CBCreate(&lockCB, psW, 319, 206, "", infofg, infobg, hicol, locol);
  lockCB.val = 1;
  PVfreeRadioGroup(&orientRB);
  PVfreeRadioGroup(&paperRB);
  orientRB = RBCreate(nullptr, psW, 240, 25, "Portrait", infofg, infobg, hicol, locol);
  RBCreate(orientRB, psW, 330, 25, "Landscape", infofg, infobg, hicol, locol);
  // Two columns of four rows, in the paper table's order.
  for (int i = 0; i < PS_NPAPERS; i++) {
    RBUTT *rb = RBCreate(paperRB, psW, 240 + (i % 2) * 90, 65 + (i / 2) * 18, paperLabels[i], infofg, infobg, hicol,
                         locol);
    // The first button becomes the head of the group, and the later ones are added to it. RBWhich
    // is used directly as the paper number, so the order of creation matters.
    if (!paperRB) paperRB = rb;
  }
  static const char *labels[P_NBUTS] = {"Ok", "Cancel", "Center", "Origin", "Max", "", ""};
  const int by = PSHIGH - 10 - 24;
  BTCreate(&pbut[P_OK], psW, PSWIDE - 150, by, 65, 24, labels[P_OK], infofg, infobg, hicol, locol);
  BTCreate(&pbut[P_CANCEL], psW, PSWIDE - 75, by, 65, 24, labels[P_CANCEL], infofg, infobg, hicol, locol);
  BTCreate(&pbut[P_CENTER], psW, 20, 236, 60, 20, labels[P_CENTER], infofg, infobg, hicol, locol);
  BTCreate(&pbut[P_ORIGIN], psW, 90, 236, 60, 20, labels[P_ORIGIN], infofg, infobg, hicol, locol);
  BTCreate(&pbut[P_MAX], psW, 160, 236, 60, 20, labels[P_MAX], infofg, infobg, hicol, locol);
  BTCreate(&pbut[P_HMODE], psW, 12, 278, 14, 12, labels[P_HMODE], infofg, infobg, hicol, locol);
  BTCreate(&pbut[P_VMODE], psW, 12, 294, 14, 12, labels[P_VMODE], infofg, infobg, hicol, locol);

  // Gives psd a page before the first size is computed, as clamping needs one.
  PSSetPaper(&psd, 0, 0);
  int w, h;
  saveSize(&w, &h);
  PSComputeSize(&psd, w, h);
  const char *paper = rd_str("pspaper") ? def_str : nullptr;
  // Copied because the next rd_str call reuses def_str for its own answer.
  std::string paperText = paper ? paper : "";
  const char *orient = rd_str("psorient") ? def_str : nullptr;
  std::string orientText = orient ? orient : "";
  const int res = rd_int("psres") ? def_int : 0;
  PSApplyResources(&psd, paper ? paperText.c_str() : nullptr, orient ? orientText.c_str() : nullptr, res);
  RBSelect(paperRB, psd.paper);
  RBSelect(orientRB, psd.landscape);
  // The dials must take over the percentages from the resources before recompute, which would
  // otherwise replace them with the dials' starting values.
  DSetVal(&wDial, psd.wdial);
  DSetVal(&hDial, psd.hdial);
  recompute();
}

void PSSaveParams(const char *name, int colors) {
  CreatePSD();
  psName = name ? name : "";
  psColors = colors;
}

// Opening recomputes the size, as the picture may have changed since the last time, but centres
// only on the first opening so that a position chosen earlier survives.
void PSDialog(int up) {
  if (!up) {
    if (psW) XUnmapWindow(theDisp, psW);
    psUp = 0;
    return;
  }
  CreatePSD();
  if (!psW) return;
  // Compression is for 8-bit pictures, so a 24-bit one clears the tick as well as disabling the
  // box. The tick does not come back by itself.
  if (picType == PIC24) {
    pscompCB.val = 0;
    CBSetActive(&pscompCB, 0);
  } else {
    CBSetActive(&pscompCB, 1);
  }
  recompute();
  if (psd.firstTime) {
    PSCenter(&psd);
    psd.firstTime = 0;
  }
  CenterMapWindow(psW, pbut[P_OK].x + pbut[P_OK].w / 2, pbut[P_OK].y + pbut[P_OK].h / 2, PSWIDE, PSHIGH);
  psUp = 1;
}

void PSResize(int, int, int, int) {
  if (!psW) return;
  recompute();
  changed();
}

// Returns 0 only while the dialog is down. While it is up, events for other windows go to
// PVmodalSwallow, whose answer is passed on.
int PSCheckEvent(XEvent *ev) {
  if (!psUp || !psW) return 0;
  const Window own[4] = {psW, prevW, wDial.win, hDial.win};
  const Window w = ev->xany.window;
  if (w != psW && w != prevW && w != wDial.win && w != hDial.win) return PVmodalSwallow(ev, own, 4);
  if (ev->type == Expose) {
    // Earlier events of an exposure series are skipped, since the last one redraws the whole
    // window.
    if (ev->xexpose.count == 0) {
      if (w == psW) redrawPS();
      else if (w == prevW) drawPreview();
      else DRedraw(w == wDial.win ? &wDial : &hDial);
    }
    return 1;
  }
  if (ev->type == ButtonPress) {
    if (ev->xbutton.button != Button1) return PVmodalSwallow(ev, own, 4);
    const int x = ev->xbutton.x, y = ev->xbutton.y;
    if (w == prevW) {
      dragImage(x, y);
      return 1;
    }
    if (w == wDial.win || w == hDial.win) {
      Dial *dp = w == wDial.win ? &wDial : &hDial;
      const int before = dp->val;
      DTrack(dp, x, y);
      if (dp->val != before) dialMoved(dp);
      return 1;
    }
    if (CBClick(&lockCB, x, y)) {
      // Switching the lock on brings the height to the width's percentage; switching it off leaves
      // both dials as they are.
      if (CBTrack(&lockCB) && lockCB.val && hDial.val != wDial.val) {
        DSetVal(&hDial, wDial.val);
        recompute();
        changed();
      }
      return 1;
    }
    if (CBClick(&encapsCB, x, y)) {
      CBTrack(&encapsCB);
      return 1;
    }
    if (psColors != F_BWDITHER && picType == PIC8 && CBClick(&pscompCB, x, y)) {
      CBTrack(&pscompCB);
      return 1;
    }
    const int orow = PVradioHit(orientRB, x, y), prow = PVradioHit(paperRB, x, y);
    if (orow >= 0 || prow >= 0) {
      if (orow >= 0 ? RBTrack(orientRB, orow) : RBTrack(paperRB, prow)) paperChanged();
      return 1;
    }
    for (int i = 0; i < P_NBUTS; i++) {
      if (!InButton(pbut[i], x, y)) continue;
      if (!BTTrack(&pbut[i])) return 1;
      int pw, ph;
      switch (i) {
        case P_OK: doOk(); break;
        case P_CANCEL: PSDialog(0); break;
        case P_CENTER: PSCenter(&psd); changed(); break;
        case P_ORIGIN: PSOrigin(&psd); changed(); break;
        case P_MAX:
          saveSize(&pw, &ph);
          PSMax(&psd, pw, ph);
          // PSMax changed only psd, so the dials are set to match before anything calls recompute.
          DSetVal(&wDial, psd.wdial);
          DSetVal(&hDial, psd.hdial);
          changed();
          break;
        case P_HMODE: psd.hmode = (psd.hmode + 1) % 3; drawTexts(); break;
        case P_VMODE: psd.vmode = (psd.vmode + 1) % 3; drawTexts(); break;
      }
      return 1;
    }
    return 1;
  }
  if (ev->type == KeyPress) {
    if (w != psW) return 1;
    char buf[16];
    KeySym ks;
    int n = LookupKey(&ev->xkey, buf, sizeof buf, &ks);
    // In inches. The smaller step equals the rounding unit of clampPosition, so it is not rounded
    // away.
    const double step = (ev->xkey.state & ShiftMask) ? 0.01 : 0.001;
    if (ks == XK_Left || ks == XK_Right || ks == XK_Up || ks == XK_Down) {
      if (ks == XK_Left) psd.posx -= step;
      else if (ks == XK_Right) psd.posx += step;
      else if (ks == XK_Up) psd.posy -= step;
      else psd.posy += step;
      clampPosition(&psd);
      changed();
    } else if (n && (buf[0] == '\r' || buf[0] == '\n')) {
      FakeButtonPress(&pbut[P_OK]);
    } else if (n && buf[0] == '\033') {
      FakeButtonPress(&pbut[P_CANCEL]);
    }
    return 1;
  }
  return 1;
}
