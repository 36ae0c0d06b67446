// What the picture readers reach of the interactive viewer. The viewer is
// never opened in this program: its windows stay 0, its menus exist only as
// row flags, and its file-change notices have no listing to refresh.
#include "lib/Pv/pv.h"

Window mainW, infoW, ctrlW, dirW, gamW, psW, jpegW, tiffW;
int infoUp, ctrlUp, gamUp, psUp, jpegUp, tiffUp, anyBrowUp;
int infoMode = 1;

PvMenu conv24MB, dispMB, rootMB, windowMB;

void BRCreatedFile(const char *) {}
void BRDeletedFile(const char *) {}
void DIRCreatedFile(const char *) {}
void DIRDeletedFile(const char *) {}
