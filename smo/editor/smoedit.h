// The page editor's operations that other parts of the editor call: the
// selection handles and rubber band, the object manager, the pointer
// handling of the page area, the grid, the preferences file, the virtual
// display size, the Yes/No/Cancel box, the colour entry and the menu
// design dialogs.
#pragma once
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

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
  // A one-line notice in the status line (an entry without a dialog).
  void (*notice)(const char *text);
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
// Takes a selected object's handles down before a change that may resize
// or rebuild it (1 when it had them), and puts them up again around the
// object as it is then.
int SMOhandlesDown(SmoObject *obj);
void SMOhandlesUp(SmoObject *obj);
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

// ==== The editor's frame: widget table, start-up, user-interface library,
// ribbon bar, menus and page-file dialogs ====
// ---- The widget table --------------------------------------------------------
// Widgets register themselves from the interface file by slot number
// (create callback "SMOwidget_create"). The menu entries' slots are their
// menu codes.
constexpr int SMO_WIDGET_SLOTS = 200;
extern Widget SMOwidgets[SMO_WIDGET_SLOTS];

enum SmoSlot {
  SMO_W_MAIN = 1,          // main window
  SMO_W_MENUBAR = 2,
  SMO_W_FILE_NEW = 4, SMO_W_FILE_OPEN = 5, SMO_W_FILE_SAVE = 6, SMO_W_FILE_SAVEAS = 7, SMO_W_FILE_DELETE = 8,
  SMO_W_EDIT_CUT = 14, SMO_W_EDIT_COPY = 15, SMO_W_EDIT_PASTE = 16, SMO_W_EDIT_CLEAR = 17,
  SMO_W_PAGE_NEW = 20, SMO_W_PAGE_DIALOG = 21,
  SMO_W_PAGE_NEXT = 25, SMO_W_PAGE_PREV = 26, SMO_W_PAGE_GOTO = 27,
  SMO_W_TOOLS_CASCADE = 30, SMO_W_TOOLS_PANE = 31, SMO_W_PROP_CASCADE = 32, SMO_W_PROP_PANE = 33,
  SMO_W_PROP_POPUP = 34, SMO_W_OBJECT_CASCADE = 35, SMO_W_EDIT_CASCADE = 36, SMO_W_PAGE_CASCADE = 37,
  SMO_W_ALIGN_LEFT = 46, SMO_W_ALIGN_RIGHT = 47, SMO_W_ALIGN_TOP = 48, SMO_W_ALIGN_BOTTOM = 49,
  SMO_W_ALIGN_HCENTRE = 50, SMO_W_ALIGN_VCENTRE = 51,
  SMO_W_ORDER_TOP = 53, SMO_W_ORDER_BOTTOM = 54, SMO_W_ORDER_UP = 55, SMO_W_ORDER_DOWN = 56,
  SMO_W_OPT_CONFIRM = 60, SMO_W_OPT_SAVESET = 61, SMO_W_OPT_COMPAT = 62,
  SMO_W_STATUS_PAGE = 66, SMO_W_STATUS_OBJECT = 67, SMO_W_STATUS_POS = 68, SMO_W_STATUS_SIZE = 69,
  SMO_W_STATUS_AREA = 70,
  SMO_W_PAGE_AREA = 81, SMO_W_PAGE_SCROLL = 82,
  SMO_W_RB_PREV = 83, SMO_W_RB_NEXT = 84, SMO_W_RB_GOTO = 85, SMO_W_RB_PAGEMNT = 86, SMO_W_RB_NEWPAGE = 87,
  SMO_W_RB_TOOLS = 89, SMO_W_RB_ALIGN = 91, SMO_W_RB_ORDER = 98, SMO_W_RB_CUT = 103, SMO_W_RB_COPY = 104,
  SMO_W_RB_PASTE = 105, SMO_W_RB_FULLSCR = 106, SMO_W_RB_HIDE = 107, SMO_W_RB_GRID = 108,
  SMO_W_GRID_SNAP = 111, SMO_W_GRID_SHOW = 112, SMO_W_GRID_WIDTH = 113, SMO_W_GRID_HEIGHT = 114,
  SMO_W_GRID_DIALOG = 115,
  SMO_W_PAGE_DB = 130, SMO_W_GOTO_DB = 131, SMO_W_IMPORT_DB = 132, SMO_W_PN_POP = 133,
  SMO_W_PAGE_LIST = 140, SMO_W_GOTO_LIST = 143, SMO_W_PN_TXT = 144, SMO_W_PN_LABEL = 145,
  SMO_W_DISPSIZE_DB = 164, SMO_W_DISP_WIDTH = 168, SMO_W_DISP_HEIGHT = 169,
  SMO_W_IMPORT_LIST = 170, SMO_W_IMPORT_ADD = 173, SMO_W_IMPORT_ALL = 174, SMO_W_IMPORT_LABEL = 175,
  SMO_W_PROPLIST = 150, SMO_W_PL_LIST = 151, SMO_W_PL_VALUE = 152, SMO_W_PL_WORDS = 153, SMO_W_PL_FONT = 154,
  SMO_W_PL_OBJECT = 155,
  SMO_W_FULLSCREEN = 180, SMO_W_FULLDRAW = 181,
};

extern Widget SMOmain_widget;     // the main window (slot 1)
extern Widget SMOpage_widget, SMOgoto_widget, SMOgrid_widget, SMOimport_widget;

// ---- Editor state ------------------------------------------------------------
extern int SMOAppLocked;
extern int WyseHijackedEditMenu;
// The file being edited ("untitled" when there is none).
extern char SMOtitle[1024];
constexpr const char *SMO_TITLE_PREFIX = "SmartObject - ";

// ---- Start-up (smo/editor/editmain.cpp) ----------------------------------------
int smoedit_main(int argc, char **argv);
// Everything before the toolkit loop (tests drive the editor from here): 0,
// or the failure status.
int smoedit_start(int argc, char **argv);
// Opens the editor's interface hierarchy (the object part's file, the
// editor's own and the language labels) and registers the callbacks.
void SMOeditOpenHierarchy();
// Registers every callback name of the editor's interface file.
void SMOregisterEditorNames();
// Opens the page file named on the command line as File > Open would.
void SMOopenFileArgument(const char *path);
// The create callback of the interface file: the widget into its slot.
void SMOwidget_create(Widget w, XtPointer client, XtPointer call);

// ---- User-interface library (smo/editor/editui.cpp) -----------------------------
void SMOgetObjects();
void SMOinitMenus();
// The title names the file being edited; the file entries follow it.
void SMOset_main_title(const char *file);
void SMOreset_file_sense();
void SMOupdateStatus(const char *page, const char *object, const char *pos, const char *size, const char *area);
void SMOupdateNameStatus(SmoObject *obj);
void SMOupdateGeomStatus(int x, int y, int width, int height);
void SMOupdatePosStatus(int x, int y);
void SMOupdateAreaStatus(const char *area);
void SMOclearObjectStatus();
// The status line's first field as a one-line notice (entries with no dialog).
void SMOstatusNotice(const char *text);
void SMOlockApp(int on);
void SMOreset_page_sense();
void SMOpagePrev();
void SMOpageNext();
void SMOloadPages(Widget list);
// Page-name dialog modes.
enum SmoPageNameMode { SMO_PN_NEW = 0, SMO_PN_RENAME = 1, SMO_PN_COPY = 2 };
void SMOGetPageName(const char *title, int mode);
void SMOCreatePageName(Widget parent);
void SMOgetPageTxt(Widget w, XtPointer client, XtPointer call);
void SMOgetPageButtons(Widget w, XtPointer client, XtPointer call);
int SMObuildObject(int box[4]);
void SMOupdateToolsMenu();
void SMOtools(Widget w, XtPointer client, XtPointer call);
void SMOpropM(Widget w, XtPointer client, XtPointer call);
void SMOmanagePropPop(int x, int y);
// The property list of an object (the core object for several), with the
// property at that class position chosen (-1: none); its list, word list
// and buttons (1 apply, 2 close, 3 the font dialog of a font property).
void SMOpropList(SmoObject *obj, int index);
void SMOpropListSelect(Widget w, XtPointer client, XtPointer call);
void SMOpropListButtons(Widget w, XtPointer client, XtPointer call);
// The font dialog's OK (the chosen font becomes the chosen property's
// value) and Cancel.
void SMOfont_apply(int ok, const char *x_name, const char *tagged);
void SMOfont_dismiss(int ok, const char *x_name, const char *tagged);
void SMOfull_screen();
void SMOflagWMiconicState(Widget w, XtPointer client, XEvent *event, Boolean *cont);
// The main shell is shown (mapped); it is an icon (the window manager's
// iconic state).
extern int SMOwmVisible, SMOwmLower;
// 1 while the full-screen view is shown.
int SMOfullScreenShown();
void SMOhideTools();
// The area text of a selected static object, for the status line.
const char *SMOobjectAreaText(SmoObject *obj);
// Pops the Tools menu up at the event's place (the ribbon's Tools button).
void SMOpopTools(XEvent *event);

// ---- Ribbon bar (smo/editor/ribbon.cpp) -------------------------------------------
void SMOsetupRibbonBar();
std::string SMOget_pcx_path(const char *name);
void SMOdo_status(Widget w, XtPointer client, XEvent *event, Boolean *cont);

// ---- Menus and page-file dialogs (smo/editor/menus.cpp) --------------------------
void SMOfile_calls(Widget w, XtPointer client, XtPointer call);
void SMOedit_calls(Widget w, XtPointer client, XtPointer call);
void SMOpage_calls(Widget w, XtPointer client, XtPointer call);
void SMOobject_calls(Widget w, XtPointer client, XtPointer call);
void SMOoptions_calls(Widget w, XtPointer client, XtPointer call);
void SMOoptions_Togcalls(Widget w, XtPointer client, XtPointer call);
void SMOhelp_calls(Widget w, XtPointer client, XtPointer call);
void SMOribbon_calls(Widget w, XtPointer client, XtPointer call);
void SMOpagmt(Widget w, XtPointer client, XtPointer call);
void SMOpage_lst_calls(Widget w, XtPointer client, XtPointer call);
// Runs a menu code as its entry would (tests and the ribbon use it).
void SMOrunMenuCode(int code);
int SMOcheckSave();
int SMOGetSmoFile(const char *path, int type);
int SMOPutSmoFile(const char *path, int type);
int SMOGetImpFile(const char *path, int type);
int SMOSetPath(const char *path, int type);
int SMOSaveFile();
int SMODeleteFile();
void SMOImpReset();
void SMOImpAddPags();
// Ends the editor (status 0) after the save check agrees; 0 when it did not.
int SMOexitEditor();
// Unselects, takes the shown page down, frees every page and leaves one
// empty page "untitled".
void SMOeditDeleteAll();
int SMOyes(const char *question, int acknowledge_only);

// ---- Menu design (smo/editor/menudesign.cpp) ------------------------------------
// One item of a menu's design; the levels run from 1 to 7.
constexpr int SMO_MENU_LEVELS = 7;
struct SmoMenuNode {
  std::string name, caption = "", family, data, accelerator = "None";
  int level = 1;
  bool visible = true, enabled = true, checked = false;
};
// The design's nodes and its current row (from 1; one past the last node is
// the trailing empty row).
struct SmoMenuDesign {
  std::vector<SmoMenuNode> nodes;
  int current = 1;
};
enum SmoMenuArrow { SMO_ARROW_UP, SMO_ARROW_DOWN, SMO_ARROW_LEFT, SMO_ARROW_RIGHT };
// The caption as the design's right list shows it: a level mark a level,
// a blank, the caption.
std::string SMOMenuMarkedCaption(const SmoMenuNode &node);
// The nodes of the menu's MenuItem objects.
void SMOMenuDesignFill(SmoMenuDesign *design, SmoObject *menu);
// A new node (level 1, visible, enabled) before the current row.
void SMOMenuDesignInsert(SmoMenuDesign *design);
// Removes the current node: 1, or 0 on the trailing empty row.
int SMOMenuDesignDelete(SmoMenuDesign *design);
// The current node to edit; the trailing empty row becomes a new node.
SmoMenuNode *SMOMenuDesignEdit(SmoMenuDesign *design);
// Moves the current node a row up or down, or a level left or right: 1 when
// it moved.
int SMOMenuDesignArrow(SmoMenuDesign *design, SmoMenuArrow arrow);
// Every node named, the first at level 1, none more than one level deeper
// than the one before: 1, else 0 after message 66.
int SMOMenuValid(const std::vector<SmoMenuNode> &nodes);
// OK of the design: after the check, the menu's MenuItem objects are
// replaced by new ones made from the nodes, right before the Menu, and its
// item count set. 1, or 0 with nothing changed.
int SMOMenuDesignApply(SmoObject *menu, const std::vector<SmoMenuNode> &nodes);
