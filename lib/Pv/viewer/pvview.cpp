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

