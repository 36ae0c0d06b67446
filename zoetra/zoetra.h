// Animation player: what the run windows and the display icon use of it.
#pragma once
#include <X11/Intrinsic.h>

// Asks a running animation to stop; it looks at the request between frames.
void zoetra_stop();
// True once a stop was asked for and no animation has taken it yet.
int zoetra_stop_requested();

// Plays an animation file into `window` (and its backing pixmap, when not 0)
// with the given play size. 1 when it played, 0 when set-up fails or the
// file is missing.
int zoetra_play(Widget shell, Display *display, const char *path, Window window, Pixmap backing, int width,
                int height);
