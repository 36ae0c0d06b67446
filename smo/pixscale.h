// Resizing a picture's pixmap by repeating or dropping whole pixels, with
// the choice of columns and rows made once per axis as a short table of
// integer steps.
#pragma once
#include <X11/Xlib.h>

#include "smo/smoobj.h"

// One axis of a scaling: how often every pixel repeats, whether the axis
// shrinks, and the steps in the order they were made.
struct SmoScaleAxis {
  int repeat = 1;
  int shrink = 0;
  int steps[3] = {0, 0, 0};
  int count = 0;
};

// The step table for a source size s and a target size d (both above 0).
SmoScaleAxis SMOscaleSteps(int s, int d);

// Bytes per line of an image of that width at the screen's default depth,
// rounded up to a multiple of 4.
int SMObpl(int width);

// Replaces *pixmap by a copy scaled from old_w x old_h to new_w x new_h
// and returns it. Nothing happens (and the result has no meaning) when the
// sizes are equal or any is 0; a failure is reported and leaves *pixmap.
Pixmap SMOscalePixmap(SmoObject *obj, GC gc, Pixmap *pixmap, int old_w, int old_h, int new_w, int new_h);

// Reads the rectangle's pixels row by row into `pixels`; their number.
int SMO_read_pixels(XImage *image, const XRectangle *rect, unsigned long *pixels);
// Writes `pixels` into the rectangle row by row.
void SMO_write_pixels(XImage *image, const unsigned long *pixels, const XRectangle *rect);

// Resamples `source` into `target` (of target->width x target->height) by
// the two axes' tables. The target is cleared first, so what the tables do
// not reach is pixel 0. Works on client-side images of any depth.
void SMOscaleImage(XImage *source, XImage *target, const SmoScaleAxis &x_axis, const SmoScaleAxis &y_axis);
