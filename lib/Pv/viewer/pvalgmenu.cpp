// The algorithms menu: asks each algorithm's values in a pop-up (the last
// text typed is offered again), runs it in the image layer's frame and dims
// "Undo All" while there is nothing to undo.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "lib/Pv/image/pvalg.h"
#include "lib/Pv/viewer/pvviewer.h"

namespace {

// Each buffer must hold 64 bytes, the size ask passes on. Nothing here resets one after its value
// is refused, so a rejected entry stays for the next prompt. rotText starts empty, and accepting
// it that way counts as a cancel.
char blurText[64] = "3", sharpText[64] = "75", despeckleText[64] = "3";
char rotText[64], pixText[64] = "4", spreadText[64] = "5";

// Ok must stay first: ask takes result 0 as acceptance and any other result as a cancel.
const char *okCancel[] = {"\nOk", "\033Cancel"};

// Asks for a text into `text` (64 bytes); false when cancelled or left empty.
bool ask(const char *prompt, char *text, const char *allowed) {
  return !GetStrPopUp(prompt, okCancel, 2, text, 64, allowed, 1) && text[0];
}

// Asks for an odd mask size; 0 when the run ends without a change.
int askMaskSize(const char *title, char *text) {
  char prompt[256];
  snprintf(prompt, sizeof prompt, "%s\n\n%s", title, "Enter mask size (ex. 3, 5, 7, ...)");
  if (!ask(prompt, text, "0123456789")) return 0;
  const int n = PValgNumber(text);
  // 0 doubles as the "do not run" result, so it must never be a valid size: 5 passes, while 4 and
  // 0 bring up the error.
  if (n <= 0 || n % 2 == 0) {
    ErrPopUp("Error:  The value entered must be odd and greater than zero.", "\nOh!");
    return 0;
  }
  return n;
}

// Handles rows 7 to 11 for DoAlg. A break before PValgRun drops the command, and control still
// returns to DoAlg, which then refreshes the "Undo All" row.
void moreAlg(int n) {
  char prompt[256];
  switch (n) {
    case 7:
      // blend takes d first and s after the dimensions, the reverse of the neighbouring calls.
      PValgRun([](byte *s, byte *d, int x, int y, int w, int h) { blend(d, pWIDE, pHIGH, s, x, y, w, h); });
      break;
    case 8:
    case 9: {
      // Rows 8 and 9 differ only in this flag and share rotText, so an angle typed for one is
      // offered for the other.
      const int clear = n == 9;
      snprintf(prompt, sizeof prompt, "Rotate (%s):\n\nEnter rotation angle, in degrees:  (>0 = CCW)",
               clear ? "Clear" : "Copy");
      if (!ask(prompt, rotText, "0123456789.-")) break;
      const double angle = atof(rotText);
      // atof gives 0 for text that starts with no number, such as "-", so that ends as quietly as
      // a typed 0.
      if (angle == 0 || !std::isfinite(angle)) break;
      PValgRun([&](byte *s, byte *d, int x, int y, int w, int h) {
        rotate(s, pWIDE, pHIGH, d, x, y, w, h, angle, clear);
      });
      break;
    }
    case 10: {
      snprintf(prompt, sizeof prompt, "Pixelize:\n\nEnter new pixel size, in image pixels:  %s", "(ex. '3', '5x8')");
      if (!ask(prompt, pixText, "0123456789x")) break;
      int bw, bh;
      // bw and bh hold no value until the parser succeeds, so the run has to stay behind this
      // test.
      if (!PVparsePixelize(pixText, &bw, &bh)) {
        ErrPopUp("Error:  The entered string is not valid.", "\nWho Cares!");
        break;
      }
      PValgRun([&](byte *s, byte *d, int x, int y, int w, int h) { pixelize(s, pWIDE, pHIGH, d, x, y, w, h, bw, bh); });
      break;
    }
    case 11: {
      snprintf(prompt, sizeof prompt, "Spread:\n\nEnter spread factor (or x,y factors):  %s", "(ex. '10', '1x5')");
      if (!ask(prompt, spreadText, "0123456789x")) break;
      int xf, yf;
      if (!PVparseSpread(spreadText, &xf, &yf)) {
        ErrPopUp("Error:  The entered string is not valid.", "\nBite Me!");
        break;
      }
      // Only a pair of zeros is dropped; a single zero factor still runs.
      if (xf == 0 && yf == 0) break;
      PValgRun([&](byte *, byte *d, int x, int y, int w, int h) { spread(d, pWIDE, pHIGH, x, y, w, h, xf, yf); });
      break;
    }
    default: break;
  }
}

}  // namespace

// Drops the undo state and dims row 0 with it, so the menu agrees with PVhaveUndo without a
// command having run.
void AlgInit() {
  PValgForget();
  algMB.dim[0] = 1;
}

void DoAlg(int n) {
  switch (n) {
    case 0: AlgUndoAll(); break;
    case 2:
      // A size of 0 skips the run. The lambda holds size by reference, so it must not be called
      // after this statement ends.
      if (const int size = askMaskSize("Blur:                                   ", blurText))
        PValgRun([&](byte *s, byte *d, int x, int y, int w, int h) { blurConvolv(s, pWIDE, pHIGH, d, x, y, w, h, size); });
      break;
    case 3: {
      char prompt[256];
      snprintf(prompt, sizeof prompt, "Sharpen:                                   \n\n%s",
               "Enter enhancement factor (0-99%)");
      if (!ask(prompt, sharpText, "0123456789")) break;
      const int f = PValgNumber(sharpText);
      // 99 is accepted and 100 refused.
      if (f >= 100) {
        ErrPopUp("Error:  The value entered must be less than 100%.", "\nOh!");
        break;
      }
      PValgRun([&](byte *s, byte *d, int x, int y, int w, int h) { doSharpConvov(s, pWIDE, pHIGH, d, x, y, w, h, f); });
      break;
    }
    case 4:
      PValgRun([](byte *s, byte *d, int x, int y, int w, int h) { edgeConvolv(s, pWIDE, pHIGH, d, x, y, w, h); });
      break;
    case 5:
      PValgRun([](byte *s, byte *d, int x, int y, int w, int h) { doAngleConvolv(s, pWIDE, pHIGH, d, x, y, w, h); });
      break;
    case 6:
      PValgRun([](byte *s, byte *d, int x, int y, int w, int h) { doOilPaint(s, pWIDE, pHIGH, d, x, y, w, h, 3); });
      break;
    case 7: case 8: case 9: case 10: case 11: moreAlg(n); break;
    case 12:
      if (const int size = askMaskSize("DeSpeckle (median filter):                          ", despeckleText))
        PValgRun([&](byte *s, byte *d, int x, int y, int w, int h) {
          doMedianFilter(s, pWIDE, pHIGH, d, x, y, w, h, size);
        });
      break;
    default: break;
  }
  // Cases leave by break, not return, so this line also runs after a cancelled prompt or an undo.
  algMB.dim[0] = PVhaveUndo() ? 0 : 1;
}
