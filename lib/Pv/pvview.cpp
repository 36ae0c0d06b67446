// What the picture readers reach of the interactive viewer. The viewer is
// never opened in this program: its windows stay 0, its menus exist only as
// row flags, and its file-change notices have no listing to refresh.
#include "lib/Pv/pv.h"

Window mainW, infoW, ctrlW, dirW, gamW, psW, jpegW, tiffW;
int infoUp, ctrlUp, gamUp, psUp, jpegUp, tiffUp, anyBrowUp;
int infoMode = 1;
char *namelist[PV_MAXNAMES];
int numnames;

PvMenu conv24MB, dispMB, rootMB, windowMB;

void BRCreatedFile(const char *) {}
void BRDeletedFile(const char *) {}
void DIRCreatedFile(const char *) {}
void DIRDeletedFile(const char *) {}

// ---- what the picture tools reach of the viewer
// The tools call these as the viewer would; with no viewer window they keep
// only the flags a caller can read back.

#include "lib/Pv/pvtools.h"

ViewerButton but[PV_NBUTTS];
int dispMode;  // selected row of the root menu; 0 "Window"

void BTSetActive(ViewerButton *bp, int active) { bp->active = active; }
void EnableSelection(int) { InitSelection(); }
void WCrop(int, int, int, int) {}
void WUnCrop() {}
void WRotate() {}
void SetDirSaveMode(int, int) {}

// Display and picture coordinates through the crop rectangle.
void CoordE2P(int ex, int ey, int *px, int *py) {
  *px = cXOFF + (eWIDE > 0 ? static_cast<int>(static_cast<long long>(ex) * cWIDE / eWIDE) : 0);
  *py = cYOFF + (eHIGH > 0 ? static_cast<int>(static_cast<long long>(ey) * cHIGH / eHIGH) : 0);
}
void CoordP2E(int px, int py, int *ex, int *ey) {
  *ex = cWIDE > 0 ? static_cast<int>(static_cast<long long>(px - cXOFF) * eWIDE / cWIDE) : 0;
  *ey = cHIGH > 0 ? static_cast<int>(static_cast<long long>(py - cYOFF) * eHIGH / cHIGH) : 0;
}
