// The editor's menus, ribbon bar and page dialogs: every entry carries its
// menu code as client data, and one table says what each code does. The
// page-file commands (new, open, save, save as, delete, set path, import)
// and the save check before work is lost live here too.
#include <Mrm/MrmPublic.h>
#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/avclient.h"
#include "lib/colorcell.h"
#include "lib/cvstr.h"
#include "lib/filesel.h"
#include "lib/help.h"
#include "lib/pathfile.h"
#include "lib/xutil.h"
#include "smo/editentry.h"
#include "smo/editor/smoedit.h"
#include "smo/groups.h"
#include "smo/page.h"
#include "smo/pagedisp.h"
#include "smo/propsel.h"
#include "smo/smoclasses.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "smo/smouid.h"
#include "smo/smovalid.h"



namespace {

// SMOGetSmoFile, SMOPutSmoFile and SMOGetImpFile refuse a call whose type is not this value, with
// message 19, so a direct call such as the one in SMOopenFileArgument has to pass it too.
constexpr int FT_SMO = 11;        // page files, "*.smt"
constexpr int FT_PATH = 38;       // path files, "*.pth"
constexpr int MSG_TYPE_NEEDED = 19;
constexpr int MSG_FILE_NOT_FOUND = 20;
constexpr int MSG_FILE_NO_ACCESS = 22;
constexpr int MSG_CANT_UNLINK = 23;
constexpr int MSG_V6_REQUIRED = 67;

// ---- The import dialog's state ----
std::string import_path;
// Belongs to the import dialog: filled by SMOget_pages_in_file and released only through
// SMOfree_page_list in SMOImpReset. Row i of the import list stands for import_names[i - 1], so
// list and array have to change together.
char **import_names = nullptr;
int import_count = 0;

// The interface file hands an integer argument over by its address.
long code_of(XtPointer client) { return client ? *static_cast<int *>(client) : 0; }

// True for whatever stat can reach, a directory included. False also covers a path that stat may
// not look at, not just a missing file.
bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The directory part (with its '/') and the last component of a path.
void split_path(const std::string &path, std::string &dir, std::string &file) {
  // "/a/b/p.smt" gives "/a/b/" and "p.smt", "p.smt" gives "" and "p.smt", and "/a/b/" leaves the
  // file empty. Directory and file joined are the path again.
  const auto slash = path.rfind('/');
  dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  file = slash == std::string::npos ? path : path.substr(slash + 1);
}

// A dot anywhere in the name counts, so "page.old" has an extension. Callers pass the last
// component alone, or a dot in a directory name would count as well.
bool has_extension(const std::string &file) { return file.find('.') != std::string::npos; }

std::string expanded(const char *path) {
  const char *e = CVfix_env(path ? path : "");
  return e ? e : "";
}

// The page file a name given to Open stands for: its variables expanded,
// ".smt" added to a name without an extension.
std::string page_file_name(const char *path) {
  std::string p = expanded(path);
  std::string dir, file;
  split_path(p, dir, file);
  // "page" becomes "page.smt" and "/a.b/page" becomes "/a.b/page.smt"; "page.old" stays as it is,
  // and so does "/a/", which has no file part to extend.
  if (!file.empty() && !has_extension(file)) p += ".smt";
  return p;
}

// The common way to disk for Save, Save As and the save check. The directory goes along with its
// '/' or empty for a bare name, and the watch cursor is cleared whether the write worked or not;
// nonzero means written.
int write_pages(const std::string &path) {
  std::string dir, file;
  split_path(path, dir, file);
  SMOsetWatch();
  const int ok = SMOWriteFile(dir.c_str(), file.c_str());
  SMOclearWatch();
  return ok;
}

void show_current_page() {
  SMORefreshPage(SMOpage);
  SMOreset_page_sense();
}

// Takes the shown page's widgets down and frees every page.
void clear_all_pages() {
  // The selection is dropped and the shown page stored while its objects still exist; only then do
  // the widgets and the pages go. No page is left afterwards, so the caller has to create or read
  // one before anything is shown.
  SMOUnselectAll();
  SMOsaveCurrentPage();
  SMOClearPage(0);
  SMODeleteAll();
}

// File > New, and what Delete leaves.
void reset_to_untitled() {
  SMOeditDeleteAll();
  SMOset_main_title("untitled");
  CLIBset_lock_mode(SMOdisplay, 0);
  CLIBset_lock_mode(SMOdisplay, 1);
  SMObackPixel = SMOdefaultBackPixel;
  // Cleared only after the old pages are gone and the new one is made, so that SMOcheckSave lets
  // the untouched untitled page go without a question.
  SMOmodified = 0;
  show_current_page();
}

// SelectFile is given a cancel handler, but a cancelled choice needs no work here: nothing has
// been changed before the dialog opens.
void file_cancel() {}

void show_dialog(Widget dialog) {
  if (!dialog) return;
  CVcenterOnParent(SMOmain_widget, dialog);
  XtManageChild(dialog);
}

// A dialog closed through the window manager acts as its Close or Cancel
// button: the button's code is run, so the editor is given back too.
void wm_close(Widget, XtPointer code, XtPointer) {
  // Here the code is the pointer's own value, as packed by fetched(), not an address as in
  // code_of(). The two forms must not be mixed: code_of would read memory at address 134.
  SMOrunMenuCode(static_cast<int>(reinterpret_cast<long>(code)));
}

// A dialog may be made larger, never smaller than it first came up: its
// buttons stay in sight below its list.
void keep_min_size(Widget shell, XtPointer, XEvent *event, Boolean *) {
  // The mask also brings resize and unmap events; the size is taken at the first map only. The
  // handler then removes itself, or a dialog enlarged and opened again would have its larger size
  // as the minimum.
  if (event->type != MapNotify) return;
  XtRemoveEventHandler(shell, StructureNotifyMask, False, keep_min_size, nullptr);
  Dimension w = 0, h = 0;
  XtVaGetValues(shell, XmNwidth, &w, XmNheight, &h, nullptr);
  XtVaSetValues(shell, XmNminWidth, w, XmNminHeight, h, nullptr);
}

// Makes a dialog on first use and hands out the same one later, so the close and size handlers are
// added once. The slot is read again after the fetch because it, not the fetch's result, says
// whether the dialog is there. close_code must be a code of kMenuCodes that closes this dialog.
Widget fetched(int slot, const char *name, int close_code) {
  if (!SMOwidgets[slot]) {
    SMOfetchWidget(SMOmain_widget, name);
    if (Widget dialog = SMOwidgets[slot]) {
      SMOtrapWMdelete(dialog, wm_close, reinterpret_cast<XtPointer>(static_cast<long>(close_code)));
      XtAddEventHandler(XtParent(dialog), StructureNotifyMask, False, keep_min_size, nullptr);
    }
  }
  return SMOwidgets[slot];
}

void open_page_dialog() {
  SMOpage_widget = fetched(SMO_W_PAGE_DB, "SMO_PAGE_DB", 134);
  // The list's slot is read only after fetched(), which brings the dialog into being. The list is
  // filled on each opening, as pages may have come or gone since the last one.
  SMOloadPages(SMOwidgets[SMO_W_PAGE_LIST]);
  show_dialog(SMOpage_widget);
  // Held until page_dialog_close gives it back, through code 134 from the button or the window
  // manager.
  SMOlockApp(1);
}

int goto_from = 0;

void open_goto_dialog() {
  SMOgoto_widget = fetched(SMO_W_GOTO_DB, "SMO_GOTO_DB", 141);
  goto_from = SMOpage;
  SMOloadPages(SMOwidgets[SMO_W_GOTO_LIST]);
  show_dialog(SMOgoto_widget);
  // Given back by goto_close, which codes 141 (cancel) and 142 (go) both run.
  SMOlockApp(1);
}

void grid_wm_close(Widget w, XtPointer, XtPointer) {
  // SMOgrid_calls takes its code by address, hence the local variable. wm_close would not do here,
  // since 110 is not in kMenuCodes and would be ignored.
  int cancel = 110;
  SMOgrid_calls(w, &cancel, nullptr);
}

void open_grid_dialog() {
  static bool trapped = false;
  SMOgrid_widget = SMOwidgets[SMO_W_GRID_DIALOG];
  // Leaves before SMOlockApp(1): with no dialog to close, nothing would give the editor back.
  if (!SMOgrid_widget) return;
  if (!trapped) SMOtrapWMdelete(SMOgrid_widget, grid_wm_close, nullptr);
  trapped = true;
  SMOlockApp(1);
  show_dialog(SMOgrid_widget);
}

void popup_at_pointer(const char *name) {
  static Widget align = nullptr, order = nullptr;
  // Each of the two pop-ups is fetched once and kept in its own static; a name other than
  // "SMO_ALIGN_POP" lands in the order menu's variable, so a third pop-up needs one of its own.
  Widget &menu = std::strcmp(name, "SMO_ALIGN_POP") == 0 ? align : order;
  if (!menu) menu = SMOfetchWidget(SMOwidgets[SMO_W_PAGE_AREA], name);
  Window root, child;
  int rx = 0, ry = 0, wx, wy;
  unsigned mask;
  XQueryPointer(SMOdisplay, RootWindowOfScreen(SMOscreen), &root, &child, &rx, &ry, &wx, &wy, &mask);
  // XmMenuPosition takes just the root coordinates from the event, so one filled with the
  // pointer's position serves when no button event is at hand. The menu is placed before it is
  // managed, or it would come up at its old position.
  XButtonEvent at{};
  at.x_root = rx;
  at.y_root = ry;
  XmMenuPosition(menu, &at);
  XtManageChild(menu);
}

void cut_selected() {
  // Object 0 is left out here and in the copy and order commands; it is the one codes 23 and 24
  // hand to SMObackMenu. No selection, as a value of 0 or less, is left out by the same test.
  if (SMOselect > 0) SMOremove_obj(SMOselect);
}
void copy_selected() {
  if (SMOselect > 0) SMOcopy(SMOselect);
}

void order_selected(int code) {
  // The upper bound is tested as well because the object array is indexed right here, while cut
  // and copy pass the number on.
  if (SMOselect <= 0 || SMOselect >= SMOtotalObjs) return;
  SMOobjOrder(SMOobj[SMOselect], SMOobj, SMOtotalObjs, code, 1);
  SMOmodified = 1;
}

void help_topic(const char *topic) {
  XmString t = XmStringCreateLocalized(const_cast<char *>(topic));
  help(SMOmain_widget, "Smart Object", "smo.hlb", t);
  XmStringFree(t);
}

void import_close() {
  if (SMOimport_widget) XtUnmanageChild(SMOimport_widget);
}

void import_open() {
  SMOimport_widget = fetched(SMO_W_IMPORT_DB, "SMO_IMPORT_DB", 171);
  // Each opening starts with an empty list and no file. The dialog takes no application lock, and
  // import_close accordingly gives none back.
  SMOImpReset();
  show_dialog(SMOimport_widget);
}

void import_select_all() {
  Widget list = SMOwidgets[SMO_W_IMPORT_LIST];
  if (!list) return;
  // Selecting one by one adds to the selection only in the extended or
  // multiple policies; the list is made extended.
  unsigned char policy = 0;
  XtVaGetValues(list, XmNselectionPolicy, &policy, nullptr);
  XtVaSetValues(list, XmNselectionPolicy, XmMULTIPLE_SELECT, nullptr);
  // Under the multiple policy each XmListSelectPos below adds a row; under a single policy it
  // would replace the row before and only the last would stay. The list's own policy is put back
  // at the end.
  XmListDeselectAllItems(list);
  for (int i = 1; i <= import_count; ++i) XmListSelectPos(list, i, False);
  XtVaSetValues(list, XmNselectionPolicy, policy, nullptr);
}

void page_delete() {
  SMODeletePage(SMOpage);
  SMOreset_page_sense();
  SMOloadPages(SMOwidgets[SMO_W_PAGE_LIST]);
}

void goto_close(bool go) {
  int chosen = -1;
  if (go && SMOwidgets[SMO_W_GOTO_LIST]) {
    int *pos = nullptr, n = 0;
    // List positions count from 1 and pages from 0: row 3 is page 2. Cancel, or nothing selected,
    // leaves chosen at -1 and the page as it is.
    if (XmListGetSelectedPos(SMOwidgets[SMO_W_GOTO_LIST], &pos, &n) && n > 0) chosen = pos[0] - 1;
    XtFree(reinterpret_cast<char *>(pos));
  }
  if (SMOgoto_widget) XtUnmanageChild(SMOgoto_widget);
  // The dialog is down and the editor unlocked before the page changes; the selection had to be
  // read before that.
  SMOlockApp(0);
  if (chosen >= 0 && chosen != SMOpage) SMOsetPage(chosen);
  SMOreset_page_sense();
}

void page_dialog_close() {
  if (SMOpage_widget) XtUnmanageChild(SMOpage_widget);
  SMOlockApp(0);
  // Needed on closing because SMOpage_lst_calls makes the next, previous and go-to controls
  // insensitive while pages are picked in the dialog.
  SMOreset_page_sense();
}

// ---- The table of menu codes ----
struct MenuCode {
  int code;
  // A plain function pointer: a lambda in the table must capture nothing, and a command finds what
  // it works on in the editor's globals.
  void (*run)();
  // Set before run and cleared once it returns. Codes 5, 6 and 7 leave it false, since
  // SMOGetSmoFile and write_pages put the cursor up themselves around the actual reading and
  // writing.
  bool watch;   // under the watch cursor
};

// ORDER: codes ascending; the Tools menu itself is built from the class
// registry (SMOupdateToolsMenu).
const MenuCode kMenuCodes[] = {
    {4, [] { if (SMOcheckSave()) reset_to_untitled(); }, false},
    {5, [] { if (SMOcheckSave()) SelectFile(SMOmain_widget, "Open", "OK", FT_SMO, SMOGetSmoFile, file_cancel, 1, 0); }, false},
    {6, [] { SMOSaveFile(); }, false},
    {7, [] { SelectFile(SMOmain_widget, "Save As", "OK", FT_SMO, SMOPutSmoFile, file_cancel, 1, 0); }, false},
    {8, [] { if (SMODeleteFile()) reset_to_untitled(); }, false},
    {12, [] { SelectFile(SMOmain_widget, "Set Path From File", "OK", FT_PATH, SMOSetPath, file_cancel, 1, 0); }, false},
    {13, [] { SMOexitEditor(); }, false},
    {14, cut_selected, true},
    {15, copy_selected, true},
    {16, [] { SMOpaste(); }, true},
    {17, [] { SMOclear_selected(); }, true},
    {20, [] { SMOGetPageName("New Page", SMO_PN_NEW); }, true},
    {21, open_page_dialog, true},
    {23, [] { if (SMOtotalObjs > 0) SMObackMenu(SMOobj[0], 0, nullptr); }, true},
    {24, [] { if (SMOtotalObjs > 0) SMObackMenu(SMOobj[0], 1, nullptr); }, true},
    {25, SMOpageNext, true},
    {26, SMOpagePrev, true},
    {27, open_goto_dialog, true},
    {46, [] { SMOalignObj(46); }, false},
    {47, [] { SMOalignObj(47); }, false},
    {48, [] { SMOalignObj(48); }, false},
    {49, [] { SMOalignObj(49); }, false},
    {50, [] { SMOalignObj(50); }, false},
    {51, [] { SMOalignObj(51); }, false},
    {53, [] { order_selected(53); }, false},
    {54, [] { order_selected(54); }, false},
    {55, [] { order_selected(55); }, false},
    {56, [] { order_selected(56); }, false},
    {57, SMOfull_screen, true},
    {58, SMOhideTools, true},
    {59, open_grid_dialog, true},
    {63, SmoManageDispSizeDialog, true},
    {64, [] { help_topic("overview"); }, false},
    {65, [] { help_topic("about"); }, false},
    {83, SMOpagePrev, true},
    {84, SMOpageNext, true},
    {85, open_goto_dialog, true},
    {86, open_page_dialog, true},
    {87, [] { SMOGetPageName("New Page", SMO_PN_NEW); }, true},
    {89, [] { SMOpopTools(nullptr); }, false},
    {91, [] { popup_at_pointer("SMO_ALIGN_POP"); }, false},
    {98, [] { popup_at_pointer("SMO_ORDER_POP"); }, false},
    {103, cut_selected, true},
    {104, copy_selected, true},
    {105, [] { SMOpaste(); }, true},
    {106, SMOfull_screen, true},
    {107, SMOhideTools, true},
    {108, open_grid_dialog, true},
    {134, page_dialog_close, true},
    {135, [] { SMOGetPageName("New Page", SMO_PN_NEW); }, true},
    {136, [] { SMOGetPageName("Rename Page", SMO_PN_RENAME); }, true},
    {137, [] { SMOGetPageName("Copy Page", SMO_PN_COPY); }, true},
    {138, page_delete, true},
    {139, import_open, true},
    {141, [] { goto_close(false); }, true},
    {142, [] { goto_close(true); }, true},
    {171, import_close, true},
    {172, [] { SelectFile(SMOmain_widget, "Open", "OK", FT_SMO, SMOGetImpFile, file_cancel, 1, 0); }, true},
    {173, [] { SMOImpAddPags(); SMOloadPages(SMOwidgets[SMO_W_PAGE_LIST]); }, true},
    {174, import_select_all, true},
};

// While a rich-text control holds the Edit menu its entries are its own.
bool to_rich_text(int code) {
  // 14 to 17 are the Edit menu's cut, copy, paste and clear; 103 to 105 are the first three of
  // these again under their second codes. A new code for one of these commands has to be added
  // here too, or it would act on page objects while text is being edited.
  return WyseHijackedEditMenu && ((code >= 14 && code <= 17) || (code >= 103 && code <= 105));
}

void dispatch(Widget w, XtPointer client, XtPointer call) {
  const int code = static_cast<int>(code_of(client));
  if (to_rich_text(code)) {
    // Passes the client pointer on untouched, so the receiver gets the code's address and not the
    // number.
    WyseEditCb(w, client, call);
    return;
  }
  SMOrunMenuCode(code);
}

}  // namespace

// Runs the first entry with this code and ignores an unknown one silently; a second entry with the
// same code would never be reached. Callers that come here directly, such as wm_close, skip the
// rich-text test in dispatch.
void SMOrunMenuCode(int code) {
  for (const MenuCode &m : kMenuCodes) {
    if (m.code != code) continue;
    if (m.watch) SMOsetWatch();
    m.run();
    if (m.watch) SMOclearWatch();
    return;
  }
}

// The interface file finds its callbacks by name, hence one function for each name. They all share
// one table, so a code does the same whichever of them it arrives through.
void SMOfile_calls(Widget w, XtPointer client, XtPointer call) { dispatch(w, client, call); }
void SMOedit_calls(Widget w, XtPointer client, XtPointer call) { dispatch(w, client, call); }
void SMOpage_calls(Widget w, XtPointer client, XtPointer call) { dispatch(w, client, call); }
void SMOobject_calls(Widget w, XtPointer client, XtPointer call) { dispatch(w, client, call); }
void SMOoptions_calls(Widget w, XtPointer client, XtPointer call) { dispatch(w, client, call); }
void SMOhelp_calls(Widget w, XtPointer client, XtPointer call) { dispatch(w, client, call); }
void SMOpagmt(Widget w, XtPointer client, XtPointer call) { dispatch(w, client, call); }

void SMOribbon_calls(Widget w, XtPointer client, XtPointer call) {
  const int code = static_cast<int>(code_of(client));
  auto *cb = static_cast<XmAnyCallbackStruct *>(call);
  // Handled before the table because SMOpopTools can use the button event, which a table entry
  // does not receive; code 89 opens the same tools with a null event.
  if (code == SMO_W_RB_TOOLS) {
    SMOpopTools(cb ? cb->event : nullptr);
    return;
  }
  dispatch(w, client, call);
}

void SMOoptions_Togcalls(Widget, XtPointer client, XtPointer call) {
  auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
  const int on = cb ? (cb->set ? 1 : 0) : 0;
  switch (code_of(client)) {
    case SMO_W_OPT_CONFIRM: SMOconfirm_clear = on; break;
    case SMO_W_OPT_SAVESET: SMOsave_settings = on; break;
    case SMO_W_OPT_COMPAT:
      SMO_COMPATMODE = on;
      // The flag is set first, as the Tools menu is rebuilt on the spot and should follow the new
      // mode.
      SMOupdateToolsMenu();
      break;
    default: break;
  }
}

void SMOpage_lst_calls(Widget, XtPointer, XtPointer call) {
  auto *cb = static_cast<XmListCallbackStruct *>(call);
  if (!cb) return;
  // Positions count from 1, pages from 0. The other ways of changing the page are then switched
  // off until SMOreset_page_sense runs when the dialog closes.
  SMOsetPage(cb->item_position - 1);
  for (int slot : {SMO_W_PAGE_NEXT, SMO_W_PAGE_PREV, SMO_W_PAGE_GOTO, SMO_W_RB_PREV, SMO_W_RB_NEXT, SMO_W_RB_GOTO})
    if (SMOwidgets[slot]) XtSetSensitive(SMOwidgets[slot], False);
}

void SMOeditDeleteAll() {
  clear_all_pages();
  // The editor is never left without a page. Title and modified flag are not touched here;
  // reset_to_untitled sets them for File > New.
  SMOCreateNewPage(SMOdisplay, "untitled");
}

// ---- Save check ----

int SMOcheckSave() {
  // A result of 1 means the caller may throw the pages away, 0 that it must stop. From SMO3, 0
  // goes on without saving, 1 saves first, and any other answer stops the command.
  if (!SMOmodified) return 1;
  const std::string question = std::string("Save file '") + SMOtitle + "' ?";
  const int answer = SMO3(question.c_str());
  if (answer == 0) return 1;
  if (answer != 1) return 0;
  // An untitled page set has no file yet, so the name is asked for; only a result of 1 from
  // SelectFile counts as saved, and a cancelled choice stops the command as well.
  if (strcmpi(SMOtitle, "untitled") == 0)
    return SelectFile(SMOmain_widget, "Save", "OK", FT_SMO, SMOPutSmoFile, file_cancel, 1, 0) == 1 ? 1 : 0;
  // A write that fails (its message shown) stops what was asked, so that
  // the unsaved pages are not thrown away after all.
  return write_pages(SMOtitle) ? 1 : 0;
}

// ---- Page files ----

int SMOGetSmoFile(const char *path, int type) {
  if (type != FT_SMO) {
    SMOmessage(MSG_TYPE_NEEDED);
    return 0;
  }
  const std::string p = page_file_name(path);
  // Every test that can refuse the name stands before clear_all_pages, so a mistyped or missing
  // file leaves the present pages as they are.
  if (!SMOFileOk(p.c_str())) return 0;
  if (!exists(p)) {
    SMOmessage(MSG_FILE_NOT_FOUND, p.c_str());
    return 0;
  }
  SMOsetWatch();
  clear_all_pages();
  // The title stays "untitled" until the read has worked. Otherwise Save, which takes its file
  // from the title, could write over the earlier file after a failed read.
  SMOset_main_title("untitled");
  const int ok = SMOReadFile(p.c_str());
  if (ok) {
    SMOset_main_title(p.c_str());
  } else if (SMOtotalPags == 0) {
    // A failed read may leave no page at all, and show_current_page needs one. If some pages did
    // arrive, they are kept.
    SMOCreateNewPage(SMOdisplay, "untitled");
    SMOmodified = 0;
  }
  show_current_page();
  SMOclearWatch();
  return ok;
}

int SMOPutSmoFile(const char *path, int type) {
  if (type != FT_SMO) {
    SMOmessage(MSG_TYPE_NEEDED);
    return 0;
  }
  std::string p = expanded(path);
  std::string dir, file;
  split_path(p, dir, file);
  // Added before the test for an existing file, so the overwrite question is about the file really
  // written: "page" asks about "page.smt".
  if (!file.empty() && !has_extension(file)) p += ".smt";
  if (!SMOFileOk(p.c_str())) return 0;
  if (exists(p)) {
    const std::string question = "\nFile: " + p + "\nAlready Exists." + "\n\nOk to overwrite ?";
    if (!SMOyes(question.c_str(), 0)) return 0;
  }
  if (!write_pages(p)) return 0;
  // Changed only after a successful write; after a failed one, Save still goes to the file named
  // before.
  SMOset_main_title(p.c_str());
  return 1;
}

// The file named by the main window's title, after its first "- ".
static bool file_from_title(std::string &file) {
  char *title = nullptr;
  Widget shell = SMOmain_widget ? XtParent(SMOmain_widget) : nullptr;
  if (shell) XtVaGetValues(shell, XmNtitle, &title, nullptr);
  if (!title || !*title) {
    std::printf("\nNo name set on title bar !!! addr=%lx\n", reinterpret_cast<unsigned long>(shell));
    std::fflush(stdout);
    return false;
  }
  // "Editor - /a/p.smt" gives "/a/p.smt". Only the first "- " divides, so one inside the file name
  // survives, and a title without any is taken whole.
  const char *dash = std::strstr(title, "- ");
  file = dash ? dash + 2 : title;
  return !file.empty();
}

int SMOSaveFile() {
  std::string file;
  if (!file_from_title(file)) return 0;
  // The target comes from the title bar, so whoever calls SMOset_main_title also decides where the
  // next Save goes.
  return write_pages(file);
}

// Removes the file on disk and nothing else. The pages in memory are dropped by menu code 8, and
// only on a result of 1; a refusal, a missing file and a failed unlink all keep them.
int SMODeleteFile() {
  std::string file;
  if (!file_from_title(file)) return 0;
  const std::string question = "Delete File: " + file + " ?";
  if (!SMOyes(question.c_str(), 0)) return 0;
  if (!exists(file)) {
    SMOmessage(MSG_FILE_NO_ACCESS, file.c_str());
    return 0;
  }
  if (unlink(file.c_str()) != 0) {
    SMOmessage(MSG_CANT_UNLINK, file.c_str());
    return 0;
  }
  return 1;
}

int SMOSetPath(const char *path, int) {
  // Unlike the page-file handlers, this one ignores the type and reports errors with the bell and
  // on standard output, not in a message box.
  if (!path || !*path) {
    XBell(SMOdisplay, 0);
    std::printf("%s\n", (std::string("\n<Set Path From File> File not Found :") + "\n" + (path ? path : "")).c_str());
    std::fflush(stdout);
    return 0;
  }
  if (!cvLoadPathFile(path)) {
    XBell(SMOdisplay, 0);
    std::printf("%s\n", (std::string("\n<Set Path From File> Error Loading Path File:") + "\n" + path).c_str());
    std::fflush(stdout);
    return 0;
  }
  return 1;
}

// ---- Import ----

void SMOImpReset() {
  if (Widget label = SMOwidgets[SMO_W_IMPORT_LABEL]) {
    XmString s = XmStringCreateLocalized(const_cast<char *>("File:"));
    XtVaSetValues(label, XmNlabelString, s, nullptr);
    XmStringFree(s);
  }
  if (Widget list = SMOwidgets[SMO_W_IMPORT_LIST]) {
    XmListDeleteAllItems(list);
    XmListDeselectAllItems(list);
  }
  // Add and Select All stay off until SMOGetImpFile has a file to offer.
  for (int slot : {SMO_W_IMPORT_ADD, SMO_W_IMPORT_ALL})
    if (SMOwidgets[slot]) XtSetSensitive(SMOwidgets[slot], False);
  import_path.clear();
  // Pointer and count are renewed in one step, so no row number can reach into the freed names.
  import_names = SMOfree_page_list(import_names, &import_count);
}

int SMOGetImpFile(const char *path, int type) {
  if (type != FT_SMO) {
    SMOmessage(MSG_TYPE_NEEDED);
    return 0;
  }
  // The name is taken as given after expansion; ".smt" is not added here as it is for Open.
  const std::string p = expanded(path);
  if (!SMOFileOk(p.c_str())) return 0;
  if (!exists(p)) {
    SMOmessage(MSG_FILE_NOT_FOUND, p.c_str());
    return 0;
  }
  if (SMOFileIs50(p.c_str())) {
    SMOmessage(MSG_V6_REQUIRED);
    return 0;
  }
  // Comes after the last test that can refuse the file, so a bad choice keeps the earlier list. It
  // must precede the next line, which would otherwise overwrite the pointer to names not yet
  // freed.
  SMOImpReset();
  import_names = SMOget_pages_in_file(p.c_str(), &import_count);
  if (Widget list = SMOwidgets[SMO_W_IMPORT_LIST]) {
    for (int i = 0; i < import_count; ++i) {
      XmString s = XmStringCreateLocalized(import_names[i]);
      // Position 0 appends, which keeps the rows in the order of the array: row i + 1 shows
      // import_names[i].
      XmListAddItemUnselected(list, s, 0);
      XmStringFree(s);
    }
  }
  std::string dir, file;
  split_path(p, dir, file);
  if (Widget label = SMOwidgets[SMO_W_IMPORT_LABEL]) {
    const std::string text = "File:          " + file;
    XmString s = XmStringCreateLocalized(const_cast<char *>(text.c_str()));
    XtVaSetValues(label, XmNlabelString, s, nullptr);
    XmStringFree(s);
  }
  // Set after SMOImpReset, which clears it; SMOImpAddPags takes an empty path to mean that no file
  // was chosen.
  import_path = p;
  for (int slot : {SMO_W_IMPORT_ADD, SMO_W_IMPORT_ALL})
    if (SMOwidgets[slot]) XtSetSensitive(SMOwidgets[slot], True);
  return 1;
}

void SMOImpAddPags() {
  Widget list = SMOwidgets[SMO_W_IMPORT_LIST];
  if (!list || import_path.empty()) return;
  int *pos = nullptr, n = 0;
  if (!XmListGetSelectedPos(list, &pos, &n) || n <= 0) return;
  // As many names as were chosen: the list grows with the choice.
  std::vector<const char *> names;
  names.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i < n; ++i)
    if (pos[i] >= 1 && pos[i] <= import_count) names.push_back(import_names[pos[i] - 1]);
  XtFree(reinterpret_cast<char *>(pos));
  // The null ends the list for SMOImportPages, which gets no count. The pointers are borrowed from
  // import_names, so SMOImpReset must not run before the import is done.
  names.push_back(nullptr);
  SMOUnselectAll();
  // The shown page is stored and its widgets are taken down before the page set grows;
  // show_current_page puts it up again afterwards.
  SMOsaveCurrentPage();
  SMOClearPage(0);
  SMOsetWatch();
  SMOImportPages(import_path.c_str(), names.data());
  SMOclearWatch();
  show_current_page();
  SMOupdateStatus(SMOcurrPage, nullptr, nullptr, nullptr, nullptr);
}

// ---- Start-up and exit ----

void SMOopenFileArgument(const char *path) {
  // The box names the file; the terminal the name was typed in hears it too,
  // with where it was looked for and what to do instead.
  const std::string p = page_file_name(path);
  // This test only prints. SMOGetSmoFile below gets the name as typed, expands it again and makes
  // its own checks, so an existing file passes through in silence.
  if (!p.empty() && !exists(p)) {
    std::string where;
    char cwd[4096];
    // The working directory matters only for a relative name; if getcwd fails, the text simply
    // goes without it.
    if (p[0] != '/' && getcwd(cwd, sizeof cwd)) where = std::string(" (in ") + cwd + ")";
    std::fprintf(stderr,
                 "smoedit: the page file %s%s does not exist; the editor starts on a new page instead.\n"
                 "Give the name of a page file that exists, or make the page and save it with File > Save As.\n",
                 p.c_str(), where.c_str());
  }
  SMOGetSmoFile(path, FT_SMO);
}

int SMOexitEditor() {
  // The only way back to the caller: 0 means the save check stopped the exit. Past this point the
  // process ends, with the colours given back while the display is still open.
  if (!SMOcheckSave()) return 0;
  if (SMOsave_settings) SMOputPrefs();
  call_avhost_quit(SMOdisplay);
  CLIBdeallocateAllColors(SMOdisplay);
  std::exit(0);
}

void SMOregisterEditorNames() {
  // These strings must match the names used in the interface file, and they have to be registered
  // before a widget that refers to them is fetched. A new callback needs an entry here.
  static MrmRegisterArg names[] = {
      {const_cast<char *>("SMOwidget_create"), reinterpret_cast<XtPointer>(SMOwidget_create)},
      {const_cast<char *>("SMOfile_calls"), reinterpret_cast<XtPointer>(SMOfile_calls)},
      {const_cast<char *>("SMOedit_calls"), reinterpret_cast<XtPointer>(SMOedit_calls)},
      {const_cast<char *>("SMOpage_calls"), reinterpret_cast<XtPointer>(SMOpage_calls)},
      {const_cast<char *>("SMOobject_calls"), reinterpret_cast<XtPointer>(SMOobject_calls)},
      {const_cast<char *>("SMOoptions_calls"), reinterpret_cast<XtPointer>(SMOoptions_calls)},
      {const_cast<char *>("SMOoptions_Togcalls"), reinterpret_cast<XtPointer>(SMOoptions_Togcalls)},
      {const_cast<char *>("SMOhelp_calls"), reinterpret_cast<XtPointer>(SMOhelp_calls)},
      {const_cast<char *>("SMOribbon_calls"), reinterpret_cast<XtPointer>(SMOribbon_calls)},
      {const_cast<char *>("SMOpagmt"), reinterpret_cast<XtPointer>(SMOpagmt)},
      {const_cast<char *>("SMOpage_lst_calls"), reinterpret_cast<XtPointer>(SMOpage_lst_calls)},
      {const_cast<char *>("SMOgetPageTxt"), reinterpret_cast<XtPointer>(SMOgetPageTxt)},
      {const_cast<char *>("SMOgetPageButtons"), reinterpret_cast<XtPointer>(SMOgetPageButtons)},
      {const_cast<char *>("SMOgrid_calls"), reinterpret_cast<XtPointer>(SMOgrid_calls)},
      {const_cast<char *>("SMOgrid_togs"), reinterpret_cast<XtPointer>(SMOgrid_togs)},
  };
  MrmRegisterNames(names, XtNumber(names));
}
