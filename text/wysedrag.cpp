// Dragging selected text: within its control it moves (or, with Control
// held, is copied) to the place where it is dropped; onto another rich-text
// control it goes through the controls' own clipboard.
#include <Xm/Xm.h>

#include "smo/pagedisp.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "text/wyseinput.h"

namespace {

// Finds the rich text under a dragged point, decides whether a drop is allowed there, and carries
// it out through messages to WysEditProc. WyseEditAtPoint converts the point to the target's
// coordinates, which DropCheck and DropText expect. For messages the point is packed with y in the
// high 16 bits: x 5, y 2 gives 131077.
long xy(int x, int y) { return static_cast<long>(static_cast<unsigned>(y & 0xFFFF) << 16 | (x & 0xFFFF)); }

}  // namespace

WyseEdit *WyseEditAtPoint(Widget w, int *x, int *y) {
  if (!w || !XtWindow(w) || !XtParent(w) || !XtParent(XtParent(w))) return nullptr;
  Display *d = XtDisplay(w);
  Widget page = XtParent(XtParent(w));
  if (!XtWindow(page)) return nullptr;
  int px, py;
  Window child;
  XTranslateCoordinates(d, XtWindow(w), XtWindow(page), *x, *y, &px, &py, &child);
  // Runs from the end of the list, so where objects overlap the later one is found.
  for (int i = SMOtotalObjs - 1; i >= 0; --i) {
    SmoObject *obj = SMOobj ? SMOobj[i] : nullptr;
    if (!obj || !obj->cls || (obj->cls->id != 14 && obj->cls->id != 16)) continue;
    if (!SMOpoint_in_object(obj, px, py)) continue;
    auto *ed = static_cast<WyseEdit *>(obj->class_data);
    if (!ed || !ed->draw_area || !XtWindow(ed->draw_area)) return nullptr;
    XTranslateCoordinates(d, XtWindow(w), XtWindow(ed->draw_area), *x, *y, x, y, &child);
    return ed;
  }
  return nullptr;
}

int DropCheck(WyseEdit *ed, WyseEdit *target, int x, int y) {
  if (!target) return 0;
  if (target == ed) {
    unsigned P = CursorByXY(ed->draw_area, ed, x, y);
    // With a selection from 5 to 10, both ends are refused too; 4 and 11 are accepted.
    return P < ed->sel_start || P > ed->sel_end;
  }
  return WysEditProc(target, 1098, 0x1001, 0) == 0x1001;
}

void DropText(WyseEdit *ed, WyseEdit *target, int x, int y) {
  SMOmodified = 1;
  const bool move = ed->flags & WYSE_F_DRAG_MOVE;
  unsigned P = CursorByXY(target->draw_area, target, x, y);
  // Moving takes the selected text out first, so a later target shifts back: selection 5 to 10,
  // drop at 14, gives 9.
  if (target == ed && move && P > ed->sel_end) P -= ed->sel_end - ed->sel_start;
  WysEditProc(ed, move ? 768 : 769, 0, 0);
  if (target == ed) {
    ed->caret = static_cast<unsigned short>(P);
    ed->sel_start = ed->sel_end = WYSE_NONE;
    WysEditProc(ed, 770, 0, 0);
    return;
  }
  WysEditProc(target, 1099, 0, xy(x, y));
  if (ed->draw_area) SetFocus(ed->draw_area);
}

