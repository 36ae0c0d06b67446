// The Variable class: an object that carries a variable data text and moves
// values between it and the run-time variables. A live object stays on the
// page (a push button, or a scrolled text of its data) and acts when it is
// created and whenever its action property is set; a static object loads
// every entry when its page is shown and then leaves the page.
#include "smo/varobj.h"

#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/cvstr.h"
#include "lib/filesel.h"
#include "lib/words.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/smo.h"
#include "smo/smofile.h"
#include "smo/toolkit.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/smovalid.h"
#include "smo/vardata.h"

namespace {

constexpr int MSG_READ_FAILED = 46;   // "Reading the file failed.", as a read that fails

// Positions in the class's property list.
constexpr int POS_ACTION = 0;
constexpr int POS_CREATE_ACTION = 1;
constexpr int POS_DISPLAY = 2;
constexpr int POS_NAME = 8;
constexpr int POS_DATA = 9;
constexpr int POS_SUMMARY = 10;
constexpr int POS_WRAP = 11;

// The text form's fixed size, whatever the page gave.
constexpr int TEXT_WIDTH = 350;
constexpr int TEXT_HEIGHT = 200;

bool has_positions(const SmoObject *obj) { return obj && obj->cls && obj->cls->prop_count > POS_WRAP; }

bool shows_button(const SmoObject *obj) {
  const char *t = SMOvalText(obj, POS_DISPLAY);
  return t && std::atoi(t) != 0;
}

bool live(const SmoObject *obj) { return obj->flags & SMO_F_LIVE; }

void text_changed(Widget w, XtPointer client, XtPointer) { SMOVariableTextChanged(w, static_cast<SmoObject *>(client)); }

// The editor's picture of the button form: one pixmap for every variable
// object, freed when its last user lets it go.
struct EditorPicture {
  Pixmap pixmap = SMO_NO_PIXMAP;
  Display *display = nullptr;
  int width = 0, height = 0;
  int uses = 0;
};
EditorPicture picture;

Pixmap take_picture(SmoObject *obj) {
  if (picture.uses == 0 || picture.pixmap == SMO_NO_PIXMAP) {
    Display *d = SMOobjDisplay(obj);
    const bool mono = d && DefaultDepth(d, DefaultScreen(d)) <= 16;
    const std::string file = std::string(mono ? "smomonopcx" : "smocolorpcx") + "/objvar.pcx";
    // Under the system directory itself: a name with a directory in it
    // would be looked up by its last part alone.
    const char *dir = SMOadd_path(2, "");
    const std::string path = std::string(dir ? dir : "") + file;
    picture.pixmap = SMOGetPixmap(obj, path.c_str(), 0, 0, &picture.width, &picture.height);
    picture.display = d;
    if (picture.pixmap == SMO_NO_PIXMAP) return SMO_NO_PIXMAP;
  }
  ++picture.uses;
  return picture.pixmap;
}

void release_picture() {
  if (picture.uses <= 0) return;
  if (--picture.uses > 0) return;
  if (picture.pixmap != SMO_NO_PIXMAP && picture.display) XFreePixmap(picture.display, picture.pixmap);
  picture = EditorPicture{};
}

void rebuild(SmoObject *obj) {
  Widget parent = obj->parent;
  SMOVariableOBJValue(obj, 1, -1, nullptr);
  if (parent) obj->window = SMOVariableCreate(parent, obj);
  SMOsetPropValue(obj, POS_SUMMARY, shows_button(obj) ? "1" : SMOisOn(obj, POS_WRAP) ? "2" : "3");
}

}  // namespace

std::string SMOVariableName(const SmoObject *obj) {
  const char *t = SMOvalText(obj, POS_NAME);
  if (!t) t = "";
  // Built to whatever length the name has: the variable store decides what
  // it accepts.
  return *t == '@' ? std::string(t) : '@' + std::string(t);
}

void SMOVariableDoAction(SmoObject *obj, int action) {
  if (!has_positions(obj) || !SMOisSet(obj, POS_DATA)) return;
  const std::string name = SMOVariableName(obj);
  const SmoVarRequest request{name.c_str()};
  char *data = strdup(SMOvalText(obj, POS_DATA));
  if (!data) return;
  switch (action) {
    case VA_LOAD_ONE: case VA_LOAD_ARRAY: case VA_LOAD_ALL:
      SmoVr_LoadVariableData(&request, action, data);
      break;
    case VA_REMOVE_ONE: case VA_REMOVE_ARRAY: case VA_REMOVE_ALL:
      data = SmoVr_ClearVariableData(&request, action, data);
      if (data)
        SMOsetPropValue(obj, POS_DATA, data);
      else
        SMOunsetPropValue(obj, POS_DATA);
      break;
    case VA_SAVE_ONE: case VA_SAVE_ARRAY: case VA_SAVE_ALL:
      data = SmoVr_SaveVariableData(&request, action, data);
      if (data) SMOsetPropValue(obj, POS_DATA, data);
      break;
    default:
      break;
  }
  std::free(data);
}

void SMOVariableShowData(SmoObject *obj) {
  Widget text = obj->widgets[1];
  if (!text) return;
  std::string shown;
  if (SMOisSet(obj, POS_DATA)) {
    // The data itself loses its carriage returns, as the text shows it.
    char *data = obj->values[POS_DATA]->text;
    char *out = data;
    for (const char *p = data; *p; ++p)
      if (*p != '\r') *out++ = *p;
    *out = '\0';
    shown = data;
  }
  // The widget's value-changed callback stores the text back, replacing the
  // value text, so it is given a copy of its own.
  XmTextSetString(text, const_cast<char *>(shown.c_str()));
}

void SMOVariableTextChanged(Widget w, SmoObject *obj) {
  char *text = XmTextGetString(w);
  if (!text || !*text) {
    SMOunsetPropValue(obj, POS_DATA);
    XtFree(text);
    return;
  }
  std::string crlf;
  crlf.reserve(std::strlen(text) + 64);
  for (const char *p = text; *p; ++p) {
    if (*p == '\n') crlf.push_back('\r');
    crlf.push_back(*p);
  }
  SMOsetPropValue(obj, POS_DATA, crlf.c_str());
  XtFree(text);
}

Window SMOVariableCreate(Widget parent, SmoObject *obj) {
  if (!has_positions(obj)) return 0;
  if (SMO_RUNTIME && !live(obj)) {
    // A one-shot loader: it never gets a widget, so the page drops it.
    SMOVariableDoAction(obj, VA_LOAD_ALL);
    return 0;
  }
  if (!SMOvalidObjSize(obj)) return 0;
  if (!SMO_RUNTIME && !SMOisSet(obj, POS_SUMMARY)) {
    SMOsetPropValue(obj, POS_DISPLAY, "1");
    SMOsetPropValue(obj, POS_WRAP, "True");
    SMOsetPropValue(obj, POS_SUMMARY, "1");
    obj->flags |= SMO_F_LIVE;
  }
  Window result = 0;
  if (shows_button(obj)) {
    Arg args[3];
    Cardinal n = 0;
    XtSetArg(args[n], XmNrecomputeSize, True); ++n;
    if (!SMO_RUNTIME) {
      const Pixmap pixmap = take_picture(obj);
      if (pixmap != SMO_NO_PIXMAP) {
        XtSetArg(args[n], XmNlabelType, XmPIXMAP); ++n;
        XtSetArg(args[n], XmNlabelPixmap, pixmap); ++n;
        obj->width = picture.width;
        obj->height = picture.height;
      }
    }
    result = SMODefaultCreate("SMOvariable", xmPushButtonWidgetClass, parent, args, n, obj);
  } else {
    obj->width = TEXT_WIDTH;
    obj->height = TEXT_HEIGHT;
    const bool wrap = SMOisOn(obj, POS_WRAP);
    Arg args[8];
    Cardinal n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); ++n;
    XtSetArg(args[n], XmNx, obj->x); ++n;
    XtSetArg(args[n], XmNy, obj->y); ++n;
    XtSetArg(args[n], XmNwidth, obj->width); ++n;
    XtSetArg(args[n], XmNheight, obj->height); ++n;
    XtSetArg(args[n], XmNmappedWhenManaged, False); ++n;
    XtSetArg(args[n], XmNscrollHorizontal, wrap ? False : True); ++n;
    XtSetArg(args[n], XmNwordWrap, wrap ? True : False); ++n;
    Widget text = XmCreateScrolledText(parent, const_cast<char *>("VariableWin"), args, n);
    if (!text) return 0;
    obj->widgets[1] = text;
    obj->widgets[0] = XtParent(text);
    XtAddCallback(text, XmNvalueChangedCallback, text_changed, obj);
    SMOsetXmNProps(obj);
    SMOVariableShowData(obj);
    XtManageChild(text);
    XtRealizeWidget(obj->widgets[0]);
    SMOsetObjGeometry(obj);
    SMOgetObjGeometry(obj);
    SMOsetDefObjEventHandlers(obj);
    result = XtWindow(obj->widgets[0]);
  }
  if (!result) return 0;
  obj->parent = parent;
  SMOoverrideEventHandling(obj);
  const int visible = SMOpropTagToIndex(obj, TAG_VISIBLE);
  SMOSetVisible(obj, visible < 0 || SMOisOn(obj, visible));
  if (!shows_button(obj)) SMOSetVisibleExtra(obj, obj->widgets[1], 1);
  if (SMO_RUNTIME) SMOVariableDoAction(obj, LIB_ObjPropValStringToID(SMOvalText(obj, POS_CREATE_ACTION)));
  return result;
}

int SMOVariableOBJValue(SmoObject *obj, int code, int index, SmoObject *other) {
  switch (code) {
    case 1:
    case 102:
      if (obj->widgets[0]) UtDestroyWidget(obj->widgets[0]);
      obj->widgets[0] = nullptr;
      obj->widgets[1] = nullptr;
      // Only the editor sends 102, with the object's data.
      if (code == 102) release_picture();
      return 1;
    case 2:
      if (SMO_RUNTIME && !live(obj)) return 1;
      if (index >= 0 && index < obj->cls->prop_count && SMOinfo(obj, index)->tag == TAG_COMMAND)
        SMOVariableDoAction(obj, LIB_ObjPropValStringToID(SMOvalText(obj, POS_ACTION)));
      else if (index >= 0 && index < obj->cls->prop_count)
        SMOdefaultPropChange(obj, SMOinfo(obj, index)->tag, index);
      return 1;
    default:
      SMOdefaultOBJValue(obj, code, index, other);
      return 1;
  }
}

int SMOVariableGetState(SmoObject *obj, int code) {
  if (!has_positions(obj)) return 0;
  if (code == 105) {
    if (shows_button(obj)) return 4;
    return SMOisOn(obj, POS_WRAP) ? 1 : 2;
  }
  if (code == 106) return live(obj) ? 2 : 1;
  return 0;
}

// ---- Editing: the live/static dialog and the import of a text file ----------

namespace {

struct StyleDialog {
  Widget form = nullptr;
  Widget live = nullptr, fixed = nullptr;
  SmoObject *obj = nullptr;
};
StyleDialog styles;

void show_flag() {
  const bool is_live = styles.obj && live(styles.obj);
  XmToggleButtonSetState(styles.live, is_live, False);
  XmToggleButtonSetState(styles.fixed, !is_live, False);
}

void style_ok(Widget, XtPointer, XtPointer) {
  if (styles.obj) {
    if (XmToggleButtonGetState(styles.live))
      styles.obj->flags |= SMO_F_LIVE;
    else
      styles.obj->flags &= ~SMO_F_LIVE;
    SMOmodified = 1;
  }
  XtUnmanageChild(styles.form);
}

void style_cancel(Widget, XtPointer, XtPointer) {
  show_flag();
  XtUnmanageChild(styles.form);
}

SmoObject *import_target = nullptr;

int import_ok(const char *path, int) {
  if (!import_target) return 0;
  const int done = SMOVariableImport(import_target, path);
  import_target = nullptr;
  return done;
}

void import_cancel() { import_target = nullptr; }

}  // namespace

Widget SMOVariableStyles(SmoObject *obj) {
  if (!styles.form) {
    Widget parent = SMO_main_widget ? SMO_main_widget : SMOtop_level;
    if (!parent) return nullptr;
    Arg args[2];
    XmString title = XmStringCreateLocalized(const_cast<char *>("Variable Types"));
    XtSetArg(args[0], XmNdialogTitle, title);
    XtSetArg(args[1], XmNautoUnmanage, False);
    styles.form = XmCreateFormDialog(parent, const_cast<char *>("VariableStyles"), args, 2);
    XmStringFree(title);
    Widget radio = XmCreateRadioBox(styles.form, const_cast<char *>("radioBox"), nullptr, 0);
    XtVaSetValues(radio, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                  XmATTACH_FORM, nullptr);
    styles.live = XtVaCreateManagedWidget("Live", xmToggleButtonWidgetClass, radio, nullptr);
    styles.fixed = XtVaCreateManagedWidget("Static", xmToggleButtonWidgetClass, radio, nullptr);
    XtManageChild(radio);
    Widget row = XtVaCreateManagedWidget("rowColumn", xmRowColumnWidgetClass, styles.form, XmNorientation,
                                         XmHORIZONTAL, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, radio,
                                         XmNleftAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    Widget ok = XtVaCreateManagedWidget("OK", xmPushButtonWidgetClass, row, nullptr);
    Widget cancel = XtVaCreateManagedWidget("Cancel", xmPushButtonWidgetClass, row, nullptr);
    XtAddCallback(ok, XmNactivateCallback, style_ok, nullptr);
    XtAddCallback(cancel, XmNactivateCallback, style_cancel, nullptr);
    // Escape and the window manager's close cancel as the button does.
    XtVaSetValues(styles.form, XmNcancelButton, cancel, nullptr);
    set_destroy_cb(XtParent(styles.form), style_cancel, nullptr);
  }
  styles.obj = obj;
  show_flag();
  XtManageChild(styles.form);
  return styles.form;
}

int SMOVariableImport(SmoObject *obj, const char *path) {
  if (!has_positions(obj) || !path) return 0;
  const int fd = _MOPEN(path, O_RDONLY, 0, nullptr);
  if (fd < 0) return 0;
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 0) {
    close(fd);
    return 0;
  }
  // What is imported joins the data text, which holds no more than this:
  // a larger file is not taken into memory.
  if (st.st_size > static_cast<off_t>(SMO_VARTEXT_MAX)) {
    close(fd);
    SMOmessage(MSG_READ_FAILED, cv_format("%s: %lld bytes, more than a variable data text holds (%zu)", path,
                                          static_cast<long long>(st.st_size), SMO_VARTEXT_MAX)
                                    .c_str());
    return 0;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  const ssize_t got = text.empty() ? 0 : _MREAD(fd, text.data(), text.size());
  close(fd);
  if (got < 0) return 0;
  text.resize(static_cast<std::size_t>(got));
  // The data keeps line feeds only, as the text widget shows it; a NUL ends
  // the text as every reader of the property sees it.
  text.resize(std::strlen(text.c_str()));
  std::string data = SMOisSet(obj, POS_DATA) ? SMOvalText(obj, POS_DATA) : "";
  for (char c : text)
    if (c != '\r') data.push_back(c);
  if (data.empty()) return 1;
  SMOsetPropValue(obj, POS_DATA, data.c_str());
  SMOVariableShowData(obj);
  SMOmodified = 1;
  return 1;
}

int SMOVariableOBJMenu(SmoObject *obj, int choice, void *) {
  if (!has_positions(obj)) return 0;
  switch (choice) {
    case 1:
      return SMOVariableStyles(obj) ? 1 : 0;
    case 4: {
      Widget parent = SMO_main_widget ? SMO_main_widget : SMOtop_level;
      if (!parent) return 0;
      import_target = obj;
      SelectFile(parent, "Import File", "OK", 17, import_ok, import_cancel, 0, 0, nullptr);
      return 1;
    }
    case 2:
      SMOsetPropValue(obj, POS_DISPLAY, shows_button(obj) ? "0" : "1");
      rebuild(obj);
      return 1;
    case 3:
      SMOsetPropValue(obj, POS_WRAP, SMOisOn(obj, POS_WRAP) ? "False" : "True");
      rebuild(obj);
      return 1;
    default:
      return 0;
  }
}

void SMOVariableRegister(SmoClass *cls) {
  cls->OBJMenu = SMOVariableOBJMenu;
  cls->OBJValue = SMOVariableOBJValue;
  cls->PropGet = nullptr;
  cls->Create = SMOVariableCreate;
  cls->StateChange = nullptr;
  cls->GetState = SMOVariableGetState;
}
