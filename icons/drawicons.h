// Drawing icons: boxes, circles, ellipses, lines, a line of text, a text
// file, clearing, and the colours, font and snapshot they share. Everything
// is drawn into the current run window and into its backing pixmap, so an
// exposure repaints it.
#pragma once
#include <X11/Xlib.h>

#include "core/dispatch.h"

struct RunRect;

// The font last loaded for CURRENT_FONT (lib/fonts.h).
extern Font CURRENT_FONT_ID;

// Verb and word ids the icons test.
constexpr int DRAW_FILL_VERB = 146;
constexpr int DRAW_SNAPSHOT_ON = 196;
constexpr int DRAW_TRANSPARENT_WORD = 248;

IcoHandle RUNbox_proc(CvHandle first, IcoPacket *icon);        // 98
IcoHandle RUNcircle_proc(CvHandle first, IcoPacket *icon);     // 99
IcoHandle RUNellipse_proc(CvHandle first, IcoPacket *icon);    // 105
IcoHandle RUNline_proc(CvHandle first, IcoPacket *icon);       // 100
IcoHandle RUNwrite_proc(CvHandle first, IcoPacket *icon);      // 97
IcoHandle RUNtext_proc(CvHandle first, IcoPacket *icon);       // 56
IcoHandle RUNclear_proc(CvHandle first, IcoPacket *icon);      // 86
IcoHandle RUNcolor_proc(CvHandle first, IcoPacket *icon);      // 104
IcoHandle RUNfontspec_proc(CvHandle first, IcoPacket *icon);   // 96
IcoHandle RUNsnapshot_proc(CvHandle first, IcoPacket *icon);   // 103

// Small helpers kept with the icons; nothing in the program calls them.
void RUNstrip_ws(char *text);
int RUNisnumeric(const char *text);
// The larger (smaller) x and y of two points into out's x and y, each
// stored only when it beats 0 (2000).
void highest_2xy(int x1, int y1, int x2, int y2, RunRect *out);
void lowest_2xy(int x1, int y1, int x2, int y2, RunRect *out);
