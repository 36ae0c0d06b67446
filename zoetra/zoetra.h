// Animation player: what the run windows and the display icon use of it.
#pragma once
#include <X11/Intrinsic.h>

// Asks a running animation to stop: the current wait ends at once and no
// further record plays. Asked while nothing plays, it is forgotten when the
// next animation starts.
void zoetra_stop();
// True once a stop was asked for and no animation has started since.
int zoetra_stop_requested();

// Plays an animation file into `window` (and its backing pixmap, when not 0)
// with the given play size. 1 when the file exists (played, or refused by
// the reader, which said why), 0 when set-up fails or the file is missing.
int zoetra_play(Widget shell, Display *display, const char *path, Window window, Pixmap backing, int width,
                int height);

// The run window's pointer buttons reach a waiting animation here: a button
// press is condition 0, a button release condition 1. Nothing happens
// unless a wait record armed that condition.
void chk_stop_sign(unsigned char condition);
