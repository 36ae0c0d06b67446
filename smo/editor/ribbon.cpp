// The ribbon bar: its buttons show pictures from the system directory (a
// colour and a monochrome set) and explain themselves in the status line
// while the pointer is over them.
#include <Xm/Xm.h>

#include <string>

#include "lib/pathfile.h"
#include "lib/pvbridge.h"
#include "smo/editor/smoedit.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"

namespace {

struct RibbonButton {
  int slot;
  const char *normal;      // null: the button keeps its text
  const char *insensitive; // null: the normal picture serves both
  const char *help;
};

const RibbonButton kRibbon[] = {
    {SMO_W_RB_PREV, nullptr, nullptr, "Display previous page"},
    {SMO_W_RB_NEXT, nullptr, nullptr, "Display nextpage"},
    {SMO_W_RB_GOTO, "hipgego2.pcx", "dspgego2.pcx", "Go to a page"},
    {SMO_W_RB_PAGEMNT, "hipgemnt.pcx", nullptr, "Display page maintenance dialog"},
    {SMO_W_RB_NEWPAGE, "hipgenew.pcx", nullptr, "Create a new page"},
    {SMO_W_RB_TOOLS, "hitools.pcx", nullptr, "Object tools"},
    {SMO_W_RB_ALIGN, "hialign.pcx", "dsalign.pcx", "Align objects"},
    {SMO_W_RB_ORDER, "hiorder.pcx", "dsorder.pcx", "Change object order"},
    {SMO_W_RB_CUT, "hicut.pcx", "dscut.pcx", "Cut selected item to clipboard"},
    {SMO_W_RB_COPY, "hicopy.pcx", "dscopy.pcx", "Copy selected item to clipboard"},
    {SMO_W_RB_PASTE, "hipaste.pcx", "dspaste.pcx", "Paste item from clipboard"},
    {SMO_W_RB_FULLSCR, "hifulscr.pcx", nullptr, "Show editor as fullScreen screen or editor"},
    {SMO_W_RB_GRID, "higrid.pcx", nullptr, "Set grid"},
};

// The picture as a pixmap (its colour cells kept for the button's life);
// 0 when it cannot be read.
Pixmap SMOloadButtonPix(const char *name) {
  if (!name) return 0;
  const std::string path = SMOget_pcx_path(name);
  Display *display = SMOdisplay;
  GC gc = DefaultGC(display, SMOscreen_num);
  PixRec *rec = CVPvFileToPixmap(display, gc, path.c_str(), 1);
  return rec ? rec->pixmap : 0;
}

void SMOsetButtonPixmaps(Widget button, Pixmap normal, Pixmap insensitive) {
  if (!button || !normal) return;
  XtVaSetValues(button, XmNlabelType, XmPIXMAP, XmNlabelPixmap, normal, XmNlabelInsensitivePixmap,
                insensitive ? insensitive : normal, nullptr);
}

}  // namespace

std::string SMOget_pcx_path(const char *name) {
  // Displays of 16 colours or fewer take the monochrome set.
  const char *set = SMOmach[0] <= 16 ? "smomonopcx/" : "smocolorpcx/";
  std::string dir = cv_var_get(PK_SYSTEM) ? cv_var_get(PK_SYSTEM) : "";
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + set + name;
}

void SMOdo_status(Widget, XtPointer client, XEvent *event, Boolean *) {
  const auto *row = static_cast<const RibbonButton *>(client);
  if (!row) return;
  SMOstatusNotice(event->type == EnterNotify ? row->help : "");
}

void SMOsetupRibbonBar() {
  for (const RibbonButton &row : kRibbon) {
    Widget button = SMOwidgets[row.slot];
    if (!button) continue;
    SMOsetButtonPixmaps(button, SMOloadButtonPix(row.normal), SMOloadButtonPix(row.insensitive));
    XtAddEventHandler(button, EnterWindowMask | LeaveWindowMask, False, SMOdo_status,
                      const_cast<RibbonButton *>(&row));
  }
}
