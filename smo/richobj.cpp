// The rich-text object classes. A live rich text (class 14) is a scrolled
// window holding a vertical scroll bar and a drawing area that the control
// paints and takes keys and pointer input on; a static rich text (class
// 16) at run time has no widgets: it paints onto its page while it is
// created and then reports no window, so the page drops the object and
// keeps its painting. The control record lives in the object's class data
// from creation until the object's data is freed; around page writes and
// copies the content is packed into the text property's bytes.
#include "smo/richobj.h"

#include <Xm/DrawingA.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/cvstr.h"
#include "smo/defclass.h"
#include "smo/editentry.h"
#include "smo/propif.h"
#include "smo/smocore.h"
#include "smo/smotrans.h"
#include "smo/toolkit.h"
#include "text/inputmask.h"
#include "text/richtext.h"
#include "text/wyseinput.h"
#include "text/wyseprop.h"

namespace {

bool live(const SmoObject *obj) { return obj->cls->id == SMO_CLASS_LIVETEXT; }

// The object part's side of the mask formatter: its events go through the
// object-event rule, its bell rings on the object's display.
void mask_event(SmoObject *owner, int event_a, int prop_a, int event_b, int prop_b) {
  if (owner) SMOgenObjEvent(owner, event_a, prop_a, event_b, prop_b);
}
void mask_beep() { wyse_host.beep(); }

}  // namespace

void RuntimeFocusChange(Widget, XtPointer data, XEvent *event, Boolean *) {
  auto *obj = static_cast<SmoObject *>(data);
  if (event->type == FocusIn)
    SMOWyseStateChange(obj, 103);
  else if (event->type == FocusOut)
    SMOWyseStateChange(obj, 104);
}

namespace {

// Frees the byte block of a property value.
void drop_bytes(SmoPropValue *v) {
  if (v->size && v->data) std::free(v->data);
  v->data = nullptr;
  v->size = 0;
}

int text_prop_of(const SmoObject *obj) { return live(obj) ? WYSE_P_TEXT : WYSE_PS_TEXT; }

// A text typed into the text property in the editor becomes the object's
// whole content, as plain text: the property's stored form is the content
// packed when the page is written, so a text left only in the value would
// be neither drawn nor saved. An object whose content comes from its file
// keeps that content (the file is read again whenever the page is shown)
// and refuses the text, so that the editor says it was not taken.
int take_typed_text(WyseEdit *ed, SmoObject *obj, int index) {
  if (const char *file = getFname(obj); file && *file) return 0;
  const char *text = SMOvalText(obj, index);
  if (!text || std::strcmp(text, "CVNOTSET") == 0) return 1;
  if (ed->highlight) UnHighlightText(ed->draw_area, ed);
  const unsigned short was = ed->flags & WYSE_F_EDITABLE;
  ed->flags |= WYSE_F_EDITABLE;
  const int ok = WyseUnBundleTxtBlk(ed, text, std::strlen(text), WYSE_UNPACK_REPLACE);
  ed->flags = static_cast<unsigned short>((ed->flags & ~WYSE_F_EDITABLE) | was);
  SetDirty(ed->draw_area, ed);
  return ok;
}

}  // namespace

int WyseCreateWidgets(WyseEdit *ed, Widget parent, SmoObject *obj) {
  if (!SMOvalidObjSize(obj)) return 0;
  const char *name = live(obj) ? getWidName(obj) : nullptr;
  if (!name) name = "CVText";
  Arg args[8];
  Cardinal n = 0;
  XtSetArg(args[n], XmNx, obj->x); ++n;
  XtSetArg(args[n], XmNy, obj->y); ++n;
  XtSetArg(args[n], XmNwidth, obj->width > 0 ? obj->width : 1); ++n;
  XtSetArg(args[n], XmNheight, obj->height > 0 ? obj->height : 1); ++n;
  XtSetArg(args[n], XmNscrollingPolicy, XmAPPLICATION_DEFINED); ++n;
  XtSetArg(args[n], XmNvisualPolicy, XmVARIABLE); ++n;
  Widget sw = XmCreateScrolledWindow(parent, const_cast<char *>(name), args, n);
  if (!sw) return 0;
  ed->scrolled = sw;
  obj->widgets[0] = sw;
  // In the editor a static rich text keeps the scrolled window's own
  // background: its toolkit properties must not paint over the page.
  const bool keep_background = !SMO_RUNTIME && !live(obj);
  Pixel saved_background = 0;
  if (keep_background) XtVaGetValues(sw, XmNbackground, &saved_background, nullptr);
  SMOsetXmNPropsOnWidget(sw, obj);

  n = 0;
  XtSetArg(args[n], XmNorientation, XmVERTICAL); ++n;
  Widget bar = XmCreateScrollBar(sw, const_cast<char *>(name), args, n);
  Widget da = nullptr;
  if (bar) {
    ed->vscroll = bar;
    obj->widgets[1] = bar;
    SMOsetXmNPropsOnWidget(bar, obj);
    SMOsetScrollBarShadow(bar, obj);
    if (live(obj) && strcmpi(SMOvalText(obj, WYSE_P_BORDER), "CVNOTSET") == 0)
      XtVaSetValues(sw, XmNshadowThickness, 2, nullptr);
    WyseSetScrollBarWidth(bar, ed);

    Display *d = XtDisplay(parent);
    n = 0;
    XtSetArg(args[n], XmNwidth, DisplayWidth(d, DefaultScreen(d))); ++n;
    XtSetArg(args[n], XmNheight, DisplayHeight(d, DefaultScreen(d))); ++n;
    XtSetArg(args[n], XmNborderWidth, 0); ++n;
    XtSetArg(args[n], XmNmarginWidth, 0); ++n;
    XtSetArg(args[n], XmNmarginHeight, 0); ++n;
    da = XmCreateDrawingArea(sw, const_cast<char *>(name), args, n);
  }
  if (!bar || !da) {
    if (bar) XtDestroyWidget(bar);
    XtDestroyWidget(sw);
    ed->scrolled = ed->vscroll = nullptr;
    obj->widgets[0] = obj->widgets[1] = nullptr;
    return 0;
  }
  ed->draw_area = da;
  ed->fmt.draw_area = da;
  obj->widgets[2] = da;
  SMOsetXmNPropsOnWidget(da, obj);
  XtVaSetValues(da, XmNborderWidth, 0, nullptr);
  if (live(obj) && SMOisOn(obj, WYSE_P_SCROLL_BAR)) {
    XtManageChild(bar);
    ed->display_flags |= 2;
  }
  XtManageChild(da);
  XmScrolledWindowSetAreas(sw, nullptr, bar, da);
  if (SMO_RUNTIME) XmAddTabGroup(sw);
  Pixel bg = 0;
  XtVaGetValues(sw, XmNbackground, &bg, nullptr);
  XtVaSetValues(bar, XmNtroughColor, bg, nullptr);
  if (keep_background) {
    XtVaSetValues(sw, XmNbackground, saved_background, nullptr);
    XtVaSetValues(da, XmNbackground, saved_background, nullptr);
  }
  return 1;
}

namespace {

// Text for the one-line and stored reads: the fill characters that lead a
// money or fixed-point field are no part of its value.
const char *value_start(const WyseEdit *ed, unsigned *length) {
  const char *t = WyseText(ed);
  unsigned n = ed->text.used;
  int style = ed->fmt.input_style;
  if (style == SMOTX_CURRENCY || style == SMOTX_FINANCIAL ||
      (style == SMOTX_FIXED && (ed->fmt.behaviour & WYSE_B_PLACEHOLDER))) {
    while (n && *t == '_') {
      ++t;
      --n;
    }
  }
  *length = n;
  return t;
}

char *printed(long value) {
  char b[24];
  std::snprintf(b, sizeof b, "%ld", value);
  return strdup(b);
}

}  // namespace

char *WyseJoinLines(const char *text, unsigned length) {
  auto *out = static_cast<char *>(std::malloc(length + 1));
  if (!out) return nullptr;
  unsigned n = 0;
  for (unsigned i = 0; i < length; ++i) {
    if (text[i] != '\r') {
      out[n++] = text[i];
      continue;
    }
    char next = i + 1 < length ? text[i + 1] : 0;
    if (next != ' ' && next != '\t' && next != 0) out[n++] = ' ';
  }
  out[n] = 0;
  return out;
}

void SetWyseSize(WyseEdit *ed) {
  if (!ed || !ed->owner) return;
  SmoObject *obj = ed->owner;
  if (ed->scrolled)
    XtVaSetValues(ed->scrolled, XmNx, obj->x, XmNy, obj->y, XmNwidth, obj->width > 0 ? obj->width : 1, XmNheight,
                  obj->height > 0 ? obj->height : 1, nullptr);
  WyseSetViewRect(ed);
}

Window SMOWyseCreate(Widget parent, SmoObject *obj, int class_id) {
  const bool is_live = class_id == SMO_CLASS_LIVETEXT;
  obj->transparent = strcmpi(SMOvalText(obj, is_live ? WYSE_P_TRANSPARENT : WYSE_PS_TRANSPARENT), "True") == 0;
  WyseCurrentStatic = nullptr;
  auto *ed = static_cast<WyseEdit *>(obj->class_data);
  bool fresh = false;
  if (!ed) {
    ed = WyseNewEdit(SMOobjDisplay(obj) ? SMOobjDisplay(obj) : XtDisplay(parent));
    if (!ed) return 0;
    ed->owner = obj;
    ed->fmt.owner = obj;
    obj->class_data = ed;
    fresh = true;
  }
  if (!smotx_host.event) smotx_host = SmoTxHost{mask_event, mask_beep};
  ed->own_window = is_live || !SMO_RUNTIME;
  if (!ed->own_window) {
    ed->draw_area = parent;
    ed->fmt.draw_area = parent;
    WyseCurrentStatic = ed;
  } else {
    if (!WyseCreateWidgets(ed, parent, obj)) {
      WyseCurrentStatic = nullptr;
      return 0;
    }
    XtVaSetValues(ed->draw_area, XmNuserData, ed, nullptr);
    WyseDrawInit(ed);
    XtRealizeWidget(ed->scrolled);
  }
  WyseSetViewRect(ed);
  if (ed->own_window) {
    WyseKeyInit(ed);
    WyseMouseInit(ed);
    WyseScrollInit(ed);
  }
  if (ed->own_window && SMO_RUNTIME)
    XtAddEventHandler(ed->draw_area, FocusChangeMask, False, RuntimeFocusChange, obj);
  if (fresh) {
    // The record starts with a text block holding an empty text.
    ed->text.used = 0;
    if (ed->text.capacity < 1024 && !StretchDynablk(&ed->text, static_cast<unsigned short>(1024 - ed->text.capacity))) {
      WyseCurrentStatic = nullptr;
      return 0;
    }
    ed->text.data[0] = 0;
    WyseMiscPropInit(ed);
  }
  if (ed->own_window) SMOsetObjGeometry(obj);
  WyseCurrentStatic = nullptr;
  if (!ed->own_window) return 0;
  return XtWindow(ed->scrolled);
}

Window SMOLiveWyseCreate(Widget parent, SmoObject *obj) {
  Window w = SMOWyseCreate(parent, obj, SMO_CLASS_LIVETEXT);
  if (w && SMO_RUNTIME) {
    SMOSetObjCursor(obj);
    if (obj->transparent) SmoTrnCountChange(obj, 0);
  }
  return w;
}

Window SMOStaticWyseCreate(Widget parent, SmoObject *obj) { return SMOWyseCreate(parent, obj, SMO_CLASS_STATICTEXT); }

int SMOWyseOBJValue(SmoObject *obj, int code, int index, SmoObject *) {
  WyseEdit *ed = SMOWyseOf(obj);
  if (!ed) return 1;
  switch (code) {
    case 1:
      if (obj->transparent && live(obj) && ed->scrolled) SmoTrnCountChange(obj, 1);
      if (ed->scrolled && ed->own_window) {
        WyseDrawDisable(ed);
        WyseMouseMotionDisable(ed);
        WyseMouseDisable(ed);
        WyseKeyDisable(ed);
        WyseScrollDisable(ed);
        if (SMO_RUNTIME && ed->draw_area) XtRemoveEventHandler(ed->draw_area, FocusChangeMask, False, RuntimeFocusChange, obj);
      }
      if (WyseCurrentTimerEdt == ed && WyseTimer) {
        XtRemoveTimeOut(WyseTimer);
        WyseTimer = 0;
      }
      if (ed->focus_state == 0) WyseDisableCaret(ed);
      if (ed->scrolled) XtDestroyWidget(ed->scrolled);
      ed->scrolled = ed->vscroll = nullptr;
      if (ed->own_window) {
        ed->draw_area = nullptr;
        ed->fmt.draw_area = nullptr;
      }
      obj->widgets[0] = obj->widgets[1] = obj->widgets[2] = nullptr;
      break;
    case 2:
      if (!SMO_RUNTIME && index == text_prop_of(obj)) return take_typed_text(ed, obj, index);
      WysePropChange(ed, index);
      break;
    case 5:
      SetWyseSize(ed);
      SetDirty(ed->draw_area, ed);
      break;
    default:
      break;
  }
  return 1;
}

int SMOWyseStateChange(SmoObject *obj, int code) {
  WyseEdit *ed = SMOWyseOf(obj);
  if (!ed) return 1;
  const bool is_live = live(obj);
  const int text_prop = is_live ? WYSE_P_TEXT : WYSE_PS_TEXT;
  switch (code) {
    case 100: {
      SMOsetPropValue(obj, is_live ? WYSE_P_HAS_VARS : WYSE_PS_HAS_VARS, WyseHasVar(ed) ? "True" : "False");
      unsigned char *block = nullptr;
      unsigned size = 0;
      // Text linked to its file is not kept in the page: only the tables.
      int flags = (ed->fmt.behaviour & WYSE_B_LINKED) ? 5 : 1;
      if (!WyseBundleSaveBlk(ed, flags, &block, &size)) return 0;
      SmoPropValue *text = obj->values[text_prop];
      drop_bytes(text);
      text->data = block;
      text->size = size;
      if (is_live && ed->mask && ed->fmt.mask_bytes > 0) {
        SmoPropValue *mask = obj->values[WYSE_P_MASK];
        drop_bytes(mask);
        auto bytes = static_cast<std::size_t>(ed->fmt.mask_bytes);
        void *copy = std::malloc(bytes);
        if (copy) {
          std::memcpy(copy, ed->mask, bytes);
          WyseByteSwapInputMask(copy, bytes);
          mask->data = copy;
          mask->size = static_cast<std::uint32_t>(bytes);
        }
        char flags_text[16];
        std::snprintf(flags_text, sizeof flags_text, "%d", static_cast<int>(ed->format_flags));
        SMOsetPropValue(obj, WYSE_P_FORMAT_FLAGS, flags_text);
      }
      return 1;
    }
    case 101:
      drop_bytes(obj->values[text_prop]);
      if (is_live) drop_bytes(obj->values[WYSE_P_MASK]);
      return 1;
    case 102:
      WyseFreeEdit(ed);
      obj->class_data = nullptr;
      return 1;
    case 104:
      if (ed->highlight) UnHighlightText(ed->draw_area, ed);
      if (ed->flags & WYSE_F_EDITABLE) EnableCursor(ed->draw_area, ed, 0);
      ed->focus_state = 2;
      return 1;
    default:
      return 1;
  }
}

char *SMOLiveWysePropGet(SmoObject *obj, int index, int) {
  WyseEdit *ed = SMOWyseOf(obj);
  if (!ed) return SMOdefaultPropGet(obj, index);
  unsigned length = 0;
  const char *t = nullptr;
  switch (index) {
    case WYSE_P_HOT_WORD:
      return strdup(ed->hot_text);
    case WYSE_P_HOT_VALUE:
      return ed->fmt.hot_value ? printed(ed->fmt.hot_value) : strdup("");
    case WYSE_P_ONE_LINE:
      t = value_start(ed, &length);
      return WyseJoinLines(t, length);
    case WYSE_P_STORED_TEXT: {
      t = value_start(ed, &length);
      auto *out = static_cast<char *>(std::malloc(length + 1));
      if (!out) return nullptr;
      std::memcpy(out, t, length);
      out[length] = 0;
      return out;
    }
    case WYSE_P_LENGTH:
      return printed(ed->text.used);
    default:
      return SMOdefaultPropGet(obj, index);
  }
}

int SMOWyseOBJMenu(SmoObject *obj, int choice, void *) {
  // The page editor's menu; the presentation program never offers it.
  switch (choice) {
    case 1:
      SMOcreateObjectTypeDialog(obj);
      break;
    case 2:
      SMOdisplayBlockStyle(obj);
      break;
    case 3:
      WyseManageIsDb();
      break;
    default:
      break;
  }
  return 1;
}

void SMOLiveCVTextRegister(SmoClass *cls) {
  cls->OBJMenu = SMOWyseOBJMenu;
  cls->OBJValue = SMOWyseOBJValue;
  cls->PropGet = SMOLiveWysePropGet;
  cls->Create = SMOLiveWyseCreate;
  cls->StateChange = SMOWyseStateChange;
  cls->GetState = nullptr;
}

void SMOStaticCVTextRegister(SmoClass *cls) {
  cls->OBJMenu = SMOWyseOBJMenu;
  cls->OBJValue = SMOWyseOBJValue;
  cls->PropGet = nullptr;
  cls->Create = SMOStaticWyseCreate;
  cls->StateChange = SMOWyseStateChange;
  cls->GetState = nullptr;
}
