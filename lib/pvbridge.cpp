#include "lib/pvbridge.h"

#include <string>

#include "lib/Pv/pv.h"
#include "lib/display.h"

// The PCX reader needs no set-up.
void PCXInit(Display *, Colormap) {}

// Until the bridge proper comes, the drawn-object files' pictures go
// straight to the picture component.
ImgRec *PCXFileToImage(Display *display, const char *name, int, GC) {
  static ImgRec record;
  CliNodeInfo *info = display && name ? CLIGetNodeInfo(display) : nullptr;
  if (!info) return nullptr;
  char prog[] = "pv";
  std::string file = name;
  char *argv[] = {prog, file.data(), nullptr};
  int flag = 0;
  XImage *image = PVopen(display, info->root, info, 2, argv, &flag);
  if (!image) return nullptr;
  record = {image, image->width, image->height};
  return &record;
}

void PCXFree(ImgRec *record) {
  if (!record || !record->image) return;
  XDestroyImage(record->image);   // frees the pixel data with it
  record->image = nullptr;
}
