// The picture push button: a Motif push button whose faces, normal,
// pressed and insensitive, are cut from one picture holding one, two or
// three frames side by side. The frames are scaled to the object, or the
// object takes the size of one frame when a new picture is chosen. Like
// the push button it sends its control command to another object.
#include <Xm/PushB.h>

#include <cstdlib>

#include "lib/cvstr.h"
#include "lib/display.h"
#include "lib/words.h"
#include "smo/defclass.h"
#include "smo/pagedisp.h"
#include "smo/pictbutton.h"
#include "smo/pixscale.h"
#include "smo/propif.h"
#include "smo/smocore.h"
#include "smo/smowidgets.h"
#include "smo/toolkit.h"

namespace {

constexpr int POS_LAYOUT = 5;
constexpr int POS_PICTURE = 23;
constexpr int POS_WIDGET_NAME = 35;

constexpr int WORD_ONE_FRAME = 6092, WORD_TWO_FRAMES = 6093, WORD_THREE_FRAMES = 6094;

struct PictFrames {
  Pixmap frame[3];   // normal, pressed, insensitive; 0 when absent
};

PictFrames *frames_of(SmoObject *obj) { return static_cast<PictFrames *>(obj->class_data); }

Display *display_of(const SmoObject *obj) { return SMOobjDisplay(obj); }

// The frame count of a layout word; 0 for any other word.
int frame_count(const SmoObject *obj) {
  const char *layout = SMOvalText(obj, POS_LAYOUT);
  switch (layout ? LIB_ObjPropValStringToID(layout) : 0) {
    case WORD_ONE_FRAME: return 1;
    case WORD_TWO_FRAMES: return 2;
    case WORD_THREE_FRAMES: return 3;
    default: return 0;
  }
}

}  // namespace

void SMOPictButtonFrameOffsets(int picture_width, int count, int *frame_width, int offsets[3]) {
  int fw = count > 0 ? picture_width / count : 0;
  if (fw < 2) fw = 1;
  *frame_width = fw;
  // Stored strips leave one column between frames: the later frames start
  // one past a multiple of the frame width.
  offsets[0] = 0;
  offsets[1] = fw + 1;
  offsets[2] = 2 * fw + 1;
}

void SMOPictButtonFreeFrames(SmoObject *obj) {
  PictFrames *f = frames_of(obj);
  if (!f) return;
  Widget w = obj->widgets[0];
  if (w)
    XtVaSetValues(w, XmNlabelPixmap, SMO_NO_PIXMAP, XmNarmPixmap, SMO_NO_PIXMAP, XmNlabelInsensitivePixmap,
                  SMO_NO_PIXMAP, nullptr);
  for (Pixmap &p : f->frame) {
    if (p) XFreePixmap(display_of(obj), p);
    p = 0;
  }
}

void SMOPictButtonBuildFrames(SmoObject *obj, int scale) {
  PictFrames *f = frames_of(obj);
  if (!f || !SMOisSet(obj, POS_PICTURE)) return;
  int pw = 0, ph = 0;
  Pixmap picture = SMOGetPixmap(obj, SMOvalText(obj, POS_PICTURE), 0, 0, &pw, &ph);
  if (!picture || picture == SMO_NO_PIXMAP || pw <= 0 || ph <= 0) return;
  Display *d = display_of(obj);
  CliNodeInfo *info = obj->node ? obj->node : CLIGetNodeInfo(d);
  if (!info->image_gc) info->image_gc = XCreateGC(d, info->root, 0, nullptr);
  GC gc = info->image_gc;
  XSetClipMask(d, gc, None);
  XSetFunction(d, gc, GXcopy);
  const int count = frame_count(obj);
  int fw = 0, offsets[3];
  SMOPictButtonFrameOffsets(pw, count, &fw, offsets);
  Pixel background = 0;
  if (obj->widgets[0]) XtVaGetValues(obj->widgets[0], XmNbackground, &background, nullptr);
  const unsigned depth = static_cast<unsigned>(DefaultDepthOfScreen(DefaultScreenOfDisplay(d)));
  int width = pw, height = ph;
  for (int i = 0; i < count; ++i) {
    Pixmap p = XCreatePixmap(d, info->root, static_cast<unsigned>(fw), static_cast<unsigned>(ph), depth);
    // Cleared first, and copied only from inside the picture: the last
    // frame of a strip whose width divides evenly ends a column beyond it.
    XSetForeground(d, gc, background);
    XFillRectangle(d, p, gc, 0, 0, static_cast<unsigned>(fw), static_cast<unsigned>(ph));
    const int available = pw - offsets[i];
    const int copy = available < fw ? available : fw;
    if (copy > 0)
      XCopyArea(d, picture, p, gc, offsets[i], 0, static_cast<unsigned>(copy), static_cast<unsigned>(ph), 0, 0);
    f->frame[i] = p;
    width = fw;
  }
  if (scale && count > 0 && obj->width > 0 && obj->height > 0) {
    for (int i = 0; i < count; ++i) SMOscalePixmap(obj, gc, &f->frame[i], fw, ph, obj->width, obj->height);
    width = obj->width;
    height = obj->height;
  }
  Widget w = obj->widgets[0];
  if (w && count > 0) {
    const Pixmap normal = f->frame[0];
    XtVaSetValues(w, XmNlabelPixmap, normal, XmNarmPixmap, f->frame[1] ? f->frame[1] : normal,
                  XmNlabelInsensitivePixmap, f->frame[2] ? f->frame[2] : normal, nullptr);
  }
  if (!scale) {
    obj->width = width;
    obj->height = height;
    SMOsetObjGeometry(obj);
  }
  XFreePixmap(d, picture);
}

Window SMOPictButtonCreate(Widget parent, SmoObject *obj) {
  auto *f = static_cast<PictFrames *>(std::calloc(1, sizeof(PictFrames)));
  if (!f) SMOoutOfMemory();
  obj->class_data = f;
  Arg args[4];
  Cardinal n = 0;
  XtSetArg(args[n], XmNrecomputeSize, False); ++n;
  XtSetArg(args[n], XmNfillOnArm, False); ++n;
  XtSetArg(args[n], XmNhighlightOnEnter, False); ++n;
  XtSetArg(args[n], XmNlabelType, XmPIXMAP); ++n;
  const char *name = SMOvalText(obj, POS_WIDGET_NAME);
  if (name && (!*name || strcmpi(name, "CVNOTSET") == 0)) name = nullptr;
  Window win = SMODefaultCreate(name ? name : "SMOpictButtonObject", xmPushButtonWidgetClass, parent, args, n, obj);
  if (!win) {
    std::free(f);
    obj->class_data = nullptr;
    return 0;
  }
  SMOPictButtonBuildFrames(obj, 1);
  if (SMO_RUNTIME)
    XtAddCallback(obj->widgets[0], XmNactivateCallback, ControlCommandCb, reinterpret_cast<XtPointer>(obj));
  else
    SMOoverrideEventHandling(obj);
  return win;
}

int SMOPictButtonOBJValue(SmoObject *obj, int code, int index, SmoObject *other) {
  switch (code) {
    case 1:
      SMOPictButtonFreeFrames(obj);
      std::free(obj->class_data);
      obj->class_data = nullptr;
      return SMOdefaultOBJValue(obj, code, index, other);
    case 2:
      if (index == POS_LAYOUT || index == POS_PICTURE) {
        // A new layout keeps the object's size; a new picture gives it the
        // size of one frame.
        SMOPictButtonFreeFrames(obj);
        SMOPictButtonBuildFrames(obj, index == POS_LAYOUT ? 1 : 0);
      } else {
        SMOdefaultOBJValue(obj, code, index, other);
      }
      return 1;
    case 5:
      SMOPictButtonFreeFrames(obj);
      SMOPictButtonBuildFrames(obj, 1);
      SMOsetObjGeometry(obj);
      return 1;
    default:
      return SMOdefaultOBJValue(obj, code, index, other);
  }
}

Pixmap SMOPictButtonFrame(SmoObject *obj, int which) {
  PictFrames *f = obj ? frames_of(obj) : nullptr;
  return f && which >= 0 && which < 3 ? f->frame[which] : 0;
}

void SMOPictButtonRegister(SmoClass *cls) {
  cls->OBJMenu = SMOdefaultOBJMenu;
  cls->OBJValue = SMOPictButtonOBJValue;
  cls->Create = SMOPictButtonCreate;
  cls->PropGet = nullptr;
  cls->StateChange = nullptr;
  cls->GetState = nullptr;
}
