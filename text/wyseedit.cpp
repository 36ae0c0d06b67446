// The rich-text control record, its growable blocks and the edits of its
// text that keep runs and selection consistent.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "lib/msgbox.h"
#include "smo/smo.h"
#include "smo/smocolor.h"
#include "text/richtext.h"

namespace {

XFontStruct *default_load_font(Display *display, const char *spec) { return UtLoadBestFont(display, spec, 1); }
// Without a display no colour cell is requested and the answer is 0.
int default_perm_color(Display *display, XColor *color) { return display ? SMOget_PermColor(display, color) : 0; }
int default_str_to_rgb(Display *display, const char *text, XColor *color) {
  return SMOcvtSTRtoRGB(display, text, 0, color);
}
void default_message(int id) { DisplayMessage(SMO_main_widget, id); }
void default_beep() {
  if (SMO_main_widget && XtDisplay(SMO_main_widget)) XBell(XtDisplay(SMO_main_widget), 50);
}

// The initialisers are matched by position, so their order must follow the fields of WyseHost.
const WyseHost default_host = {default_load_font, default_perm_color, default_str_to_rgb, default_message,
                               std::realloc, default_beep};

}  // namespace

// The working copy that the control code calls through. The default stays const, so WyseResetHost
// can undo every replaced hook with one assignment.
WyseHost wyse_host = default_host;
void WyseResetHost() { wyse_host = default_host; }

// Grows a block by `increment` bytes and leaves `used` alone. A block with null data gets its
// first memory here. After a success the data may have moved, so pointers into it must be fetched
// again; after a failure the old data and capacity still stand.
int StretchDynablk(Dynablk *block, unsigned short increment) {
  unsigned capacity = block->capacity + increment;
  void *data = wyse_host.realloc(block->data, capacity);
  if (!data) {
    wyse_host.message(WYSE_MSG_MALLOC_FAILED);
    return 0;
  }
  block->data = static_cast<char *>(data);
  block->capacity = capacity;
  return 1;
}

// The zeroed record has only null blocks, so WyseFreeEdit can take it at any later failure.
WyseEdit *WyseNewEdit(Display *display) {
  auto *ed = static_cast<WyseEdit *>(std::calloc(1, sizeof(WyseEdit)));
  if (!ed) return nullptr;
  ed->display = display;
  ed->focus_state = 2;
  ed->fmt.behaviour = WYSE_NEW_BEHAVIOUR;
  ed->fmt.case_mode = 9;
  ed->fmt.normal_cursor = ed->fmt.hover_cursor = -1;
  ed->currency = '$';
  ed->decimal = '.';
  ed->thousands = ',';
  ed->false_char = 'F';
  ed->true_char = 'T';
  // Zero is a real text position, so "no selection" has to be set explicitly.
  ed->sel_start = ed->sel_end = WYSE_NONE;
  ed->flags = WYSE_F_INSERT | WYSE_F_EDITABLE | WYSE_F_DRAG_OK;
  ed->pending_pos = -1;
  ed->default_bg = -1;
  ed->display_flags = 1;
  if (!StretchDynablk(&ed->text, 1024)) {
    WyseFreeEdit(ed);
    return nullptr;
  }
  ed->text.data[0] = 0;
  // Row 0 of each table: white with the transparent mark, so text has no
  // painted background by default, and the default font.
  XColor white{};
  white.red = white.green = white.blue = 65535;
  white.flags = DoRed | DoGreen | DoBlue;
  if (WyseLoadColor(display, &ed->colors, white, 1, 1) == WYSE_NONE) {
    WyseFreeEdit(ed);
    return nullptr;
  }
  // A default font that cannot be loaded gives row 0 and does not stop the creation. The row goes
  // into attr[1] after SetDefaultAttr, so the values set below are the ones that stay.
  unsigned short font = WyseLoadFont(display, &ed->fonts, WYSE_DEFAULT_FONT);
  SetDefaultAttr(ed);
  ed->attr[2] = -1;
  ed->attr[3] = 0;
  ed->attr[8] = 10;
  ed->attr[1] = font;
  return ed;
}

void WyseFreeEdit(WyseEdit *ed) {
  if (!ed) return;
  std::free(ed->colors.data);
  WyseFreeFontTable(&ed->fonts);
  std::free(ed->runs.data);
  std::free(ed->fragments.data);
  std::free(ed->text.data);
  std::free(ed->spare_block.data);
  std::free(ed->line_starts.data);
  std::free(ed->mask);
  std::free(ed->scratch);
  if (ed->highlight) XDestroyRegion(ed->highlight);
  std::free(ed);
}

// Gives the one character at `position` the pending attributes, with their values taken from
// `attr`. The list itself is not emptied here.
void WyseApplyPending(WyseEdit *ed, unsigned position) {
  for (int i = 0; i < ed->pending_count && i < WYSE_PENDING_MAX; ++i) {
    int kind = ed->pending_kinds[i];
    if (kind >= 0 && kind < WYSE_KINDS) InsertAttribute(ed, position, position + 1, kind, ed->attr[kind]);
  }
}

// Removes [start, end) and closes the gap. With 10 characters, start 3 and end 20, end becomes 10,
// seven characters go, and length and caret are both 3. An empty range changes nothing, not even
// the flags.
void WyseDeleteRange(WyseEdit *ed, unsigned start, unsigned end, int carry) {
  unsigned length = ed->text.used;
  if (end > length) end = length;
  if (start >= end) return;
  if (carry) {
    int values[WYSE_KINDS];
    // Read before the text and runs shrink; afterwards `start` would name a different character.
    GetTextAttribute(ed, start, values, nullptr);
    ed->pending_count = 0;
    for (int kind = 0; kind < WYSE_KINDS; ++kind) SetAutoPos(ed, start, kind, values[kind]);
  }
  // The two ranges can overlap, hence memmove. The closing NUL is not part of the move and is
  // written again below.
  std::memmove(ed->text.data + start, ed->text.data + end, length - end);
  ed->text.used = length - (end - start);
  ed->text.data[ed->text.used] = 0;
  ed->caret = static_cast<unsigned short>(start < ed->text.used ? start : ed->text.used);
  // With no text left there is nothing for a run to cover, so the runs are dropped and the
  // defaults restored.
  if (ed->text.used) {
    ResizeAttribute(ed, start, -static_cast<int>(end - start));
  } else {
    ed->runs.used = 0;
    SetDefaultAttr(ed);
  }
  ed->sel_start = ed->sel_end = WYSE_NONE;
  ed->flags |= WYSE_F_STALE | WYSE_F_MODIFIED;
}

// Widens the selection, or the characters on both sides of the caret, to whole paragraphs. The end
// lies after the closing '\r': in "ab\rcd\ref" with the caret at 4 the result is [3, 6).
void GetParagraph(const WyseEdit *ed, unsigned *start, unsigned *end) {
  const char *text = WyseText(ed);
  unsigned length = ed->text.used;
  unsigned s, e;
  if (ed->sel_start != WYSE_NONE && ed->sel_start != ed->sel_end) {
    s = std::min<unsigned>(ed->sel_start, length);
    e = std::min<unsigned>(ed->sel_end, length);
  } else {
    unsigned caret = std::min<unsigned>(ed->caret, length);
    s = caret ? caret - 1 : 0;
    e = caret < length ? caret + 1 : caret;
  }
  unsigned p = s;
  for (s = 0; p >= 1; --p)
    if (text[p] == '\r') {
      s = p + 1;
      break;
    }
  // The search starts at the last character inside the range, so a selection that already ends
  // with '\r' does not take in the next paragraph.
  unsigned q = e ? e - 1 : 0;
  for (e = length; q < length; ++q)
    if (text[q] == '\r') {
      e = q + 1;
      break;
    }
  *start = s;
  *end = std::max(s, e);
}

// Kinds 7 and 8 apply to whole paragraphs, the others to the selection. With neither to work on,
// the value is only noted at the caret through SetAutoPos.
void WyseSetAttribute(WyseEdit *ed, int kind, int value) {
  unsigned start = ed->sel_start, end = ed->sel_end;
  if ((kind == 7 || kind == 8) && ed->text.used) GetParagraph(ed, &start, &end);
  if (start == WYSE_NONE)
    start = ed->caret;
  else
    InsertAttribute(ed, start, end, kind, value);
  SetAutoPos(ed, start, kind, value);
  ed->flags |= WYSE_F_STALE | WYSE_F_MODIFIED;
}

// In a text of 10 characters, 8 to 20 selects [8, 10), while 12 to 20 clears the selection and
// leaves the caret where it was.
void WyseSelect(WyseEdit *ed, unsigned start, unsigned end) {
  end = std::min(end, ed->text.used);
  if (start < end) {
    ed->sel_start = static_cast<unsigned short>(start);
    ed->sel_end = static_cast<unsigned short>(end);
    ed->caret = static_cast<unsigned short>(end);
  } else {
    ed->sel_start = ed->sel_end = WYSE_NONE;
    if (ed->highlight) {
      XDestroyRegion(ed->highlight);
      ed->highlight = nullptr;
    }
  }
  ed->flags |= WYSE_F_STALE;
}

// Deletes the selection, or else the character after the caret, and returns the length that
// remains. Attributes are carried over only for a single character or when the whole text goes.
unsigned WyseDelete(WyseEdit *ed) {
  unsigned length = ed->text.used;
  if (length == 0) return 0;
  if (ed->sel_start != WYSE_NONE && ed->sel_start != ed->sel_end) {
    bool whole = ed->sel_start == 0 && ed->sel_end >= length;
    WyseDeleteRange(ed, ed->sel_start, ed->sel_end, whole);
  } else if (ed->caret < length) {
    WyseDeleteRange(ed, ed->caret, ed->caret + 1u, 1);
  }
  return ed->text.used;
}
