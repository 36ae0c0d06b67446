// The visual browser's four windows. No code fills a window's list of
// entries, so every window counts 0 files and most commands have nothing
// to work on; "Update icons" still clears stale icons out of ".pvpics".
#include "lib/Pv/pvbrowse.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/Pv/pvconv.h"

namespace {

constexpr int BUTTW = 80, BUTTH = 24;
constexpr int ICONCELLW = 96, ICONCELLH = 88;
// Placeholder held in dirPath while a window has no directory. BRDeletedFile compares dirPath with
// path prefixes that are empty or end in a slash, and this text is neither, so it matches no
// file's directory.
const char NOPATH[] = "NO SUCH PATH";

// The windows live in a fixed array, so their addresses stay put. scrolled depends on that: it
// finds the owning window by comparing the address of the embedded scroll bar.
BrowserWindow brws[PV_MAXBRWIN];
// Both flags are raised at the end of CreateBrowse and dropped by KillBrowseWindows. created
// guards teardown and cursor changes, while ready guards event handling and icon drawing.
bool created, ready;
unsigned long browfg, browbg, browhi, browlo;
int *eventRetval, *eventDone;

// Button order must follow the BR_ command numbers, because handleEvent passes a button's index
// straight to PVbrowseCommand.
const char *const buttLabels[PV_BR_NBUTTS] = {"Change Dir", "Delete",    "New Dir",   "Rename",  "ReScan",
                                              "Update",     "Open Win",  "GenIcon",   "Select All", "Text view",
                                              "RecursUpd",  "Quit pv",   "Close"};
const char SHOWHIDDEN[] = "Show hidden files", HIDEHIDDEN[] = "Hide 'hidden' files";

// Without font information, a 13 pixel line with a 10 pixel ascent is assumed, so the layout
// arithmetic still works.
int textHeight() { return mfinfo ? mfinfo->ascent + mfinfo->descent : 13; }
int textAscent() { return mfinfo ? mfinfo->ascent : 10; }

// Releases what the window's entries own and resets the counters along with the list, so a second
// call finds nothing to free. XDestroyImage also frees the image's own pixel data, so ximage must
// never share its buffer with pimage.
void freeEntries(BrowserWindow *br) {
  for (int i = 0; i < br->bfCount; ++i) {
    free(br->bfList[i].name);
    free(br->bfList[i].imginfo);
    free(br->bfList[i].pimage);
    if (br->bfList[i].ximage) XDestroyImage(br->bfList[i].ximage);
  }
  free(br->bfList);
  br->bfList = nullptr;
  br->bfCount = 0;
  br->selectedCount = 0;
}

// ---- drawing

void drawFileCount(BrowserWindow *br) {
  char text[64];
  if (br->bfCount == 1) snprintf(text, sizeof text, "1 file");
  else snprintf(text, sizeof text, "%d files", br->bfCount);
  // The box shares the directory menu's y and h, so PVbrowseLayout must have placed that menu
  // first. The 7 extra pixels leave room for the frame and for text that starts 3 pixels in from
  // it.
  const int w = StringWidth(text) + 7, y = br->dirMenu.y, h = br->dirMenu.h;
  XSetForeground(theDisp, theGC, browbg);
  XFillRectangle(theDisp, br->win, theGC, 30, y, w, h);
  XSetForeground(theDisp, theGC, browfg);
  XDrawRectangle(theDisp, br->win, theGC, 30, y, w, h);
  Draw3dRect(br->win, 31, y + 1, w - 2, h - 2, 1, 1, browhi, browlo, browbg);
  // The foreground is set again so that the text colour does not depend on what Draw3dRect leaves
  // in the shared theGC.
  XSetForeground(theDisp, theGC, browfg);
  XSetBackground(theDisp, theGC, browbg);
  // DrawString is given a baseline, hence the added ascent. With h 19, a 13 pixel font and ascent
  // 10, the baseline lies (19 - 13) / 2 + 10 = 13 pixels below y.
  DrawString(br->win, 33, y + (h - textHeight()) / 2 + textAscent(), text);
}

// The status line sits between the icon area and the buttons. In a window 356 high with a 13 pixel
// font it starts at 303 and ends at 316; the icon area ends at 294 and the buttons start at 327.
int statusTop(const BrowserWindow *br) { return br->winHeight - textHeight() - 40; }

void drawStatus(BrowserWindow *br) {
  const int top = statusTop(br), h = textHeight();
  XSetForeground(theDisp, theGC, browbg);
  XFillRectangle(theDisp, br->win, theGC, 0, top, static_cast<unsigned>(br->winWidth), static_cast<unsigned>(h));
  XSetForeground(theDisp, theGC, browfg);
  XDrawLine(theDisp, br->win, theGC, 0, top - 1, br->winWidth, top - 1);
  XDrawLine(theDisp, br->win, theGC, 0, top + h, br->winWidth, top + h);
  XSetBackground(theDisp, theGC, browbg);
  if (br->statusText[0]) DrawString(br->win, 5, top + textAscent(), br->statusText);
}

void drawTop(BrowserWindow *br) {
  // theGC is shared, so the font is selected before any text is drawn.
  if (mfont) XSetFont(theDisp, theGC, mfont);
  drawFileCount(br);
  drawStatus(br);
  // Buttons that did not fit lie beyond the right edge and are skipped. Close has its own reserved
  // slot and is drawn separately, so the loop stops short of it.
  for (int i = 0; i < br->buttonsPlaced && i < PV_BR_NBUTTS - 1; ++i) BTRedraw(&br->buttons[i]);
  BTRedraw(&br->buttons[BR_CLOSE]);
  MBRedraw(&br->dirMenu);
  MBRedraw(&br->cmdMenu);
}

void drawIcons(BrowserWindow *br) {
  // ready is still false while CreateBrowse builds the windows, so a scroll bar callback arriving
  // then draws nothing.
  if (!ready || !br->iconW) return;
  // No entries are ever listed: only the sunken frame.
  Draw3dRect(br->iconW, 0, 0, br->iconAreaWidth - 1, br->iconAreaHeight - 1, 1, 1, browhi, browlo, browbg);
}

void scrolled(int, ScrollBar *sb) {
  for (BrowserWindow &br : brws)
    if (sb == &br.scrollBar) drawIcons(&br);
}

// Stores the text, cut to the size of statusText, and draws it only if the window is up. A message
// set on an unmapped window is therefore kept, and drawTop shows it at the next expose.
void setStatus(BrowserWindow *br, const char *text) {
  snprintf(br->statusText, sizeof br->statusText, "%s", text);
  if (br->win && br->mapped) drawStatus(br);
}

// "Delete", "GenIcon", "Rename" and "Text view" follow the selection.
void selectionControls(BrowserWindow *br) {
  // Ends up as the index of the last selected entry. It is used only when selectedCount is 1,
  // where it is the sole selection, so selectedCount must agree with the selected flags.
  int one = -1;
  for (int i = 0; i < br->bfCount; ++i)
    if (br->bfList[i].selected) one = i;
  const int n = br->selectedCount;
  // Text view needs exactly one selected entry, and that entry must not be of kind 1.
  const int any = n > 0, single = n == 1, textable = n == 1 && one >= 0 && br->bfList[one].kind != 1;
  BTSetActive(&br->buttons[BR_DELETE], any);
  BTSetActive(&br->buttons[BR_GENICON], any);
  BTSetActive(&br->buttons[BR_RENAME], single);
  BTSetActive(&br->buttons[BR_TEXTVIEW], textable);
  // The menu rows are dimmed in step with the buttons, since both offer the same commands.
  br->cmdMenu.dim[BR_DELETE] = !any;
  br->cmdMenu.dim[BR_GENICON] = !any;
  br->cmdMenu.dim[BR_RENAME] = !single;
  br->cmdMenu.dim[BR_TEXTVIEW] = !textable;
  // An empty selection also wipes the status line, so a message meant to stay has to be set after
  // this call.
  if (!any) setStatus(br, "");
}

// Opening another window is possible until all of them are mapped, so the window menu's first row
// and every browser's own button and menu row change together.
void allOpenControls() {
  bool all = true;
  for (BrowserWindow &br : brws) all = all && br.mapped;
  windowMB.dim[0] = all;
  for (BrowserWindow &br : brws) {
    BTSetActive(&br.buttons[BR_NEWWIN], !all);
    br.cmdMenu.dim[BR_NEWWIN] = all;
  }
}

// Hides the window rather than destroying it, so OpenBrowse can map it again later. mapped is
// cleared before the scan below, so that anyBrowUp reflects only the other windows.
void closeWindow(BrowserWindow *br) {
  if (br->win) XUnmapWindow(theDisp, br->win);
  br->mapped = 0;
  bool any = false;
  for (BrowserWindow &b : brws) any = any || b.mapped;
  anyBrowUp = any;
  freeEntries(br);
  snprintf(br->dirPath, sizeof br->dirPath, "%s", NOPATH);
  // One window is now free, so opening a window is allowed again everywhere without counting.
  windowMB.dim[0] = 0;
  for (BrowserWindow &b : brws) {
    BTSetActive(&b.buttons[BR_NEWWIN], 1);
    b.cmdMenu.dim[BR_NEWWIN] = 0;
  }
}

// Entering the window's directory, the first step of the rescan, the new
// directory, rename and text view commands: no window ever holds one, and
// the process's working directory is never changed.
bool enterDir(const BrowserWindow *) { return false; }

void rescan(BrowserWindow *br) { (void)enterDir(br); }

void updateIcons(BrowserWindow *br) {
  rescan(br);
  // The per-entry regeneration has no entries to work on.
  const int created_ = 0;
  int deleted = 0;
  if (br->win && br->mapped) XClearArea(theDisp, br->win, 0, 0, static_cast<unsigned>(br->dirMenu.x), 30, False);
  setStatus(br, "Scanning for excess icon files...");
  // The path is relative, so this works on the process's current directory. If there is no .pvpics
  // there, the loop is skipped and the final message reports 0 deleted.
  if (DIR *d = opendir(".pvpics")) {
    while (dirent *e = readdir(d)) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      char icon[PV_MAXPATHLEN + 16];
      snprintf(icon, sizeof icon, ".pvpics/%s", e->d_name);
      struct stat st;
      if (stat(icon, &st) != 0) continue;
      // Directories, devices, sockets and pipes are left alone. stat follows links, so a link is
      // judged by its target, and one whose target is gone was already skipped above.
      if (S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode) ||
          S_ISFIFO(st.st_mode))
        continue;
      struct stat pst;
      // An icon has the same name as its picture one level up: .pvpics/cat.gif belongs to cat.gif.
      // lstat does not follow links, so a picture that is a dangling link still keeps its icon.
      if (lstat(e->d_name, &pst) == 0) continue;  // its picture is still here
      if (unlink(icon) == 0) ++deleted;
    }
    closedir(d);
  }
  char text[160];
  // The plural depends on each count: with one icon removed the text reads "0 icons created, 1
  // icon deleted."
  snprintf(text, sizeof text, "Update finished:  %d icon%s created, %d icon%s deleted.", created_,
           created_ == 1 ? "" : "s", deleted, deleted == 1 ? "" : "s");
  setStatus(br, text);
  drawIcons(br);
}

// ---- events

void exposed(BrowserWindow *br, XExposeEvent *ev) {
  Window w = ev->window;
  // Brings expose events already on their way into the queue, so GatherExposes can merge them into
  // one region and one redraw.
  XSync(theDisp, False);
  int count;
  Region reg = GatherExposes(ev, &count);
  XRectangle box;
  XClipBox(reg, &box);
  if (DEBUG) {
    fprintf(stderr, "win = %lx, br->win = %lx, iconW = %lx\n", w, br->win, br->iconW);
    fprintf(stderr, "grouped %d expose events into %d,%d %dx%d rect\n", count, box.x, box.y, box.width, box.height);
  }
  // Drawing is clipped to the exposed region. theGC is shared by all drawing, so the clip must be
  // lifted afterwards or later drawing elsewhere would be cut off. The region belongs to this
  // function and is destroyed here.
  XSetRegion(theDisp, theGC, reg);
  if (w == br->win) drawTop(br);
  else drawIcons(br);
  XSetClipMask(theDisp, theGC, None);
  XDestroyRegion(reg);
}

void keyPressed(BrowserWindow *br, XKeyEvent *ev) {
  char buf[128];
  KeySym ks;
  int n = LookupKey(ev, buf, sizeof buf, &ks);
  // Cursor keys move the selection among the entries: there are none.
  if (CursorKey(ks, (ev->state & ShiftMask) != 0, 0)) return;
  // Tab acts as a space and Shift-Tab as a backspace, that is, next and previous entry. Some
  // keyboards send Shift-Tab as its own keysym, which the next line covers. Both rewrites must
  // come before the table lookup, which sees only the character.
  if (ks == XK_Tab) buf[0] = (ev->state & ShiftMask) ? '\010' : ' ', n = 1;
  if (ks == XK_ISO_Left_Tab) buf[0] = '\010', n = 1;
  if (n < 1) return;
  const unsigned char c = static_cast<unsigned char>(buf[0]);
  // Control characters mapped to commands: '\001' is Ctrl-A and '\033' is Escape. Keys do not
  // consult the dimmed menu rows, so PVbrowseCommand must itself cope with an unsuitable
  // selection.
  static const struct {
    unsigned char key;
    int cmd;
  } table[] = {{'\001', BR_SELALL}, {'\003', BR_CHDIR},   {'\004', BR_DELETE},  {'\005', BR_RECURSUP},
               {'\006', BR_SELFILES}, {'\007', BR_GENICON}, {'\016', BR_MKDIR},   {'\021', BR_QUIT},
               {'\022', BR_RENAME}, {'\023', BR_RESCAN},  {'\024', BR_TEXTVIEW}, {'\025', BR_UPDATE},
               {'\027', BR_NEWWIN}, {'\033', BR_CLOSE}};
  for (const auto &t : table) {
    if (t.key == c) {
      PVbrowseCommand(br, t.cmd);
      return;
    }
  }
  if (c == '\r' || c == '\n') return;                   // open the selected entries: none
  if (c == ' ' || c == '\010' || c == '\177') return;  // next or previous entry: none
  if (c >= 33) return;                                  // select by first letter: none
  // What reaches this point is a control character with no use here, such as Ctrl-B (2), and it
  // gets a beep.
  XBell(theDisp, 0);
}

// Returns 1 when the event belongs to this window or its children and 0 otherwise, so that
// BrowseCheckEvent can offer it to the next window. A window that was never created takes nothing.
int handleEvent(BrowserWindow *br, XEvent *ev) {
  if (!br->win) return 0;
  switch (ev->type) {
    case Expose: {
      Window w = ev->xexpose.window;
      if (w == br->scrollBar.win) {
        // The scroll bar is redrawn whole, so only the last expose of a series, the one with count
        // 0, triggers it. The earlier ones are still claimed.
        if (ev->xexpose.count == 0) SCRedraw(&br->scrollBar);
        return 1;
      }
      if (w != br->win && w != br->iconW) return 0;
      exposed(br, &ev->xexpose);
      return 1;
    }
    case ButtonPress: {
      XButtonEvent *b = &ev->xbutton;
      if (b->window != br->win && b->window != br->iconW && b->window != br->scrollBar.win) return 0;
      if (b->button != Button1) return 0;
      if (b->window == br->scrollBar.win) {
        SCTrack(&br->scrollBar, b->x, b->y);
        return 1;
      }
      if (b->window == br->iconW) return 1;  // clicking on icons: none listed
      for (int i = 0; i < PV_BR_NBUTTS; ++i) {
        if (!InButton(br->buttons[i], b->x, b->y)) continue;
        // The press only starts tracking; the command runs if BTTrack returns nonzero. Either way
        // the event is used up.
        if (BTTrack(&br->buttons[i])) PVbrowseCommand(br, i);
        return 1;
      }
      if (MBClick(&br->dirMenu, b->x, b->y)) {
        (void)MBTrack(&br->dirMenu);  // a directory level: none to change to
        return 1;
      }
      if (MBClick(&br->cmdMenu, b->x, b->y)) {
        const int row = MBTrack(&br->cmdMenu);
        // A row outside the command list or a dimmed row is ignored. Otherwise the row number is
        // itself the command number.
        if (row >= 0 && row < PV_BR_NCMDS && !br->cmdMenu.dim[row]) PVbrowseCommand(br, row);
      }
      return 1;
    }
    case KeyPress:
      if (ev->xkey.window != br->win) return 0;
      keyPressed(br, &ev->xkey);
      return 1;
    case ConfigureNotify:
      if (ev->xconfigure.window != br->win) return 0;
      if (DEBUG)
        fprintf(stderr, "browW got a configure event (%dx%d)\n", ev->xconfigure.width, ev->xconfigure.height);
      if (ev->xconfigure.width != br->winWidth || ev->xconfigure.height != br->winHeight) {
        if (DEBUG) fprintf(stderr, "Forcing a redraw!  (from configure)\n");
        // Clears the whole window and asks for expose events. These are handled later, after the
        // layout call below has moved the controls, so the redraw uses the new positions.
        XClearArea(theDisp, br->win, 0, 0, 0, 0, True);
        PVbrowseLayout(br, ev->xconfigure.width, ev->xconfigure.height);
      }
      return 1;
    default:
      return 0;
  }
}

unsigned long parsedColour(const char *text, unsigned long dflt, bool own) {
  if (!text || !*text) return dflt;
  XColor xc;
  if (own) {
    if (!XParseColor(theDisp, browCmap, text, &xc)) return dflt;
    // browcols is indexed by 3 bits of red, 3 of green and 2 of blue, taken from the top of the
    // 16-bit components. Full red, half green (32768) and no blue give 7 << 5 | 4 << 2 | 0 = 240;
    // white gives 255.
    return browcols[((xc.red >> 13) << 5) | ((xc.green >> 13) << 2) | (xc.blue >> 14)];
  }
  return dflt;
}

}  // namespace

// Rows stand in command number order, because handleEvent runs the row number as the command. The
// key shown after the tab is only a label; the keys themselves are handled in keyPressed. The
// pointers are writable because BR_HIDDEN swaps its row's text.
const char *brCmdList[PV_BR_NCMDS] = {
    "Change directory...\t^c", "Delete file(s)\t^d",    "New directory...\t^n", "Rename file...\t^r",
    "Rescan directory\t^s",    "Update icons\t^u",      "Open new window\t^w",  "Generate icon(s)\t^g",
    "Select all files\t^a",    "Text view\t^t",         "Recursive Update\t^e", "Quit pv\t^q",
    "Close window\t^c",        "\001",                  SHOWHIDDEN,             "Select files...\t^f"};

// Gives null for an index outside 0 to PV_MAXBRWIN - 1.
BrowserWindow *PVbrowserWindow(int n) { return n >= 0 && n < PV_MAXBRWIN ? &brws[n] : nullptr; }

// Writes window n's geometry string to out, shifted so that the windows do not cover one another.
// "600x400-10+5" with n = 2 becomes "600x400-50+45". A string without both offsets is copied
// unchanged, and a null geom counts as empty.
void PVbrowseGeometry(const char *geom, int n, char *out, int size) {
  const char *g = geom ? geom : "";
  int x = 0, y = 0;
  unsigned w = 0, h = 0;
  const int flags = XParseGeometry(g, &x, &y, &w, &h);
  if ((flags & XValue) && (flags & YValue)) {
    // XParseGeometry returns a negative number for an offset from the right or bottom edge. The
    // sign is taken off before the shift and written back as the prefix, so the distance grows
    // away from the same edge.
    const bool xneg = (flags & XNegative) != 0, yneg = (flags & YNegative) != 0;
    // Each further window sits 20 pixels further from the edges it keeps.
    const int ax = (xneg ? -x : x) + 20 * n, ay = (yneg ? -y : y) + 20 * n;
    if ((flags & WidthValue) && (flags & HeightValue))
      snprintf(out, static_cast<size_t>(size), "%dx%d%s%d%s%d", w, h, xneg ? "-" : "+", ax, yneg ? "-" : "+", ay);
    else
      snprintf(out, static_cast<size_t>(size), "%s%d%s%d", xneg ? "-" : "+", ax, yneg ? "-" : "+", ay);
  } else {
    snprintf(out, static_cast<size_t>(size), "%s", g);
  }
}

void PVbrowseLayout(BrowserWindow *br, int w, int h) {
  // An unchanged size needs no work, which also means that a change in the number of entries alone
  // does not update the scroll range through this function.
  if (w == br->winWidth && h == br->winHeight) return;
  br->winWidth = w;
  br->winHeight = h;
  if (br->win) {
    SetUserSize(br->win, w, h);
  }
  const int sbw = br->scrollBar.tsize;
  br->iconAreaWidth = w - sbw - 13;
  // The icon area is a whole number of 88 pixel rows, at least one, after 88 pixels are set aside
  // for the controls above and below. A height of 356 gives 268 / 88 = 3 rows, or 264 pixels.
  br->iconAreaHeight = ((h - 88) / 88) * 88;
  if (br->iconAreaHeight < 88) br->iconAreaHeight = 88;
  if (br->iconW)
    XMoveResizeWindow(theDisp, br->iconW, 5, 30, static_cast<unsigned>(br->iconAreaWidth > 0 ? br->iconAreaWidth : 1),
                      static_cast<unsigned>(br->iconAreaHeight));

  // Each button takes an 85 pixel slot, and one slot is kept for Close. A width of 615 gives 7
  // slots: six buttons at x 20 to 445 and Close at 530. The rest go 10 pixels past the right edge,
  // where they can be neither seen nor clicked.
  int placed = w / 85;
  if (placed < 1) placed = 1;
  if (placed > 13) placed = 13;
  br->buttonsPlaced = placed - 1;
  for (int i = 0; i < PV_BR_NBUTTS; ++i) {
    ViewerButton &b = br->buttons[i];
    if (i == BR_CLOSE) b.x = w - 85;
    else if (i < br->buttonsPlaced) b.x = w - (br->buttonsPlaced - i) * 85 - 85;
    else b.x = w + 10;
    b.y = h - 29;
  }
  int countw = StringWidth("123 files") + 6;
  // Centres the directory menu in the space between the file count on the left and the command
  // menu on the right, using "123 files" as a typical count width.
  br->dirMenu.x = w / 2 - br->dirMenu.w / 2 + countw / 2 - br->cmdMenu.w / 2;
  br->dirMenu.y = 5;
  br->cmdMenu.x = w - br->cmdMenu.w - 7;
  br->cmdMenu.y = 5;

  br->iconColumns = br->iconAreaWidth / ICONCELLW;
  if (br->iconColumns < 1) br->iconColumns = 1;
  br->iconRowsShown = br->iconAreaHeight / ICONCELLH;
  // Rounds up, so a partly filled last row counts: 10 entries in 6 columns need (10 + 5) / 6 = 2
  // rows.
  br->iconRowsNeeded = (br->bfCount + br->iconColumns - 1) / br->iconColumns;
  const int max = br->iconRowsNeeded - br->iconRowsShown;
  int val = br->scrollBar.val;
  if (val > max) val = max;
  SCChange(&br->scrollBar, br->iconAreaWidth + 6, 30, 1, br->iconAreaHeight, 0, max, val, br->iconRowsShown);
}

void PVbrowseCommand(BrowserWindow *br, int cmd) {
  switch (cmd) {
    case BR_MKDIR:
    case BR_RENAME:
    case BR_RESCAN: rescan(br); break;
    case BR_UPDATE: updateIcons(br); break;
    case BR_NEWWIN: OpenBrowse(); break;
    case BR_GENICON: setStatus(br, ""); break;
    case BR_SELALL:
      for (int i = 0; i < br->bfCount; ++i) {
        // A leading ".." entry is not selected by this command. Only newly selected entries raise
        // selectedCount, which keeps it equal to the number of set flags when some were selected
        // already.
        if (i == 0 && strcmp(br->bfList[i].name, "..") == 0) continue;
        if (!br->bfList[i].selected) ++br->selectedCount;
        br->bfList[i].selected = 1;
      }
      selectionControls(br);
      drawIcons(br);
      break;
    case BR_TEXTVIEW:
      // Checked here as well as in selectionControls, since the keyboard can reach this command
      // while its button is inactive.
      if (br->selectedCount == 1) (void)enterDir(br);
      break;
    case BR_QUIT: Quit(0); break;
    case BR_CLOSE: closeWindow(br); break;
    case BR_HIDDEN:
      br->listDotFiles = !br->listDotFiles;
      brCmdList[BR_HIDDEN] = br->listDotFiles ? HIDEHIDDEN : SHOWHIDDEN;
      rescan(br);
      break;
    default: break;  // change directory, delete, recursive update, select files
  }
}

void CreateBrowse(const char *geom, const char *fgstr, const char *bgstr, const char *histr, const char *lostr) {
  // Starts from blank windows and forgets any earlier handles and entry lists without releasing
  // them, so KillBrowseWindows must run before a second call.
  for (BrowserWindow &br : brws) br = BrowserWindow{};
  const bool own = browPerfect && browCmap;
  // The given colour names are used only when the browser has its own colormap; otherwise the
  // program's general colours apply. Highlight and shadow fall back to the background and
  // foreground, so those two are worked out first.
  if (own) {
    browfg = parsedColour(fgstr, 0, true);
    browbg = parsedColour(bgstr, 255, true);
    browhi = parsedColour(histr, browbg, true);
    browlo = parsedColour(lostr, browfg, true);
  } else {
    browfg = infofg, browbg = infobg, browhi = hicol, browlo = locol;
  }
  for (int n = 0; n < PV_MAXBRWIN; ++n) {
    BrowserWindow *br = &brws[n];
    char g[128], title[64];
    PVbrowseGeometry(geom, n, g, sizeof g);
    if (n == 0) snprintf(title, sizeof title, "pv visual browser");
    else snprintf(title, sizeof title, "pv visual browser (%d)", n);
    br->win = CreateWindow(title, "PVbrowser", g, 615, 356, browfg, browbg, 1);
    if (!br->win) {
      FatalError("can't create browse window!");
      continue;
    }
    if (own) XSetWindowColormap(theDisp, br->win, browCmap);
    if (ctrlColor) XSetWindowBackground(theDisp, br->win, browlo);
    else if (grayTile) XSetWindowBackgroundPixmap(theDisp, br->win, grayTile);
    XSizeHints hints{};
    long supplied;
    // Hints already on the window are kept and only the minimum size is added. If there are none,
    // the flags are cleared so that no unset field is taken as valid. A width of 421 still fits
    // four button slots: three buttons and Close.
    if (!XGetWMNormalHints(theDisp, br->win, &hints, &supplied)) hints.flags = 0;
    hints.flags |= PMinSize;
    hints.min_width = 421;
    hints.min_height = 180;
    XSetWMNormalHints(theDisp, br->win, &hints);

    // Position and size are provisional; PVbrowseLayout sets the real ones below.
    br->iconW = XCreateSimpleWindow(theDisp, br->win, 1, 1, 100, 100, 1, browfg, browbg);
    if (!br->iconW) {
      FatalError("can't create browse icon window!");
      continue;
    }
    XSetWindowAttributes xswa;
    xswa.backing_store = WhenMapped;
    XChangeWindowAttributes(theDisp, br->iconW, CWBackingStore, &xswa);
    XSelectInput(theDisp, br->iconW, ExposureMask | ButtonPressMask);

    SCCreate(&br->scrollBar, br->win, 0, 0, 1, 100, 0, 0, 0, 1, browfg, browbg, browhi, browlo, scrolled);
    for (int i = 0; i < PV_BR_NBUTTS; ++i)
      BTCreate(&br->buttons[i], br->win, 0, 0, BUTTW, BUTTH, buttLabels[i], browfg, browbg, browhi, browlo);
    XMapSubwindows(theDisp, br->win);
    MBCreate(&br->dirMenu, br->win, 0, 0, 100, 19, nullptr, nullptr, 0, browfg, browbg, browhi, browlo);
    MBCreate(&br->cmdMenu, br->win, 0, 0, 160, 19, "Misc. Commands", brCmdList, PV_BR_NCMDS, browfg, browbg,
             browhi, browlo);
    br->listDotFiles = br->buttonsPlaced = br->selectedCount = 0;
    br->dirLevelCount = 0;
    br->statusText[0] = '\0';
    br->lastClickStamp = 0;
    br->lastClicked = -1;
    snprintf(br->dirPath, sizeof br->dirPath, "%s", NOPATH);
    XWindowAttributes xwa;
    // The user's geometry may override the 615 by 356 passed above, so the layout uses the size
    // the window really has. It must follow the creation of the scroll bar and menus, whose sizes
    // it reads.
    XGetWindowAttributes(theDisp, br->win, &xwa);
    PVbrowseLayout(br, xwa.width, xwa.height);
    selectionControls(br);
    XSelectInput(theDisp, br->win, ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask);
  }
  created = true;
  // The windows take their events once all four exist; the window menu's
  // browser row is open while one of them can still be opened.
  ready = true;
  allOpenControls();
}

void OpenBrowse() {
  BrowserWindow *br = nullptr;
  // Takes the first window that exists and is not up. Windows hidden by HideBrowseWindows keep
  // mapped set, so they are not picked. If none is free, the call does nothing.
  for (BrowserWindow &b : brws)
    if (b.win && !b.mapped) {
      br = &b;
      break;
    }
  if (!br) return;
  anyBrowUp = 1;
  XMapRaised(theDisp, br->win);
  // Set before setStatus and allOpenControls, which both read it.
  br->mapped = 1;
  freeEntries(br);
  char cwd[PV_MAXPATHLEN + 1];
  if (pv_getwd(cwd, PV_MAXPATHLEN)) {
    const size_t n = strlen(cwd);
    if (n == 0 || cwd[n - 1] != '/') snprintf(cwd + n, sizeof cwd - n, "/");
  }
  // No window holds a directory, so none matches the current one.
  br->lastClicked = -1;
  setStatus(br, "");
  SCSetVal(&br->scrollBar, 0);
  allOpenControls();
  selectionControls(br);
}

// Closes the browser that owns win and returns 1, or returns 0 if win is not a browser window. The
// test for a nonzero br.win keeps a zero win from matching a window that was never created.
int BrowseDelWin(Window win) {
  for (BrowserWindow &br : brws)
    if (br.win && br.win == win) {
      closeWindow(&br);
      return 1;
    }
  return 0;
}

// Hides the windows for a time and notes in wasMapped which ones to bring back. mapped and
// anyBrowUp stay as they are, so the browsers still count as open, and a second call before
// UnHideBrowseWindows records the same state.
void HideBrowseWindows() {
  for (BrowserWindow &br : brws) {
    if (br.win && br.mapped) {
      XUnmapWindow(theDisp, br.win);
      br.wasMapped = 1;
    } else {
      br.wasMapped = 0;
    }
  }
}

void UnHideBrowseWindows() {
  for (BrowserWindow &br : brws)
    if (br.win && br.wasMapped) {
      XMapRaised(theDisp, br.win);
      br.wasMapped = 0;
    }
}

void SetBrowseCursor(Cursor c) {
  if (!created) return;
  for (BrowserWindow &br : brws)
    if (br.win) XDefineCursor(theDisp, br.win, c);
}

void KillBrowseWindows() {
  if (!created) return;
  for (BrowserWindow &br : brws) {
    // Destroying the top window also destroys its children, so iconW only needs to be zeroed.
    if (br.win) XDestroyWindow(theDisp, br.win);
    freeEntries(&br);
    br.win = br.iconW = 0;
    br.mapped = 0;
  }
  anyBrowUp = 0;
  created = ready = false;
}

void SetBrowStr(const char *text) {
  for (BrowserWindow &br : brws) setStatus(&br, text ? text : "");
  // Sends the drawing to the server at once, so the message appears even if the program is busy
  // and does not return to its event loop soon.
  if (theDisp) XFlush(theDisp);
}

int BrowseCheckEvent(XEvent *ev, int *retval, int *done) {
  eventRetval = retval;
  eventDone = done;
  if (!ready) return 0;
  for (BrowserWindow &br : brws)
    if (handleEvent(&br, ev)) return 1;
  return 0;
}

void RegenBrowseIcons() {
  for (BrowserWindow &br : brws) {
    for (int i = 0; i < br.bfCount; ++i) {
      BrowserEntry &e = br.bfList[i];
      if (!e.pimage) continue;
      // pimage is the lasting copy and ximage is derived from it with the current browser colours,
      // so the old image is freed and rebuilt. Entries without a pimage keep what they have.
      if (e.ximage) XDestroyImage(e.ximage);
      e.ximage = Pic8ToXImage(e.pimage, e.iconWidth, e.iconHeight, browcols, browR, browG, browB);
    }
    if (br.win && br.mapped) XClearArea(theDisp, br.win, 0, 0, static_cast<unsigned>(br.dirMenu.x), 30, False);
    setStatus(&br, "");
    drawIcons(&br);
  }
}

void BRCreatedFile(const char *path) { BRDeletedFile(path); }

void BRDeletedFile(const char *path) {
  if (!path) return;
  const char *slash = strrchr(path, '/');
  // Length of the directory part including its slash: "/home/a/b.gif" gives 8, for "/home/a/".
  // dirPath must equal exactly that, so a parent or subdirectory does not match.
  const size_t n = slash ? static_cast<size_t>(slash - path + 1) : 0;
  for (BrowserWindow &br : brws)
    if (br.win && strlen(br.dirPath) == n && strncmp(br.dirPath, path, n) == 0) rescan(&br);
}
