// The behaviour properties of a rich-text object applied to its control:
// at creation in a fixed order, later one by one as they change; and the
// set-up of the content the object stored (block, mask, linked file).
#include "text/wyseprop.h"

#include <Xm/Xm.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "lib/cvstr.h"
#include "lib/words.h"
#include "smo/defclass.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "smo/smotags.h"
#include "text/inputmask.h"
#include "text/richtext.h"
#include "text/wyseinput.h"
#include "smo/richobj.h"

namespace {


void set_dirty(WyseEdit *ed) { SetDirty(ed->draw_area, ed); }

bool is_live(const WyseEdit *ed) { return ed->owner && ed->owner->cls && ed->owner->cls->id == SMO_CLASS_LIVETEXT; }

// The two classes have different property lists, so an index is checked against the owner's own
// count before it is used.
bool has_prop(const WyseEdit *ed, int index) {
  return ed->owner && ed->owner->cls && index >= 0 && index < ed->owner->cls->prop_count;
}

// Never returns null: a missing object, index or text reads as "", so callers can compare or
// measure the result directly.
const char *val(const WyseEdit *ed, int index) {
  const char *t = has_prop(ed, index) ? SMOvalText(ed->owner, index) : nullptr;
  return t ? t : "";
}

// These two are not opposites. An empty value is neither, so a property tested with !is_false is
// on by default, and one tested with is_true is off.
bool is_true(const char *t) { return strcmpi(t, "True") == 0; }
bool is_false(const char *t) { return strcmpi(t, "False") == 0; }
// Differs from the class default (and is not empty).
bool is_set(const WyseEdit *ed, int index) { return has_prop(ed, index) && SMOisSet(ed->owner, index); }

void set_bit(WyseEdit *ed, unsigned bit, bool on) {
  if (on)
    ed->fmt.behaviour |= bit;
  else
    ed->fmt.behaviour &= ~bit;
}

// A number property: applied when the value starts with neither NUL nor a
// blank; "CVNOTSET" reads 0.
bool number(const char *t, int *out) {
  // On false `*out` is left alone, so a blank value keeps whatever the control had.
  if (!*t || *t == ' ') return false;
  *out = std::atoi(t);
  return true;
}

Widget widget(const WyseEdit *ed) { return ed->owner ? ed->owner->widgets[0] : nullptr; }

void apply_resource(WyseEdit *ed, int index, int tag) {
  if (widget(ed)) SMOsetXmNPropOnWidget(widget(ed), ed->owner, index, tag);
}

// Every run of a kind and the current attribute of that kind take a value;
// no runs are added.
void set_every_run(WyseEdit *ed, int kind, int value) {
  // Changing the runs only marks the layout stale; the relayout and repaint come from the
  // set_dirty that ends WysePropChange.
  WyseRun *runs = WyseRuns(ed);
  for (int i = 0; i < WyseRunCount(ed); ++i)
    if (runs[i].kind == kind) runs[i].value = value;
  ed->attr[kind] = value;
  ed->flags |= WYSE_F_STALE;
}

void editable(WyseEdit *ed) {
  if (!SMO_RUNTIME) return;
  // Both properties must be true for typing to be allowed, so a change to either one evaluates the
  // pair again. The message takes 1 for read-only.
  bool on = is_true(val(ed, WYSE_P_EDITABLE)) && is_true(val(ed, WYSE_P_SENSITIVE));
  WyseSend(ed, 1072, on ? 0 : 1, 0);
}

void format_char(WyseEdit *ed, int index, char *field) {
  const char *t = val(ed, index);
  // An empty, blank or reserved character keeps the former one. Only the first character of the
  // value counts.
  if (*t && *t != ' ' && !SmoTx_IsCharReserved(static_cast<unsigned char>(*t))) *field = *t;
}

void logical_char(WyseEdit *ed, int index, char *field) {
  const char *t = val(ed, index);
  // The cast to unsigned char matters, since toupper is undefined for a negative char such as a
  // Latin-1 letter where char is signed.
  if (*t && *t != ' ') *field = static_cast<char>(std::toupper(static_cast<unsigned char>(*t)));
}

void input_style(WyseEdit *ed) {
  SmoTx_ClearMask(ed);
  // Tests the old style, so it must run before the new one is stored: leaving Logical drops the
  // length limit.
  if (ed->fmt.input_style == SMOTX_LOGICAL) ed->fmt.max_length = 0;
  int style = WyseNameToIs(val(ed, 53));
  ed->fmt.input_style = static_cast<unsigned short>(style);
  // These three styles rebuild their mask through SmoTx_ResetInputMask; the others go straight to
  // the formatter.
  if (style == SMOTX_CURRENCY || style == SMOTX_FINANCIAL || style == SMOTX_FIXED)
    SmoTx_ResetInputMask(ed);
  else
    SmoTx_SetInputFormat(ed, style, 1);
}

void max_length(WyseEdit *ed) {
  int n = 0;
  if (!number(val(ed, 51), &n)) return;
  // Held to 0 to 0xFFFF because the field is an unsigned short. A limit of 0 cuts no text.
  if (n < 0) n = 0;
  if (n > 0xFFFF) n = 0xFFFF;
  ed->fmt.max_length = static_cast<unsigned short>(n);
  if (n && ed->text.used > static_cast<unsigned>(n)) WyseDeleteRange(ed, static_cast<unsigned>(n), ed->text.used, 0);
  if (n && ed->fmt.input_style == SMOTX_CURRENCY) {
    // Currency needs a minimum length: with 2 decimals a limit under 8 is raised to 8, and with
    // none it is raised to 5.
    int least = ed->fmt.decimals ? ed->fmt.decimals + 6 : 5;
    if (n < least) ed->fmt.max_length = static_cast<unsigned short>(least);
  }
  if (ed->format_flags & SMOTX_F_MASK)
    SmoTx_ResetInputMask(ed);
  else
    SmoTx_SetInputFormat(ed, ed->fmt.input_style, 1);
}

void hot_color(WyseEdit *ed) {
  if (is_set(ed, 48)) {
    ed->fmt.hot_color = WyseLoadColorString(ed->display, &ed->colors, val(ed, 48), 1, 0);
    ed->fmt.behaviour |= WYSE_B_HOT_COLOR;
  } else {
    // Only the bit is cleared; the old colour stays stored, so readers must test the bit first, as
    // hot_color_by_number does.
    ed->fmt.behaviour &= ~WYSE_B_HOT_COLOR;
  }
}

void cursors(WyseEdit *ed) {
  ed->fmt.hover_cursor = LIB_ObjPropValStringToID(val(ed, WYSE_P_HOVER_CURSOR));
  if (is_set(ed, WYSE_P_HOVER_CURSOR)) WyseMouseMotionInit(ed);
  // -1 stands for no cursor of its own, used while the property still has the class default.
  ed->fmt.normal_cursor = is_set(ed, WYSE_P_CURSOR) ? LIB_ObjPropValStringToID(val(ed, WYSE_P_CURSOR)) : -1;
}

// Hot text whose number is the value takes the hot-text colour.
void hot_color_by_number(WyseEdit *ed) {
  if (!SMO_RUNTIME || !(ed->fmt.behaviour & WYSE_B_HOT_COLOR)) return;
  int wanted = std::atoi(val(ed, 47));
  // The range now shown is switched off during the walk and put back at the end, since the walk
  // moves the selection over every range.
  unsigned shown = ed->fmt.hot_range;
  if (shown) WyseSend(ed, 1123, 0, 0);
  unsigned from = 0xFFFF;
  for (int guard = 0; guard < 0x10000; ++guard) {
    unsigned range = static_cast<unsigned>(WyseSend(ed, 1122, from, 4));
    // A range packs its start in the low 16 bits and its end in the high ones: 0x00140005 runs
    // from 5 to 20.
    unsigned start = range & 0xFFFF, end = range >> 16;
    // Stops when no range comes back, when one is empty, or when the start no longer advances; the
    // guard bounds the walk as well.
    if (!range || start >= end || (from != 0xFFFF && start <= from)) break;
    // The range is selected first because the attribute query and the colouring that follow work
    // on the selection.
    WyseSend(ed, 1073, 0, static_cast<long>(range));
    int values[WYSE_KINDS] = {};
    WyseSend(ed, 1081, 0, reinterpret_cast<long>(values));
    if (values[4] == wanted) WyseSend(ed, 1026, 0, ed->fmt.hot_color);
    from = start;
  }
  WyseSend(ed, 1073, 0, 0);
  if (shown) WyseSend(ed, 1123, 1, static_cast<long>(shown));
}

void char_case(WyseEdit *ed) {
  const char *t = val(ed, 68);
  // Any other value, empty included, gives 9, which leaves the text as it is; text converted
  // earlier does not get its old case back.
  int mode = strcmpi(t, "UpperCase") == 0 ? 10 : strcmpi(t, "LowerCase") == 0 ? 11 : 9;
  ed->fmt.case_mode = static_cast<unsigned short>(mode);
  if (mode == 9) return;
  for (unsigned i = 0; i < ed->text.used; ++i) WyseSetCharCase(mode, &ed->text.data[i]);
  ed->flags |= WYSE_F_STALE;
}

void drag_setting(WyseEdit *ed) {
  bool on = !is_false(val(ed, 69));
  set_bit(ed, WYSE_B_DRAG_SETTING, on);
  WyseSend(ed, 1107, on ? 1 : 0, 0);
}

void edit_mode(WyseEdit *ed) {
  // Only an explicit "False" makes the control single-line; an empty value means multi-line.
  bool multi = !is_false(val(ed, 59));
  set_bit(ed, WYSE_B_MULTI_LINE, multi);
  ed->display_flags = multi ? 1 : 0;
}

// The file of the object replaces the content; `linked` says whether the
// text stays the file's.
void load_file(WyseEdit *ed, bool linked) {
  int prop = is_live(ed) ? WYSE_P_FILE : WYSE_PS_FILE;
  const char *name = val(ed, prop);
  if (ed->own_window) {
    // Selects from 0 to 0xFFFF, packed as start and end, and deletes it. This happens even when
    // the name is empty, so clearing the file name clears a shown text too.
    WyseSend(ed, 1073, 0, 0xFFFFL << 16);
    WyseSend(ed, 1074, 0, 0);
  }
  const char *path = *name ? SMOadd_path(7, name) : nullptr;
  if (path && *path) {
    SMOsetWatch();
    WysePasteFromAnyFile(ed, path, WYSE_UNPACK_REPLACE);
    SMOclearWatch();
  }
  // Set whether or not a file was loaded, so it always reflects the caller's choice.
  set_bit(ed, WYSE_B_LINKED, linked);
}

void transparency(WyseEdit *ed) {
  int prop = is_live(ed) ? WYSE_P_TRANSPARENT : WYSE_PS_TRANSPARENT;
  unsigned char now = strcmpi(val(ed, prop), "TRUE") == 0;
  SmoObject *obj = ed->owner;
  // An unchanged state returns here, so the border values are not written again.
  if (now == obj->transparent) return;
  obj->transparent = now;
  if (now) {
    if (is_live(ed)) {
      // The border properties themselves are overwritten, so turning transparency off does not
      // bring the old border back; only the window backgrounds are restored below.
      SMOsetPropValue(obj, WYSE_P_BORDER_WIDTH, "0");
      apply_resource(ed, WYSE_P_BORDER_WIDTH, TAG_BORDER_WIDTH);
      SMOsetPropValue(obj, WYSE_P_BORDER, "0");
      apply_resource(ed, WYSE_P_BORDER, TAG_SHADOW);
    }
  } else if (ed->draw_area && XtWindow(ed->draw_area)) {
    Pixel bg = 0;
    XtVaGetValues(ed->draw_area, XmNbackground, &bg, nullptr);
    Display *d = XtDisplay(ed->draw_area);
    if (ed->scrolled && XtWindow(ed->scrolled)) XSetWindowBackground(d, XtWindow(ed->scrolled), bg);
    XSetWindowBackground(d, XtWindow(ed->draw_area), bg);
  }
}

void value(WyseEdit *ed, int index) {
  if (ed->highlight && ed->sel_start != WYSE_NONE && ed->sel_start < ed->sel_end) WyseSend(ed, 1074, 0, 0);
  unsigned short was = ed->flags & WYSE_F_EDITABLE;
  // The editable flag is forced on while the new content is unpacked, then put back as it was, so
  // a read-only control stays read-only afterwards.
  ed->flags |= WYSE_F_EDITABLE;
  const char *t = val(ed, index);
  if (WyseUnBundleTxtBlk(ed, t, std::strlen(t), WYSE_UNPACK_REPLACE) && SMO_RUNTIME) WyseDoVarSubstitution(ed);
  if (has_prop(ed, WYSE_P_ONE_LINE)) SMOunsetPropValue(ed->owner, WYSE_P_ONE_LINE);
  ed->flags = static_cast<unsigned short>((ed->flags & ~WYSE_F_EDITABLE) | was);
}

void scroll_bar(WyseEdit *ed, int index) {
  bool on = is_true(val(ed, index));
  if (ed->vscroll) {
    if (on)
      XtManageChild(ed->vscroll);
    else
      XtUnmanageChild(ed->vscroll);
  }
  // WyseInvalidateRect tests this bit before it updates the scroll bar, so it must agree with
  // whether the bar is managed. The size is worked out after both.
  if (on)
    ed->display_flags |= 2;
  else
    ed->display_flags &= ~2u;
  SetWyseSize(ed);
}

// A row that switches one behaviour bit: at creation it only switches the
// bit on (the new control's word already holds the defaults); a change
// from the flow sets or clears it, so a flag turned on can be turned off.
void flag_row(WyseEdit *ed, unsigned bit, bool on, bool change) {
  if (on)
    ed->fmt.behaviour |= bit;
  else if (change)
    ed->fmt.behaviour &= ~bit;
}

// The behaviour rows that creation applies and a change applies again.
bool behaviour(WyseEdit *ed, int tag, bool change) {
  // False means that no row here knows the tag; WysePropChange then hands the property to the
  // general handler, while creation ignores the result.
  switch (tag) {
    case 4039:
    case 4041:
      editable(ed);
      if (tag == 4041) apply_resource(ed, WYSE_P_SENSITIVE, tag);
      return true;
    case 4081:
      flag_row(ed, WYSE_B_FULL_BEEP, is_true(val(ed, 52)), change);
      return true;
    case 4055:
    case 4083:
      flag_row(ed, WYSE_B_FULL_EVENT, is_true(val(ed, 33)), change);
      return true;
    case 4259:
    case 4269:
      return true;   // read, with no effect in the presentation program
    case 4048:
      flag_row(ed, WYSE_B_ENTER_EVENT, is_true(val(ed, 29)), change);
      return true;
    case 4096:
      edit_mode(ed);
      return true;
    case 4023: {
      int n = 0;
      // A negative count becomes 0, and a blank value keeps the old one. max_length reads this
      // count for its currency minimum.
      if (number(val(ed, 22), &n)) ed->fmt.decimals = static_cast<unsigned short>(n < 0 ? 0 : n);
      return true;
    }
    case 4112:
      input_style(ed);
      // In the editor a new style starts without the scroll bar.
      if (change && !SMO_RUNTIME && is_live(ed)) SMOsetPropValue(ed->owner, WYSE_P_SCROLL_BAR, "False");
      return true;
    case 4001:
      // On unless the value is "FALSE", and cleared at creation too, because set_bit is used here
      // rather than flag_row.
      set_bit(ed, WYSE_B_PLACEHOLDER, strcmpi(val(ed, 7), "FALSE") != 0);
      return true;
    case 4016:
    case 4017:
    case 4019:
      format_char(ed, 9, &ed->currency);
      format_char(ed, 10, &ed->decimal);
      format_char(ed, 12, &ed->thousands);
      return true;
    case 4020:
      logical_char(ed, 13, &ed->true_char);
      return true;
    case 4018:
      logical_char(ed, 11, &ed->false_char);
      return true;
    case 4080:
      max_length(ed);
      return true;
    case 4174:
      hot_color(ed);
      return true;
    case 4173:
      flag_row(ed, WYSE_B_HOT_HIGHLIGHT, !is_false(val(ed, 49)), change);
      if (!is_false(val(ed, 49))) WyseMouseMotionInit(ed);
      return true;
    case 4044:
      flag_row(ed, WYSE_B_HOT_CLICK, !is_false(val(ed, 28)), change);
      return true;
    case 4170:
      flag_row(ed, WYSE_B_HOVER_ENTER, !is_false(val(ed, 32)), change);
      if (!is_false(val(ed, 32))) WyseMouseMotionInit(ed);
      return true;
    case 4171:
      flag_row(ed, WYSE_B_HOVER_LEAVE, !is_false(val(ed, 37)), change);
      if (!is_false(val(ed, 37))) WyseMouseMotionInit(ed);
      return true;
    case 4172:
      cursors(ed);
      return true;
    case 4255:
      // Depends on whether the property differs from its default, not on a true or false text.
      set_bit(ed, WYSE_B_HOT_APP, is_set(ed, 3));
      if (is_set(ed, 3)) WyseMouseMotionInit(ed);
      return true;
    case 4183:
      hot_color_by_number(ed);
      return true;
    case 4115:
      char_case(ed);
      return true;
    case 4307:
      drag_setting(ed);
      return true;
    default:
      return false;
  }
}

}  // namespace

void WyseMiscPropInit(WyseEdit *ed) {
  if (!ed) return;
  if (is_live(ed)) {
    // The creation order of the behaviour properties.
    static const int order[] = {4039, 4041, 4081, 4055, 4259, 4269, 4048, 0,    4096, 4023, 4112, 4001, 4016, 4017,
                                4019, 4020, 4018, 4080, 4174, 4173, 4044, 4170, 4171, 4172, 4255, 4183, 4115, 4307};
    // Order matters where a row reads what an earlier one stored: 4080 uses the decimals from 4023
    // and the style from 4112, and 4183 does nothing unless 4174 has set the colour bit.
    for (int tag : order) {
      if (tag == 0) {
        // Applied here only: the property has no change handling.
        if (is_true(val(ed, 54))) ed->fmt.behaviour |= WYSE_B_NO_ENTER;
        continue;
      }
      if (tag == 4017 || tag == 4019) continue;   // the currency row reads all three
      behaviour(ed, tag, false);
    }
  }
  // Runs for the static class too, and last, so that the content arrives in a control whose
  // behaviour is already set.
  WyseInitContent(ed);
}

void WyseInitContent(WyseEdit *ed) {
  if (!ed || !ed->owner || !ed->owner->cls) return;
  SmoObject *obj = ed->owner;
  bool live = is_live(ed);
  int text_prop = live ? WYSE_P_TEXT : WYSE_PS_TEXT;
  int vars_prop = live ? WYSE_P_HAS_VARS : WYSE_PS_HAS_VARS;
  if (!has_prop(ed, text_prop)) return;
  SmoPropValue *text = obj->values[text_prop];
  if (text->size && text->data) {
    // Variables are replaced only at run time, only when the block unpacked, and only when the
    // object says it has some; the editor keeps the stored text.
    if (WyseUnBundleSaveBlk(ed, text->data, text->size, 5) && SMO_RUNTIME &&
        is_true(val(ed, vars_prop)))
      WyseDoVarSubstitution(ed);
    set_dirty(ed);
  }
  // The block is used once: with the pointer and size cleared, a second call finds nothing to load
  // and cannot free it twice.
  std::free(text->data);
  text->data = nullptr;
  text->size = 0;

  if (live && has_prop(ed, WYSE_P_MASK)) {
    SmoPropValue *mask = obj->values[WYSE_P_MASK];
    if (mask->size && mask->data) {
      // The mask is made of 16-bit words, so an odd last byte is dropped: 7 bytes give 3 words.
      std::size_t words = mask->size / 2;
      // Converted in place to host order; this must come before SmoTx_RestoreInputMask reads the
      // words.
      WyseByteSwapInputMask(mask->data, words * 2);
      // One zeroed word more than is stored, so the array ends in a zero.
      auto *out = static_cast<unsigned short *>(std::calloc(words + 1, sizeof(unsigned short)));
      if (out) {
        SmoTx_RestoreInputMask(ed, static_cast<const unsigned short *>(mask->data), words, out);
        // The control owns its mask: the old one is freed only once the new array exists, so a
        // failed allocation leaves it in place.
        std::free(ed->mask);
        ed->mask = out;
        // The picture text of the mask takes the property's place.
        std::size_t positions = static_cast<std::size_t>(ed->fmt.mask_positions);
        char *picture = static_cast<char *>(std::calloc(positions + 1, 1));
        if (picture) {
          SmoTx_PictureToMask(nullptr, out, picture);
          SMOsetPropValue(obj, WYSE_P_MASK, picture);
          std::free(picture);
        }
        // The formatter shows its text in this buffer.
        std::free(ed->scratch);
        // Sized from the mask's position count, so it has to be replaced whenever the mask is.
        ed->scratch = static_cast<char *>(std::calloc(positions + 2, 1));
      } else {
        wyse_host.message(WYSE_MSG_MALLOC_FAILED);
      }
      std::free(mask->data);
      mask->data = nullptr;
      mask->size = 0;
    }
  }
  // Comes after the stored block because loading a file replaces the content.
  if (getFname(obj)) load_file(ed, true);
}

void WysePropChange(WyseEdit *ed, int index) {
  if (!ed || !has_prop(ed, index)) return;
  SmoObject *obj = ed->owner;
  // Dispatch goes by tag rather than index, so both classes share these rows although their
  // property positions differ.
  const int tag = SMOinfo(obj, index)->tag;
  switch (tag) {
    case 4007:
    case 4012:
    case 4013:
    case 4014:
    case 4127:
      apply_resource(ed, index, tag);
      break;
    case 4126:
      apply_resource(ed, index, tag);
      WyseSetScrollBarWidth(ed->vscroll, ed);
      if (ed->draw_area) {
        // Unmanaging and managing the child again makes its parent lay it out anew with the
        // changed scroll bar width.
        XtUnmanageChild(ed->draw_area);
        XtManageChild(ed->draw_area);
      }
      SetWyseSize(ed);
      break;
    case 4010:
      if (SMO_RUNTIME) set_every_run(ed, 2, WyseLoadColorString(ed->display, &ed->colors, val(ed, index), 1, 0));
      apply_resource(ed, index, tag);
      break;
    case 4011:
      set_every_run(ed, 3, WyseLoadColorString(ed->display, &ed->colors, val(ed, index), 1, 0));
      break;
    case 4070:
      set_every_run(ed, 1, WyseLoadFont(ed->display, &ed->fonts, val(ed, index)));
      break;
    case 4084: {
      const char *t = val(ed, index);
      // Stored as 2 for right, 1 for centre and 0 for everything else, including an empty value.
      set_every_run(ed, 7, strcmpi(t, "Right") == 0 ? 2 : strcmpi(t, "Center") == 0 ? 1 : 0);
      break;
    }
    case 4092: {
      const char *t = val(ed, index);
      // Held in tenths: "1.5" becomes 15 and "2" becomes 20; any other text gives 10.
      set_every_run(ed, 8, std::strcmp(t, "1.5") == 0 ? 15 : std::strcmp(t, "2") == 0 ? 20 : 10);
      break;
    }
    case 4022:
      ed->fmt.normal_cursor = LIB_ObjPropValStringToID(val(ed, WYSE_P_CURSOR));
      SMOdefaultPropChange(obj, tag, index);
      break;
    case 4068:
      // At run time the text is taken in without a link; in the editor the user chooses.
      if (SMO_RUNTIME)
        load_file(ed, false);
      else
        WyseAskLinkOrEmbed(ed);
      break;
    case 4069:
      SMOsetObjectFocusProp(obj, ed->draw_area ? ed->draw_area : widget(ed), SMOisOn(obj, index));
      break;
    case 4078: {
      const char *t = val(ed, index);
      // A mask matters only to the Picture style, and "CVNOTSET" is no mask; either way the
      // control's mask is left alone. The mask is set before the format that uses it.
      if (strcmpi(t, "CVNOTSET") != 0 && ed->fmt.input_style == SMOTX_PICTURE) {
        SmoTx_SetInputMask(ed, t, 1);
        SmoTx_SetInputFormat(ed, SMOTX_PICTURE, 1);
      }
      break;
    }
    case 4114:
      value(ed, index);
      break;
    case 4120:
      transparency(ed);
      break;
    case 4124:
      scroll_bar(ed, index);
      break;
    case 4184: {
      int prop = is_live(ed) ? WYSE_P_FILE : WYSE_PS_FILE;
      // Reloads the file while keeping the present linked state; with no file set the content
      // stays.
      if (is_set(ed, prop)) load_file(ed, (ed->fmt.behaviour & WYSE_B_LINKED) != 0);
      break;
    }
    default:
      if (!behaviour(ed, tag, true)) SMOdefaultPropChange(obj, tag, index);
      break;
  }
  // One relayout and repaint for all rows, so a handler need only change state.
  set_dirty(ed);
}

void WyseLoadObjectFile(WyseEdit *ed, bool linked) {
  if (ed && ed->owner) load_file(ed, linked);
}

void WyseSetCharCase(int mode, char *c) {
  auto u = static_cast<unsigned char>(*c);
  if (mode == 10) {
    // Latin-1 pairs lie 0x20 apart: 0xE9 becomes 0xC9. 0xF7 here and 0xD7 below are the division
    // and multiplication signs, which have no case.
    if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u != 0xF7)) *c = static_cast<char>(u - 0x20);
  } else if (mode == 11) {
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDF && u != 0xD7)) *c = static_cast<char>(u + 0x20);
  }
}

int WyseNameToIs(const char *name) {
  // The position in this table is the style number that input_style compares with the SMOTX_
  // constants, so the order must match them. Null or an unknown name gives 0, Standard.
  static const char *const names[] = {"Standard", "Alphabetic", "Alphanumeric", "Currency", "Financial",
                                      "Fixed",    "Logical",    "Numeric",      "Picture"};
  if (!name) return 0;
  for (int i = 0; i < 9; ++i)
    if (strcmpi(name, names[i]) == 0) return i;
  return 0;
}

void WyseByteSwapInputMask(void *buffer, std::size_t length) {
  // Each word read as stored (little-endian) and written in host order;
  // on either kind of host the conversion is its own inverse.
  auto *b = static_cast<unsigned char *>(buffer);
  // Bytes 34 12 hold 0x1234 and are written back as the host stores that value. An odd last byte
  // is left untouched, and memcpy avoids any need for alignment.
  for (std::size_t i = 0; i + 1 < length; i += 2) {
    const unsigned short w = static_cast<unsigned short>(b[i] | b[i + 1] << 8);
    std::memcpy(b + i, &w, 2);
  }
}
