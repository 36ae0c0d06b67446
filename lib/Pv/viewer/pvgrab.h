// The viewer's screen grab (pvgrab.cpp).
#pragma once
#include <X11/Xlib.h>

#include "lib/Pv/pv.h"

// 1 when a picture was grabbed and waits for LoadGrab.
int Grab();
// Hands the grabbed picture over (its pixels pass to the record); 0 when
// none waits.
int LoadGrab(PictureInfo *pinfo);
// An image read from a window of `visual` into the grab's picture, with the
// window's colours (none for TrueColor): 1, or 0 with the failure reported.
int PVconvertImage(XImage *image, Visual *visual, XColor *colors, int ncolors);
// A channel mask's position and the shift that brings its width to 8 bits;
// 0 for a mask of no bits (both shifts 0).
int PVchannelShifts(unsigned long mask, int *shift, int *shift8);
