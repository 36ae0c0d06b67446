// Weak stand-ins for the editor parts built beside this one (grid and
// preferences, the object manager, pointer handling): each gives way at
// link time to the real routine of the same name, and until then does
// nothing but say so, so that the editor's menus can run without them.
#include <Xm/Xm.h>

#include "smo/editor/smoedit.h"
#include "smo/smoobj.h"

#define SMO_SEAM __attribute__((weak))

namespace {
void missing(const char *what) { SMOstatusNotice(what); }
}  // namespace

SMO_SEAM int SMOsnap_to_grid = 0;
SMO_SEAM int SMOshow_grid = 0;
SMO_SEAM int SMOgrid_widthI = 8;
SMO_SEAM int SMOgrid_heightI = 8;
SMO_SEAM int SMOfirst_draw = 0;

SMO_SEAM void SMOdisplay_grid(int, int, int) {}
SMO_SEAM void SMOinitGrid() {}
SMO_SEAM void SMOgetPrefs() {}
SMO_SEAM void SMOputPrefs() {}
SMO_SEAM void SMOgrid_calls(Widget, XtPointer, XtPointer) {}
SMO_SEAM void SMOgrid_togs(Widget, XtPointer, XtPointer) {}
SMO_SEAM void SmoManageDispSizeDialog() { missing("Display size: not available"); }
SMO_SEAM int SMO3(const char *question) { return SMOyes(question, 0) ? 1 : 0; }
SMO_SEAM void SMOUnselectAll() { SMOselect = 0; }
SMO_SEAM void SMOremove_obj(int) { missing("Cut: not available"); }
SMO_SEAM void SMOcopy(int) { missing("Copy: not available"); }
SMO_SEAM void SMOpaste() { missing("Paste: not available"); }
SMO_SEAM void SMOclear_selected() { missing("Clear: not available"); }
SMO_SEAM void SMOalignObj(int) { missing("Align: not available"); }
SMO_SEAM void SMOmouseClicks(Widget, XtPointer, XEvent *, Boolean *) {}
SMO_SEAM void SMOmouseMove(Widget, XtPointer, XEvent *, Boolean *) {}
