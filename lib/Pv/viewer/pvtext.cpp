// The viewer's two text windows: the text viewer and the picture comments.
// Each shows a block of bytes (any values) as text lines with control and
// high bytes spelled out, or as a hexadecimal dump, scrolled both ways.
#include "lib/Pv/viewer/pvtext.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// anyTextUp follows the text viewer, commentUp the comments window. OpenTextView and
// OpenCommentText set them; closing a window or KillTextWindows clears them.
int anyTextUp, commentUp;

namespace {

enum { TV_ASCII, TV_HEX, TV_CLOSE };
constexpr int MAXCOLS = 500;  // columns drawn per row at most
// Height of the strip above the text area. layout and setRanges place the text window and the
// vertical bar at y 30 as a plain number, so a change here must be made there too.
constexpr int TOPBAND = 30;

// Slot 0 is the text viewer and slot 1 the picture comments. Code that must tell them apart
// compares addresses with &tvs[1], so the order matters.
TextViewWindow tvs[2];
// Both are set at the end of CreateTextWins and cleared by KillTextWindows. While ready is false
// drawText returns at once, which keeps the first layout during creation from drawing.
bool created, ready;
// Character cell of the fixed-width font in pixels; cellAsc is the distance from the cell top to
// the baseline. These defaults hold when no monofinfo is there.
int cellW = 8, cellH = 13, cellAsc = 10;

const char *const titles[2] = {"pv text viewer", "pv image comments"};
const char *const buttLabels[3] = {"Ascii", "Hex", "Close"};

// ---- the text as rows

// Display columns a byte takes at column col (tab: to the next multiple of 8).
int byteCols(unsigned char c, int col, bool forWidth) {
  // At column 13 a tab takes 8 - 5 = 3 columns, at column 16 it takes 8.
  if (c == '\t') return 8 - col % 8;
  // With forWidth a carriage return falls through to the next test and counts 2 columns, though
  // byteChars shows nothing for it. The measured width is thus never less than what is drawn.
  if (c == '\r' && !forWidth) return 0;
  if (c < 32) return 2;
  if (c >= 128) return 4;
  return 1;
}

// The characters byte c shows as in text lines (at most 8, for a tab).
int byteChars(unsigned char c, int col, char *out) {
  // The widths given here must agree with byteCols without forWidth, and the caller's buffer must
  // hold 8 characters.
  if (c == '\t') {
    const int n = 8 - col % 8;
    memset(out, ' ', n);
    return n;
  }
  if (c == '\r') return 0;
  // Caret form: byte 1 becomes ^A, byte 27 becomes ^[.
  if (c < 32) {
    out[0] = '^';
    out[1] = static_cast<char>(c + 64);
    return 2;
  }
  // Backslash and three octal digits: byte 233 gives 3, 5, 1 and so shows as \351.
  if (c >= 128) {
    out[0] = '\\';
    out[1] = static_cast<char>('0' + ((c >> 6) & 7));
    out[2] = static_cast<char>('0' + ((c >> 3) & 7));
    out[3] = static_cast<char>('0' + (c & 7));
    return 4;
  }
  out[0] = static_cast<char>(c);
  return 1;
}

// lineStarts ends with one extra entry that closes the last line, so there is one line fewer than
// entries. An empty text has no entries and counts 0 lines.
int lineCount(const TextViewWindow *tv) { return tv->lineStartCount > 0 ? tv->lineStartCount - 1 : 0; }

// Frees the block only if the window owns it, in which case it must have come from malloc;
// borrowed text is just forgotten. Pointers and counts are all reset, so a second call does no
// harm and the row functions then give blank rows.
void freeText(TextViewWindow *tv) {
  if (tv->ownsText && tv->textData) free(const_cast<char *>(tv->textData));
  tv->textData = nullptr;
  tv->ownsText = 0;
  free(tv->lineStarts);
  tv->lineStarts = nullptr;
  tv->lineStartCount = 0;
  tv->textLength = 0;
  tv->hexRows = 0;
  tv->longestLine = 0;
}

// ---- drawing

void drawText(TextViewWindow *tv) {
  if (!ready || !tv->textW || !theDisp) return;
  // The row buffer below holds MAXCOLS characters and the closing NUL that the row functions write
  // at index c, so c must not exceed MAXCOLS.
  const int c = tv->columnsShown < MAXCOLS ? tv->columnsShown : MAXCOLS;
  if (c < 1) return;
  char row[MAXCOLS + 1];
  if (monofont) XSetFont(theDisp, theGC, monofont);
  XSetForeground(theDisp, theGC, infofg);
  XSetBackground(theDisp, theGC, infobg);
  // Nothing is cleared first. Each row comes back padded to c characters and XDrawImageString
  // paints the background too, so old text is covered, also on rows past the end. The offset of 3
  // pixels is half of the 6 that layout adds to the area.
  for (int i = 0; i < tv->rowsShown; ++i) {
    if (tv->showHex) PVdumpRow(tv, tv->vScroll.val + i, tv->hScroll.val, c, row);
    else PVtextRow(tv, tv->vScroll.val + i, tv->hScroll.val, c, row);
    XDrawImageString(theDisp, tv->textW, theGC, 3, cellAsc + i * cellH + 3, row, c);
  }
  // theGC is shared, so the proportional font goes back in for the labels and buttons drawn after
  // this.
  if (mfont) XSetFont(theDisp, theGC, mfont);
  Draw3dRect(tv->textW, 0, 0, tv->textAreaWidth - 1, tv->textAreaHeight - 1, 1, 1, hicol, locol, infobg);
}

// Callback of all four scroll bars. It is handed just the bar, so the window is found by comparing
// the bar's address.
void textScrolled(int, ScrollBar *sb) {
  for (TextViewWindow &tv : tvs)
    if (sb == &tv.vScroll || sb == &tv.hScroll) drawText(&tv);
}

// Text mode counts with PVtextLines, so a final newline adds no line: "a\nb\n" reads "4 bytes, 2
// lines". Hex mode counts dump rows.
void sizeLabel(const TextViewWindow *tv, char *out, size_t n) {
  const long lines = tv->showHex ? tv->hexRows : PVtextLines(tv);
  snprintf(out, n, "%ld byte%s, %ld line%s", tv->textLength, tv->textLength == 1 ? "" : "s", lines,
           lines == 1 ? "" : "s");
}

int textHeight() { return mfinfo ? mfinfo->ascent + mfinfo->descent : 13; }
int textAscent() { return mfinfo ? mfinfo->ascent : 10; }

// The label is right-aligned and its width depends on its words, which depend on showHex. To erase
// an old label, call this with erase set before the mode changes, as PVtextMode does; afterwards
// the width would be that of the new label.
void drawLabel(TextViewWindow *tv, bool erase) {
  char label[64];
  sizeLabel(tv, label, sizeof label);
  const int w = StringWidth(label) + 7, right = tv->textAreaWidth + tv->vScroll.tsize + 6;
  if (erase) {
    // One pixel wider than w, because XDrawRectangle covers w + 1 pixels across.
    XClearArea(theDisp, tv->win, right - w, 5, w + 1, textHeight() + 6, False);
    return;
  }
  XSetForeground(theDisp, theGC, infofg);
  XSetBackground(theDisp, theGC, infobg);
  XSetForeground(theDisp, theGC, infobg);
  XFillRectangle(theDisp, tv->win, theGC, right - w, 6, w, textHeight() + 5);
  XSetForeground(theDisp, theGC, infofg);
  XDrawRectangle(theDisp, tv->win, theGC, right - w, 6, w, textHeight() + 5);
  Draw3dRect(tv->win, right - w + 1, 7, w - 2, textHeight() + 3, 1, 1, hicol, locol, infobg);
  DrawString(tv->win, right - w + 3, textAscent() + 9, label);
}

// Paints what lies directly in the outer window: title box, size label, the three buttons and the
// corner square. The text area and the scroll bars are windows of their own and are redrawn
// separately.
void drawTopBand(TextViewWindow *tv) {
  if (mfont) XSetFont(theDisp, theGC, mfont);
  if (tv->titleText[0]) {
    const int w = StringWidth(tv->titleText) + 7;
    XSetForeground(theDisp, theGC, infobg);
    XFillRectangle(theDisp, tv->win, theGC, 5, 5, w, textHeight() + 5);
    XSetForeground(theDisp, theGC, infofg);
    XDrawRectangle(theDisp, tv->win, theGC, 5, 5, w, textHeight() + 5);
    Draw3dRect(tv->win, 6, 6, w - 2, textHeight() + 3, 1, 1, hicol, locol, infobg);
    DrawString(tv->win, 8, textAscent() + 8, tv->titleText);
  }
  drawLabel(tv, false);
  for (ViewerButton &b : tv->buttons) BTRedraw(&b);
  BTRedraw(&tv->cornerButton);
}

// Fits both scroll bars to the current text, mode and area size, then redraws the text. The bars'
// present val is passed on, so callers that move the view store the new val before calling.
void setRanges(TextViewWindow *tv) {
  const int lines = lineCount(tv);
  // The largest value is the first row shown when the last one is at the bottom: 100 rows with 24
  // shown give 76. Text that fits gives zero or less.
  const int vmax = tv->showHex ? tv->hexRows - tv->rowsShown : lines - tv->rowsShown;
  // A dump row is 79 characters while the offset fits 8 hex digits: 12 for the offset, 48 for the
  // bytes, 2 for the middle mark, 1 blank and 16 characters. See PVdumpRow.
  const int hmax = tv->showHex ? 80 - tv->columnsShown : tv->longestLine - tv->columnsShown;
  // A page leaves one row of the old view visible, and is at least 1 even in a tiny window.
  const int vpage = tv->rowsShown - 1 > 0 ? tv->rowsShown - 1 : 1;
  const int hpage = tv->columnsShown / 4 > 0 ? tv->columnsShown / 4 : 1;
  SCChange(&tv->vScroll, tv->textAreaWidth + 6, 30, 1, tv->textAreaHeight, 0, vmax, tv->vScroll.val, vpage);
  SCChange(&tv->hScroll, 5, tv->textAreaHeight + 31, 0, tv->textAreaWidth, 0, hmax, tv->hScroll.val, hpage);
  tv->cornerButton.x = tv->textAreaWidth + 6;
  tv->cornerButton.y = tv->textAreaHeight + 31;
  drawText(tv);
}

void layout(TextViewWindow *tv, int w, int h) {
  // An unchanged size ends here, so calling this again with the same numbers costs nothing and
  // draws nothing.
  if (w == tv->winWidth && h == tv->winHeight) return;
  tv->winWidth = w;
  tv->winHeight = h;
  SetUserSize(tv->win, w, h);

  const int th = tv->vScroll.tsize;
  // Whole cells only; the rest of the width goes to the bar, frames and margins. With 8-pixel
  // cells the default width is 678, leaving 659 minus the bar thickness, which is 80 columns for a
  // bar up to 19 pixels thick. Rows work the same way with 73.
  tv->columnsShown = (w - th - 19) / cellW;
  tv->rowsShown = (h - th - 73) / cellH;
  // A window smaller than its fixed parts would give negative counts, and those would reach the
  // area size and the scroll pages.
  if (tv->columnsShown < 0) tv->columnsShown = 0;
  if (tv->rowsShown < 0) tv->rowsShown = 0;
  tv->textAreaWidth = tv->columnsShown * cellW + 6;
  tv->textAreaHeight = tv->rowsShown * cellH + 6;
  XMoveResizeWindow(theDisp, tv->textW, 5, 30, tv->textAreaWidth, tv->textAreaHeight);
  for (int i = 0; i < 3; ++i) {
    // Buttons are 80 wide and 85 apart, counted from the right edge: they start at w - 255, w -
    // 170 and w - 85, so the last ends 5 pixels short of the edge.
    tv->buttons[i].x = w - 255 + 85 * i;
    tv->buttons[i].y = h - 29;
  }
  setRanges(tv);
}

// Hides the window but keeps it for the next opening; the text is released and the mode goes back
// to text. The comments window must be closed through CloseCommentText, which also clears
// commentUp.
void closeWindow(TextViewWindow *tv) {
  XUnmapWindow(theDisp, tv->win);
  tv->mapped = 0;
  if (!tvs[0].mapped) anyTextUp = 0;
  freeText(tv);
  tv->showHex = 0;
}

void exposed(TextViewWindow *tv, XExposeEvent *ev) {
  Window w = ev->window;
  int count;
  // Merges a run of expose events into one region, so that a burst of them costs one redraw.
  Region reg = GatherExposes(ev, &count);
  XRectangle box;
  XClipBox(reg, &box);
  if (DEBUG) {
    fprintf(stderr, "   expose: %s %d,%d %dx%d\n", w == tv->win ? "tv win" : "text win", ev->x, ev->y, ev->width,
            ev->height);
    fprintf(stderr, "win = %lx, tv->win = %lx, textW = %lx\n", w, tv->win, tv->textW);
    fprintf(stderr, "grouped %d expose events into %d,%d %dx%d rect\n", count, box.x, box.y, box.width, box.height);
  }
  // Everything is redrawn but clipped to the exposed region. The clip must be taken off theGC
  // afterwards, or later drawing elsewhere would be cut to this shape.
  XSetRegion(theDisp, theGC, reg);
  if (w == tv->win) drawTopBand(tv);
  else drawText(tv);
  XSetClipMask(theDisp, theGC, None);
  XDestroyRegion(reg);
}

void keyPressed(TextViewWindow *tv, XKeyEvent *ev) {
  char buf[128];
  KeySym ks;
  int n = LookupKey(ev, buf, sizeof buf, &ks);
  // CursorKey gives 0 for a key that does not scroll. As used below, 1 and 2 move sideways by a
  // column, 3 and 4 by a row, 5 and 6 by a page, 7 and 8 go to the ends.
  const int dir = CursorKey(ks, (ev->state & ShiftMask) != 0, 1);
  if (dir) {
    if (!tv->textData) return;
    ScrollBar *v = &tv->vScroll, *h = &tv->hScroll;
    switch (dir) {
      case 1: SCSetVal(h, h->val - 1); break;
      case 2: SCSetVal(h, h->val + 1); break;
      case 3: SCSetVal(v, v->val - 1); break;
      case 4: SCSetVal(v, v->val + 1); break;
      case 5: SCSetVal(v, v->val - v->page); break;
      case 6: SCSetVal(v, v->val + v->page); break;
      case 7: SCSetVal(v, v->min); break;
      case 8: SCSetVal(v, v->max); break;
      default: break;
    }
    return;
  }
  if (n < 1) return;
  // Control characters as typed: ctrl+A picks text, ctrl+H, the same code as Backspace, picks hex,
  // and Escape closes.
  if (buf[0] == '\001') PVtextMode(tv, 0);
  else if (buf[0] == '\010') PVtextMode(tv, 1);
  else if (buf[0] == '\033') {
    if (tv == &tvs[1]) CloseCommentText();
    else closeWindow(tv);
  }
}

// Returns 1 when the event belonged to this window or one of its parts, 0 when it did not, so that
// TextCheckEvent can offer it to the other window and then leave it to its caller.
int handleEvent(TextViewWindow *tv, XEvent *ev) {
  if (!tv->win) return 0;
  switch (ev->type) {
    case Expose: {
      Window w = ev->xexpose.window;
      if (w == tv->vScroll.win || w == tv->hScroll.win) {
        // A bar is redrawn whole, so earlier events of a series are skipped and the one with count
        // 0 does the work.
        if (ev->xexpose.count == 0) SCRedraw(w == tv->vScroll.win ? &tv->vScroll : &tv->hScroll);
        return 1;
      }
      if (w != tv->win && w != tv->textW) return 0;
      exposed(tv, &ev->xexpose);
      return 1;
    }
    case ButtonPress: {
      XButtonEvent *b = &ev->xbutton;
      if (b->button != Button1) return b->window == tv->win || b->window == tv->textW ? 1 : 0;
      if (b->window == tv->vScroll.win || b->window == tv->hScroll.win) {
        SCTrack(b->window == tv->vScroll.win ? &tv->vScroll : &tv->hScroll, b->x, b->y);
        return 1;
      }
      if (b->window == tv->textW) return 1;
      if (b->window != tv->win) return 0;
      for (int i = 0; i < 3; ++i) {
        if (!InButton(tv->buttons[i], b->x, b->y)) continue;
        // The button acts only if BTTrack reports success for the press.
        if (BTTrack(&tv->buttons[i])) {
          if (i == TV_ASCII) PVtextMode(tv, 0);
          else if (i == TV_HEX) PVtextMode(tv, 1);
          else if (tv == &tvs[1]) CloseCommentText();
          else closeWindow(tv);
        }
        break;
      }
      return 1;
    }
    case KeyPress:
      if (ev->xkey.window != tv->win) return 0;
      keyPressed(tv, &ev->xkey);
      return 1;
    case ConfigureNotify:
      if (ev->xconfigure.window != tv->win) return 0;
      if (DEBUG)
        fprintf(stderr, "textview got a configure event (%dx%d)\n", ev->xconfigure.width, ev->xconfigure.height);
      // Moving a window also sends ConfigureNotify; only a real change of size needs a new layout.
      if (ev->xconfigure.width != tv->winWidth || ev->xconfigure.height != tv->winHeight) {
        if (DEBUG) fprintf(stderr, "Forcing a redraw!  (from configure)\n");
        // Zero width and height mean up to the window's edges, and True asks for Expose events,
        // which later repaint title, label and buttons at their new places.
        XClearArea(theDisp, tv->win, 0, 0, 0, 0, True);
        layout(tv, ev->xconfigure.width, ev->xconfigure.height);
      }
      return 1;
    default:
      return 0;
  }
}

// After a new text: the band redrawn, the views at the top, the ranges new.
void newText(TextViewWindow *tv) {
  // An unmapped window needs no band drawn now, as mapping it brings an Expose event.
  if (tv->mapped) {
    XClearArea(theDisp, tv->win, 0, 0, static_cast<unsigned>(tv->winWidth), TOPBAND, False);
    drawTopBand(tv);
  }
  tv->vScroll.val = 0;
  tv->hScroll.val = 0;
  setRanges(tv);
}

// At most 127 characters of the title are kept.
void setTitle(TextViewWindow *tv, const char *title) {
  size_t n = strlen(title);
  if (n > sizeof tv->titleText - 1) n = sizeof tv->titleText - 1;
  memcpy(tv->titleText, title, n);
  tv->titleText[n] = '\0';
}

// ---- the help text

class Help {
 public:
  void line(const char *s) { add(s), add("\n"); }
  // A piece that does not fit whole is dropped without notice. The test is strict and Help{}
  // zeroes buf, so at least one zero byte stays at the end and the text is also a valid C string.
  void add(const char *s) {
    const size_t n = strlen(s);
    if (len + n < sizeof buf) memcpy(buf + len, s, n), len += n;
  }
  // The underline has as many dashes as the heading has characters.
  void heading(const char *h) {
    line(h);
    line(std::string(strlen(h), '-').c_str());
  }
  char buf[10240];
  size_t len = 0;
};

}  // namespace

// ---- the line scan and the rows

TextViewWindow *PVtextWindow(int which) { return which == 0 || which == 1 ? &tvs[which] : nullptr; }

// Builds the line table. Line i covers the bytes from lineStarts[i] up to, but not including,
// lineStarts[i + 1] - 1, which is its newline. For "ab\ncd" the table is 0, 3, 6: two lines, bytes
// 0-1 and 3-4. Returns 1 also for an empty text, which leaves no table, and 0 when memory runs
// out. Must run after each change of textData or textLength.
int PVscanText(TextViewWindow *tv) {
  free(tv->lineStarts);
  tv->lineStarts = nullptr;
  tv->lineStartCount = 0;
  tv->hexRows = 0;
  tv->longestLine = 0;
  if (!tv->textData || tv->textLength <= 0) return 1;
  const unsigned char *t = reinterpret_cast<const unsigned char *>(tv->textData);
  const long len = tv->textLength;
  long nl = 0;
  for (long i = 0; i < len; ++i) nl += t[i] == '\n';
  // The table needs nl + 2 entries, which at this cap still fits an int. Newlines beyond the cap
  // stay inside the last line.
  if (nl > 0x7ffffff0L) nl = 0x7ffffff0L;  // the count is an int
  tv->lineStarts = static_cast<long *>(malloc(static_cast<size_t>(nl + 2) * sizeof(long)));
  if (!tv->lineStarts) {
    FatalError("out of memory in computeText()");
    return 0;
  }
  int k = 0;
  tv->lineStarts[k++] = 0;
  for (long i = 0; i < len && k <= nl; ++i)
    if (t[i] == '\n') tv->lineStarts[k++] = i + 1;
  // Set as if a newline stood just after the text, so the last line ends at len by the same rule
  // as the others. After a final newline it is an empty line.
  tv->lineStarts[k++] = len + 1;
  tv->lineStartCount = k;
  int longest = 0;
  for (int i = 0; i + 1 < k; ++i) {
    long col = 0;
    for (long p = tv->lineStarts[i]; p < tv->lineStarts[i + 1] - 1; ++p) {
      // A tab's width depends only on the column modulo 8, so the remainder is enough and the cast
      // cannot overflow.
      col += byteCols(t[p], static_cast<int>(col % 8), true);
      // Stops measuring an enormous line early so that the result fits the int longestLine.
      if (col > 0x3fffffff) break;
    }
    if (col > longest) longest = static_cast<int>(col);
  }
  tv->longestLine = longest;
  // Rounded up: 17 bytes take 2 rows.
  tv->hexRows = static_cast<int>((len + 15) / 16);
  return 1;
}

// Line count for people, without the empty line that follows a final newline. Scrolling uses
// lineCount, which includes it.
int PVtextLines(const TextViewWindow *tv) {
  int lines = lineCount(tv);
  if (lines > 0 && tv->textLength > 0 && tv->textData[tv->textLength - 1] == '\n') --lines;
  return lines;
}

// Fills out with exactly ncols characters and a NUL, so out needs ncols + 1 bytes and ncols must
// not be negative. A line number out of range gives a blank row.
void PVtextRow(const TextViewWindow *tv, int line, int skip, int ncols, char *out) {
  memset(out, ' ', static_cast<size_t>(ncols));
  out[ncols] = '\0';
  if (line < 0 || line >= lineCount(tv) || !tv->lineStarts) return;
  const unsigned char *t = reinterpret_cast<const unsigned char *>(tv->textData);
  const long end = tv->lineStarts[line + 1] - 1;
  long col = 0;
  const long last = static_cast<long>(skip) + ncols;
  // Starts at the line's first byte whatever skip is, because tab widths depend on all that comes
  // before. skip counts columns, not bytes, so a spelled-out byte can be cut: \351 at column 0
  // with skip 2 shows as 51.
  for (long p = tv->lineStarts[line]; p < end && col < last; ++p) {
    char piece[8];
    const int n = byteChars(t[p], static_cast<int>(col % 8), piece);
    for (int j = 0; j < n; ++j, ++col)
      if (col >= skip && col < last) out[col - skip] = piece[j];
  }
}

// Builds the whole dump row first and then copies the part from skip on. The size of out and the
// blank rows follow the same rules as in PVtextRow.
void PVdumpRow(const TextViewWindow *tv, int row, int skip, int ncols, char *out) {
  memset(out, ' ', static_cast<size_t>(ncols));
  out[ncols] = '\0';
  if (row < 0 || row >= tv->hexRows || !tv->textData) return;
  const unsigned char *t = reinterpret_cast<const unsigned char *>(tv->textData);
  const long off = 16L * row;
  // Bytes present in this row, below 16 only in the last one.
  const long have = tv->textLength - off < 16 ? tv->textLength - off : 16;
  char line[96];
  int n = snprintf(line, sizeof line, "0x%08lx: ", static_cast<unsigned long>(off));
  for (int j = 0; j < 16; ++j) {
    // Absent bytes become three blanks, so the character column stays in line on a short last row.
    if (j < have) n += snprintf(line + n, sizeof line - n, "%02x ", t[off + j]);
    else n += snprintf(line + n, sizeof line - n, "   ");
    if (j == 7) n += snprintf(line + n, sizeof line - n, have > 8 ? "- " : "  ");
  }
  line[n++] = ' ';
  for (int j = 0; j < 16; ++j) {
    const unsigned char c = j < have ? t[off + j] : ' ';
    line[n++] = j < have ? (c < 32 || c > 127 ? '.' : static_cast<char>(c)) : ' ';
  }
  for (int i = skip; i < n && i - skip < ncols; ++i)
    if (i >= 0) out[i - skip] = line[i];
}

// Switches between text and hex while keeping the view near the same bytes. The way back is not
// exact, since both directions go to the start of a row or line.
void PVtextMode(TextViewWindow *tv, int hex) {
  if (tv->showHex == hex) return;
  const bool drawn = ready && tv->win && tv->mapped;
  // Must come before showHex changes, as drawLabel works out the old label's extent from it.
  if (drawn) drawLabel(tv, true);
  const int prev = tv->vScroll.val;
  tv->showHex = hex;
  if (drawn) drawLabel(tv, false);
  int v = 0;
  if (!hex) {
    // the line holding byte 16 x (the previous first dump row)
    const long at = 16L * prev;
    const int lines = lineCount(tv);
    int lo = 0, hi = lines - 1;
    while (lo < hi) {
      const int mid = (lo + hi + 1) / 2;
      if (tv->lineStarts[mid] <= at) lo = mid;
      else hi = mid - 1;
    }
    v = lines > 0 ? lo : 0;
  } else if (prev >= 0 && prev < lineCount(tv)) {
    // The dump row holding the line's first byte: a line starting at byte 40 gives row 2.
    v = static_cast<int>(tv->lineStarts[prev] / 16);
  }
  tv->vScroll.val = v;
  setRanges(tv);
}

// ---- the windows

void CreateTextWins(const char *tvgeom, const char *cmtgeom) {
  // Wipes all state without freeing anything, so any earlier windows must have gone through
  // KillTextWindows first.
  for (TextViewWindow &tv : tvs) tv = TextViewWindow{};
  if (monofinfo) {
    cellW = monofinfo->max_bounds.width;
    cellH = monofinfo->ascent + monofinfo->descent;
    cellAsc = monofinfo->ascent;
  }
  // layout divides by both cell sizes, so neither may be 0.
  if (cellW < 1) cellW = 1;
  if (cellH < 1) cellH = 1;
  const char *geoms[2] = {tvgeom, cmtgeom};
  for (int i = 0; i < 2; ++i) {
    TextViewWindow *tv = &tvs[i];
    // Room for 80 columns, with 24 rows in the text viewer and 6 in the comments window; the added
    // pixels are for bars, buttons and margins.
    const int defw = 80 * cellW + 38, defh = (i == 0 ? 24 : 6) * cellH + 92;
    tv->win = CreateWindow(titles[i], "PVtextview", geoms[i], defw, defh, infofg, infobg, 1);
    if (!tv->win) {
      FatalError("can't create textview window!");
      continue;
    }
    if (ctrlColor) XSetWindowBackground(theDisp, tv->win, locol);
    else if (grayTile) XSetWindowBackgroundPixmap(theDisp, tv->win, grayTile);
    // The size is provisional; layout below sets the real one.
    tv->textW = XCreateSimpleWindow(theDisp, tv->win, 1, 1, 100, 100, 1, infofg, infobg);
    if (!tv->textW) {
      FatalError("can't create textview text window!");
      continue;
    }
    XSetWindowAttributes xswa;
    xswa.backing_store = WhenMapped;
    XChangeWindowAttributes(theDisp, tv->textW, CWBackingStore, &xswa);
    // Key presses are not selected here, so X passes them up to the outer window, the one
    // handleEvent checks for keys.
    XSelectInput(theDisp, tv->textW, ExposureMask | ButtonPressMask);
    SCCreate(&tv->vScroll, tv->win, 0, 0, 1, 100, 0, 0, 0, 1, infofg, infobg, hicol, locol, textScrolled);
    SCCreate(&tv->hScroll, tv->win, 0, 0, 0, 100, 0, 0, 0, 1, infofg, infobg, hicol, locol, textScrolled);
    XSizeHints hints{};
    hints.flags = PMinSize;
    hints.min_width = 380;
    hints.min_height = 200;
    long supplied;
    XSizeHints old{};
    // Hints already set on the window are kept and only the minimum size is added; setting fresh
    // ones would lose them.
    if (XGetWMNormalHints(theDisp, tv->win, &old, &supplied)) {
      old.flags |= PMinSize;
      old.min_width = 380;
      old.min_height = 200;
      hints = old;
    }
    XSetWMNormalHints(theDisp, tv->win, &hints);
    for (int b = 0; b < 3; ++b)
      BTCreate(&tv->buttons[b], tv->win, 0, 0, 80, 24, buttLabels[b], infofg, infobg, hicol, locol);
    // A square that fills the corner where the two bars meet. It is inactive, and handleEvent does
    // not test it for clicks.
    const int corner = tv->vScroll.tsize + 1;
    BTCreate(&tv->cornerButton, tv->win, 0, 0, corner, corner, "", infofg, infobg, hicol, locol);
    tv->cornerButton.active = 0;
    XMapSubwindows(theDisp, tv->win);
    XWindowAttributes xwa;
    // The real size may differ from the default because of the geometry string, so it is asked for
    // before the first layout.
    XGetWindowAttributes(theDisp, tv->win, &xwa);
    layout(tv, xwa.width, xwa.height);
    // StructureNotifyMask brings the ConfigureNotify events on which resizing depends.
    XSelectInput(theDisp, tv->win, ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask);
  }
  created = true;
  ready = true;
}

// Reads a file whole into memory and hands it to the text viewer, uncompressing it first if
// needed. Failures are reported in a popup under the name the caller gave, not that of the
// temporary copy, and leave the current view as it was.
void TextView(const char *fname) {
  char unc[PV_MAXPATHLEN] = "";
  const char *path = fname;
  if (ReadFileType(fname) == PVF_COMPRESS) {
    if (!UncompressFile(fname, unc)) return;
    path = unc;
  }
  // The decompressed copy is read once and removed at once, whatever the
  // read gives.
  const int fd = open(path, O_RDONLY | O_NONBLOCK);
  // Saved at once, because unlink may overwrite errno before the message is made.
  const int openErr = errno;
  // The open descriptor keeps the data readable after the name is gone, and no later return has to
  // clean up.
  if (unc[0]) unlink(unc);
  char msg[PV_MAXPATHLEN + 128];
  if (fd < 0) {
    snprintf(msg, sizeof msg, "Couldn't open '%s':  %s", fname, strerror(openErr));
    ErrPopUp(msg, "\nOh well");
    return;
  }
  struct stat st;
  // Only a plain file has a size to read; anything else holds no data here.
  const long size = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long>(st.st_size) : 0;
  // Also reached when fstat fails or the path is a directory, pipe or device, since size is 0 for
  // those.
  if (size <= 0) {
    close(fd);
    snprintf(msg, sizeof msg, "File '%s' contains no data.  (Zero length file.)", fname);
    ErrPopUp(msg, "\nOk");
    return;
  }
  // A file over the limit is treated like a failed allocation and gets the same message.
  char *block = size <= pvLimits.maxFileBytes ? static_cast<char *>(malloc(static_cast<size_t>(size))) : nullptr;
  if (!block) {
    close(fd);
    snprintf(msg, sizeof msg, "Couldn't malloc %ld bytes to read file '%s'", size, fname);
    ErrPopUp(msg, "\nSo what!");
    return;
  }
  long got = 0;
  while (got < size) {
    const ssize_t n = read(fd, block + got, static_cast<size_t>(size - got));
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means the file ended before the size fstat gave, for instance because it shrank
    // meanwhile. What was read is still shown, after the warning.
    if (n <= 0) break;
    got += n;
  }
  close(fd);
  if (got != size) {
    snprintf(msg, sizeof msg, "Warning:  Couldn't read all of '%s'.  Possibly truncated.", fname);
    ErrPopUp(msg, "\nHmm...");
  }
  char title[PV_MAXPATHLEN + 16];
  snprintf(title, sizeof title, "File: '%s'", BaseName(fname));
  // The viewer now owns block and frees it on closing or when the next text replaces it.
  OpenTextView(block, got, title, 1);
}

// Shows a text in the viewer in place of the present one. With owned set, text must come from
// malloc and is freed here later; otherwise it must stay in place as long as it is shown, as
// redraws read it directly. A null text counts as empty.
void OpenTextView(const char *text, long len, const char *title, int owned) {
  TextViewWindow *tv = &tvs[0];
  // The same block may be handed in again; freeing it then would leave textData pointing at
  // released memory.
  if (tv->ownsText && tv->textData && tv->textData != text) free(const_cast<char *>(tv->textData));
  free(tv->lineStarts);
  // PVscanText frees lineStarts as well, so it must be null by then to avoid a double free.
  tv->lineStarts = nullptr;
  tv->showHex = 0;
  tv->textData = text;
  tv->textLength = text ? len : 0;
  tv->ownsText = owned;
  setTitle(tv, title ? title : "");
  PVscanText(tv);
  anyTextUp = 1;
  if (!tv->win) return;
  if (tv->mapped) {
    XClearArea(theDisp, tv->win, 0, 0, static_cast<unsigned>(tv->winWidth), TOPBAND, False);
    drawTopBand(tv);
  } else {
    // No drawing is needed for the band here: mapping brings an Expose event that paints it.
    XMapRaised(theDisp, tv->win);
  }
  tv->mapped = 1;
  tv->vScroll.val = 0;
  tv->hScroll.val = 0;
  setRanges(tv);
}

void OpenCommentText() {
  commentUp = 1;
  TextViewWindow *tv = &tvs[1];
  if (tv->win) XMapRaised(theDisp, tv->win);
  // Set before ChangeCommentText, whose call to newText redraws the band only for a mapped window.
  tv->mapped = 1;
  ChangeCommentText();
}

// Points the comments window at picComments without copying it. It must be called again whenever
// picComments is replaced or freed, since each redraw reads through that pointer. The current text
// or hex mode is kept.
void ChangeCommentText() {
  TextViewWindow *tv = &tvs[1];
  tv->ownsText = 0;
  tv->textData = picComments;
  tv->textLength = picComments ? static_cast<long>(strlen(picComments)) : 0;
  if (fullfname[0]) {
    char title[PV_MAXPATHLEN + 16];
    snprintf(title, sizeof title, "File: '%s'", BaseName(fullfname));
    setTitle(tv, title);
  } else {
    setTitle(tv, "<no file loaded>");
  }
  PVscanText(tv);
  if (tv->win) newText(tv);
}

void CloseCommentText() {
  // closeWindow forgets the text but does not free picComments, because ownsText is 0 for this
  // window.
  if (tvs[1].win) closeWindow(&tvs[1]);
  tvs[1].mapped = 0;
  commentUp = 0;
}

// Unmaps open windows but leaves mapped at 1, as they still count as open. wasMapped notes which
// ones UnHideTextWindows should bring back.
void HideTextWindows() {
  for (TextViewWindow &tv : tvs) {
    if (tv.win && tv.mapped) {
      XUnmapWindow(theDisp, tv.win);
      tv.wasMapped = 1;
    } else {
      tv.wasMapped = 0;
    }
  }
}

void UnHideTextWindows() {
  for (TextViewWindow &tv : tvs) {
    if (tv.win && tv.wasMapped) {
      XMapRaised(theDisp, tv.win);
      tv.wasMapped = 0;
    }
  }
}

void RaiseTextWindows() {
  for (TextViewWindow &tv : tvs)
    if (tv.win && tv.mapped) XRaiseWindow(theDisp, tv.win);
}

void SetTextCursor(Cursor c) {
  if (!created) return;
  // The inner windows have no cursor set here, and in X such a window shows its parent's.
  for (TextViewWindow &tv : tvs)
    if (tv.win) XDefineCursor(theDisp, tv.win, c);
}

void KillTextWindows() {
  if (!created) return;
  for (TextViewWindow &tv : tvs) {
    // Destroying the outer window destroys the windows inside it too, so textW just needs to be
    // zeroed.
    if (tv.win) XDestroyWindow(theDisp, tv.win);
    tv.win = tv.textW = 0;
    tv.mapped = 0;
    freeText(&tv);
  }
  anyTextUp = commentUp = 0;
  created = ready = false;
}

int TextCheckEvent(XEvent *ev, int *, int *) {
  if (!ready) return 0;
  for (TextViewWindow &tv : tvs)
    if (handleEvent(&tv, ev)) return 1;
  return 0;
}

// Closes the text window that win names and returns 1, or returns 0 if it is neither of the two.
// The comments go through CloseCommentText so that commentUp is cleared.
int TextDelWin(Window win) {
  for (int i = 0; i < 2; ++i) {
    if (!tvs[i].win || tvs[i].win != win) continue;
    if (i == 1) CloseCommentText();
    else closeWindow(&tvs[i]);
    return 1;
  }
  return 0;
}

// The result lies in a static buffer that is refilled on each call: the caller must not free it.
// Its length goes to len.
const char *PVkeyHelpText(long *len) {
  static Help h;
  // Without this reset a second call would append to the text of the first.
  h = Help{};
  h.line("PV Mouse and Keyboard Usage");
  h.line("===========================");
  h.line("");
  h.heading("Part 1:  Mouse Usage in the Image Window");
  h.line("  Button1  - draws a selection rectangle");
  h.line("  Button2  - shows pixel values and distances, picks a colour");
  h.line("  Button3  - opens or closes the 'pv controls' window");
  h.line("  ctrl + Button1  - zooms in");
  h.line("  ctrl + Button2  - pans");
  h.line("  ctrl + Button3  - zooms out");
  h.line("  shift + Button1  - draws a square selection rectangle");
  h.line("  shift + Button2  - freehand drawing");
  h.line("  shift + ctrl + Button2  - draws lines");
  h.line("  shift + Button3  - smudges");
  h.line("");
  h.heading("Part 1a:  Mouse Usage in Selection Rectangle");
  h.line("  Button1  - moves the rectangle");
  h.line("  shift + Button1  - moves it, constrained");
  h.line("  Button2  - drag-and-drop cut and paste");
  h.line("  shift + Button2  - drag-and-drop cut and paste, constrained");
  h.line("  ctrl + Button2  - drag-and-drop copy and paste");
  h.line("  shift + ctrl + Button2  - drag-and-drop copy and paste, constrained");
  h.line("");
  h.heading("Part 2:  Normal Keyboard Equivalents");
  h.line("  These keys work in most of pv's windows (image, controls, color editor),");
  h.line("  but not in the visual browser's windows.");
  h.line("");
  h.line("  Tab or Space  - 'Next'");
  h.line("  Return  - reload the current image");
  h.line("  Del or Backspace  - 'Prev'");
  h.line("  ctrl+'l'  - 'Load'");
  h.line("  ctrl+'s'  - 'Save'");
  h.line("  ctrl+'p'  - 'Print'");
  h.line("  ctrl+'d'  - 'Delete'");
  h.line("  'q' or ctrl+'q'  - 'Quit'");
  h.line("  meta+'x'  - cut");
  h.line("  meta+'c'  - copy");
  h.line("  meta+'v'  - paste");
  h.line("  meta+'d'  - clear");
  h.line("  'n'  - normal size");
  h.line("  'm'  - maximum size");
  h.line("  'M'  - maximum size, keeping the aspect ratio");
  h.line("  '>'  - double size");
  h.line("  '<'  - half size");
  h.line("  '.'  - 10% larger");
  h.line("  ','  - 10% smaller");
  h.line("  'S'  - set size");
  h.line("  'a'  - aspect correction");
  h.line("  '4'  - 4x3 aspect");
  h.line("  'I'  - integer expansion");
  h.line("  't'  - turn clockwise");
  h.line("  'T'  - turn counter-clockwise");
  h.line("  'h'  - flip horizontally");
  h.line("  'v'  - flip vertically");
  h.line("  'P'  - pad");
  h.line("  'A'  - annotate");
  h.line("  'c'  - Crop");
  h.line("  'u'  - UnCrop");
  h.line("  'C'  - AutoCrop");
  h.line("  'r'  - raw display");
  h.line("  'd'  - dithered display");
  h.line("  's'  - smooth display");
  h.line("  meta+'8'  - 8/24 bit mode");
  h.line("  'V' or ctrl+'v'  - the visual browser");
  h.line("  'e'  - Color Editor");
  h.line("  'i'  - Image Info");
  h.line("  ctrl+'c'  - Image Comments");
  h.line("  ctrl+'t'  - Text View");
  h.line("  ctrl+'g'  - 'Grab'");
  h.line("  meta+'b'  - Blur");
  h.line("  meta+'s'  - Sharpen");
  h.line("  meta+'e'  - Edge Detection");
  h.line("  meta+'m'  - Emboss");
  h.line("  meta+'o'  - Oil Paint");
  h.line("  meta+'B'  - Blend");
  h.line("  meta+'t'  - Copy rotate");
  h.line("  meta+'T'  - Clear rotate");
  h.line("  meta+'p'  - Pixelize");
  h.line("  meta+'S'  - Spread");
  h.line("  'R' or meta+'r' or meta+'0'  - color editor 'Reset'");
  h.line("  meta+'1' .. meta+'4'  - color editor presets 1 to 4");
  h.line("  meta+'a'  - color editor 'Apply'");
  h.line("");
  h.heading("Part 2a:  Image Window Keys");
  h.line("  The following keys can *only* be used inside the image window.");
  h.line("");
  h.line("  ctrl + Up  - crops one pixel off the bottom");
  h.line("  ctrl + Down  - crops one pixel off the top");
  h.line("  ctrl + Left  - crops one pixel off the right");
  h.line("  ctrl + Right  - crops one pixel off the left");
  h.line("  'p'  - go to a page of a multi-page document");
  h.line("  PageUp or Prev or shift + Up  - previous page");
  h.line("  PageDown or Next or shift + Down  - next page");
  h.line("  Up, Down, Left, Right  - move the selection rectangle one pixel");
  h.line("  shift + Up, Down, Left, Right  - shrink or expand it by one pixel");
  h.line("");
  h.heading("Part 2b:  Visual Browser Keys");
  h.line("  The following keys can *only* be used in the visual browser's windows.");
  h.line("");
  h.line("  ctrl+'d'  - delete file(s)");
  h.line("  ctrl+'n'  - new directory");
  h.line("  ctrl+'r'  - rename file");
  h.line("  ctrl+'s'  - rescan directory");
  h.line("  ctrl+'w'  - open new window");
  h.line("  ctrl+'u'  - update icons");
  h.line("  ctrl+'g'  - generate icon(s)");
  h.line("  ctrl+'a'  - select all files");
  h.line("  ctrl+'t'  - text view");
  h.line("  ctrl+'q'  - quit PV");
  h.line("  ctrl+'c'  - change directory");
  h.line("  ctrl+'f'  - select files");
  h.line("  ctrl+'e'  - recursive update");
  h.line("  Esc  - close window");
  h.line("  Return  - load the selected files");
  h.line("  Space  - next file");
  h.line("  shift + Space  - next file, keeping the previous selection");
  h.line("  Backspace  - previous file");
  *len = static_cast<long>(h.len);
  return h.buf;
}

void ShowKeyHelp() {
  long len = 0;
  const char *text = PVkeyHelpText(&len);
  // Passed as not owned, because the help text is static and must not reach free.
  OpenTextView(text, len, "PV Help", 0);
}
