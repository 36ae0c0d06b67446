// Toolkit values of properties. Compound strings and font lists made here
// stay with this file until the next flush (after each object-icon verb and
// each page build): widgets copy what they are given.
#include "smo/toolkit.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/colorcell.h"
#include "lib/cvstr.h"
#include "lib/display.h"
#include "lib/fontsel.h"
#include "lib/pvbridge.h"
#include "lib/words.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocolor.h"
#include "smo/smocore.h"
#include "smo/smofile.h"
#include "smo/smotags.h"
#include "smo/smouid.h"
#include "smo/smovalid.h"

namespace {

// Both tables hold at most 127 entries, because make_room flushes before an entry would take the
// last slot.
constexpr int kArgTable = 128;
XmString arg_strings[kArgTable];
int arg_string_count = 0;
XmFontList arg_fonts[kArgTable];
int arg_font_count = 0;

// Called before each new entry is made. When either table is full the flush empties both, so a
// conversion can free strings and font lists that earlier ones returned. Hand each value to its
// widget before asking for many more.
void make_room(int count) {
  if (count >= kArgTable - 1) SMOflushArgData();
}

bool is_true(const char *t) { return t && strcmpi(t, "true") == 0; }

// Reads the leading number only: "12px" gives 12, while null or text without a leading number
// gives 0.
long number(const char *t) { return t ? std::atol(t) : 0; }

Display *obj_display(const SmoObject *obj) {
  if (obj && obj->node && obj->node->display) return obj->node->display;
  return SMOdisplay;
}

// The table owns the result, so callers must not free it. Null text makes an empty compound string
// rather than a null one.
XmString keep_string(const char *text) {
  make_room(arg_string_count);
  XmString s = XmStringCreateLocalized(const_cast<char *>(text ? text : ""));
  arg_strings[arg_string_count++] = s;
  return s;
}

}  // namespace

int SMOargStringCount() { return arg_string_count; }
int SMOargFontCount() { return arg_font_count; }

// Resetting the counts is what retires the entries: the old pointers stay in the arrays but lie
// beyond the count, so a second flush frees nothing twice.
void SMOflushArgData() {
  for (int i = 0; i < arg_string_count; ++i) XmStringFree(arg_strings[i]);
  for (int i = 0; i < arg_font_count; ++i) XmFontListFree(arg_fonts[i]);
  arg_string_count = 0;
  arg_font_count = 0;
}

// Returns null, with nothing added to the table, when no font can be loaded. On success it also
// sets the font in the display's shared image_gc, so later text drawn with that GC uses the font
// built last.
XmFontList SMObuildFontList(SmoObject *obj, const char *description) {
  make_room(arg_font_count);
  Display *d = obj_display(obj);
  XFontStruct *fs = UtLoadBestFont(d, description, 1);
  if (!fs) return nullptr;
  XmFontList fl = XmFontListCreate(fs, const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
  arg_fonts[arg_font_count++] = fl;
  CliNodeInfo *info = CLIGetNodeInfo(d);
  if (info && info->image_gc) XSetFont(d, info->image_gc, fs->fid);
  return fl;
}

XtArgVal SMOXmPropValue(SmoObject *obj, int index) {
  return SMOcvtValue(obj, index, nullptr, SMOvalText(obj, index), nullptr);
}

// Converts in two stages: a text of CVNOTSET is first replaced by the user's X default for the
// property's resource, then the tag decides how the text is read. Labels and fonts come back as
// entries of the tables above, so the next flush ends their life.
XtArgVal SMOcvtValue(SmoObject *obj, int index, const char *, const char *text, const char *) {
  const SmoPropInfo *info = SMOinfo(obj, index);
  const int tag = info->tag;
  Display *d = obj_display(obj);
  bool from_db = false;
  if (text && strcmpi(text, "CVNOTSET") == 0) {
    from_db = true;
    text = (d && info->resource) ? XGetDefault(d, "SmartObject", info->resource) : nullptr;
  }
  // The text was replaced just above, so this matches only when the X default itself says
  // CVNOTSET. The geometry then comes from the object's own fields; other tags go on with that
  // text.
  if (text && strcmpi(text, "CVNOTSET") == 0) {
    switch (tag) {
      case TAG_HEIGHT: return obj->height;
      case TAG_WIDTH: return obj->width;
      case TAG_X: return obj->x;
      case TAG_Y: return obj->y;
      default: break;
    }
  }
  // True only for an unset property without an X default. Null text passed in directly does not
  // count: a height then becomes number(nullptr), which is 0, and not the fallback 10.
  const bool none = from_db && !text;
  switch (tag) {
    case TAG_SET:
      return is_true(text);
    case TAG_BACKGROUND: case TAG_FOREGROUND: case TAG_BORDER_COLOR: case TAG_TOP_SHADOW: case TAG_BOTTOM_SHADOW: {
      XColor c{};
      // Colours from the X defaults and colours from the property are written differently, so each
      // kind has its own converter. A missing default gives 0.
      if (from_db) return none ? 0 : static_cast<XtArgVal>(SMOcvt_ColorStringP(d, text, &c));
      SMOcvtSTRtoRGB(d, text, 0, &c);
      return static_cast<XtArgVal>(SMOgetColorIndex(d, &c));
    }
    case TAG_FONT: {
      if (from_db) {
        if (none) {
          // This font list is the top-level shell's and is not entered in arg_fonts, so a flush
          // leaves it alone.
          XmFontList fl = nullptr;
          if (SMOtop_level) XtVaGetValues(SMOtop_level, XmNdefaultFontList, &fl, nullptr);
          return reinterpret_cast<XtArgVal>(fl);
        }
        char description[200];
        BuildCVFontString(text, description);
        return reinterpret_cast<XtArgVal>(SMObuildFontList(obj, description));
      }
      return reinterpret_cast<XtArgVal>(SMObuildFontList(obj, text));
    }
    case TAG_HEIGHT: case TAG_WIDTH: return none ? 10 : number(text);
    case TAG_X: case TAG_Y: return none ? 0 : number(text);
    case TAG_BORDER_WIDTH: return none ? 1 : number(text);
    case TAG_MARGIN_WIDTH: case TAG_MARGIN_HEIGHT: return none ? 2 : number(text);
    case TAG_SHADOW: return none ? 3 : number(text);
    case TAG_MAX_LENGTH:
      if (from_db) return none ? 500000 : number(text);
      // A property text of exactly "0" stands for the large limit, 500000. An X default of "0" is
      // taken literally by the line above.
      return (text && std::strcmp(text, "0") == 0) ? 500000 : number(text);
    case TAG_VERIFY_BELL: case TAG_TRAVERSAL:
      // Null text counts as on here, unlike in the plain switches further down, where is_true
      // makes it off.
      return text ? is_true(text) : 1;
    case TAG_LABEL:
      return reinterpret_cast<XtArgVal>(keep_string(text));
    case TAG_EDIT_MODE:
      return (text && (strcmpi(text, "FALSE") == 0 || strcmpi(text, "XmSINGLE_LINE_EDIT") == 0 ||
                       strcmpi(text, "SINGLELINE") == 0))
                 ? XmSINGLE_LINE_EDIT
                 : XmMULTI_LINE_EDIT;
    case TAG_VALUE: {
      // Static because the pointer outlives this call. A non-empty value is returned uncopied, so
      // it lasts only as long as the caller's text or the X default it came from.
      static char empty[] = "";
      if (text && *text && strcmpi(text, "CVNOTSET") != 0) return reinterpret_cast<XtArgVal>(text);
      return reinterpret_cast<XtArgVal>(empty);
    }
    case TAG_ARROW_DIRECTION:
      if (text && (strcmpi(text, "XmARROW_UP") == 0 || strcmpi(text, "ARROWUP") == 0)) return XmARROW_UP;
      if (text && (strcmpi(text, "XmARROW_DOWN") == 0 || strcmpi(text, "ARROWDOWN") == 0)) return XmARROW_DOWN;
      if (text && (strcmpi(text, "XmARROW_LEFT") == 0 || strcmpi(text, "ARROWLEFT") == 0)) return XmARROW_LEFT;
      // Unknown or missing text falls through to the last choice, as in the enumerations below.
      return XmARROW_RIGHT;
    case TAG_ALIGNMENT:
      if (text && (strcmpi(text, "XmALIGNMENT_END") == 0 || strcmpi(text, "END") == 0)) return XmALIGNMENT_END;
      if (text && (strcmpi(text, "XmALIGNMENT_BEGINNING") == 0 || strcmpi(text, "BEGINNING") == 0))
        return XmALIGNMENT_BEGINNING;
      return XmALIGNMENT_CENTER;
    case TAG_LABEL_TYPE:
      return (text && (strcmpi(text, "XmSTRING") == 0 || strcmpi(text, "TEXT") == 0)) ? XmSTRING : XmPIXMAP;
    case TAG_SCROLLBAR_PLACEMENT:
      if (text && (strcmpi(text, "XmBOTTOM_LEFT") == 0 || strcmpi(text, "BOTTOMLEFT") == 0)) return XmBOTTOM_LEFT;
      if (text && (strcmpi(text, "XmTOP_RIGHT") == 0 || strcmpi(text, "TOPRIGHT") == 0)) return XmTOP_RIGHT;
      if (text && (strcmpi(text, "XmTOP_LEFT") == 0 || strcmpi(text, "TOPLEFT") == 0)) return XmTOP_LEFT;
      return XmBOTTOM_RIGHT;
    case TAG_EDITABLE: case TAG_SENSITIVE: case TAG_WORD_WRAP: case TAG_INDICATOR_ON: case TAG_XMSTRING:
    case TAG_BUTTON1_UP: case TAG_BUTTON2_UP: case TAG_BUTTON3_UP: case TAG_BOOL_4048: case TAG_BOOL_4055:
    case TAG_DELETE_PROTECT: case TAG_BOOL_4124: case TAG_BOOL_4289:
      // These fallbacks apply only when neither the property nor an X default gives a value.
      if (none) return (tag == TAG_SENSITIVE || tag == TAG_INDICATOR_ON || tag == TAG_XMSTRING) ? 1 : 0;
      return is_true(text);
    default:
      return 0;
  }
}

void SMOlockPictureCells(Display *display) {
  static bool locked = false;
  // A null display returns before the flag is set, so a later call with a real one can still
  // switch the lock on.
  if (locked || SMO_RUNTIME || !display) return;
  locked = true;
  CLIBset_lock_mode(display, 1);
}

Pixmap SMOGetPixmap(SmoObject *obj, const char *file, int, int, int *width, int *height) {
  // Cleared first so that every failure below reports a size of 0 by 0. Sizes are written only
  // when both pointers are given.
  if (width && height) *width = *height = 0;
  SMOlockPictureCells(obj_display(obj));
  if (!file || !*file) return SMO_NO_PIXMAP;
  const char *path = SMOadd_path(5, file);
  if (!path || !*path || strcmpi(path, "CVNOTSET") == 0) return SMO_NO_PIXMAP;
  const std::string resolved = path;
  if (_MACCESS(resolved.c_str()) != 0) return SMO_NO_PIXMAP;
  Display *d = obj_display(obj);
  CliNodeInfo *info = CLIGetNodeInfo(d);
  PixRec *rec = CVPvFileToPixmap(d, info->image_gc, resolved.c_str(), 0);
  if (!rec || !rec->pixmap) return SMO_NO_PIXMAP;
  if (width && height) {
    *width = rec->width;
    *height = rec->height;
  }
  return rec->pixmap;
}

Pixmap SMOXmBitmapPropValue(SmoObject *obj, int index) {
  SmoPropValue *v = obj->values[index];
  if (v->pixmap != SMO_NO_PIXMAP) {
    XFreePixmap(obj_display(obj), v->pixmap);
    // Forgetting the freed pixmap at once keeps the field from naming a dead one. A failed load
    // below stores SMO_NO_PIXMAP again.
    v->pixmap = SMO_NO_PIXMAP;
  }
  v->pixmap = SMOGetPixmap(obj, v->text, 0, 0, nullptr, nullptr);
  return v->pixmap;
}

void SMOSetObjCursor(SmoObject *obj) {
  // The first widget's window is preferred; obj->window serves while that widget is absent or
  // unrealized.
  Window w = (obj->widgets[0] && XtWindow(obj->widgets[0])) ? XtWindow(obj->widgets[0]) : obj->window;
  if (!w || w == SMO_NO_WINDOW_YET) return;
  const int i = SMOpropTagToIndex(obj, TAG_CURSOR);
  if (i < 0) return;
  Display *d = obj_display(obj);
  const char *t = obj->values[i]->text;
  if (!t || !*t || std::strcmp(t, "CVNOTSET") == 0) {
    SMOCursorResetWin(d, w);
    return;
  }
  const int id = LIB_ObjPropValStringToID(t);
  if (!id || !SMOCursorWin(d, w, id)) SMOCursorResetWin(d, w);
}

const char *SMOMsgPropName(const char *name) {
  // "XmNwidth" gives "width", as a pointer into the caller's string.
  if (name && std::strncmp(name, "XmN", 3) == 0) return name + 3;
  return name;
}

// Returns 1 for a usable time. Use the three outputs only then, since a time refused for its range
// leaves its parsed numbers in them.
int SMOfetchTimeData(SmoObject *obj, const char *, const char *text, int *hours, int *minutes, int *seconds) {
  *hours = *minutes = *seconds = 0;
  if (!text || !*text) return 0;
  char work[11];
  // Cuts the text to 10 characters, which still exceeds the limit of 8 below, so overlong text is
  // refused and never accepted in shortened form.
  std::snprintf(work, sizeof work, "%s", text);
  if (obj && obj->cls && obj->cls->id == SMO_CLASS_TIME && obj->cls->prop_count > 7) {
    const char *style = obj->values[7]->text;
    // A timer counting up needs no start time: its text is ignored and the outputs stay zero.
    if (style && std::strcmp(style, "Count Up") == 0) return SMO_RUNTIME ? 1 : 0;
  }
  auto refuse = [&]() {
    SMOmessage(25, text);
    return 0;
  };
  const std::size_t len = std::strlen(work);
  if (len > 8) return refuse();
  int colons = 0;
  for (const char *p = work; *p; ++p) colons += (*p == ':');
  // Two colons at most, since parts has room for three fields.
  if (colons > 2) return refuse();
  std::string parts[3];
  {
    std::string all = work;
    std::size_t at = 0;
    for (int k = 0; k <= colons; ++k) {
      std::size_t next = all.find(':', at);
      parts[k] = all.substr(at, next == std::string::npos ? std::string::npos : next - at);
      // After the last field next is npos and this wraps to 0, which does no harm because the loop
      // ends there.
      at = next + 1;
    }
  }
  // Empty fields pass this test and read as 0, so ":30" is 30 seconds.
  for (int k = 0; k <= colons; ++k)
    for (char ch : parts[k])
      if (!std::isdigit(static_cast<unsigned char>(ch))) return refuse();
  auto value = [](const std::string &s, std::size_t keep) { return std::atoi(s.substr(0, keep).c_str()); };
  // Fields count from the right: "1:30" is one minute thirty, "1:30:00" an hour and a half.
  if (colons == 0) {
    *seconds = value(parts[0], 5);
  } else if (colons == 1) {
    *minutes = value(parts[0], 5);
    *seconds = value(parts[1], 5);
  } else {
    *hours = value(parts[0], 5);
    *minutes = value(parts[1], 5);
    *seconds = value(parts[2], 5);
  }
  // Nothing is carried over: "90" is refused, not turned into 1:30.
  if (*hours >= 24 || *minutes >= 60 || *seconds >= 60) return refuse();
  return 1;
}

const char *SMOgetCS(XmString s) {
  static std::string text;
  text.clear();
  if (!s) return text.c_str();
  XmStringContext context;
  if (!XmStringInitContext(&context, s)) {
    std::fprintf(stderr, "\ncan't initialize segment\n");
    return text.c_str();
  }
  char *segment = nullptr;
  XmStringCharSet tag = nullptr;
  XmStringDirection dir;
  Boolean sep;
  if (XmStringGetNextSegment(context, &segment, &tag, &dir, &sep)) {
    // Copied before the segment is freed, because XmStringGetNextSegment hands over allocated
    // storage.
    text = segment ? segment : "";
    XtFree(segment);
    XtFree(tag);
  } else {
    std::fprintf(stderr, "\ncan't get next segment\n");
  }
  XmStringFreeContext(context);
  return text.c_str();
}
