// Keys on a rich-text control: characters go in at the caret, movement keys
// move it (extending the selection with Shift), editing keys delete, cut,
// copy and paste; the text scrolls by lines and pages, from the keys and
// from the control's vertical scroll bar.
#include <algorithm>

#include <X11/keysym.h>
#include <Xm/ScrollBar.h>
#include <Xm/Xm.h>

#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "text/inputmask.h"
#include "text/wyseinput.h"

namespace {

// A packed range has a start below its end, so its halves differ and the high one is not zero; it
// can equal neither this value nor 0, and WyseKeyDown can tell the three results of KeyInterpreter
// apart.
constexpr unsigned long NO_SELECTION = 0xFFFFFFFFul;
constexpr unsigned B_RETURN_ENTERS = 0x01000000u;   // Return enters a paragraph mark

// Equal ends count as no selection: a plain click leaves sel_start and sel_end at the same
// character as an anchor.
bool has_selection(const WyseEdit *ed) { return ed->sel_start != WYSE_NONE && ed->sel_start != ed->sel_end; }
bool editable(const WyseEdit *ed) { return ed->flags & WYSE_F_EDITABLE; }
bool shift_held() { return WyseMsgMods & WYSE_MOD_SHIFT; }
bool control_held() { return WyseMsgMods & WYSE_MOD_CONTROL; }

const WyseFragment *fragments(const WyseEdit *ed) { return reinterpret_cast<const WyseFragment *>(ed->fragments.data); }
// Both must hold before ed->line[] and the fragment array may be indexed.
bool has_fragments(const WyseEdit *ed) { return ed->lines && ed->fragments.used; }

void bell(WyseEdit *ed) {
  if (!WyseBeepEnabled) return;
  if (ed->display)
    XBell(ed->display, 50);
  else if (wyse_host.beep)
    wyse_host.beep();
}

// Resets only the offsets. What is painted stays until UnHighlightText runs, which WyseKeyDown
// does on NO_SELECTION.
void clear_selection(WyseEdit *ed) { ed->sel_start = ed->sel_end = WYSE_NONE; }

// The line record holding the caret (0 when nothing is laid out).
int caret_line(const WyseEdit *ed) {
  int f = CursorToFragment(ed, ed->caret);
  return f < 0 ? 0 : fragments(ed)[f].line;
}

// The editing messages repaint what they change and place the caret.
void send(WyseEdit *ed, unsigned message) { WysEditProc(ed, message, 0, 0); }

void delete_key(WyseEdit *ed) {
  // BackSpace comes here too, after KeyInterpreter has moved the caret back one character, so both
  // keys then delete in the same way. Shift picks message 768 in place of 1074 for either key.
  if (!editable(ed)) return;
  send(ed, shift_held() ? 768 : 1074);
}

// Word moves: left over spaces, then over the word, stopping at the space
// before it; right over the word, then past one space.
unsigned word_left(const WyseEdit *ed, unsigned p) {
  // Unsigned bytes keep Latin-1 letters above 127 from testing as blanks. In "ab cd" with the
  // caret at 5, the caller passes 4; the scan runs back over "dc" and stops at 2, the space.
  const auto *t = reinterpret_cast<const unsigned char *>(WyseText(ed));
  while (p > 0 && t[p] <= 32) --p;
  while (p > 0 && t[p] > 32) --p;
  return p;
}
unsigned word_right(const WyseEdit *ed, unsigned p) {
  // In "ab cd" with the caret at 0, the caller passes 1; the scan stops at the space at 2 and the
  // step past it gives 3.
  const auto *t = reinterpret_cast<const unsigned char *>(WyseText(ed));
  unsigned length = ed->text.used;
  while (p < length && t[p] > 32) ++p;
  if (p < length) ++p;
  return p;
}

// Low half start, high half end, in whichever order they come: 10 and 3 give 3 | 10 << 16 =
// 0xA0003. Both offsets must fit in 16 bits.
unsigned pack_range(unsigned a, unsigned b) { return std::min(a, b) | std::max(a, b) << 16; }

// The character a key press enters, case-converted as the control asks:
// 10 upper case, 11 lower case (Latin-1 letters too).
unsigned char convert_case(const WyseEdit *ed, unsigned char c) {
  // Upper and lower case lie 0x20 apart in Latin-1, so 0xE9 becomes 0xC9. 0xF7 here and 0xD7 below
  // are the division and multiplication signs, which have no case.
  if (ed->fmt.case_mode == 10 && ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c != 0xF7))) return c - 0x20;
  if (ed->fmt.case_mode == 11 && ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF && c != 0xD7))) return c + 0x20;
  return c;
}

}  // namespace

// Editing keys act at once and return 0. A movement key only sets its target P and a direction;
// the common tail then moves the caret and either returns the extended range or clears the
// selection. Nothing is highlighted here: that is left to the caller.
unsigned long KeyInterpreter(WyseEdit *ed, unsigned keysym) {
  // BackSpace and Delete take only a selection the person sees: one that
  // is set without being shown (the text a paste brought in) would vanish
  // whole where one character was meant.
  if ((keysym == WYSE_K_BACKSPACE || keysym == WYSE_K_DELETE) && !ed->highlight && has_selection(ed))
    clear_selection(ed);
  const unsigned length = ed->text.used;
  const unsigned caret = std::min<unsigned>(ed->caret, length);
  const bool sel = has_selection(ed);
  // Without a selection both ends are the caret, so the same range rules serve for starting a
  // selection and for extending one.
  const unsigned S = sel ? ed->sel_start : caret, E = sel ? ed->sel_end : caret;
  enum { TOWARD_START, TOWARD_END, FROM_START, FROM_END } direction;
  unsigned P;
  switch (keysym) {
    case WYSE_K_SHIFT_L:
    case WYSE_K_CONTROL_L:
      return 0;
    case 0xFF09: case 0xFF0A: case 0xFF0B: case WYSE_K_RETURN:
      // Only takes away a selection that is shown; the character itself is entered separately,
      // through WYSE_CHAR.
      if (ed->highlight && sel) send(ed, 1074);
      return 0;
    case WYSE_K_BACKSPACE:
      // The caret steps back first because the deletion works from the caret. At position 0 there
      // is nothing before it, and only a selection can be deleted.
      if (caret > 0) {
        ed->caret = static_cast<unsigned short>(caret - 1);
        delete_key(ed);
      } else if (sel) {
        delete_key(ed);
      } else {
        clear_selection(ed);
      }
      return 0;
    case WYSE_K_DELETE:
      delete_key(ed);
      return 0;
    case WYSE_K_INSERT:
      if (!editable(ed)) return 0;
      // Shift is tested first, so it wins when Control is held as well. Without either, the key
      // flips between inserting and overwriting.
      if (shift_held())
        send(ed, 770);
      else if (control_held())
        WysEditProc(ed, 769, 0, 0);
      else
        ed->flags ^= WYSE_F_INSERT;
      return 0;
    case WYSE_K_HOME:
      direction = FROM_START;
      if (control_held() || !has_fragments(ed))
        P = 0;
      else
        P = fragments(ed)[ed->line[caret_line(ed)].first_fragment].start;
      break;
    case WYSE_K_END:
      direction = FROM_END;
      // The end of a laid-out line is found by asking for the character at the view's right edge
      // on that line.
      if (control_held() || !has_fragments(ed))
        P = length;
      else
        P = CursorByXY(ed->draw_area, ed, ed->view_right, ed->line[caret_line(ed)].y);
      break;
    case WYSE_K_LEFT:
      // Returning 0 here, rather than NO_SELECTION, leaves an existing selection and its highlight
      // as they are.
      if (caret == 0) return 0;
      direction = TOWARD_START;
      P = control_held() ? word_left(ed, caret - 1) : caret - 1;
      break;
    case WYSE_K_RIGHT:
      if (caret >= length) return 0;
      direction = TOWARD_END;
      P = control_held() ? word_right(ed, caret + 1) : caret + 1;
      break;
    case WYSE_K_UP: {
      if (caret == 0) return 0;
      direction = TOWARD_START;
      int x;
      PosToCursor(ed->draw_area, ed, caret, &x);
      int l = caret_line(ed);
      if (l > 0)
        P = CursorByXY(ed->draw_area, ed, x, ed->line[l - 1].y);
      else if (ScrollUp(ed->draw_area, ed, 1))
        P = CursorByXY(ed->draw_area, ed, x, ed->line[0].y);
      else
        P = ed->first_visible;
      break;
    }
    case WYSE_K_DOWN: {
      if (!has_fragments(ed)) return 0;
      direction = TOWARD_END;
      int x;
      PosToCursor(ed->draw_area, ed, caret, &x);
      int l = caret_line(ed);
      // The next line must fit wholly in the view; one that is cut off at the bottom is scrolled
      // to instead.
      if (l + 1 < ed->lines && ed->line[l + 1].y + ed->line[l + 1].height <= ed->view_bottom)
        P = CursorByXY(ed->draw_area, ed, x, ed->line[l + 1].y);
      else if (ScrollDown(ed->draw_area, ed, 1))
        P = CursorByXY(ed->draw_area, ed, x, ed->line[std::min(l, ed->lines - 1)].y);
      else
        P = CursorByXY(ed->draw_area, ed, ed->view_right, ed->line[l].y);
      break;
    }
    case WYSE_K_PRIOR:
      // Already at the very top: there is nowhere to go, and the selection is dropped.
      if (ed->top_line == 0 && ed->first_visible == 0) {
        clear_selection(ed);
        return NO_SELECTION;
      }
      direction = FROM_START;
      ScrollUp(ed->draw_area, ed, std::max<unsigned>(ed->lines, 1));
      P = ed->first_visible;
      break;
    case WYSE_K_NEXT:
      // Nothing to do once the end of the text is laid out. With fewer than two lines, lines - 1
      // would scroll by nothing. A view of 12 lines moves by 11.
      if (!(ed->end_laid_out < length && ed->lines >= 2)) return 0;
      direction = FROM_END;
      ScrollDown(ed->draw_area, ed, ed->lines - 1u);
      // Read after the scroll, since the new layout sets it.
      P = ed->end_laid_out;
      break;
    default:
      clear_selection(ed);
      return NO_SELECTION;
  }
  P = std::min(P, length);
  UpdateCursor(ed->draw_area, ed, P);
  ed->caret = static_cast<unsigned short>(P);
  unsigned a, b;
  // The side of the selection that moves depends on where P lands. With 4..9 selected and the
  // caret at 9, Shift+Left gives P = 8, above S, so 4..8 remains; with the caret at 4, P = 3 gives
  // 3..9. To the right, P = 10 gives 4..10, while P = 5 from the left end gives 5..9. Home and End
  // keep the far end and replace the near one.
  switch (direction) {
    case TOWARD_START:
      if (P > S) a = S, b = P;
      else a = P, b = E;
      break;
    case TOWARD_END:
      if (P > E) a = S, b = P;
      else a = P, b = E;
      break;
    case FROM_START:
      a = P, b = E;
      break;
    default:
      a = S, b = P;
      break;
  }
  if (a != b && editable(ed) && shift_held()) return pack_range(a, b);
  clear_selection(ed);
  return NO_SELECTION;
}

long WyseKeyDown(WyseEdit *ed, unsigned keysym) {
  if (!editable(ed)) return 1;
  // Keys from the keypad, function and modifier keys on leave the text
  // alone: only Delete and a space take a selection with them (pressing
  // Shift to extend a selection must not destroy it).
  if (keysym == 0x20) {
    // Carry is 1 so that what is typed next keeps the look of the text it replaces.
    if (ed->highlight && has_selection(ed)) CharDelete(ed, 1);
    return 1;
  }
  if (keysym >= 0xFF6A && keysym != WYSE_K_DELETE) return 1;
  unsigned long r = KeyInterpreter(ed, keysym);
  // An editing key has already repainted what it changed, so the highlight is left alone.
  if (r == 0) return 1;
  if (r == NO_SELECTION) {
    UnHighlightText(ed->draw_area, ed);
    return 1;
  }
  HighlightText(ed->draw_area, ed, r & 0xFFFF, r >> 16 & 0xFFFF);
  return 1;
}

void KeyHandler(WyseEdit *ed, int c) {
  // Backspace and Escape arrive as characters too; BackSpace is handled as a key in
  // KeyInterpreter.
  if (c == 8 || c == 27) return;
  SMOmodified = 1;
  // Typing goes in behind a selection that is shown.
  if (ed->highlight && ed->sel_end != WYSE_NONE) ed->caret = ed->sel_end;
  const unsigned at = std::min<unsigned>(ed->caret, ed->text.used);
  // This and last_visible are taken before the character goes in, because entering it changes the
  // text they describe.
  const bool pending = static_cast<int>(at) == ed->pending_pos && ed->pending_count;
  const unsigned last_visible = ed->last_visible;
  if (!WyseEnterChar(ed, c)) return;
  // The redraw works out the caret's line as it was before the character.
  const unsigned after = ed->caret;
  ed->caret = static_cast<unsigned short>(at);
  // Typing past the last visible character needs a scroll by one line; otherwise a redraw from the
  // top line is enough.
  if (at > last_visible && last_visible < ed->text.used && ed->lines)
    ScrollDown(ed->draw_area, ed, 1);
  else
    RedrawText(ed->draw_area, ed, ed->top_line, !pending && c != '\r');
  // Put back only after the redraw, which needed the earlier position.
  ed->caret = static_cast<unsigned short>(after);
  UpdateCursor(ed->draw_area, ed, after);
  clear_selection(ed);
}

void CharDelete(WyseEdit *ed, int carry) {
  SMOmodified = 1;
  if (!has_selection(ed)) return;
  WyseDeleteRange(ed, ed->sel_start, ed->sel_end, carry);
  RedrawText(ed->draw_area, ed, ed->top_line, 0);
  UnHighlightText(ed->draw_area, ed);
  UpdateCursor(ed->draw_area, ed, ed->caret);
  ed->flags |= WYSE_F_MODIFIED;
}

void WyseSetScrollBarWidth(Widget scroll_bar, WyseEdit *ed) {
  if (!scroll_bar || !ed->scrolled) return;
  Dimension shadow = 0;
  XtVaGetValues(ed->scrolled, XmNshadowThickness, &shadow, nullptr);
  // Five times the shadow, within limits: a shadow of 2 gives 10, raised to 15; a shadow of 4
  // gives 20.
  int width = std::clamp(5 * static_cast<int>(shadow), 15, 250);
  XtVaSetValues(scroll_bar, XmNwidth, width, nullptr);
  if (ed->owner && ed->owner->width > 0 && ed->owner->height > 0)
    XtVaSetValues(ed->scrolled, XmNwidth, ed->owner->width, XmNheight, ed->owner->height, nullptr);
}

void WyseScrollReason(WyseEdit *ed, int reason, int value) {
  if (!ed->lines) return;
  const unsigned length = ed->text.used;
  // Scroll bar values are character offsets, not line numbers, so they are held within 0 and the
  // text length.
  const unsigned to = static_cast<unsigned>(std::clamp<int>(value, 0, static_cast<int>(length)));
  switch (reason) {
    case XmCR_VALUE_CHANGED:
      ed->flags &= static_cast<unsigned short>(~WYSE_F_SLIDER);
      UpdateCursor(ed->draw_area, ed, to);
      break;
    case XmCR_INCREMENT:
      // The caret is put on the last laid-out character so that the Down key finds no line below
      // it and has to scroll. The decrement case does the same with the first visible character
      // and Up.
      ed->caret = static_cast<unsigned short>(ed->end_laid_out ? ed->end_laid_out - 1 : 0);
      // The result is ignored in all these cases: the highlight is taken off at the end whatever
      // KeyInterpreter returns.
      KeyInterpreter(ed, WYSE_K_DOWN);
      break;
    case XmCR_DECREMENT:
      ed->caret = ed->first_visible;
      KeyInterpreter(ed, WYSE_K_UP);
      break;
    case XmCR_PAGE_INCREMENT:
      KeyInterpreter(ed, WYSE_K_NEXT);
      break;
    case XmCR_PAGE_DECREMENT:
      KeyInterpreter(ed, WYSE_K_PRIOR);
      break;
    case XmCR_TO_TOP:
      UpdateCursor(ed->draw_area, ed, 0);
      break;
    case XmCR_TO_BOTTOM:
      UpdateCursor(ed->draw_area, ed, length);
      break;
    case XmCR_DRAG:
      // The caret stays off while the slider moves.
      if (!(ed->flags & WYSE_F_SLIDER)) {
        WyseHideCaret(ed->draw_area, ed);
        ed->flags |= WYSE_F_SLIDER;
      }
      UpdateCursor(ed->draw_area, ed, to);
      // Leaves before WyseUpdateScrollBar, so the bar is not set from the text while the person is
      // still moving it.
      return;
    default:
      return;
  }
  WyseUpdateScrollBar(ed);
  UnHighlightText(ed->draw_area, ed);
}

namespace {

void scroll_cb(Widget, XtPointer client, XtPointer call) {
  auto *cb = static_cast<XmScrollBarCallbackStruct *>(call);
  WyseScrollReason(static_cast<WyseEdit *>(client), cb->reason, cb->value);
}

// Shared by init and disable so that the same callbacks are added and removed. Motif reports a
// step or page through the value-changed list when its own list is empty, so each is registered to
// arrive with its own reason.
const char *const SCROLL_LISTS[] = {XmNvalueChangedCallback,     XmNincrementCallback, XmNdecrementCallback,
                                    XmNpageIncrementCallback,    XmNpageDecrementCallback, XmNtoTopCallback,
                                    XmNtoBottomCallback,         XmNdragCallback};

}  // namespace

void WyseScrollInit(WyseEdit *ed) {
  if (!ed->vscroll) return;
  for (const char *list : SCROLL_LISTS) XtAddCallback(ed->vscroll, list, scroll_cb, ed);
}

void WyseScrollDisable(WyseEdit *ed) {
  // Xt removes a callback only when both function and client data match those it was added with.
  if (!ed->vscroll) return;
  for (const char *list : SCROLL_LISTS) XtRemoveCallback(ed->vscroll, list, scroll_cb, ed);
}

void WyseKeyHandler(Widget, XtPointer client, XEvent *event, Boolean *cont) {
  auto *ed = static_cast<WyseEdit *>(client);
  if (!ed || event->type != KeyPress) return;
  XKeyEvent *key = &event->xkey;
  char buffer[2] = {0, 0};
  KeySym keysym = NoSymbol;
  int n = XLookupString(key, buffer, 1, &keysym, nullptr);
  bool printable = keysym >= 32 && keysym <= 255;
  // Only the active control takes keys, and pressing Control by itself does nothing.
  if (ed->focus_state == 0 && keysym != XK_Control_L && keysym != XK_Control_R) {
    // Set before any message is sent, since the key functions read Shift and Control from this
    // global and not from the event.
    WyseMsgMods = static_cast<unsigned short>((key->state & ShiftMask ? WYSE_MOD_SHIFT : 0) |
                                              (key->state & ControlMask ? WYSE_MOD_CONTROL : 0));
    if (keysym == XK_Tab && control_held()) {
      // left for keyboard traversal
    } else if (printable || keysym == XK_Return || keysym == XK_Tab) {
      // Stops the handlers that come after this one from seeing the Tab; this works because
      // WyseKeyInit puts it at the head of the list.
      if (keysym == XK_Tab) *cont = False;
      if (!editable(ed)) {
        bell(ed);
      } else if (keysym == XK_Return) {
        // In the presentation program Return is reported to the host first, whether or not it also
        // enters a paragraph mark.
        if ((ed->fmt.behaviour & WYSE_B_RUNTIME) && smotx_host.event) smotx_host.event(ed->fmt.owner, 8003, 29, 8046, 4);
        if ((ed->fmt.behaviour & B_RETURN_ENTERS) && !(ed->format_flags & (SMOTX_F_MASK | SMOTX_F_NUMERIC)))
          WysEditProc(ed, WYSE_CHAR, '\r', 0);
      } else {
        unsigned char c = keysym == XK_Tab ? '\t' : static_cast<unsigned char>(buffer[0]);
        if (n > 0 || keysym == XK_Tab) {
          if (ed->fmt.case_mode != 9) c = convert_case(ed, c);
          // With an input mask the selected text is removed before the new character is checked
          // against the format.
          if (ed->mask && has_selection(ed)) SmoTx_Delete(ed, (ed->format_flags & SMOTX_F_NUMERIC) != 0);
          // The format gets the character first; only when it does not take it does it go in as
          // plain text.
          if (!(ed->format_flags && SmoTx_FormatChar(ed, c, nullptr))) WysEditProc(ed, WYSE_CHAR, c, 0);
        }
      }
    } else {
      unsigned ks = static_cast<unsigned>(keysym);
      // A read-only control beeps for keys that would change it; other keys still go on as message
      // 256.
      if (!editable(ed) && (ks == WYSE_K_BACKSPACE || ks == WYSE_K_INSERT || ks == WYSE_K_DELETE))
        bell(ed);
      else if (!(ed->format_flags && SmoTx_FormatKey(ed, static_cast<int>(ks))))
        WysEditProc(ed, 256, ks, 0);
    }
  }
  // Needed only while part of the text lies outside the layout. During typing the bar is refreshed
  // just when the length is a multiple of ten, to spare an update per character.
  if ((ed->display_flags & 2) && (ed->first_visible != 0 || ed->end_laid_out != ed->text.used))
    if (!printable || ed->text.used % 10 == 0) WyseUpdateScrollBar(ed);
  if (ed->display) XFlush(ed->display);
}

void WyseKeyInit(WyseEdit *ed) {
  if (ed->draw_area)
    XtInsertEventHandler(ed->draw_area, KeyPressMask, False, WyseKeyHandler, ed, XtListHead);
}

void WyseKeyDisable(WyseEdit *ed) {
  if (ed->draw_area) XtRemoveEventHandler(ed->draw_area, KeyPressMask, False, WyseKeyHandler, ed);
}
