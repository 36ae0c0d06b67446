// The viewer's modal questions: a message with buttons, a question with a
// one-line text entry, the grab question; their event filter, the one-line
// editor and a word-wrapping text drawer. While a question is up the viewer
// waits for its answer in a nested event wait; other windows keep
// repainting, presses and keys elsewhere ring the bell.
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "lib/Pv/viewer/pvviewer.h"

// The one-line entry's state, shared by whichever question is up. The text lives in a buffer the
// question supplies, edited in place; the pointer goes back to null when the question ends, which
// makes drawing do nothing and EntryKey refuse keys.
char *gsBuf;
const char *gsFilter = "";
// gsBufLen counts the terminator. The visible part is the half-open range gsStPos to gsEnPos;
// after scrollEntry the cursor gsCurPos lies within it, both ends included.
int gsBufLen, gsAllow, gsCurPos, gsStPos, gsEnPos;
int gsx, gsy, gsw, gsh;

namespace {

// The order matters: a kind of ISTEXT or above has a text entry, and tests such as popKind >=
// ISTEXT rely on that. ISNONE must stay zero because PVpopupWindow tests popKind for truth.
enum { ISNONE, ISMSG, ISALERT, ISTEXT, ISGRAB, ISPAD };
constexpr int PUWIDE = 400, PUHIGH = 170;
constexpr int MAXBUTTS = 8;
constexpr int BUTTW = 80, BUTTH = 24;

// One window serves every kind of question. The first question to need it creates it; afterwards
// it is resized, mapped and unmapped, never destroyed here.
Window popW;
// Setting this to ISNONE is what ends the nested wait in DoPopUp.
int popKind;
int popWide = PUWIDE, popHigh = PUHIGH;
ViewerButton bts[MAXBUTTS];
const char *labels[MAXBUTTS];
int nbts;
// Index of the button that answered, counted from the left.
int popAnswer;
// Borrowed from the caller for as long as the question is up; null for the pad question, which
// draws its own prompt.
const char *popText;
CheckBox ahideCB;

// ---- the pad question's state
constexpr int PADWIDE = 480, PADHIGH = 280;
constexpr int PAD_NCHOICES = 10;
struct PadChoice {
  // val is the text put into the entry when the choice is picked; name is the row shown in the
  // menu.
  char val[256];
  char name[32];
};
bool padUsed;
int padMethod, padMode;
// The text last accepted with Ok for each method, offered again when that method is chosen.
char padTexts[3][256];
const char *padPrompts[3];
PadChoice padChoices[3][PAD_NCHOICES];
int padNChoices[3];
const char *padChoiceRows[3][PAD_NCHOICES];
Dial padW, padH, padOp;
bool padDials;
MenuButton padMethodMB, padChoiceMB;
ViewerButton padResetBut, padModeBut;
const char *padMethodRows[3] = {"Solid Fill", "Run generator", "Load Image"};
const char *const padModeNames[4] = {"RGB", "Int.", "Hue", "Sat."};
char padBuf[256];

// Without a loaded font the layout falls back to an ascent of 10, a descent of 3 and 6 pixels a
// character.
int asc() { return mfinfo ? mfinfo->ascent : 10; }
int desc() { return mfinfo ? mfinfo->descent : 3; }

int textWidth(const char *s, int n) { return mfinfo ? XTextWidth(mfinfo, s, n) : n * 6; }

// The key of a button is its label's first character; it is not shown.
char buttonKey(int i) { return labels[i] ? labels[i][0] : ' '; }

void drawEntry() {
  if (!popW || popKind < ISTEXT || !gsBuf) return;
  XSetForeground(theDisp, theGC, infofg);
  XSetBackground(theDisp, theGC, infobg);
  XDrawRectangle(theDisp, popW, theGC, gsx, gsy, gsw, gsh);
  Draw3dRect(popW, gsx + 1, gsy + 1, gsw - 2, gsh - 2, 1, 2, hicol, locol, infobg);
  const int len = static_cast<int>(strlen(gsBuf));
  // Three vertical lines at an edge show that text continues beyond it, here on the left and below
  // on the right.
  if (gsStPos > 0)
    for (int i = 1; i <= 3; ++i) XDrawLine(theDisp, popW, theGC, gsx + i, gsy + 1, gsx + i, gsy + gsh - 1);
  if (gsEnPos < len)
    for (int i = 1; i <= 3; ++i)
      XDrawLine(theDisp, popW, theGC, gsx + gsw - i, gsy + 1, gsx + gsw - i, gsy + gsh - 1);
  XDrawString(theDisp, popW, theGC, gsx + 4, gsy + 4 + asc(), gsBuf + gsStPos, gsEnPos - gsStPos);
  // The cursor stands before the character at gsCurPos, so its place is the width of the visible
  // text to its left.
  const int cx = gsx + 4 + textWidth(gsBuf + gsStPos, gsCurPos - gsStPos);
  const int foot = gsy + asc() + desc() + 3;
  XDrawLine(theDisp, popW, theGC, cx, gsy + 3, cx, foot);
  XDrawLine(theDisp, popW, theGC, cx, foot, cx - 2, foot + 2);
  XDrawLine(theDisp, popW, theGC, cx, foot, cx + 2, foot + 2);
}

// Fits the visible range to the box: it is stretched to include the cursor, clamped to the text,
// grown rightwards while there is room, then shrunk until it fits. At 6 pixels a character and gsw
// 380, room is 374, or 62 characters; with 100 characters and the cursor at the end, positions 38
// to 100 are shown.
void scrollEntry() {
  const int len = static_cast<int>(strlen(gsBuf));
  if (gsCurPos < gsStPos) gsStPos = gsCurPos;
  if (gsCurPos > gsEnPos) gsEnPos = gsCurPos;
  if (gsStPos < 0) gsStPos = 0;
  if (gsEnPos > len) gsEnPos = len;
  if (gsStPos > gsEnPos) gsStPos = gsEnPos;
  const int room = gsw - 6;
  while (gsEnPos < len && textWidth(gsBuf + gsStPos, gsEnPos + 1 - gsStPos) <= room) ++gsEnPos;
  while (gsEnPos > gsStPos && textWidth(gsBuf + gsStPos, gsEnPos - gsStPos) > room) {
    // Characters are dropped from the right until the end reaches the cursor, then from the left,
    // so the cursor never leaves the visible range.
    if (gsEnPos == gsCurPos) ++gsStPos;
    else --gsEnPos;
  }
}

void clearEntryInside() {
  if (!popW) return;
  // Controls drawn in colour have a two-pixel 3D frame inside the outline, so the cleared area
  // starts further in and leaves the frame standing.
  const int in = ctrlColor ? 3 : 1;
  XSetForeground(theDisp, theGC, infobg);
  XFillRectangle(theDisp, popW, theGC, gsx + in, gsy + in, gsw - 2 * in + 1, gsh - 2 * in + 1);
}

// Which buttons may be pressed with the text as it stands.
void entryButtons() {
  const bool empty = !gsBuf || !gsBuf[0];
  // The button answering to Return needs some text. PUCheckEvent tests the same active flag, so
  // Return on an empty entry rings the bell.
  if (popKind == ISTEXT || popKind == ISPAD) {
    for (int i = 0; i < nbts; ++i)
      if (buttonKey(i) == '\n') {
        BTSetActive(&bts[i], !empty);
        break;
      }
  } else if (popKind == ISGRAB && nbts >= 2) {
    // Grab accepts any number, AutoGrab only a non-zero one: "0" leaves the first button active
    // and turns the second off.
    BTSetActive(&bts[0], !empty);
    BTSetActive(&bts[1], !empty && atoi(gsBuf) != 0);
  }
}

void redrawPopUp() {
  if (!popW) return;
  XSetForeground(theDisp, theGC, infofg);
  XSetBackground(theDisp, theGC, infobg);
  // With an entry the message gets the space above the box; otherwise it gets the space above the
  // buttons, 170 - 24 - 30 = 116 pixels in the usual window.
  const int texth = popKind >= ISTEXT ? gsy - 14 : popHigh - BUTTH - 30;
  if (popText) TextRect(popW, popText, 10, 8, popWide - 20, texth, infofg);
  for (int i = 0; i < nbts; ++i) BTRedraw(&bts[i]);
  if (popKind == ISGRAB) {
    XSetForeground(theDisp, theGC, infofg);
    DrawString(popW, 10, gsy + 4 + asc(), "Delay:");
    CBRedraw(&ahideCB);
  }
  if (popKind == ISPAD) {
    MBRedraw(&padMethodMB);
    MBRedraw(&padChoiceMB);
    BTRedraw(&padResetBut);
    BTRedraw(&padModeBut);
    XSetForeground(theDisp, theGC, infofg);
    TextRect(popW, padPrompts[padMethod], 189, popHigh - 137, popWide - 204, 90, infofg);
    XSetForeground(theDisp, theGC, infofg);
    CenterString(popW, padOp.x + (padOp.w - 13) / 2, popHigh - 128, padModeNames[padMode]);
  }
  drawEntry();
}

void afterEntryChange();

// Replaces the whole entry, cutting text that exceeds the buffer. The cursor goes to the end and
// the visible range is emptied, so that scrollEntry works it out afresh.
void padNewText(const char *text) {
  snprintf(gsBuf, static_cast<size_t>(gsBufLen), "%s", text);
  gsCurPos = static_cast<int>(strlen(gsBuf));
  gsStPos = gsEnPos = 0;
  afterEntryChange();
}

void padClick(int x, int y) {
  auto in = [x, y](const ViewerButton &b) { return x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h; };
  if (in(padResetBut)) {
    if (BTTrack(&padResetBut)) {
      DSetVal(&padW, pWIDE);
      DSetVal(&padH, pHIGH);
    }
  } else if (in(padModeBut)) {
    if (BTTrack(&padModeBut)) {
      const int lx = padOp.x + (padOp.w - 13) / 2;
      // The old mode name is erased by drawing it again in the background colour, so this must
      // happen before padMode changes.
      XSetForeground(theDisp, theGC, infobg);
      CenterString(popW, lx, popHigh - 128, padModeNames[padMode]);
      padMode = (padMode + 1) % 4;
      XSetForeground(theDisp, theGC, infofg);
      CenterString(popW, lx, popHigh - 128, padModeNames[padMode]);
    }
  } else if (MBClick(&padMethodMB, x, y)) {
    const int m = MBTrack(&padMethodMB);
    // Results outside the three rows, and the method already in use, change nothing.
    if (m >= 0 && m < 3 && m != padMethod) {
      // The entry takes the new method's remembered text. What was typed under the old method is
      // not kept, since padTexts is written only after Ok.
      padNewText(padTexts[m]);
      padChoiceMB.list = padChoiceRows[m];
      padChoiceMB.nlist = padNChoices[m];
      MBSelect(&padMethodMB, m);
      MBSetActive(&padChoiceMB, padNChoices[m] > 0);
      // A loaded image sets the size of the result, so the width and height dials are turned off
      // for method 2.
      DSetActive(&padW, m != 2);
      DSetActive(&padH, m != 2);
      // The cleared area is the same rectangle the prompt is drawn in, so nothing of a longer old
      // prompt remains.
      XClearArea(theDisp, popW, 189, popHigh - 137, static_cast<unsigned>(popWide - 204), 90, False);
      padMethod = m;
      TextRect(popW, padPrompts[padMethod], 189, popHigh - 137, popWide - 204, 90, infofg);
    }
  } else if (MBClick(&padChoiceMB, x, y)) {
    const int c = MBTrack(&padChoiceMB);
    if (c >= 0 && c < padNChoices[padMethod]) padNewText(padChoices[padMethod][c].val);
  }
}

void popUpClick(int x, int y) {
  for (int i = 0; i < nbts; ++i) {
    ViewerButton *bp = &bts[i];
    if (x >= bp->x && x < bp->x + bp->w && y >= bp->y && y < bp->y + bp->h) {
      if (BTTrack(bp)) {
        popAnswer = i;
        popKind = ISNONE;
      }
      // A press on a button ends here even when tracking reports no choice, so it can't reach the
      // check box or the pad controls.
      return;
    }
  }
  if (popKind == ISGRAB && CBClick(&ahideCB, x, y) && CBTrack(&ahideCB)) redrawPopUp();
  if (popKind == ISPAD) padClick(x, y);
}

// Brings the screen in line with a changed text or cursor. The range has to be settled before
// drawing, and the old text cleared before the new is drawn over it.
void afterEntryChange() {
  scrollEntry();
  clearEntryInside();
  drawEntry();
  entryButtons();
}

}  // namespace

// Gives 0 when no question is up, even though the hidden window still exists.
Window PVpopupWindow() { return popKind ? popW : 0; }
int PVpopupKind() { return popKind; }

// Applies one key to the entry and redraws it. Returns 0 if the key was taken and 1 if it was
// refused, in which case nothing is redrawn and PUCheckEvent rings the bell. Control characters
// move and delete as in Emacs: Ctrl-A and Ctrl-E go to the ends, Ctrl-K cuts to the end, Ctrl-U
// clears everything.
int EntryKey(int c) {
  if (!gsBuf) return 1;
  int len = static_cast<int>(strlen(gsBuf));
  if (gsCurPos > len) gsCurPos = len;
  switch (c) {
    case '\001': gsCurPos = 0; break;
    case '\005': gsCurPos = len; break;
    case '\002':
      if (gsCurPos == 0) return 1;
      --gsCurPos;
      break;
    case '\006':
      if (gsCurPos >= len) return 1;
      ++gsCurPos;
      break;
    case '\004':
      if (gsCurPos >= len) return 1;
      // The count takes in the terminator: in "abc" with the cursor at 1, the two bytes "c" and
      // null move down, giving "ac".
      memmove(gsBuf + gsCurPos, gsBuf + gsCurPos + 1, static_cast<size_t>(len - gsCurPos));
      break;
    case '\b':
    case '\177':
      if (gsCurPos == 0) return 1;
      // One byte more than for a forward delete, because the character at the cursor moves too:
      // "abc" with the cursor at 1 becomes "bc".
      memmove(gsBuf + gsCurPos - 1, gsBuf + gsCurPos, static_cast<size_t>(len - gsCurPos + 1));
      --gsCurPos;
      break;
    case '\013': gsBuf[gsCurPos] = '\0'; break;
    case '\025':
      gsBuf[0] = '\0';
      gsCurPos = 0;
      break;
    default: {
      if (c < 32 || c > 126) return 1;
      const bool listed = gsFilter && *gsFilter && strchr(gsFilter, c);
      // With gsAllow set only characters in the filter pass; without it those are the ones
      // refused. An empty filter lets all printable ASCII through.
      if (gsFilter && *gsFilter && (gsAllow ? !listed : listed)) return 1;
      // One byte is kept for the terminator, so a three-byte buffer takes two characters.
      if (len >= gsBufLen - 1) return 1;
      memmove(gsBuf + gsCurPos + 1, gsBuf + gsCurPos, static_cast<size_t>(len - gsCurPos + 1));
      gsBuf[gsCurPos++] = static_cast<char>(c);
    }
  }
  afterEntryChange();
  return 0;
}

// Shows a question and returns the index of its answer. For kinds with an entry the caller must
// set the gs variables first. Each label's first character is its key and the rest its caption.
// With no display or no buttons it returns 0 at once.
int DoPopUp(const char *txt, const char **lbls, int n, int poptyp, const char *wname) {
  if (!theDisp || n < 1) return 0;
  if (n > MAXBUTTS) n = MAXBUTTS;
  if (!popW) {
    popW = CreateWindow("pv prompt", "PVpopup", nullptr, PUWIDE, PUHIGH, infofg, infobg, 0);
    if (!popW) {
      FatalError("can't create popup window!");
      return 0;
    }
    XSelectInput(theDisp, popW, ExposureMask | ButtonPressMask | KeyPressMask | VisibilityChangeMask);
  }
  popWide = poptyp == ISPAD ? PADWIDE : PUWIDE;
  popHigh = poptyp == ISPAD ? PADHIGH : PUHIGH;
  XResizeWindow(theDisp, popW, static_cast<unsigned>(popWide), static_cast<unsigned>(popHigh));
  popText = txt;
  nbts = n;
  for (int i = 0; i < n; ++i) {
    labels[i] = lbls[i];
    // Buttons are laid out from the right edge: two in a 400-pixel window start at 220 and 310,
    // and the last ends 10 pixels short of the edge. The added 10 cancels the gap after the last
    // button.
    const int x = popWide - 10 - (n - i) * (BUTTW + 10) + 10;
    // An empty label has no key character to skip, and stepping over its terminator would read
    // past the string.
    BTCreate(&bts[i], popW, x, popHigh - 10 - BUTTH, BUTTW, BUTTH, lbls[i] + (lbls[i][0] ? 1 : 0), infofg, infobg,
             hicol, locol);
  }
  // The kind must be set before the entry is prepared and before events are read: entryButtons
  // chooses its rule by it, and PUCheckEvent ignores everything while it is ISNONE.
  popKind = poptyp;
  // The last button, Cancel in the grab and pad questions, is the answer unless a press picks
  // another.
  popAnswer = n - 1;
  XStoreName(theDisp, popW, wname);
  XSetIconName(theDisp, popW, wname);
  if (popKind >= ISTEXT) {
    scrollEntry();
    entryButtons();
  }
  CenterMapWindow(popW, bts[0].x + BUTTW / 2, bts[0].y + BUTTH / 2, popWide, popHigh);

  // The nested wait: the pop-up takes its own events and refuses presses
  // and keys elsewhere; everything else goes to its window as usual.
  while (popKind != ISNONE) {
    XEvent ev;
    XNextEvent(theDisp, &ev);
    if (PUCheckEvent(&ev)) continue;
    int done = 0;
    HandleEvent(&ev, &done);
  }
  XUnmapWindow(theDisp, popW);
  // The unmap request is sent now; otherwise it could sit in the output buffer while the caller
  // works on the answer.
  XFlush(theDisp);
  return popAnswer;
}

// Asks for a line of text, edited directly in buf, which must hold a terminated string on entry.
// Edits stay there whichever button is pressed, so callers must look at the returned index.
int GetStrPopUp(const char *prompt, const char **lbls, int n, char *buf, int buflen, const char *filstr,
                int allow) {
  gsBuf = buf;
  gsBufLen = buflen;
  gsFilter = filstr ? filstr : "";
  gsAllow = allow;
  gsCurPos = static_cast<int>(strlen(buf));
  gsStPos = gsEnPos = 0;
  gsh = asc() + desc() + 8;
  gsx = 10;
  gsw = 390 - gsx;
  // A prompt over 60 characters moves the box down 16 pixels to make room. With the fallback font
  // the text height grows from 55 to 71 pixels, which is four lines instead of three.
  gsy = strlen(prompt) > 60 ? 106 - gsh : 90 - gsh;
  const int r = DoPopUp(prompt, lbls, n, ISTEXT, "pv prompt");
  gsBuf = nullptr;
  return r;
}

// Returns 0 for Grab, 1 for AutoGrab and 2 for Cancel. Both hide and delay are written back after
// any answer, including Cancel.
int GrabPopUp(int *hide, int *delay) {
  static const char *grabLabels[] = {"\nGrab", "aAutoGrab", "\033Cancel"};
  // Two digits and the terminator, so a typed delay runs from 0 to 99.
  static char delaybuf[3];
  snprintf(delaybuf, sizeof delaybuf, "%d", *delay);
  gsBuf = delaybuf;
  gsBufLen = sizeof delaybuf;
  gsFilter = "0123456789";
  gsAllow = 1;
  gsCurPos = static_cast<int>(strlen(delaybuf));
  gsStPos = gsEnPos = 0;
  gsh = asc() + desc() + 8;
  gsx = StringWidth("Delay:") + 15;
  gsw = 32;
  gsy = 131 - gsh;
  static const char *hideLabel = "Hide PV windows";
  if (!popW) {
    // The window is made by DoPopUp; the check box needs it first.
    popW = CreateWindow("pv grab", "PVpopup", nullptr, PUWIDE, PUHIGH, infofg, infobg, 0);
    if (popW) XSelectInput(theDisp, popW, ExposureMask | ButtonPressMask | KeyPressMask | VisibilityChangeMask);
  }
  CBCreate(&ahideCB, popW, 372 - StringWidth(hideLabel), gsy + 2, hideLabel, infofg, infobg, hicol, locol);
  ahideCB.val = *hide;
  static const char prompt[] =
      "Grab: after delay, Left button grabs a window, Middle button grabs a rectangular area, Right button "
      "cancels.\n\nAutoGrab: after delay, grabs the window the cursor is positioned in.  Delay must be non-zero.";
  const int r = DoPopUp(prompt, grabLabels, 3, ISGRAB, "pv grab");
  *hide = ahideCB.val;
  *delay = atoi(delaybuf);
  gsBuf = nullptr;
  return r;
}

namespace {

// The generator's own word in the choice resources: its program name.
const char *padGenWord() { return BaseName(padGenerator); }

// Fills the choice lists for all three methods. Values found in the resources come first, packed
// without gaps, and built-in ones fill the slots left. With two colours configured, only eight of
// the nine built-in ones fit and "50% gray" is left out.
void loadPadChoices() {
  static const char *const colourNames[] = {"black", "red",     "yellow", "green",   "cyan",
                                            "blue",  "magenta", "white",  "50% gray"};
  static const char *const colourVals[] = {"black", "red",     "yellow", "green", "cyan",
                                           "blue",  "magenta", "white",  "gray50"};
  static const char *const genNames[] = {"Black->White", "Blue Gradient",    "RGB Rainbow", "Full Rainbow",
                                         "Color Assortment", "Green Tiles", "Red Balls",   "Red+Yellow Diamonds"};
  static const char *const genVals[] = {"ramp black white",     "ramp navy lightskyblue", "ramp red blue",
                                        "ramp red magenta",     "ramp orange purple",     "ramp darkgreen palegreen",
                                        "ramp darkred red",     "ramp red yellow"};
  // In the order of the method numbers, which index padChoices.
  const char *words[3] = {"color", padGenWord(), "load"};
  bool reload = true;
  for (int m = 0; m < 3; ++m) {
    int n = 0;
    for (int i = 0; i < PAD_NCHOICES; ++i) {
      char key[160];
      snprintf(key, sizeof key, "pad.%s.val%d", words[m], i);
      // Only the very first lookup of the whole pass asks for a reload, whether or not it finds
      // anything.
      if (!rd_str_cl(key, "Dialog.Menu.Slot", reload ? 1 : 0)) {
        reload = false;
        continue;
      }
      reload = false;
      PadChoice &c = padChoices[m][n];
      // The value is copied before the name is looked up, because both results are read from
      // def_str.
      snprintf(c.val, sizeof c.val, "%s", def_str);
      snprintf(key, sizeof key, "pad.%s.name%d", words[m], i);
      const char *name = rd_str_cl(key, "Dialog.Menu.Slot", 0) ? def_str : c.val;
      size_t len = strlen(name);
      if (len > 31) len = 31;
      memcpy(c.name, name, len);
      c.name[len] = '\0';
      // Names over 20 characters keep their first 18 and gain three dots: 25 characters become 21.
      // The fourth byte copied is the terminator.
      if (strlen(c.name) > 20) memcpy(c.name + 18, "...", 4);
      ++n;
    }
    const char *const *names = m == 0 ? colourNames : genNames;
    const char *const *vals = m == 0 ? colourVals : genVals;
    // Loading an image has no built-in choices, so its menu can be empty and is then turned off.
    const int builtin = m == 0 ? 9 : m == 1 ? 8 : 0;
    for (int i = 0; i < builtin && n < PAD_NCHOICES; ++i, ++n) {
      snprintf(padChoices[m][n].val, sizeof padChoices[m][n].val, "%s", vals[i]);
      snprintf(padChoices[m][n].name, sizeof padChoices[m][n].name, "%s", names[i]);
    }
    padNChoices[m] = n;
    for (int i = 0; i < n; ++i) padChoiceRows[m][i] = padChoices[m][i].name;
  }
}

}  // namespace

// Gives a method's choices without needing a display. Both arrays need room for PAD_NCHOICES
// entries; the pointers lead into static storage that the next load rewrites.
int PVpadChoices(int method, const char **names, const char **vals) {
  if (method < 0 || method > 2) return 0;
  loadPadChoices();
  for (int i = 0; i < padNChoices[method]; ++i) {
    names[i] = padChoices[method][i].name;
    vals[i] = padChoices[method][i].val;
  }
  return padNChoices[method];
}

// Asks how to pad a picture, returning 0 for Ok and 1 for Cancel. Without a display it also
// returns 1 and leaves the outputs unwritten. The text handed back is a static buffer, valid until
// the next call.
int PadPopUp(int *method, char **text, int *w, int *h, int *opacity, int *mode) {
  static const char *padLabels[] = {"\nOk", "\033Cancel"};
  if (!padUsed) {
    for (char *t : padTexts) t[0] = '\0';
    static char colourPrompt[160], genPrompt[200], loadPrompt[160];
    snprintf(colourPrompt, sizeof colourPrompt, "Enter a color name ('orange'), %s%s",
             "or an RGB color specification.  ", "(e.g. 'r,g,b' or '0xrrggbb')");
    snprintf(genPrompt, sizeof genPrompt,
             "Enter the options of '%s' (no '-w', '-h' or '-g': the size comes from the dials).", padGenWord());
    snprintf(loadPrompt, sizeof loadPrompt, "Enter a filename.  The padded image %s",
             "will be the same size as the loaded image.");
    padPrompts[0] = colourPrompt;
    padPrompts[1] = genPrompt;
    padPrompts[2] = loadPrompt;
    padMethod = padMode = 0;
    padUsed = true;
  }
  loadPadChoices();
  if (!theDisp) return 1;
  if (!popW) {
    popW = CreateWindow("pv pad", "PVpopup", nullptr, PADWIDE, PADHIGH, infofg, infobg, 0);
    if (!popW) {
      FatalError("can't create popup window!");
      return 1;
    }
    XSelectInput(theDisp, popW, ExposureMask | ButtonPressMask | KeyPressMask | VisibilityChangeMask);
  }
  // The dial values are noted before the question so Cancel can put them back. Before the dials
  // first exist, the picture size and full opacity stand in.
  const int dw = padDials ? padW.val : pWIDE, dh = padDials ? padH.val : pHIGH, dop = padDials ? padOp.val : 100;
  // The dials have windows of their own, so they are made once and then only mapped and unmapped.
  if (!padDials) {
    DCreate(&padW, popW, 10, PADHIGH - 120, 56, 80, 1, 8000, pWIDE, 10, infofg, infobg, hicol, locol, "Width", nullptr);
    DCreate(&padH, popW, 68, PADHIGH - 120, 56, 80, 1, 8000, pHIGH, 10, infofg, infobg, hicol, locol, "Height",
            nullptr);
    DCreate(&padOp, popW, 126, PADHIGH - 120, 56, 80, 0, 100, 100, 10, infofg, infobg, hicol, locol, "Opaque", "%");
    padDials = true;
  }
  for (Dial *d : {&padW, &padH, &padOp})
    if (d->win) XMapWindow(theDisp, d->win);
  MBCreate(&padMethodMB, popW, 10, 10, 140, 19, nullptr, padMethodRows, 3, infofg, infobg, hicol, locol);
  padMethodMB.hascheck = 1;
  MBSelect(&padMethodMB, padMethod);
  MBCreate(&padChoiceMB, popW, 160, 10, 140, 19, "Choices", padChoiceRows[padMethod], padNChoices[padMethod],
           infofg, infobg, hicol, locol);
  MBSetActive(&padChoiceMB, padNChoices[padMethod] > 0);
  BTCreate(&padResetBut, popW, 10, PADHIGH - 150, 114, 18, "Image size", infofg, infobg, hicol, locol);
  BTCreate(&padModeBut, popW, 126, PADHIGH - 150, 56, 18, "Mode", infofg, infobg, hicol, locol);
  DSetActive(&padW, padMethod != 2);
  DSetActive(&padH, padMethod != 2);

  snprintf(padBuf, sizeof padBuf, "%s", padTexts[padMethod]);
  gsBuf = padBuf;
  gsBufLen = sizeof padBuf;
  gsFilter = "";
  gsAllow = 0;
  gsCurPos = static_cast<int>(strlen(padBuf));
  gsStPos = gsEnPos = 0;
  gsh = asc() + desc() + 8;
  gsx = 10;
  gsy = 40;
  gsw = 460;
  const int r = DoPopUp(nullptr, padLabels, 2, ISPAD, "pv pad");
  // The edited text is remembered under the method in force at the end, which may differ from the
  // one the question opened with.
  if (r == 0) {
    snprintf(padTexts[padMethod], sizeof padTexts[padMethod], "%s", padBuf);
  } else {
    DSetVal(&padW, dw);
    DSetVal(&padH, dh);
    DSetVal(&padOp, dop);
  }
  // The pop-up window is shared, so dials left mapped would show up in the next message or grab
  // question.
  for (Dial *d : {&padW, &padH, &padOp})
    if (d->win) XUnmapWindow(theDisp, d->win);
  gsBuf = nullptr;
  *method = padMethod;
  *text = padBuf;
  *w = padW.val;
  *h = padH.val;
  *opacity = padOp.val;
  *mode = padMode;
  return r;
}

void CloseAlert() {}

// Closes a plain message from outside as if its last button had been pressed. Questions with an
// entry stay up. The return value is the kind found, zero if there was none.
int ClosePopUp() {
  const int kind = popKind;
  if (kind == ISALERT) {
    CloseAlert();
  } else if (kind == ISMSG) {
    popAnswer = nbts - 1;
    popKind = ISNONE;
  }
  return kind;
}

// Returns 1 when the pop-up has dealt with the event, and 0 when it should go to its own window as
// usual.
int PUCheckEvent(XEvent *xev) {
  if (popKind == ISNONE || !popW) return 0;
  switch (xev->type) {
    case Expose:
      for (Dial *d : {&padW, &padH, &padOp})
        if (padDials && d->win && xev->xexpose.window == d->win) {
          // Exposures arrive in runs with a falling count, so drawing waits for the last one.
          if (xev->xexpose.count == 0) DRedraw(d);
          return 1;
        }
      if (xev->xexpose.window == popW) {
        if (xev->xexpose.count == 0) redrawPopUp();
        return 1;
      }
      return 0;
    case ButtonPress:
      for (Dial *d : {&padW, &padH, &padOp})
        if (popKind == ISPAD && padDials && d->win && xev->xbutton.window == d->win) {
          if (xev->xbutton.button == Button1) DTrack(d, xev->xbutton.x, xev->xbutton.y);
          return 1;
        }
      if (xev->xbutton.window == popW && xev->xbutton.button == Button1) {
        popUpClick(xev->xbutton.x, xev->xbutton.y);
        return 1;
      }
      break;
    case KeyPress: {
      char buf[128];
      KeySym ks;
      XKeyEvent *kev = &xev->xkey;
      // One byte is held back because XLookupString does not terminate the text.
      int len = XLookupString(kev, buf, sizeof buf - 1, &ks, nullptr);
      buf[len < 0 ? 0 : len] = '\0';
      RemapKeyCheck(ks, buf, &len);
      const int dir = CursorKey(ks, 0, 0);
      if (popKind >= ISTEXT && (dir == 1 || dir == 2)) {
        // Cursor directions 1 and 2 become Ctrl-B and Ctrl-F, so arrow keys share EntryKey's
        // limits and its bell at the ends.
        if (EntryKey(dir == 1 ? '\002' : '\006')) XBell(theDisp, 0);
        return 1;
      }
      // Keys that yield no character, such as Shift alone, are swallowed without a bell.
      if (len <= 0) return 1;
      char c = buf[0];
      if (c == '\r') c = '\n';
      // Button keys are tried before the entry and from any window, whereas typing needs the
      // pop-up itself. The "a" of AutoGrab therefore answers the grab question instead of reaching
      // the text.
      for (int i = 0; i < nbts; ++i)
        if (buttonKey(i) != ' ' && buttonKey(i) == c) {
          if (bts[i].active) FakeButtonPress(&bts[i]);
          else XBell(theDisp, 0);
          return 1;
        }
      if (c == '\033' && nbts == 1) {
        FakeButtonPress(&bts[0]);
        return 1;
      }
      if (popKind >= ISTEXT && kev->window == popW) {
        if (EntryKey(static_cast<unsigned char>(c))) XBell(theDisp, 0);
        return 1;
      }
      break;
    }
    case ClientMessage: {
      Atom proto = XInternAtom(theDisp, "WM_PROTOCOLS", False);
      Atom del = XInternAtom(theDisp, "WM_DELETE_WINDOW", False);
      if (xev->xclient.window == popW && xev->xclient.message_type == proto &&
          static_cast<Atom>(xev->xclient.data.l[0]) == del) {
        // Closing the window through the window manager counts as pressing the last button.
        FakeButtonPress(&bts[nbts > 1 ? nbts - 1 : 0]);
        return 1;
      }
      return 0;
    }
    default: return 0;
  }
  // A press or key not taken: refused while the question is up.
  XBell(theDisp, 50);
  return 1;
}

// ---- word-wrapped text

int PVwrapLines(const char *txt, int w, char lines[][256], int maxlines) {
  // Each pass takes one row: as many characters as fit in w, ended by a newline or by the last
  // break found. Rows hold 255 bytes and a terminator, and anything longer is cut.
  int n = 0;
  const char *p = txt;
  bool lineStart = true;  // at the very start, or after a line ended by a newline
  while (*p && n < maxlines) {
    // Spaces are skipped only where a line was wrapped, so indentation after a real newline
    // survives.
    if (!lineStart)
      while (*p == ' ') ++p;
    if (!*p) break;
    const char *start = p, *q = p;
    while (*q && *q != '\n' && textWidth(start, static_cast<int>(q - start + 1)) <= w) ++q;
    const char *end;
    if (!*q || *q == '\n') {
      end = q;
      p = *q ? q + 1 : q;
      lineStart = *q == '\n';
    } else {
      end = q;
      // Looks back for a place to break: at a space, which is dropped, or just after a slash,
      // which is kept. With room for 7 characters, "load image" first reaches "load im", then
      // breaks into "load" and "image". If there is no such place the word is cut where it stops
      // fitting.
      for (const char *k = q - 1; k > start; --k) {
        if (*k == ' ') {
          while (k > start && k[-1] == ' ') --k;
          end = k;
          break;
        }
        if (*k == '/') {
          end = k + 1;
          break;
        }
      }
      // Taking one character anyway moves p forward, without which the loop would repeat the same
      // row.
      if (end == start) end = start + 1;  // not even one character fits
      p = end;
      lineStart = false;
    }
    const int len = static_cast<int>(end - start) < 255 ? static_cast<int>(end - start) : 255;
    memcpy(lines[n], start, static_cast<size_t>(len));
    lines[n][len] = '\0';
    ++n;
  }
  // Trailing newlines are not drawn.
  while (n > 0 && !lines[n - 1][0]) --n;
  return n;
}

void TextRect(Window win, const char *txt, int x, int y, int w, int h, unsigned long fgc) {
  const int lh = asc() + desc() + 3;
  int maxl = h / lh;
  // The cap matches the size of the lines array below.
  if (maxl > 10) maxl = 10;
  if (maxl < 1) return;
  char lines[10][256];
  const int n = PVwrapLines(txt, w, lines, maxl);
  // Centres the block vertically by its first baseline. With ascent 10, descent 3, y 8, h 116 and
  // three lines, that is 8 + 58 + 3 - 16 = 53, followed by 69 and 85.
  int base = y + h / 2 + (asc() - desc()) / 2 - (n - 1) * lh / 2;
  if (base < y + asc()) base = y + asc();
  XSetForeground(theDisp, theGC, fgc);
  for (int i = 0; i < n; ++i, base += lh)
    if (lines[i][0]) DrawString(win, x, base, lines[i]);
}
