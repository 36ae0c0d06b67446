// The colour selector: the 48 standard and 16 custom colours of a display
// as swatches, red, green and blue sliders and fields for the selected
// custom colour, a preview, Ok and Cancel.
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/Scale.h>
#include <Xm/TextF.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/colorcell.h"
#include "lib/display.h"
#include "lib/namedcolor.h"
#include "lib/xutil.h"

namespace {

// The pitch of 22 leaves two pixels between swatches of 20. The eighth column starts at 5 + 7 * 22
// = 159 and ends before 179, which fits the width of 185 that build gives both areas; a larger
// pitch or another column needs wider areas too.
constexpr int SWATCH = 20, GRID = 22, LEFT = 5, TOP = 10, PER_ROW = 8;
const char *const scale_names[3] = {"% Red", "% Green", "% Blue"};

// One static object serves the program's single dialog. The callbacks find their widgets here, and
// build replaces the whole object when the dialog is made for another parent. The widgets belong
// to the Xt tree and go with the dialog's shell.
struct Selector {
  Widget parent = nullptr, dialog = nullptr;
  Widget basic = nullptr, custom = nullptr, preview = nullptr;
  Widget scale[3] = {}, field[3] = {};
  Display *display = nullptr;
  GC gc = nullptr;
  // Remembers that XCreateGC failed, so that the message is printed once and not again at every
  // expose.
  bool no_gc = false;
  volatile int result = 0;   // 0 while open, 1 Ok, 2 Cancel
  // While it is set, scale_moved returns at once, so a value put into the dialog by code is not
  // applied as if the user had chosen it.
  bool updating = false;     // the dialog is being set from the selection
};
Selector cs;

CliNodeInfo *node() { return CLIGetNodeInfo(cs.display); }

// The selection is an index plus a flag that tells which of the two tables it counts in. A
// negative index, or one past the end of its table, gives null, so callers must test the result.
CliColorEntry *selected_entry() {
  CliSelection s = CLIGetSelection();
  if (s.index < 0) return nullptr;
  if (s.custom) return s.index < CLI_CUSTOM_COLORS ? &node()->custom_colors[s.index] : nullptr;
  return s.index < CLI_STD_COLORS ? &node()->std_colors[s.index] : nullptr;
}

unsigned short *component(XColor &c, int k) { return k == 0 ? &c.red : k == 1 ? &c.green : &c.blue; }

// Swatch 10 is in column 2 of row 1, so it starts at x = 5 + 2 * 22 = 49 and y = 10 + 22 = 32.
// Drawing and hit testing both use this, which keeps a click and the picture in agreement.
void swatch_rect(int i, int *x, int *y) {
  *x = LEFT + (i % PER_ROW) * GRID;
  *y = TOP + (i / PER_ROW) * GRID;
}

void draw_area(Widget w, CliColorEntry *entries, int n, bool custom) {
  // Before it is realized a widget has no window to draw in; the first expose after that brings
  // the call again.
  if (!XtIsRealized(w)) return;
  if (!cs.gc && !cs.no_gc) {
    // Made once the swatches have a window of the dialog's visual.
    cs.gc = XCreateGC(XtDisplay(w), XtWindow(w), 0, nullptr);
    cs.no_gc = !cs.gc;
    if (!cs.gc) std::printf("\nCould not Create Graphics Context for Color Editor.");
  }
  if (!cs.gc) return;
  Display *d = XtDisplay(w);
  Window win = XtWindow(w);
  XClearWindow(d, win);
  XSetFunction(d, cs.gc, GXcopy);
  XSetLineAttributes(d, cs.gc, 1, LineSolid, CapButt, JoinMiter);
  const unsigned long black = BlackPixel(d, DefaultScreen(d));
  for (int i = 0; i < n; ++i) {
    int x, y;
    swatch_rect(i, &x, &y);
    // A black square of 20 with the colour's square of 16 laid over its middle leaves a black
    // border two pixels wide, so a swatch stays visible even when its colour equals the
    // background.
    XSetForeground(d, cs.gc, black);
    XFillRectangle(d, win, cs.gc, x, y, SWATCH, SWATCH);
    XSetForeground(d, cs.gc, entries[i].pixel);
    XFillRectangle(d, win, cs.gc, x + 2, y + 2, SWATCH - 4, SWATCH - 4);
  }
  CliSelection s = CLIGetSelection();
  // Both areas count from 0, so the flag must match as well; otherwise custom colour 3 would also
  // frame basic colour 3.
  if (s.index >= 0 && (s.custom != 0) == custom && s.index < n) {
    // The selection frame inverts what is under it, three pixels wide.
    int x, y;
    swatch_rect(s.index, &x, &y);
    // Inverting the same pixels twice restores them, so the frame depends on the area having been
    // cleared and repainted just before. Drawn over an old frame it would remove it.
    XSetFunction(d, cs.gc, GXinvert);
    XSetLineAttributes(d, cs.gc, 3, LineSolid, CapButt, JoinMiter);
    XDrawRectangle(d, win, cs.gc, x - 2, y - 2, SWATCH + 3, SWATCH + 3);
    XSetFunction(d, cs.gc, GXcopy);
    XSetLineAttributes(d, cs.gc, 1, LineSolid, CapButt, JoinMiter);
  }
}

// Repaints both areas and the preview whatever has changed, because one pixel can be shown in
// several places and a new selection can move the frame from one area to the other.
void redraw() {
  draw_area(cs.basic, node()->std_colors, CLI_STD_COLORS, false);
  draw_area(cs.custom, node()->custom_colors, CLI_CUSTOM_COLORS, true);
  CliColorEntry *e = selected_entry();
  if (e && cs.preview && XtIsRealized(cs.preview)) {
    // The colour becomes the window's background, so the server can repaint it by itself. Changing
    // the background does not alter what is on the screen, hence the clear that follows.
    XSetWindowBackground(XtDisplay(cs.preview), XtWindow(cs.preview), e->pixel);
    XClearWindow(XtDisplay(cs.preview), XtWindow(cs.preview));
  }
}

void show_selection() {
  CliColorEntry *e = selected_entry();
  CliSelection s = CLIGetSelection();
  cs.updating = true;
  for (int k = 0; k < 3; ++k) {
    // With no selected entry all three components show as zero.
    XColor c = e ? e->color : XColor{};
    const unsigned v = *component(c, k);
    // The scale runs from 0 to 100 and the field from 0 to 255. A component of 32768 gives 32768 *
    // 100 / 65535 = 50 on the scale and 32768 >> 8 = 128 in the field.
    XmScaleSetValue(cs.scale[k], static_cast<int>(v * 100 / 65535));
    char text[8];
    std::snprintf(text, sizeof text, "%u", v >> 8);
    XmTextFieldSetString(cs.field[k], text);
  }
  cs.updating = false;
  // Basic colours are fixed, and custom ones can be changed only when the visual has more than 16
  // map entries. An entry in state 2 has a cell of its own to rewrite, so it stays editable when
  // NoMoreCells reports true; others would need a new cell.
  bool editable = e && s.custom && node()->visual.map_entries > 16;
  if (editable && e->state != 2 && NoMoreCells(node())) editable = false;
  for (int k = 0; k < 3; ++k) {
    XtSetSensitive(cs.scale[k], editable);
    XtSetSensitive(cs.field[k], editable);
  }
  redraw();
}

// A changed component of the selected custom colour goes into its own cell
// when it has one (seen at once wherever the pixel is used), else into a
// new cell.
void apply(int k, unsigned short value) {
  CliSelection s = CLIGetSelection();
  if (s.index < 0 || !s.custom) return;
  CliColorEntry &e = node()->custom_colors[s.index];
  XColor c = e.color;
  *component(c, k) = value;
  // The entry's pixel is the one in force; the copy inside its colour is brought into line only at
  // the end. The store needs the right pixel to know which cell to change.
  c.pixel = e.pixel;
  // A colour store changes only the components whose flag is set, so all three are named although
  // just one has a new value.
  c.flags = DoRed | DoGreen | DoBlue;
  if (e.state == 2) {
    node()->ops->store(node(), &c, 1);
  } else {
    int rc = CLIBgetColorCell(cs.display, &c, &node()->own_pixels, 1);
    // Result 2 means a private cell, which later changes can rewrite in place. After 1 or 3 the
    // cell is shared or reused and must not be rewritten, so state 0 makes the next change ask for
    // a cell again.
    e.state = rc == 2 ? 2 : 0;
    e.pixel = c.pixel;
  }
  // For a reused cell the call has replaced the requested colour by the one the cell holds, so the
  // entry records what is shown, which may differ from the slider's value.
  e.color = c;
  e.color.pixel = e.pixel;
  redraw();
}

void area_input(Widget w, XtPointer, XEvent *ev, Boolean *) {
  // Press and release both select, so releasing the button over another swatch of the same area
  // moves the selection there. A point in the gap between swatches matches none and changes
  // nothing.
  if (ev->type != ButtonPress && ev->type != ButtonRelease) return;
  const bool custom = w == cs.custom;
  const int n = custom ? CLI_CUSTOM_COLORS : CLI_STD_COLORS;
  for (int i = 0; i < n; ++i) {
    int x, y;
    swatch_rect(i, &x, &y);
    if (ev->xbutton.x >= x && ev->xbutton.x < x + SWATCH && ev->xbutton.y >= y && ev->xbutton.y < y + SWATCH) {
      CLISetSelection({i, custom ? 1 : 0});
      show_selection();
      return;
    }
  }
}

// Serves both areas and the preview, so an expose of one repaints all three.
void area_expose(Widget, XtPointer, XtPointer) { redraw(); }

void scale_moved(Widget w, XtPointer data, XtPointer call) {
  if (cs.updating) return;
  const int k = static_cast<int>(reinterpret_cast<long>(data));
  const int v = static_cast<XmScaleCallbackStruct *>(call)->value;
  // The percentage is turned back into a 16-bit component: 50 gives 50 * 65535 / 100 = 32767,
  // shown in the field as 127. The largest product, 100 * 65535, fits an int.
  const unsigned short value = static_cast<unsigned short>(v * 65535 / 100);
  char text[12];
  std::snprintf(text, sizeof text, "%d", value >> 8);
  cs.updating = true;
  XmTextFieldSetString(cs.field[k], text);
  cs.updating = false;
  (void)w;
  apply(k, value);
}

// Fields take digits only, three at most.
void field_verify(Widget w, XtPointer, XtPointer call) {
  auto *cb = static_cast<XmTextVerifyCallbackStruct *>(call);
  // A deletion brings no text and is let through, so the field can become empty; field_activate
  // then takes it as zero.
  if (!cb->text || !cb->text->ptr) return;
  for (int i = 0; i < cb->text->length; ++i)
    if (!std::isdigit(static_cast<unsigned char>(cb->text->ptr[i]))) {
      cb->doit = False;
      return;
    }
  char *now = XmTextFieldGetString(w);
  // The widget still holds the old text here, so the resulting length is worked out: old length,
  // less the replaced part, plus the new text. Typing one digit over two selected ones in "255"
  // gives 3 - 2 + 1 = 2 and is accepted.
  const long length = static_cast<long>(std::strlen(now)) - (cb->endPos - cb->startPos) + cb->text->length;
  XtFree(now);
  if (length > 3) cb->doit = False;
}

void field_activate(Widget w, XtPointer data, XtPointer) {
  const int k = static_cast<int>(reinterpret_cast<long>(data));
  char *text = XmTextFieldGetString(w);
  int v = *text ? std::atoi(text) : 0;
  XtFree(text);
  // Three digits allow up to 999, so larger entries are cut to 255 and the field is rewritten with
  // the value really used.
  if (v > 255) v = 255;
  char shown[12];
  std::snprintf(shown, sizeof shown, "%d", v);
  cs.updating = true;
  XmTextFieldSetString(w, shown);
  XmScaleSetValue(cs.scale[k], v * 100 / 255);
  cs.updating = false;
  unsigned short r = static_cast<unsigned short>(v), g = 0, b = 0;
  // ScaleRGB works in place on three components. Only r carries the field's value into the 16-bit
  // range that apply expects; g and b just fill the other arguments.
  ScaleRGB(1, &r, &g, &b);
  apply(k, r);
}

void button(Widget, XtPointer data, XtPointer) {
  XtUnmanageChild(cs.dialog);
  // The client data is the result itself, 1 from Ok and 2 from Cancel. CLISelector takes
  // everything but 1 as a cancel.
  cs.result = static_cast<int>(reinterpret_cast<long>(data));
  CVTimerEnd(cs.display, 0);
}

void wm_close(Widget, XtPointer, XtPointer) {
  XtUnmanageChild(cs.dialog);
  cs.result = 2;
  CVTimerEnd(cs.display, 0);
}

// The caller owns the string and frees it with XmStringFree once the widget has been created, as
// the widget keeps a copy.
XmString label(const char *s) { return XmStringCreateLocalized(const_cast<char *>(s)); }

void build(Widget parent, int style) {
  // XmCreateFormDialog puts the form into a shell of its own, so the form's parent is destroyed
  // and every widget below goes with it. This and the freeing of the context must come before the
  // reset, which forgets the old handles and display.
  if (cs.dialog) XtDestroyWidget(XtParent(cs.dialog));
  if (cs.gc) XFreeGC(cs.display, cs.gc);
  cs = Selector{};
  cs.parent = parent;
  cs.display = XtDisplay(parent);
  Arg a[4];
  int n = 0;
  XmString title = label("Color");
  XtSetArg(a[n], XmNdialogTitle, title), ++n;
  XtSetArg(a[n], XmNdialogStyle, style), ++n;
  // Otherwise Motif would take the dialog down by itself when a button is activated; button does
  // it here and sets the result with it.
  XtSetArg(a[n], XmNautoUnmanage, False), ++n;
  XtSetArg(a[n], XmNresizePolicy, XmRESIZE_NONE), ++n;
  cs.dialog = XmCreateFormDialog(parent, const_cast<char *>("ColorSelector"), a, n);
  XmStringFree(title);
  Widget w = cs.dialog;

  auto text_label = [&](const char *name, const char *text, Widget above) {
    XmString s = label(text);
    Widget l = XtVaCreateManagedWidget(name, xmLabelWidgetClass, w, XmNlabelString, s, XmNleftAttachment,
                                       XmATTACH_FORM, XmNleftOffset, 8, XmNtopAttachment,
                                       above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, above, XmNtopOffset,
                                       8, nullptr);
    XmStringFree(s);
    return l;
  };
  Widget basic_label = text_label("basicLabel", "Basic Colors", nullptr);
  cs.basic = XtVaCreateManagedWidget("basicColors", xmDrawingAreaWidgetClass, w, XmNwidth, 185, XmNheight, 150,
                                     XmNresizePolicy, XmRESIZE_NONE, XmNleftAttachment, XmATTACH_FORM,
                                     XmNleftOffset, 8, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, basic_label,
                                     nullptr);
  Widget custom_label = text_label("customLabel", "Custom Colors", cs.basic);
  // Two rows need 10 + 22 + 20 = 52 pixels. The selection frame reaches a few pixels further down,
  // and the six added to the two rows leave room for it.
  cs.custom = XtVaCreateManagedWidget("customColors", xmDrawingAreaWidgetClass, w, XmNwidth, 185, XmNheight,
                                      TOP + 2 * GRID + 6, XmNresizePolicy, XmRESIZE_NONE, XmNleftAttachment,
                                      XmATTACH_FORM, XmNleftOffset, 8, XmNtopAttachment, XmATTACH_WIDGET,
                                      XmNtopWidget, custom_label, nullptr);
  Widget above = nullptr;
  for (int k = 0; k < 3; ++k) {
    XmString s = label(scale_names[k]);
    cs.scale[k] = XtVaCreateManagedWidget(k == 0 ? "redScale" : k == 1 ? "greenScale" : "blueScale",
                                          xmScaleWidgetClass, w, XmNtitleString, s, XmNorientation, XmHORIZONTAL,
                                          XmNminimum, 0, XmNmaximum, 100, XmNshowValue, True, XmNwidth, 150,
                                          XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, cs.basic,
                                          XmNleftOffset, 12, XmNtopAttachment, above ? XmATTACH_WIDGET : XmATTACH_FORM,
                                          XmNtopWidget, above, XmNtopOffset, 8, nullptr);
    XmStringFree(s);
    cs.field[k] = XtVaCreateManagedWidget(k == 0 ? "redText" : k == 1 ? "greenText" : "blueText",
                                          xmTextFieldWidgetClass, w, XmNcolumns, 4, XmNvalue, "0",
                                          XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, cs.scale[k],
                                          XmNleftOffset, 8, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 8,
                                          XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget,
                                          cs.scale[k], nullptr);
    // Both callbacks are needed for the colour to follow the slider while it is dragged and to
    // take the final value. The component's index travels in the client data pointer, widened to
    // long to match its size.
    XtAddCallback(cs.scale[k], XmNvalueChangedCallback, scale_moved, reinterpret_cast<XtPointer>(long{k}));
    XtAddCallback(cs.scale[k], XmNdragCallback, scale_moved, reinterpret_cast<XtPointer>(long{k}));
    XtAddCallback(cs.field[k], XmNmodifyVerifyCallback, field_verify, nullptr);
    XtAddCallback(cs.field[k], XmNactivateCallback, field_activate, reinterpret_cast<XtPointer>(long{k}));
    above = cs.scale[k];
  }
  Widget frame = XtVaCreateManagedWidget("previewFrame", xmFrameWidgetClass, w, XmNleftAttachment,
                                         XmATTACH_WIDGET, XmNleftWidget, cs.basic, XmNleftOffset, 12,
                                         XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, XmNtopOffset, 12,
                                         nullptr);
  cs.preview = XtVaCreateManagedWidget("preview", xmDrawingAreaWidgetClass, frame, XmNwidth, 148, XmNheight, 75,
                                       XmNresizePolicy, XmRESIZE_NONE, nullptr);
  XmString s = label("Ok");
  Widget ok = XtVaCreateManagedWidget("Ok", xmPushButtonWidgetClass, w, XmNlabelString, s, XmNwidth, 70,
                                      XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, cs.custom, XmNtopOffset, 12,
                                      XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 8, XmNleftAttachment,
                                      XmATTACH_FORM, XmNleftOffset, 8, nullptr);
  XmStringFree(s);
  s = label("Cancel");
  Widget cancel = XtVaCreateManagedWidget("Cancel", xmPushButtonWidgetClass, w, XmNlabelString, s, XmNwidth, 70,
                                          XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, ok,
                                          XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, ok, XmNleftOffset, 8,
                                          nullptr);
  XmStringFree(s);
  XtAddCallback(ok, XmNactivateCallback, button, reinterpret_cast<XtPointer>(1L));
  XtAddCallback(cancel, XmNactivateCallback, button, reinterpret_cast<XtPointer>(2L));
  for (Widget area : {cs.basic, cs.custom}) {
    XtAddEventHandler(area, ButtonPressMask | ButtonReleaseMask, False, area_input, nullptr);
    XtAddCallback(area, XmNexposeCallback, area_expose, nullptr);
  }
  XtAddCallback(cs.preview, XmNexposeCallback, area_expose, nullptr);
  // Escape cancels through the Cancel button; the close cancels too.
  CVwaited_box(cs.dialog, wm_close, nullptr, cancel);
  // The selection is kept outside this object, so a rebuilt dialog has to set it back to the first
  // basic colour.
  CLISetSelection({0, 0});
}

}  // namespace

Widget CLISelectorDialog() { return cs.dialog; }

// Runs the dialog modally and returns the chosen colour, or null on Cancel. The pointer leads into
// the display's own colour table: the caller must not free it, and a later change of that custom
// colour shows through it.
XColor *CLISelector(Widget parent, int dialog_style, int, int, CvEventFilter filter) {
  if (!parent) return nullptr;
  // The dialog is kept between calls and built anew only for another parent, so the style given
  // counts only when it is built.
  if (!cs.dialog || cs.parent != parent) build(parent, dialog_style);
  cs.result = 0;
  XtManageChild(cs.dialog);
  // Comes after managing, because redraw skips windows that are not yet realized. It also brings
  // back the selection left by the previous call.
  show_selection();
  CVEventLoopFlag(cs.display, &cs.result, filter);
  if (cs.result != 1) return nullptr;
  CliColorEntry *e = selected_entry();
  if (!e) return nullptr;
  e->color.pixel = e->pixel;
  return &e->color;
}
