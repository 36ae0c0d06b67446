// The page editor's grid (the page area's tiled background, used for
// snapping), its dialog, the virtual display size, the Yes/No/Cancel box,
// the colour entry and the hooks that lead the shared object code to the
// editor.
#include <Mrm/MrmPublic.h>
#include <X11/Xlib.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "lib/i18n.h"
#include "lib/namedcolor.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/edithooks.h"
#include "smo/editor/smoedit.h"
#include "smo/page.h"
#include "smo/pagedisp.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "smo/smouid.h"
#include "smo/smovalid.h"
#include "zoetra/scaler.h"

// Draws the page background by tiling one small cell over a page-sized pixmap, which becomes the
// window's background so that the X server repaints it. Dialog callbacks check the typed cell size
// and commit it together with the pending toggles, then call SMOdisplay_grid. A request that comes
// before the window exists waits for MapNotify. A change of the virtual display size rescales the
// objects of the pages and updates SMOmach, from which the next drawing takes the pixmap's size.
// Widgets are found through SMOeditUi.slot, and a missing one is passed over.
SmoEditUi SMOeditUi = {};

// The texts and the integers below describe the same cell and must change together: the dialog is
// restored from the texts, while drawing and snapping use the integers.
char SMOgrid_width[SMO_GRID_WIDTH_SIZE] = "10";
char SMOgrid_height[SMO_GRID_HEIGHT_SIZE] = "10";
int SMOgrid_widthI = 10, SMOgrid_heightI = 10;
// The _N pair holds what the dialog's toggles show before it is confirmed. Code 109 copies it into
// the live pair, code 110 copies the live pair back over it.
int SMOsnap_to_grid = 1, SMOshow_grid = 1, SMOsnap_to_grid_N = 1, SMOshow_grid_N = 1;
int SMOconfirm_clear = 1, SMOsave_settings = 1;   // SMO_COMPATMODE: smo/propsel.cpp
short SMOvirt_width = 1024, SMOvirt_height = 864;

namespace {

constexpr int kMsgObjNoPixmap = 8, kMsgGridWidNum = 17, kMsgGridHigNum = 18, kMsgCantCreateGC = 64;
constexpr int kMinCell = 2, kMinDisplay = 200, kMaxDisplay = 2000;

GC grid_gc = nullptr;
Pixmap page_pixmap = 0;
// The size page_pixmap was made with; make_grid_resources compares it with SMOmach to decide
// whether the pixmap must be made again.
int page_pixmap_w = 0, page_pixmap_h = 0;
Widget dispsize_dialog = nullptr;

Widget slot(int n) { return SMOeditUi.slot ? SMOeditUi.slot(n) : nullptr; }

// The English word goes in first, so the label is usable even when no interface hierarchy is open.
void grid_label(char *label, int size) {
  std::snprintf(label, static_cast<std::size_t>(size), "Grid");
  if (SMOhierarchy) LabelSymtoText(SMOhierarchy, "sym_k_Grid", label, size);
}

// The dialog a field belongs to: the child of its shell.
Widget dialog_of(Widget w) {
  while (w && XtParent(w) && !XtIsShell(XtParent(w))) w = XtParent(w);
  // A null widget comes back as null, so callers test the result before unmanaging it.
  return w;
}

// The returned view points into the caller's buffer and lives no longer than that. A missing
// widget gives an empty text, and a long one is cut to size - 1 characters.
std::string_view text_of(Widget w, char *buffer, int size) {
  buffer[0] = '\0';
  if (!w) return buffer;
  char *t = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", t ? t : "");
  // Both getters return an allocated copy that the caller must release; XtFree accepts null.
  XtFree(t);
  return buffer;
}

void set_text(Widget w, const char *text) {
  if (!w) return;
  if (XmIsTextField(w))
    XmTextFieldSetString(w, const_cast<char *>(text));
  else
    XmTextSetString(w, const_cast<char *>(text));
}

void set_toggle(Widget w, int on) {
  // The last False suppresses the value-changed callback, so SMOgrid_togs does not run and the
  // caller has to set the _N value itself.
  if (w) XmToggleButtonSetState(w, on ? True : False, False);
}

// A grid cell text: decimal digits only, a cell of at least 2 pixels, and
// no longer than the setting that keeps it.
bool good_cell(const char *text, int capacity) {
  const std::size_t n = std::strlen(text);
  // The length must leave room for the terminator. At most four digits also keeps the number at
  // 9999 or below, so it fits the short coordinates of XPoint.
  if (n == 0 || n >= static_cast<std::size_t>(capacity) || n > 4) return false;
  // The cast matters because isdigit is undefined for negative char values. Signs and blanks are
  // refused here too, which atoi would accept.
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  // Leading zeros are allowed: "05" passes as 5, while "1" is refused.
  return std::atoi(text) >= kMinCell;
}

// Copies a text already checked to fit.
template <std::size_t N> void keep(char (&to)[N], const char *from) {
  const std::size_t n = std::min(std::strlen(from), N - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

void page_made() { SMOdisplay_grid(SMOgrid_widthI, SMOgrid_heightI, SMOshow_grid); }

bool make_grid_resources(Display *d, Window win) {
  char label[64];
  // The GC is made once and reused for every later drawing, so each user must set the function and
  // fill style it needs.
  if (!grid_gc) {
    grid_gc = XCreateGC(d, win, 0, nullptr);
    if (!grid_gc) {
      grid_label(label, sizeof label);
      SMOmessage(kMsgCantCreateGC, label);
      return false;
    }
  }
  // X refuses a pixmap with a zero side, hence the lower limit of 1.
  const int w = std::max(SMOmach[2], 1), h = std::max(SMOmach[3], 1);
  // After a display size change the old pixmap no longer covers the page, so it is dropped and
  // remade below.
  if (page_pixmap && (page_pixmap_w != w || page_pixmap_h != h)) {
    XFreePixmap(d, page_pixmap);
    page_pixmap = 0;
  }
  if (!page_pixmap) {
    page_pixmap = XCreatePixmap(d, win, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                static_cast<unsigned>(DefaultDepthOfScreen(SMOscreen)));
    if (!page_pixmap) {
      grid_label(label, sizeof label);
      SMOmessage(kMsgObjNoPixmap, label);
      return false;
    }
    page_pixmap_w = w;
    page_pixmap_h = h;
  }
  return true;
}

// Converts position and size one way under the old resolution and back under the new one. It
// leaves the scaler at the new resolution, so the old one is set again for each object.
void rescale(SmoObject *obj, int old_w, int old_h, int new_w, int new_h, bool shown_page) {
  // An object of this class takes the whole new display size instead of being scaled, and its
  // position stays as it is.
  if (obj->cls->id == SMO_CLASS_SELECT) {
    obj->width = new_w;
    obj->height = new_h;
    return;
  }
  std::int16_t x = static_cast<std::int16_t>(obj->x), y = static_cast<std::int16_t>(obj->y);
  std::int16_t w = static_cast<std::int16_t>(obj->width), h = static_cast<std::int16_t>(obj->height);
  SetScalerRes(old_w, old_h);
  ScaleCoordPt(1, &x, &y);
  ScaleCoordPt(1, &w, &h);
  SetScalerRes(new_w, new_h);
  ScaleCoordPt(0, &x, &y);
  ScaleCoordPt(0, &w, &h);
  obj->x = x;
  obj->y = y;
  // Without OBJValue, or when it answers 0 to code 0, the object is only moved and keeps its width
  // and height.
  const bool resized = obj->cls->OBJValue && obj->cls->OBJValue(obj, 0, 0, nullptr);
  if (resized) {
    obj->width = w;
    obj->height = h;
  }
  // Objects of other pages, and those without a usable window or not shown, change in their data
  // only.
  if (!shown_page || !SMOusableWindow(obj) || !(obj->flags & SMO_F_SHOWN)) return;
  if (resized)
    obj->cls->OBJValue(obj, 5, 0, nullptr);
  else
    SMOsetObjGeometry(obj);
}

void number_to(Widget w, int v) {
  char t[16];
  std::snprintf(t, sizeof t, "%d", v);
  set_text(w, t);
}

Widget dispsize_fields(int which) { return slot(which); }

}  // namespace

// Two hooks lead to the same function, page_made, which redraws with the committed settings and
// the current SMObackPixel.
void SMOinstallEditHooks() {
  SMOeditHooks.mouse_clicks = SMOmouseClicks;
  SMOeditHooks.mouse_move = SMOmouseMove;
  SMOeditHooks.unselect_all = SMOUnselectAll;
  SMOeditHooks.page_made = page_made;
  SMOeditHooks.background = page_made;
}

namespace {

// A grid asked for before the page area has a window (the first page is
// made, and the preferences read, before the editor's window is realized)
// is drawn once the window is mapped.
struct PendingGrid {
  // A non-null area means that draw_pending is registered on that widget; the two must be set and
  // cleared together.
  Widget area;
  int cw, ch, show;
} pending = {nullptr, 0, 0, 0};

void draw_pending(Widget w, XtPointer, XEvent *event, Boolean *) {
  // StructureNotifyMask also delivers moves, resizes and unmaps, which must not use up the
  // request.
  if (event->type != MapNotify) return;
  XtRemoveEventHandler(w, StructureNotifyMask, False, draw_pending, nullptr);
  if (pending.area != w) return;
  // Cleared before the call, so SMOdisplay_grid finds nothing waiting and does not remove the
  // handler a second time.
  pending.area = nullptr;
  SMOdisplay_grid(pending.cw, pending.ch, pending.show);
}

}  // namespace

void SMOdisplay_grid(int cw, int ch, int show) {
  Widget area = slot(SMO_SLOT_PAGE_AREA);
  if (!area) return;
  if (!XtWindow(area)) {
    // The handler is added once per area, while the request is overwritten each time, so the
    // latest one is drawn.
    if (pending.area != area) XtAddEventHandler(area, StructureNotifyMask, False, draw_pending, nullptr);
    pending = {area, cw, ch, show};
    return;
  }
  // A direct drawing replaces a waiting request; left in place, the older values would be drawn
  // over it at the next mapping.
  if (pending.area == area) {
    XtRemoveEventHandler(area, StructureNotifyMask, False, draw_pending, nullptr);
    pending.area = nullptr;
  }
  Display *d = XtDisplay(area);
  Window win = XtWindow(area);
  if (!make_grid_resources(d, win)) return;
  const unsigned long white = WhitePixelOfScreen(SMOscreen), black = BlackPixelOfScreen(SMOscreen);
  // A cell pixmap cannot be narrower than a line of two points.
  if (show && cw >= kMinCell && ch >= kMinCell) {
    Pixmap cell = XCreatePixmap(d, win, static_cast<unsigned>(cw), static_cast<unsigned>(ch),
                                static_cast<unsigned>(DefaultDepthOfScreen(SMOscreen)));
    if (!cell) {
      char label[64];
      grid_label(label, sizeof label);
      SMOmessage(kMsgObjNoPixmap, label);
      return;
    }
    // The shared GC may carry other settings from its last use, so all that matter here are set
    // anew.
    XSetFunction(d, grid_gc, GXcopy);
    XSetFillStyle(d, grid_gc, FillSolid);
    XSetForeground(d, grid_gc, SMObackPixel);
    XFillRectangle(d, cell, grid_gc, 0, 0, static_cast<unsigned>(cw), static_cast<unsigned>(ch));
    // XOR with white ^ black keeps the points visible on the background: with white 0xFFFFFF and
    // black 0, a background of 0xC0C0C0 gives points of 0x3F3F3F.
    XSetFunction(d, grid_gc, GXxor);
    XSetForeground(d, grid_gc, white ^ black);
    // Corners of neighbouring cells meet as a dot of 2 by 2 pixels: with a width of 10, points lie
    // at x 0 and 9, and the next cell begins at 10.
    XPoint corners[4] = {{0, 0},
                         {static_cast<short>(cw - 1), 0},
                         {static_cast<short>(cw - 1), static_cast<short>(ch - 1)},
                         {0, static_cast<short>(ch - 1)}};
    XDrawPoints(d, cell, grid_gc, corners, 4, CoordModeOrigin);
    XSetFunction(d, grid_gc, GXcopy);
    XSetTile(d, grid_gc, cell);
    XSetFillStyle(d, grid_gc, FillTiled);
    XFillRectangle(d, page_pixmap, grid_gc, 0, 0, static_cast<unsigned>(page_pixmap_w),
                   static_cast<unsigned>(page_pixmap_h));
    XSetFillStyle(d, grid_gc, FillSolid);
    XSetWindowBackgroundPixmap(d, win, page_pixmap);
    // Setting a background does not repaint the window; the clear makes the new one visible.
    XClearWindow(d, win);
    // The server keeps the pixmap's storage while the GC still refers to it as its tile, so the id
    // can be given up now.
    XFreePixmap(d, cell);
  } else {
    // Also reached with show set when a cell side is below 2. The page pixmap is then filled with
    // the plain colour.
    XSetWindowBackgroundPixmap(d, win, None);
    XSetFunction(d, grid_gc, GXcopy);
    XSetFillStyle(d, grid_gc, FillSolid);
    XSetForeground(d, grid_gc, SMObackPixel);
    XFillRectangle(d, page_pixmap, grid_gc, 0, 0, static_cast<unsigned>(page_pixmap_w),
                   static_cast<unsigned>(page_pixmap_h));
    XSetWindowBackgroundPixmap(d, win, page_pixmap);
    XClearWindow(d, win);
  }
  XFlush(d);
}

// Both texts are checked before either is stored, so a refused height leaves the former width in
// force as well. Returns 1 when stored, 0 after a message.
int SMOgood_grid() {
  char w[64], h[64];
  text_of(slot(SMO_SLOT_GRID_WIDTH), w, sizeof w);
  text_of(slot(SMO_SLOT_GRID_HEIGHT), h, sizeof h);
  if (!good_cell(w, SMO_GRID_WIDTH_SIZE)) {
    SMOmessage(kMsgGridWidNum);
    return 0;
  }
  if (!good_cell(h, SMO_GRID_HEIGHT_SIZE)) {
    SMOmessage(kMsgGridHigNum);
    return 0;
  }
  keep(SMOgrid_width, w);
  keep(SMOgrid_height, h);
  SMOgrid_widthI = std::atoi(SMOgrid_width);
  SMOgrid_heightI = std::atoi(SMOgrid_height);
  return 1;
}

namespace {
// The interface file hands an integer argument over by its address.
int code_of(XtPointer client) { return client ? *static_cast<int *>(client) : 0; }
}  // namespace

void SMOgrid_calls(Widget, XtPointer code, XtPointer) {
  // A null argument gives 0, which matches neither code, so nothing happens.
  const int c = code_of(code);
  Widget dialog = dialog_of(slot(SMO_SLOT_GRID_WIDTH));
  if (c == 109) {
    if (!SMOgood_grid()) return;   // the dialog stays for a correction
    if (dialog) XtUnmanageChild(dialog);
    if (SMOeditUi.lock) SMOeditUi.lock(0);
    // Reached only after the cell was accepted, so a refused size leaves the live toggles
    // unchanged too.
    SMOsnap_to_grid = SMOsnap_to_grid_N;
    SMOshow_grid = SMOshow_grid_N;
    SMOsetWatch();
    SMOdisplay_grid(SMOgrid_widthI, SMOgrid_heightI, SMOshow_grid);
    SMOclearWatch();
  } else if (c == 110) {
    // Puts the committed values back into the fields, so the next opening does not show the
    // abandoned entries.
    set_text(slot(SMO_SLOT_GRID_WIDTH), SMOgrid_width);
    set_text(slot(SMO_SLOT_GRID_HEIGHT), SMOgrid_height);
    SMOsnap_to_grid_N = SMOsnap_to_grid;
    SMOshow_grid_N = SMOshow_grid;
    set_toggle(slot(SMO_SLOT_GRID_SNAP), SMOsnap_to_grid);
    set_toggle(slot(SMO_SLOT_GRID_SHOW), SMOshow_grid);
    if (dialog) XtUnmanageChild(dialog);
    if (SMOeditUi.lock) SMOeditUi.lock(0);
  }
}

void SMOgrid_togs(Widget w, XtPointer code, XtPointer call) {
  const int c = code_of(code);
  auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
  // Without callback data the state is read from the widget itself; any non-zero state counts as
  // 1.
  const int on = cb ? (cb->set ? 1 : 0) : (w && XmToggleButtonGetState(w) ? 1 : 0);
  if (c == 111) SMOsnap_to_grid_N = on;
  if (c == 112) SMOshow_grid_N = on;
}

void SMOinitGrid() {
  // The grid dialog as the interface file makes it (kept hidden until the
  // Options menu shows it); its fields hold the default cell.
  if (!slot(115) && SMOhierarchy && SMO_main_widget) {
    Widget dialog = nullptr;
    MrmType type;
    MrmFetchWidget(SMOhierarchy, const_cast<char *>("SMO_GRID_DB"), SMO_main_widget, &dialog, &type);
  }
  SMOinstallEditHooks();
  SMOconfirm_clear = SMOsave_settings = 1;
  SMOsnap_to_grid = SMOshow_grid = SMOsnap_to_grid_N = SMOshow_grid_N = 1;
  char t[64];
  // text_of fills t before good_cell reads it. A missing field or an unacceptable text leaves the
  // setting as it was.
  if (Widget w = slot(SMO_SLOT_GRID_WIDTH); w && good_cell(text_of(w, t, sizeof t).data(), SMO_GRID_WIDTH_SIZE))
    keep(SMOgrid_width, t);
  if (Widget w = slot(SMO_SLOT_GRID_HEIGHT); w && good_cell(text_of(w, t, sizeof t).data(), SMO_GRID_HEIGHT_SIZE))
    keep(SMOgrid_height, t);
  if (Widget w = slot(SMO_SLOT_GRID_SNAP)) SMOsnap_to_grid = SMOsnap_to_grid_N = XmToggleButtonGetState(w) ? 1 : 0;
  if (Widget w = slot(SMO_SLOT_GRID_SHOW)) SMOshow_grid = SMOshow_grid_N = XmToggleButtonGetState(w) ? 1 : 0;
  // Derived last, from whichever texts were kept above.
  SMOgrid_widthI = std::atoi(SMOgrid_width);
  SMOgrid_heightI = std::atoi(SMOgrid_height);
  // Until the preferences name one, pages take the page area's colour.
  if (Widget area = slot(SMO_SLOT_PAGE_AREA)) {
    Pixel bg = 0;
    XtVaGetValues(area, XmNbackground, &bg, nullptr);
    SMObackPixel = SMOdefaultBackPixel = bg;
  }
}

// ---- Display size -------------------------------------------------------------

void SmoSetDisplaySize(int width, int height) {
  // Out-of-range sizes are moved to the nearest limit, not refused: 0 becomes 200 and 5000 becomes
  // 2000. The result therefore fits the short and 16-bit values used later.
  width = std::clamp(width, kMinDisplay, kMaxDisplay);
  height = std::clamp(height, kMinDisplay, kMaxDisplay);
  if (Widget area = slot(SMO_SLOT_PAGE_AREA))
    XtVaSetValues(area, XmNwidth, static_cast<Dimension>(width), XmNheight, static_cast<Dimension>(height), nullptr);
  // With an unchanged size the objects are left alone, which avoids needless rounding, but the
  // scaler is still set.
  if (width == SMOvirt_width && height == SMOvirt_height) {
    SetScalerRes(width, height);
    return;
  }
  // The old size must be saved before it is overwritten, since rescale needs both.
  const int old_w = SMOvirt_width, old_h = SMOvirt_height;
  SMOvirt_width = static_cast<short>(width);
  SMOvirt_height = static_cast<short>(height);
  SMOmach[2] = width;
  SMOmach[3] = height;
  for (int i = 0; i < SMOtotalObjs; ++i)
    if (SMOobj[i]) rescale(SMOobj[i], old_w, old_h, width, height, true);
  for (int p = 0; p < SMOtotalPags; ++p) {
    // The shown page's stored list is the live one (or stale until saved).
    if (p == SMOpage) continue;
    for (int i = 0; i < SMOpag[p].count; ++i)
      if (SMOpag[p].objects[i]) rescale(SMOpag[p].objects[i], old_w, old_h, width, height, false);
  }
  // Covers the case where no object went through the scaler above.
  SetScalerRes(width, height);
}

// Serves the reset button and also fills the fields each time the dialog opens.
void DispSizeResetCb(Widget, XtPointer, XtPointer) {
  number_to(dispsize_fields(SMO_SLOT_DISP_WIDTH), SMOvirt_width);
  number_to(dispsize_fields(SMO_SLOT_DISP_HEIGHT), SMOvirt_height);
}

// Only fills in the fields. The size takes effect on OK, where a screen 2560 wide would be limited
// to 2000.
void DispSizeScreenCb(Widget, XtPointer, XtPointer) {
  if (!SMOscreen) return;
  number_to(dispsize_fields(SMO_SLOT_DISP_WIDTH), WidthOfScreen(SMOscreen));
  number_to(dispsize_fields(SMO_SLOT_DISP_HEIGHT), HeightOfScreen(SMOscreen));
}

void DispSizeOkCb(Widget, XtPointer, XtPointer) {
  char w[32], h[32];
  text_of(dispsize_fields(SMO_SLOT_DISP_WIDTH), w, sizeof w);
  text_of(dispsize_fields(SMO_SLOT_DISP_HEIGHT), h, sizeof h);
  // An empty or non-numeric text reads as 0 and so ends up as the minimum of 200.
  SmoSetDisplaySize(std::atoi(w), std::atoi(h));
  // A dialog known to the slot lookup goes before the one fetched here.
  Widget dialog = slot(SMO_SLOT_DISPSIZE) ? slot(SMO_SLOT_DISPSIZE) : dispsize_dialog;
  if (dialog) XtUnmanageChild(dialog);
}

void DispSizeCancelCb(Widget, XtPointer, XtPointer) {
  Widget dialog = slot(SMO_SLOT_DISPSIZE) ? slot(SMO_SLOT_DISPSIZE) : dispsize_dialog;
  if (dialog) XtUnmanageChild(dialog);
}

void SmoManageDispSizeDialog() {
  Widget dialog = slot(SMO_SLOT_DISPSIZE);
  if (!dialog) {
    if (!dispsize_dialog && SMO_main_widget) {
      static MrmRegisterArg names[] = {
          {const_cast<char *>("DispSizeScreenCb"), reinterpret_cast<XtPointer>(DispSizeScreenCb)},
          {const_cast<char *>("DispSizeOkCb"), reinterpret_cast<XtPointer>(DispSizeOkCb)},
          {const_cast<char *>("DispSizeCancelCb"), reinterpret_cast<XtPointer>(DispSizeCancelCb)},
          {const_cast<char *>("DispSizeResetCb"), reinterpret_cast<XtPointer>(DispSizeResetCb)}};
      // The names must be registered before the fetch, because Mrm resolves the dialog's callbacks
      // while it builds the widgets.
      MrmRegisterNames(names, 4);
      dispsize_dialog = SMOfetchWidget(SMO_main_widget, "W_DISPSIZE_DB");
    }
    dialog = dispsize_dialog;
  }
  if (!dialog) return;
  // Refilled at every opening, so entries left by a cancelled dialog do not reappear.
  DispSizeResetCb(nullptr, nullptr, nullptr);
  if (SMO_main_widget) CVcenterOnParent(SMO_main_widget, dialog);
  XtManageChild(dialog);
}

// ---- Small dialogs --------------------------------------------------------------

int SMO3(const char *question) { return SMOask3(question); }

// Returns 1 with the choice copied in, or 0 with the caller's colour untouched. The flags member
// is not written.
int SMOcolorEd(XColor *color) {
  if (!SMO_main_widget || !color) return 0;
  XColor *chosen = CLISelector(SMO_main_widget, XmDIALOG_FULL_APPLICATION_MODAL, 0, 0, nullptr);
  if (!chosen) return 0;
  color->pixel = chosen->pixel;
  color->red = chosen->red;
  color->green = chosen->green;
  color->blue = chosen->blue;
  return 1;
}
