// The rich-text control's message entry: every behaviour of the control is
// asked for with a numbered message. This file holds the messages that work
// on the text, runs, selection and stored blocks; painting follows the
// layout-stale flag.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "text/inputmask.h"
#include "text/richtext.h"
#include "text/wyseinput.h"

// WysEditProc takes a control, a message number and two parameters, and either answers from the
// control's fields or passes the work to a helper here or to the layout and painting code. The
// helpers edit one shared state: the text buffer with its closing 0, the attribute runs, the
// caret, the selection and the highlight region. An edit changes the text first, then the runs,
// then the caret and selection, and sets the stale flag so that layout follows. Some helpers stop
// at that flag and leave the repaint to the message that called them. Cut, copy and paste go
// through one clipboard block shared by all controls.
long (*WyseMessageProc)(WyseEdit *, unsigned, unsigned, long) = WysEditProc;

namespace {

// An unset start or two equal ends count as no selection. The order of the ends is not tested, so
// an end before the start still counts as one.
bool has_selection(const WyseEdit *ed) { return ed->sel_start != WYSE_NONE && ed->sel_start != ed->sel_end; }

// Frees the region without repainting what it covered, so the caller has to repaint; unhighlight
// is the variant that works on the screen.
void drop_highlight(WyseEdit *ed) {
  if (ed->highlight) {
    XDestroyRegion(ed->highlight);
    ed->highlight = nullptr;
  }
}

// The point of a mouse message: x in the low, y in the high 16 bits.
int point_x(long lparam) { return static_cast<short>(lparam & 0xFFFF); }
// The cast to short keeps the sign, which matters when a drag leaves the window: 0x0005FFFE is y 5
// and x -2, not x 65534.
int point_y(long lparam) { return static_cast<short>(lparam >> 16 & 0xFFFF); }

// Sets the flag only. Unlike repaint it invalidates nothing, so new text is not shown until
// someone redraws.
void set_dirty(WyseEdit *ed) { ed->flags |= WYSE_F_STALE; }

// Marks the layout stale and repaints the whole view now.
void repaint(WyseEdit *ed) { SetDirty(ed->draw_area, ed); }

// After the text changed around the caret: a highlight is taken off
// first (so it is repainted from the text it covered), then only the lines
// that changed are repainted and the caret placed again.
void unhighlight(WyseEdit *ed) { UnHighlightText(ed->draw_area, ed); }
// The caret is placed last because RedrawText makes the new layout from which its pixel position
// has to come.
void redraw_at_caret(WyseEdit *ed, int fast) {
  RedrawText(ed->draw_area, ed, ed->top_line, fast);
  UpdateCursor(ed->draw_area, ed, ed->caret);
}


void beep() {
  if (WyseBeepEnabled && wyse_host.beep) wyse_host.beep();
}

// The plain-text range: the selection when asked for and set, else the
// whole text.
void plain_range(const WyseEdit *ed, bool selection, unsigned *from, unsigned *to) {
  *from = 0;
  *to = ed->text.used;
  // The ends are sorted and cut to the text, so a selection from 7 back to 3 in a text of 5
  // characters gives 3 to 5.
  if (selection && has_selection(ed)) {
    *from = std::min<unsigned>(std::min(ed->sel_start, ed->sel_end), ed->text.used);
    *to = std::min<unsigned>(std::max(ed->sel_start, ed->sel_end), ed->text.used);
  }
}

// The size of a save block by its own header (the insert message gets no
// size with it).
std::size_t claimed_size(const void *data) {
  // Adds up four 16-bit section sizes from the header, in the byte order that IsSaveBlk reports:
  // the bytes 10 01 (hex) are 272 in little-endian order and 4097 in big-endian. Call it only for
  // data that IsSaveBlk has accepted.
  const auto *b = static_cast<const unsigned char *>(data);
  int old = 0, little = 1;
  IsSaveBlk(b, &old, &little);
  auto rd = [&](int at) { return little ? b[at] | b[at + 1] << 8 : b[at] << 8 | b[at + 1]; };
  std::size_t sections = std::size_t(rd(6)) + rd(8) + rd(10) + rd(12);
  return (old ? WYSE_OLD_HEADER : WYSE_SAVE_HEADER + 1) + sections;
}

// A size of 0 means the caller does not know it. A save block is then measured by its header,
// since it may contain zero bytes, while plain text must end with a 0 for strlen.
std::size_t content_size(const void *data, std::size_t given) {
  const auto *b = static_cast<const unsigned char *>(data);
  if (IsSaveBlk(b, nullptr, nullptr)) return given ? given : claimed_size(data);
  return given ? given : std::strlen(static_cast<const char *>(data));
}

// The insert message: a selection goes first (carrying its attributes),
// then the content goes in at the caret.
void insert_content(WyseEdit *ed, const void *data, std::size_t size) {
  if (has_selection(ed)) WyseDeleteRange(ed, ed->sel_start, ed->sel_end, 1);
  InsertText(ed, data, content_size(data, size));
  if (ed->highlight) {   // dropped without repainting
    XDestroyRegion(ed->highlight);
    ed->highlight = nullptr;
  }
  // The old offsets no longer fit the changed text, so the selection is unset. Nothing is
  // repainted here; the messages that lead here do it afterwards.
  ed->sel_start = ed->sel_end = WYSE_NONE;
  ed->flags |= WYSE_F_STALE | WYSE_F_MODIFIED;
}

long get_attributes(WyseEdit *ed, unsigned back, int *out) {
  unsigned length = ed->text.used;
  unsigned ref = ed->sel_start != WYSE_NONE ? ed->sel_start : ed->caret;
  if (back) ref = ref ? ref - 1 : ed->sel_end;
  // A caret behind the last character has no attributes of its own, so the last character answers:
  // in a text of 5, position 5 becomes 4.
  if (length && ref >= length) ref = length - 1;
  GetTextAttribute(ed, ref, out, nullptr);
  // Attributes chosen at a bare caret are not in any run yet. They are laid over the result, so
  // that the caller sees what the next typed character will get.
  if (static_cast<int>(ref) == ed->pending_pos && ed->pending_count && ed->sel_end == WYSE_NONE)
    for (int i = 0; i < ed->pending_count && i < WYSE_PENDING_MAX; ++i) out[ed->pending_kinds[i]] = ed->attr[ed->pending_kinds[i]];
  return 1;
}

// Overwrites character by character, which leaves the runs of the overwritten part alone, and then
// settles the difference. For the selection 2 to 5, "ab" fills 2 and 3 and deletes 4 to 5; "abcde"
// fills all three places and inserts "de" at 5.
long replace_selection(WyseEdit *ed, const char *s) {
  if (!has_selection(ed)) return 1;
  unsigned start = ed->sel_start, end = std::min<unsigned>(ed->sel_end, ed->text.used);
  while (*s && start < end) ed->text.data[start++] = *s++;
  if (*s) {
    // The selection must be unset before insert_content, which would otherwise delete the
    // characters just written.
    ed->caret = static_cast<unsigned short>(start);
    ed->sel_start = ed->sel_end = WYSE_NONE;
    insert_content(ed, s, std::strlen(s));
  } else if (start < end) {
    WyseDeleteRange(ed, start, end, 1);
  }
  if (ed->highlight) {
    XDestroyRegion(ed->highlight);
    ed->highlight = nullptr;
  }
  ed->sel_start = ed->sel_end = WYSE_NONE;
  ed->flags |= WYSE_F_STALE | WYSE_F_MODIFIED;
  return 1;
}

long append_char(WyseEdit *ed, unsigned c) {
  if (ed->text.used >= WYSE_MAX_TEXT) {
    beep();
    return c;
  }
  // The extra 1 keeps room for the closing 0. The buffer is reached through ed->text.data
  // afterwards, as growing may move it.
  if (ed->text.used + 1 >= ed->text.capacity && !StretchDynablk(&ed->text, 1024)) return 1;
  unsigned at = ed->text.used;
  ed->caret = static_cast<unsigned short>(at);
  ed->text.data[at] = static_cast<char>(c);
  ed->text.used++;
  ed->text.data[ed->text.used] = 0;   // the text always ends with a 0
  ResizeAttribute(ed, at, 1);
  // The runs already cover the new character here, so attributes waiting for this position can be
  // put on it.
  if (static_cast<int>(ed->caret) == ed->pending_pos && ed->pending_count) WyseApplyPending(ed, at);
  ed->caret = static_cast<unsigned short>(at + 1);
  ed->flags |= WYSE_F_STALE;
  return c;
}

long set_selection(WyseEdit *ed, unsigned start, unsigned end) {
  // True when the range is empty, reversed or starts at or behind the end of the text: nothing can
  // be selected, so the old highlight is taken off.
  if (start >= std::min(end, ed->text.used)) unhighlight(ed);
  WyseSelect(ed, start, end);
  if (ed->sel_start != WYSE_NONE) UpdateCursor(ed->draw_area, ed, ed->sel_end);
  repaint(ed);
  return 1;
}

long delete_at_caret(WyseEdit *ed) {
  if (!ed->text.used) return 0;
  unhighlight(ed);
  unsigned left = WyseDelete(ed);
  redraw_at_caret(ed, 0);
  return left;
}

// A drop from another control: the caret goes under the point and the
// clipboard is pasted there.
long drop_here(WyseEdit *ed, long point) {
  unhighlight(ed);
  // Unset before the paste, because message 770 deletes an existing selection first and would
  // remove text the drop was not aimed at.
  ed->sel_start = ed->sel_end = WYSE_NONE;
  unsigned at = CursorByXY(ed->draw_area, ed, static_cast<short>(point & 0xFFFF), static_cast<short>(point >> 16 & 0xFFFF));
  ed->caret = static_cast<unsigned short>(std::min<unsigned>(at, ed->text.used));
  WysEditProc(ed, 770, 0, 0);
  return 1;
}

// The old highlight goes in either case; show only decides whether a new one is drawn. The range
// holds its first position in the low half: 0x00050002 means 2 to 5.
long show_highlight(WyseEdit *ed, unsigned show, unsigned range) {
  unhighlight(ed);
  if (show) HighlightText(ed->draw_area, ed, range & 0xFFFF, range >> 16);
  return 1;
}

// The clipboard of the rich-text controls: one save block, theirs alone
// (it is not the X selection).
unsigned char *clipboard = nullptr;
// Meaningful only while clipboard is not null; the two are changed together.
unsigned clipboard_size = 0;

}  // namespace

// The old block is freed first, so a failed bundling leaves the clipboard empty. The result is 1
// either way.
int PutClipboard(WyseEdit *ed) {
  std::free(clipboard);
  clipboard = nullptr;
  clipboard_size = 0;
  if (!WyseBundleSaveBlk(ed, WYSE_PACK_SELECTION, &clipboard, &clipboard_size)) clipboard = nullptr;
  return 1;
}

int GetClipboard(WyseEdit *ed) {
  if (!clipboard) {
    beep();
    return 0;
  }
  if (ed->sel_start != ed->sel_end && ed->sel_start != WYSE_NONE) ed->caret = ed->sel_start;
  // The length before the paste is kept because the block's own size says nothing direct about its
  // characters. The growth gives the new selection: 3 characters pasted at 4 select 4 to 7.
  unsigned before = ed->text.used;
  unsigned at = std::min<unsigned>(ed->caret, before);
  if (!WyseUnBundleSaveBlk(ed, clipboard, clipboard_size, WYSE_UNPACK_KEEP)) return 0;
  ed->sel_start = static_cast<unsigned short>(at);
  ed->sel_end = static_cast<unsigned short>(at + (ed->text.used - before));
  return 1;
}

void WyseClearClipboard() {
  std::free(clipboard);
  clipboard = nullptr;
  clipboard_size = 0;
}

// Mode 2 measures the selection, or the whole text if none is set; other modes measure the whole
// text. "ab\rc" gives 4 + 1 + 1 = 6.
unsigned _AscLen(const WyseEdit *ed, int mode) {
  unsigned from, to;
  plain_range(ed, mode == 2, &from, &to);
  unsigned returns = static_cast<unsigned>(std::count(WyseText(ed) + from, WyseText(ed) + to, '\r'));
  // Each carriage return is copied with a line feed after it: the length
  // is what the copy writes, and one for its 0.
  return to - from + returns + 1;
}

// Writes at most size - 1 characters and a 0, and returns the count without the 0. A buffer of
// _AscLen bytes for the same mode holds everything; with 4 bytes, "ab\rc" is cut after the
// carriage return and its line feed is lost.
unsigned _AscPut(const WyseEdit *ed, unsigned size, char *buffer, int mode) {
  if (!size || !buffer) return 0;
  unsigned from, to;
  plain_range(ed, mode == 2, &from, &to);
  const char *text = WyseText(ed);
  unsigned n = 0;
  for (unsigned i = from; i < to && n < size - 1; ++i) {
    buffer[n++] = text[i];
    if (text[i] == '\r' && n < size - 1) buffer[n++] = '\n';
  }
  buffer[n] = 0;
  return n;
}

// Compares bytes, so case matters. The bound i + n <= length keeps memcmp inside the text, and an
// empty pattern matches at start if that is not past the end.
long QuickSearch(const char *text, unsigned start, unsigned length, const char *s, unsigned n) {
  for (unsigned i = start; i + n <= length; ++i)
    if (std::memcmp(text + i, s, n) == 0) return i;
  return -1;
}

long WordSearch(const char *, unsigned) { return -1; }

int WyseEnterChar(WyseEdit *ed, int c) {
  if (c == 8 || c == 27) return 0;
  ed->flags |= WYSE_F_MODIFIED;
  // With a highlighted selection the character goes in at its end; the selected text itself is not
  // removed here. Message 258 deletes it before the key handler runs.
  if (ed->highlight && ed->sel_end != WYSE_NONE) ed->caret = ed->sel_end;
  unsigned length = ed->text.used;
  unsigned at = std::min<unsigned>(ed->caret, length);
  // Overwrite mode still inserts at the end of the text and before a carriage return, so typing
  // never swallows a line break.
  bool insert = (ed->flags & WYSE_F_INSERT) || at == length || ed->text.data[at] == '\r';
  if (insert && length >= WYSE_MAX_TEXT) {
    beep();
    return 0;
  }
  if (length + 2 >= ed->text.capacity && !StretchDynablk(&ed->text, 1024)) return 0;
  if (insert) {
    // The count includes the closing 0: with 5 characters and the caret at 2, 4 bytes move up by
    // one.
    std::memmove(ed->text.data + at + 1, ed->text.data + at, length - at + 1);
    ed->text.data[at] = static_cast<char>(c);
    ed->text.used++;
    ResizeAttribute(ed, at, 1);
  } else {
    ed->text.data[at] = static_cast<char>(c);
  }
  ed->text.data[ed->text.used] = 0;
  if (static_cast<int>(at) == ed->pending_pos && ed->pending_count) WyseApplyPending(ed, at);
  ed->caret = static_cast<unsigned short>(at + 1);
  ed->sel_start = ed->sel_end = WYSE_NONE;
  set_dirty(ed);
  return 1;
}

long WysEditProc(WyseEdit *ed, unsigned message, unsigned wparam, long lparam) {
  // Without a control, the two messages that return a text length or buffer size answer 0 and all
  // others 1.
  if (!ed) return message == 13 || message == 14 ? 0 : 1;
  message &= 0xFFFF;
  wparam &= 0xFFFF;
  bool editable = ed->flags & WYSE_F_EDITABLE;
  switch (message) {
    case 8:
      if (editable) EnableCursor(ed->draw_area, ed, 0);
      unhighlight(ed);
      return 1;
    case 12:
    case 1088:
      if (lparam) RestoreText(ed, reinterpret_cast<const void *>(lparam), content_size(reinterpret_cast<const void *>(lparam), wparam));
      repaint(ed);
      return 1;
    case 13:
      _AscPut(ed, wparam, reinterpret_cast<char *>(lparam), 0);
      // The answer is the buffer size passed in, not the number of characters copied.
      return wparam;
    case 14:
      return _AscLen(ed, 0);
    case 256:
      return WyseKeyDown(ed, wparam);
    case 258:
      if (!editable) return 1;
      if (ed->highlight && has_selection(ed)) {
        unhighlight(ed);
        WyseDeleteRange(ed, ed->sel_start, ed->sel_end, 1);
        redraw_at_caret(ed, 0);
      }
      unhighlight(ed);
      KeyHandler(ed, static_cast<int>(wparam));
      return 1;
    case 512:
      if (editable && (wparam & 1)) DoMouseSel(ed, point_x(lparam), point_y(lparam));
      return 1;
    case 513:
      if (editable) StartMouseSel(ed, point_x(lparam), point_y(lparam));
      return 1;
    case 514:
      EndMouseSel(ed, point_x(lparam), point_y(lparam));
      return 1;
    case 515:
      if (editable) SuperSelect(ed, wparam);
      return 1;
    case 768:
    case 769:
    case 771:
      // 768 stores and deletes, 769 only stores, 771 only deletes. Storing has to come first,
      // since it reads the selection that the deletion removes.
      if (ed->sel_start == ed->sel_end) return 1;
      if (message != 771) PutClipboard(ed);
      if (message != 769 && has_selection(ed)) {
        unhighlight(ed);
        WyseDeleteRange(ed, ed->sel_start, ed->sel_end, 0);
        redraw_at_caret(ed, 0);
      }
      return 1;
    case 770:
      if (has_selection(ed)) {
        unhighlight(ed);
        WyseDeleteRange(ed, ed->sel_start, ed->sel_end, 1);
      }
      drop_highlight(ed);
      GetClipboard(ed);
      repaint(ed);
      UpdateCursor(ed->draw_area, ed, ed->caret);
      // Otherwise a character typed later at the remembered position would still take the waiting
      // attributes.
      ed->pending_count = 0;
      ed->flags |= WYSE_F_MODIFIED;
      return 1;
    case 1025: case 1026: case 1027: case 1028: case 1029: case 1031: case 1032:
      // The attribute kind is the message number less 1024, so 1028 sets kind 4, the one that
      // message 1086 reads back.
      WyseSetAttribute(ed, static_cast<int>(message - 1024), static_cast<int>(lparam));
      repaint(ed);
      return 1;
    case 1072:
      // The sense is inverted: a nonzero wparam makes the control read-only.
      if (wparam) ed->flags &= static_cast<unsigned short>(~WYSE_F_EDITABLE);
      else ed->flags |= WYSE_F_EDITABLE;
      return 1;
    case 1073:
      return set_selection(ed, static_cast<unsigned>(lparam) & 0xFFFF, static_cast<unsigned>(lparam) >> 16 & 0xFFFF);
    case 1074:
      return delete_at_caret(ed);
    case 1075:
      if (lparam) insert_content(ed, reinterpret_cast<const void *>(lparam), 0);
      repaint(ed);
      return 1;
    case 1076:
      ed->wrap_width = static_cast<short>(wparam);
      repaint(ed);
      return 1;
    case 1077:
      return GetSaveBlkSize(ed, WYSE_PACK_ALL);
    case 1079:
      return 0;   // the clipboard format number, which nothing sets
    case 1081:
      return get_attributes(ed, wparam, reinterpret_cast<int *>(lparam));
    case 1083:
      return ed->flags & WYSE_F_MODIFIED;
    case 1084:
      return reinterpret_cast<long>(SaveText(ed, nullptr, nullptr));
    case 1085:
      return static_cast<long>(static_cast<unsigned>(ed->sel_end) << 16 | ed->sel_start);
    case 1086: {
      int values[WYSE_KINDS];
      GetTextAttribute(ed, wparam == 0xFFFF ? ed->caret : wparam, values, nullptr);
      return values[4];
    }
    case 1090: {
      auto *r = reinterpret_cast<const short *>(lparam);
      // Four shorts: left, top, right, bottom. A right edge of 0 or less is ignored and the old
      // view stays.
      if (!r || r[2] <= 0) return 1;
      ed->view_left = r[0];
      ed->view_top = r[1];
      ed->view_right = r[2];
      ed->view_bottom = r[3];
      // Measured from the window's origin, not from the left edge: a right edge of 300 gives 298.
      ed->wrap_width = static_cast<short>(std::max(1, r[2] - 2));
      repaint(ed);
      return 1;
    }
    case 1091:
      if (wparam) ed->flags |= WYSE_F_MODIFIED;
      else ed->flags &= static_cast<unsigned short>(~WYSE_F_MODIFIED);
      return 1;
    case 1093:
      ed->caret = static_cast<unsigned short>(std::min<unsigned>(static_cast<unsigned>(lparam) & 0xFFFF, ed->text.used));
      unhighlight(ed);
      ed->sel_start = ed->sel_end = WYSE_NONE;
      UpdateCursor(ed->draw_area, ed, ed->caret);
      return 1;
    case 1094: {
      const char *s = reinterpret_cast<const char *>(lparam);
      if (!s) return -1;
      unsigned start = wparam > ed->text.used ? 0 : wparam;
      long at = QuickSearch(WyseText(ed), start, ed->text.used, s, static_cast<unsigned>(std::strlen(s)));
      // No match is answered as 0xFFFFFFFF, which differs from -1 where long has 64 bits; a null
      // pattern does return -1.
      return at < 0 ? 0xFFFFFFFFL : at;
    }
    case 1095:
      if (lparam && replace_selection(ed, reinterpret_cast<const char *>(lparam))) repaint(ed);
      return 1;
    case 1096:
      // This is the control's own buffer, not a copy, so the pointer may stop being valid once the
      // text grows.
      return reinterpret_cast<long>(ed->text.data);
    case 1097:
      // 0xFFFF changes nothing and only asks for the current mode.
      if (wparam != 0xFFFF) {
        if (wparam) ed->flags |= WYSE_F_INSERT;
        else ed->flags &= static_cast<unsigned short>(~WYSE_F_INSERT);
      }
      return ed->flags & WYSE_F_INSERT ? 1 : 0;
    case 1098:
      return wparam & 0x1001;
    case 1101:
      return append_char(ed, wparam);
    case 1102:
      // Counts stored characters only, while 1103 adds the line feeds and the closing 0 of a copy.
      return has_selection(ed) ? ed->sel_end - ed->sel_start : ed->text.used;
    case 1103:
      return _AscLen(ed, 2);
    case 1104:
      _AscPut(ed, wparam, reinterpret_cast<char *>(lparam), 2);
      return wparam;
    case 1105:
      return ed->caret;
    case 1106:
      RedrawText(ed->draw_area, ed, ed->top_line, wparam ? 1 : 0);
      return 1;
    case 1107:
      if (wparam) ed->flags |= WYSE_F_DRAG_OK;
      else ed->flags &= static_cast<unsigned short>(~WYSE_F_DRAG_OK);
      return 1;
    case 1108:
      return 0;
    case 1109:
      ed->spare_word = static_cast<unsigned short>(wparam);
      return 1;
    case 1099:
      return drop_here(ed, lparam);
    case 1112:
      return CursorByXY(ed->draw_area, ed, static_cast<short>(lparam & 0xFFFF), static_cast<short>(lparam >> 16 & 0xFFFF));
    case 1113:
      return GetAttributeRange(ed, wparam, static_cast<int>(lparam));
    case 1121: {
      long at = WordSearch(reinterpret_cast<const char *>(lparam), wparam);
      return at < 0 ? 0xFFFFFFFFL : at;
    }
    case 1122:
      return SearchTextAttribute(ed, wparam, static_cast<int>(lparam));
    case 1123:
      return show_highlight(ed, wparam, static_cast<unsigned>(lparam));
    default:
      return 0;
  }
}
