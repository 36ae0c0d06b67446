// File selection dialog.
#include "lib/filesel.h"

#include <Xm/FileSB.h>
#include <Xm/MessageB.h>
#include <Xm/RowColumn.h>
#include <Xm/PushB.h>
#include <Xm/Xm.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/cvstr.h"
#include "lib/pathfile.h"
#include "lib/regfile.h"
#include "lib/savefile.h"
#include "lib/xguard.h"
#include "lib/xutil.h"

const FileTypeRow file_type_table[FILE_TYPES] = {
    {"*.pcx", "IBM PCX", 5},
    {"*.flc", "FLC Animation", 20},
    {"*.ddif", "DDIF", 5},
    {"*.gif", "GIF", 5},
    {"*.tif", "TIFF", 5},
    {"*.rgb", "RGB", 5},
    {"*.xwd", "XWD", 5},
    {"*.*", "MENU", 5},
    {"*.smt", "Smart Text", 7},
    {"*.txt", "Ascii Text", 7},
    {"*.qd*", "(QD) Application", 3},
    {"*.smt", "Smart Object", 7},
    {"*.ftt", "CV Text", 7},
    {"*.rs", "SUN", 5},
    {"*.ani", "Animation", 0},
    {"*.lib", "LIB", 6},
    {"*.cvo", "CVO", 5},
    {"*.var", "VAR", 9},
    {"*.dbf", "DBF", 23},
    {"*.pal", "PAL", 1},
    {"*", "Application", 7},
    {"*.asf", "ASF", 2},
    {"*.smp", "SMP", 2},
    {"*.tem", "Template File", 4},
    {"*.al", "Raw ALaw Audio", 19},
    {"*.au", "Sun Audio", 19},
    {"*.l16", "Raw Linear 16-bit Audio", 19},
    {"*.lo8", "Raw Linear Offset 8-bit Audio", 19},
    {"*.u", "Raw MuLaw Audio", 19},
    {"*.wav", "WAVE Audio", 19},
    {"*.aif*", "AIFF Audio", 19},
    {"*.aiff", "AIFF Audio File", 19},
    {"*.aifc", "AIFF-C Audio File", 19},
    {"*.spl", "Atari Audio", 19},
    {"*.l8", "Raw Linear 8-bit Audio", 19},
    {"*.mpg", "MPEG Movie", 20},
    {"*.avi", "AVI Movie", 20},
    {"*.xbm", "X-Bitmap", 5},
    {"*.pth", "CV Path File", 9},
    {"*.jpg", "JPEG", 5},
    {"*.bmp", "BMP", 5},
    {"*.rle", "RLE", 5},
    {"*.pm", "PM", 5},
    {"*.pbm", "PBM", 5},
    {"*.pds", "PDS/VICAR", 5},
    {"*.*", "All Bitmap Formats", 5},
    {"*.fli", "FLI Animation", 20},
    {"*.snd", "SND Audio", 19},
    {"*.tga", "TARGA", 5},
    {"*.fit", "FITS", 5},
    {"*.xpm", "XPM", 5},
    {"*.iff", "AMIGA", 5},
    {"*.mov", "QuickTime Movie", 20},
    {"*.mv", "SGI Movie", 20},
};

namespace {

// The state of the one dialog that can be open.
Widget FileSelectWidget = nullptr;
Widget PARENT = nullptr;
// Index into file_type_table. SelectFile sets it, the type menu changes it, and the OK callback
// may change it once more from the extension of the chosen name.
int FileType = 20;
int FCOPY = 0;
std::string PATH;
std::string FileName;
volatile int FileSelectDone = 0;
volatile int CopyFileDone = 0;
// The answer SelectFile hands back: 0 after a cancel, ok_proc's result after OK, or 1 when OK came
// without an ok_proc.
int result_byte = 0;
FileSelectOkProc ok_proc = nullptr;
FileSelectCancelProc cancel_proc = nullptr;

// One heap string per file type, owned by the table. set_last_dir frees the old string, so a
// pointer got from SelectLastDir goes stale at the next change of that type.
char *lastDirTable[FILE_TYPES];
bool last_dirs_started = false;

// Drops trailing slashes but leaves a lone root: "/data//" becomes "/data", "/" stays "/", and
// null becomes an empty string. PATH needs this form because the OK callback compares it as text
// with a name cut at its last slash.
std::string without_slash(const char *dir) {
  std::string s = dir ? dir : "";
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  if (s == "/") return s;
  return s;
}

void set_last_dir(int type, const std::string &dir) {
  std::free(lastDirTable[type]);
  lastDirTable[type] = strdup(dir.c_str());
}

bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Copies a file byte for byte; the program runs no shell for this. The
// copy is written beside its place and renamed there once whole, so a
// failed copy leaves what the name held before.
bool copy_file(const std::string &from, const std::string &to) {
  int in = CVopen_regular(from.c_str(), O_CLOEXEC);
  if (in < 0) return false;
  CvSaveFile out(to);
  char buf[8192];
  bool ok = !out.failed();
  while (ok) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = out.write(buf, static_cast<std::size_t>(n));
  }
  close(in);
  return ok && out.commit();
}

// The answers only end the wait: the question goes with its shell once
// the wait is over, not under the callbacks of its own buttons.
void copyFileCallback(Widget, XtPointer, XtPointer) {
  // After the first Yes, FileName already names the target, so a second press would copy the file
  // onto itself.
  if (CopyFileDone) return;
  std::string base = strip_fname(FileName.c_str());
  std::string target = PATH + "/" + base;
  copy_file(FileName, target);
  CopyFileDone = 1;
  FileName = target;
}

// No, Escape and the window manager's close: the file is used where it is.
void copyFileCancelCallback(Widget, XtPointer, XtPointer) { CopyFileDone = 1; }

// Asks whether to copy the chosen file into PATH and blocks in sub_loop until a button callback
// sets CopyFileDone. The answer comes back through FileName: Yes points it at the target, No
// leaves it alone.
void ask_copy() {
  Arg args[4];
  XmString title = XmStringCreateLocalized(const_cast<char *>("Copy File?"));
  XmString yes = XmStringCreateLocalized(const_cast<char *>("Yes"));
  XmString no = XmStringCreateLocalized(const_cast<char *>("No"));
  XtSetArg(args[0], XmNdialogTitle, title);
  XtSetArg(args[1], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL);
  XtSetArg(args[2], XmNokLabelString, yes);
  // Motif would otherwise take the box down itself at a button press, before the wait below is
  // over.
  XtSetArg(args[3], XmNautoUnmanage, False);
  Widget q = XmCreateQuestionDialog(PARENT, const_cast<char *>("copyFile"), args, 4);
  XtVaSetValues(q, XmNcancelLabelString, no, nullptr);
  char text[1400];
  std::snprintf(text, sizeof text,
                "The file selected needs to be located in\n\"%s\" so it can be accessed.\n\n"
                "Would you like the file copied to that directory?\n",
                PATH.c_str());
  XmString msg = XmStringCreateLtoR(text, const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
  XtVaSetValues(q, XmNmessageString, msg, nullptr);
  XmStringFree(msg);
  XmStringFree(title);
  XmStringFree(yes);
  XmStringFree(no);
  XtUnmanageChild(XmMessageBoxGetChild(q, XmDIALOG_HELP_BUTTON));
  XtAddCallback(q, XmNokCallback, copyFileCallback, nullptr);
  CVwaited_box(q, copyFileCancelCallback, nullptr);
  CVcenterOnParent(PARENT, q);
  XtManageChild(q);
  sub_loop(&CopyFileDone);
  XtUnmanageChild(q);
  XtDestroyWidget(XtParent(q));
}

void set_pattern(Widget dialog, int type) {
  XmString p = XmStringCreateLocalized(const_cast<char *>(file_type_table[type].pattern));
  XtVaSetValues(dialog, XmNpattern, p, nullptr);
  XmStringFree(p);
}

void fileTypeOptionCallback(Widget, XtPointer client, XtPointer) {
  // The client pointer carries the table index itself, put there when SelectFile made the button;
  // it must not be dereferenced.
  FileType = static_cast<int>(reinterpret_cast<std::intptr_t>(client));
  if (FileSelectWidget) set_pattern(FileSelectWidget, FileType);
}

// Set while a waiting call runs its dialog. Its callbacks then only take the
// dialog down; the call destroys it once its wait has returned, when no
// wait of the dialog's own widgets (a paste waiting on another client) can
// still be running on them, and once no request they made can still be
// outstanding.
bool FileSelectWaits = false;

void close_dialog(Widget w) {
  XtUnmanageChild(w);
  if (!FileSelectWaits) CVdestroy_after_pastes(w);
}

// Nulls the Widget variable whose address is the client data. SelectFile passes a local of its
// own, so the callback has to come off again before that call returns.
void forget_widget(Widget, XtPointer client, XtPointer) { *static_cast<Widget *>(client) = nullptr; }

// Takes the chosen name, closes the dialog, settles the file type and directory, and then calls
// ok_proc. The dialog is down before ask_copy puts up its own modal box and before ok_proc runs.
void fileSelectOKCallback(Widget w, XtPointer, XtPointer call) {
  auto *cbs = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
  char *sel = nullptr;
  if (cbs && cbs->value) XmStringGetLtoR(cbs->value, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &sel);
  FileName = sel ? sel : "";
  close_dialog(w);
  FileSelectWidget = nullptr;

  std::size_t dot = FileName.rfind('.');
  if (dot != std::string::npos) {
    std::string pat = "*." + FileName.substr(dot + 1);
    // An extension that differs from the current pattern picks the first row with exactly that
    // pattern: with PCX current, "/d/a.gif" gives "*.gif", row 3. The test is plain text, so case
    // counts and "*.aif*" does not match "a.aif". With no equal row the type stays. The check also
    // keeps row 11 current for a "*.smt" name, which the search would turn into row 8.
    if (pat != file_type_table[FileType].pattern) {
      for (int t = 0; t < FILE_TYPES; ++t)
        if (pat == file_type_table[t].pattern) {
          FileType = t;
          break;
        }
    }
  }
  std::size_t slash = FileName.rfind('/');
  if (slash != std::string::npos) {
    std::string dir = FileName.substr(0, slash);
    if (!lastDirTable[FileType] || dir != lastDirTable[FileType]) set_last_dir(FileType, dir);
    // PATH belongs to the type SelectFile was asked for, even if FileType has just changed. With
    // PATH "/data" and "/tmp/a.pcx" chosen the question comes up, and Yes makes the name
    // "/data/a.pcx".
    if (file_exists(FileName) && FCOPY && dir != PATH) ask_copy();
    result_byte = ok_proc ? ok_proc(FileName.c_str(), FileType) : 1;
  } else {
    const char *full = edit_add_path(file_type_table[FileType].path_kind, FileName.c_str());
    std::string copy = full ? full : "";
    result_byte = ok_proc ? ok_proc(copy.c_str(), FileType) : 1;
  }
  if (sel) XtFree(sel);
  FileSelectDone = 1;
}

// Cancel, Escape and the window manager's close (which names the shell).
void fileSelectCancelCallback(Widget w, XtPointer, XtPointer) {
  // Swaps the shell for its first child, the selection box, since the lines below unmanage that
  // box and compare it with FileSelectWidget.
  if (XtIsShell(w)) {
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    if (n == 0) return;
    w = kids[0];
  }
  FileSelectDone = 1;
  close_dialog(w);
  if (w == FileSelectWidget) FileSelectWidget = nullptr;
  if (cancel_proc) cancel_proc();
  // Set after cancel_proc, so the answer is 0 even if that callback opened a dialog of its own and
  // changed result_byte.
  result_byte = 0;
}

}  // namespace

void SelectReloadPath(int kind, const char *directory, int) {
  // Several types can share a path kind, so one call may update many rows: kind 2 sets both ASF
  // and SMP.
  for (int t = 0; t < FILE_TYPES; ++t)
    if (file_type_table[t].path_kind == kind) set_last_dir(t, without_slash(directory));
}

const char *SelectLastDir(int type) {
  if (type < 0 || type >= FILE_TYPES) return nullptr;
  return lastDirTable[type];
}

int fileNameToFileType(const char *name, int) {
  const char *ext = find_ext(name);
  if (!ext) return -1;
  std::string pat = std::string("*") + ext;
  for (int t = 0; t < FILE_TYPES; ++t)
    if (pat == file_type_table[t].pattern) return t;
  // Row 45 is "All Bitmap Formats", the answer for an extension that no pattern equals; -1 above
  // means the name has no extension.
  return 45;
}

int SelectFile(Widget parent, const char *title, const char *ok_label, int type, FileSelectOkProc ok,
               FileSelectCancelProc cancel, int wait, int copy, const int *types) {
  // Row 20 has the pattern "*", so a type out of range falls back to matching names of whatever
  // extension.
  if (type < 0 || type >= FILE_TYPES) type = 20;
  // The first call empties the table, including what SelectReloadPath stored before it; the next
  // loop refills the empty rows from cv_var_get. Later calls keep the directories users picked.
  if (!last_dirs_started) {
    for (auto &d : lastDirTable) {
      std::free(d);
      d = nullptr;
    }
    last_dirs_started = true;
  }
  for (int t = 0; t < FILE_TYPES; ++t)
    if (!lastDirTable[t]) set_last_dir(t, without_slash(cv_var_get(file_type_table[t].path_kind)));

  FileType = type;
  FCOPY = copy;
  PARENT = parent;
  PATH = without_slash(cv_var_get(file_type_table[type].path_kind));
  ok_proc = ok;
  cancel_proc = cancel;
  // Also what a call without wait returns, as its callbacks come later; such a caller gets the
  // answer through ok and cancel.
  result_byte = 0;

  Arg args[9];
  int n = 0;
  XmString ok_s = nullptr;
  if (ok_label) {
    ok_s = XmStringCreateLocalized(const_cast<char *>(ok_label));
    XtSetArg(args[n], XmNokLabelString, ok_s);
    ++n;
  }
  XmString dir_s = XmStringCreateLocalized(lastDirTable[type] ? lastDirTable[type] : const_cast<char *>(""));
  XmString title_s = XmStringCreateLocalized(const_cast<char *>(title ? title : ""));
  XtSetArg(args[n], XmNdirectory, dir_s); ++n;
  XtSetArg(args[n], XmNdialogTitle, title_s); ++n;
  XtSetArg(args[n], XmNfileTypeMask, 3); ++n;
  XtSetArg(args[n], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL); ++n;
  XtSetArg(args[n], XmNmwmDecorations, 0x75); ++n;
  XtSetArg(args[n], XmNmwmFunctions, 0x3B); ++n;
  XtSetArg(args[n], XmNautoUnmanage, False); ++n;   // its callbacks take it down
  Widget dialog = XmCreateFileSelectionDialog(parent, const_cast<char *>(title ? title : "fileSelect"), args, n);
  FileSelectWidget = dialog;
  if (ok_s) XmStringFree(ok_s);
  XmStringFree(dir_s);
  XmStringFree(title_s);
  XtUnmanageChild(XmFileSelectionBoxGetChild(dialog, XmDIALOG_HELP_BUTTON));
  // The selection and the filter hold a path or a pattern: a longer paste
  // (a terminal's thousands of lines) is refused with the bell.
  CVlimit_texts(dialog, PATH_MAX - 1);
  XtAddCallback(dialog, XmNokCallback, fileSelectOKCallback, nullptr);
  CVwaited_box(dialog, fileSelectCancelCallback, nullptr);

  if (types && types[0] != -1) {
    Widget pulldown = XmCreatePulldownMenu(dialog, const_cast<char *>("fileTypesMenu"), nullptr, 0);
    XmString label = XmStringCreateLocalized(const_cast<char *>("File Type:"));
    Arg oa[2];
    XtSetArg(oa[0], XmNsubMenuId, pulldown);
    XtSetArg(oa[1], XmNlabelString, label);
    Widget option = XmCreateOptionMenu(dialog, const_cast<char *>("fileType"), oa, 2);
    XmStringFree(label);
    // The list must end with -1; numbers outside the table are passed over, so a bad entry costs
    // just its button.
    for (const int *t = types; *t != -1; ++t) {
      if (*t < 0 || *t >= FILE_TYPES) continue;
      XmString l = XmStringCreateLocalized(const_cast<char *>(file_type_table[*t].label));
      Widget b = XtVaCreateManagedWidget("typeButton", xmPushButtonWidgetClass, pulldown, XmNlabelString, l,
                                         nullptr);
      XmStringFree(l);
      XtAddCallback(b, XmNactivateCallback, fileTypeOptionCallback,
                    reinterpret_cast<XtPointer>(static_cast<std::intptr_t>(*t)));
      if (*t == type) XtVaSetValues(option, XmNmenuHistory, b, nullptr);
    }
    XtManageChild(option);
  }
  set_pattern(dialog, type);
  CVcenterOnParent(parent, dialog);
  XtManageChild(dialog);
  if (wait) {
    // The dialog may go with its parent while the caller's callback runs.
    XtAddCallback(dialog, XmNdestroyCallback, forget_widget, &dialog);
    // Saved and put back rather than cleared, since a callback run inside sub_loop may call
    // SelectFile with wait again while this call is still waiting.
    const bool was = FileSelectWaits;
    FileSelectWaits = true;
    sub_loop(&FileSelectDone);
    FileSelectWaits = was;
    // Null here means forget_widget ran because the dialog was destroyed during the wait, and
    // there is nothing left to remove or destroy.
    if (dialog) {
      XtRemoveCallback(dialog, XmNdestroyCallback, forget_widget, &dialog);
      CVdestroy_after_pastes(dialog);
    }
    int r = result_byte;
    PATH.clear();
    return r;
  }
  return result_byte;
}
