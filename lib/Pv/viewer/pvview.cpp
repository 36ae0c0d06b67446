// The viewer's windows, their shown flags and the menus' row marks that the
// picture code sets. In the presentation program the windows stay 0.
#include "lib/Pv/pv.h"
#include "lib/Pv/image/pvtools.h"
#include "lib/Pv/viewer/pvviewer.h"

Window mainW, infoW, ctrlW, gamW, psW, jpegW, tiffW;
int infoUp, ctrlUp, gamUp, psUp, jpegUp, tiffUp, anyBrowUp;
int infoMode = 1;

PvMenu conv24MB, dispMB, rootMB, windowMB;
int dispMode;  // selected row of the root menu; 0 "Window"


// The information window's "Colors:" line: how the shown picture got its
// colours. The colour code sets it only at a debug level; in the viewer it
// is always shown, for each picture and after each change of the colour
// mode.
void PVsetColorsLine() {
  const int vc = theVisual ? theVisual->c_class : -1;
  if (ncols == 0) {
    SetISTR(8, "Dithering with 'black' & 'white'.");
  } else if (colorMapMode == 3) {  // the standard colour cube
    if (picType == PIC24 && (vc == TrueColor || vc == DirectColor)) {
      SetISTR(8, "Using %s visual.", vc == TrueColor ? "TrueColor" : "DirectColor");
    } else {
      static const char *const cubes[] = {"", "2x2x2", "4x4x4", "4x8x4", "6x6x6", "8x8x4"};
      SetISTR(8, "Using %s colormap.", cubes[haveStdCmap >= 0 && haveStdCmap <= 5 ? haveStdCmap : 0]);
    }
  } else if (nfcols >= numcols) {
    SetISTR(8, "Got all %d colors.", numcols);
  } else {
    SetISTR(8, "Got %d of %d colors.", nfcols, numcols);
  }
}
