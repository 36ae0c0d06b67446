// The viewer's text windows: the text viewer (a file, the help, any text)
// and the picture-comments window, each showing its text as lines or as a
// hexadecimal dump. The line scan and the row builders need no display.
#pragma once
#include <X11/Xlib.h>

#include "lib/Pv/viewer/pvviewer.h"

struct TextViewWindow {
  Window win, textW;
  int mapped, wasMapped;
  const char *textData;  // not NUL-terminated
  int ownsText;
  long textLength;
  char titleText[128];
  long *lineStarts;  // offsets; line i is [lineStarts[i], lineStarts[i + 1] - 1)
  int lineStartCount;
  int hexRows, longestLine;
  int winWidth, winHeight, textAreaWidth, textAreaHeight;
  int columnsShown, rowsShown;
  int showHex;
  ScrollBar vScroll, hScroll;
  ViewerButton buttons[3], cornerButton;
};

extern int anyTextUp, commentUp;

void CreateTextWins(const char *tvgeom, const char *cmtgeom);
void TextView(const char *fname);
void OpenTextView(const char *text, long len, const char *title, int owned);
void OpenCommentText();
void ChangeCommentText();
void CloseCommentText();
void HideTextWindows();
void UnHideTextWindows();
void RaiseTextWindows();
void SetTextCursor(Cursor c);
void KillTextWindows();
int TextCheckEvent(XEvent *ev, int *retval, int *done);
int TextDelWin(Window win);
void ShowKeyHelp();

// The two records: 0 the text viewer, 1 the comments window.
TextViewWindow *PVtextWindow(int which);
// The line scan of a record's text (table, longest line, dump rows); 0 when
// the table could not be made.
int PVscanText(TextViewWindow *tv);
// Lines the size label counts: an empty last line after a final newline is
// not one.
int PVtextLines(const TextViewWindow *tv);
// Row `line` of the text laid out in display columns, starting at column
// `skip`, `ncols` characters padded with blanks; out holds ncols + 1 bytes.
void PVtextRow(const TextViewWindow *tv, int line, int skip, int ncols, char *out);
// Dump row `row` the same way.
void PVdumpRow(const TextViewWindow *tv, int row, int skip, int ncols, char *out);
// The help text ShowKeyHelp shows, and its length.
const char *PVkeyHelpText(long *len);
// Switches a record between lines (0) and the dump (1), keeping its place.
void PVtextMode(TextViewWindow *tv, int hex);
