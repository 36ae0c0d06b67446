// Drag and drop of graphic objects: the drag loop that a press on a
// draggable graphic starts, the drag image drawn on the screen over a
// saved copy of what it covers, and the test of a valid drop.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "smo/smoobj.h"

struct CliNodeInfo;

// Where the drag image was last drawn on the screen, and its size.
struct DragRecord {
  int x, y;
  int width, height;
};

// Position of the drag switch in the graphic class's property list.
constexpr int SMO_DRAG_SWITCH = 17;

// Prepares the images and masks of the object's drag, runs the drag and
// frees what it made. Returns 1.
int SMODoDragDrop(SmoObject *obj);
void DragExec(SmoObject *obj, Pixmap image_b, Pixmap image_a, Pixmap mask_b, Pixmap mask_a, int width_b,
              int height_b, int width_a, int height_a, int click_mode, int to_top, int keep_pointer, int move,
              int stay);
// Draws the image at x, y of the root window, putting back what it covered
// at its last place; with `remove` only puts back and lets the copy go.
void DragImage(DragRecord *rec, Pixmap image, Pixmap mask, int x, int y, int remove, CliNodeInfo *info,
               GC image_gc, GC save_gc);
// 1 when the record's rectangle and the given one overlap; then *region
// is the part of the old rectangle the new one leaves bare (the caller
// destroys it) and *box the overlap's bounding box.
int DragOverlapRegion(const DragRecord *rec, int x, int y, int width, int height, Region *region, XRectangle *box);
// The picture of the property at `index` as a pixmap (scaled to the
// object's window for the Scale display type), or 0 when there is none.
Pixmap DragGetPixmap(SmoObject *obj, int index, int *width, int *height);
// 1 and the pixel of the drag images' mask colour when one is set.
int DragGetMaskColor(SmoObject *obj, unsigned long *pixel);
// 1 when the object being dragged may be dropped on the target.
int DragValidDrop(SmoObject *target);
// The graphic or Transparent object whose window this is, in any run window.
SmoObject *SMOFindDropObj(Window window);
// The object being dragged (null between drags); tests set it for the
// valid-drop test.
SmoObject *DragDraggedObject();
void DragSetDraggedObject(SmoObject *obj);
// The drag image record, and whether an image is on the screen now.
const DragRecord &DragCurrentRecord();
bool DragImageShown();
