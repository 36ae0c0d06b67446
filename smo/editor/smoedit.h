// The page editor's operations that other parts of the editor call: the
// selection handles and rubber band, the object manager, the pointer
// handling of the page area, the grid, the preferences file, the virtual
// display size, the Yes/No/Cancel box, the colour entry and the menu
// design dialogs.
#pragma once
#include <X11/Intrinsic.h>

#include <cstddef>
#include <cstdio>

#include "smo/smoclasses.h"

struct SmoObject;

// ---- What the editing operations need of the editor's frame -------------
// The frame (main window, status line, menus) fills this table at start-up;
// an empty entry is skipped.
struct SmoEditUi {
  // The widget in a slot of the editor's widget table, null when none.
  Widget (*slot)(int n);
  // Status-line fields.
  void (*geom_status)(int x, int y, int width, int height);
  void (*pos_status)(int x, int y);
  void (*object_status)(SmoObject *obj);     // name and geometry
  void (*area_status)(const char *area);
  void (*clear_object_status)();
  // Builds an object of the current tool in the box (x1, y1, x2, y2).
  void (*build_object)(int *box);
  // Pops the selected object's property menu up at a screen position.
  void (*prop_popup)(int x, int y);
  // Non-zero while the editor is locked around a dialog; locks or unlocks it.
  int (*locked)();
  void (*lock)(int on);
};
extern SmoEditUi SMOeditUi;

// Slots of the editor's widget table these operations use.
constexpr int SMO_SLOT_PAGE_AREA = 81, SMO_SLOT_PAGE_SCROLL = 82;
// Controls of the single selection (cut, copy, clear, order menu, order
// ribbon button, cut and copy ribbon buttons, geometry fields), of the
// multi-selection (clear, align menu, align ribbon button), and of paste.
constexpr int SMO_SINGLE_SLOTS[] = {14, 15, 17, 52, 98, 103, 104, 71};
constexpr int SMO_MULTI_SLOTS[] = {17, 45, 91};
constexpr int SMO_PASTE_SLOTS[] = {16, 105};
// The grid dialog: snap and show toggles, width and height fields.
constexpr int SMO_SLOT_GRID_SNAP = 111, SMO_SLOT_GRID_SHOW = 112, SMO_SLOT_GRID_WIDTH = 113,
              SMO_SLOT_GRID_HEIGHT = 114;
// The option toggles: confirm clear, save settings, cross-platform authoring.
constexpr int SMO_SLOT_CONFIRM = 60, SMO_SLOT_SAVE_SETTINGS = 61, SMO_SLOT_COMPAT = 62;
// The display-size dialog and its width and height fields.
constexpr int SMO_SLOT_DISPSIZE = 164, SMO_SLOT_DISP_WIDTH = 168, SMO_SLOT_DISP_HEIGHT = 169;

// Installs the editor's hooks into the shared object code (pointer input on
// objects, page creation); the editor's start-up calls it.
void SMOinstallEditHooks();

// ---- Selection handles and rubber band -----------------------------------
extern int SMOfirst_draw;
extern int SMOcurrentHandle;
// Top-left corner of handle i (0-7) of an object of that size.
void SMOhandlePos(int i, int width, int height, int *x, int *y);
void SMOselectObj(const int *list, int count);
void SMOunselectObj(const int *list, int count);
// Builds the rubber band's GC on the page area once (message 64 when it
// cannot); empties the multi-selection. 1 or 0.
int Rectbuild_gc();
void SMOrubber_box(int *box, int x, int y, int draw);
void SMOupdate_box(int *box, int x, int y, int draw);
void get_closest_grid_coords(int *x, int *y, int cell_width, int cell_height);
int SMObadBox(const int *box);

// ---- Object manager --------------------------------------------------------
extern SmoObject *SMOpaste_buffer;
int SMOselect_obj(XButtonEvent *event);
void SMOUnselectAll();
void enable_OCC(int on);
void enable_Multi(int on);
void SMOdoMultiSelect(int *box);
void SMOclearMultiSel();
int SMOMultiselected();
int SMOMultiSelChild(int index);
void SMOupdateMulti();
void SMOcopy(int index);
void SMOadd_to_paste_buffer(int index);
void SMOremove_obj(int index);
void SMOpaste();
void SMOclear_selected();
int SMOobjResize(XButtonEvent *event);
void SMOresizeObject(int *box);
void SMOobjectResize(Widget w, int code);
void SMOobjectMove(Widget w, int code);
// Moves one object (transparent objects it uncovers or covers are marked).
void SMOmoveObject(SmoObject *obj, int x, int y);
void SMOalignObj(int code);

// ---- Pointer handling of the page area ------------------------------------
void SMOmouseClicks(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void SMOmouseMove(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void SMOcaptureEvents();
int SMOadjustScroll(int x, int y, int width, int height);
Bool SMOcheckproc(Display *display, XEvent *event, XPointer arg);
// Where a drag stands (for the editor's status and for tests).
struct SmoDragState {
  int btndown, moving, resizing, moved;
  int press_x, press_y;
  int start_x, start_y;
  int box[4];
};
const SmoDragState &SMOdragState();

// ---- Grid, preferences, display size ----------------------------------------
constexpr int SMO_GRID_WIDTH_SIZE = 24, SMO_GRID_HEIGHT_SIZE = 20;
extern char SMOgrid_width[SMO_GRID_WIDTH_SIZE];
extern char SMOgrid_height[SMO_GRID_HEIGHT_SIZE];
extern int SMOgrid_widthI, SMOgrid_heightI;
extern int SMOsnap_to_grid, SMOshow_grid, SMOsnap_to_grid_N, SMOshow_grid_N;
extern int SMOconfirm_clear, SMOsave_settings, SMO_COMPATMODE;
extern short SMOvirt_width, SMOvirt_height;

void SMOdisplay_grid(int width, int height, int show);
void SMOgrid_calls(Widget w, XtPointer code, XtPointer call);
void SMOgrid_togs(Widget w, XtPointer code, XtPointer call);
int SMOgood_grid();
void SMOinitGrid();

// The settings of a preferences file as read; `custom_set` marks the custom
// colours it lists.
struct SmoPrefs {
  char grid_width[SMO_GRID_WIDTH_SIZE];
  char grid_height[SMO_GRID_HEIGHT_SIZE];
  int have_grid_width, have_grid_height;
  int snap, show, compat, confirm;     // -1 not given
  int virt_width, virt_height;         // -1 not given; else 200 .. 2000
  int have_screen;
  int screen[3];
  int custom_set[16];
  int custom[16][3];
};
void SMOprefsInit(SmoPrefs *prefs);
// Reads one line (its break removed) into the record.
void SMOprefsLine(SmoPrefs *prefs, const char *line);
// Reads a whole file's text (lines of at most 127 characters).
void SMOprefsText(SmoPrefs *prefs, const char *text, std::size_t size);
// The file's path: "SmartObject.info" in HOME (else the search directory of
// path kind 9).
const char *SMOprefsPath();
int SMOputPrefs();
void SMOgetPrefs();

void SmoManageDispSizeDialog();
void SmoSetDisplaySize(int width, int height);
void DispSizeScreenCb(Widget w, XtPointer client, XtPointer call);
void DispSizeOkCb(Widget w, XtPointer client, XtPointer call);
void DispSizeCancelCb(Widget w, XtPointer client, XtPointer call);
void DispSizeResetCb(Widget w, XtPointer client, XtPointer call);

// Yes (1), No (0) or Cancel (2); 0 when the box is destroyed.
int SMO3(const char *question);
// Runs the colour selector: 1 with the chosen colour in *color, 0 on Cancel.
int SMOcolorEd(XColor *color);
