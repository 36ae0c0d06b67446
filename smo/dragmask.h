// The mask of a picture with one transparent pixel value: set where the
// picture's pixel differs from it, clear where it equals it.
#pragma once
#include <X11/Xlib.h>

#include "smo/smoobj.h"

// A depth-1 pixmap of width x height (on the object's display), or 0 when
// the picture cannot be read back.
Pixmap DragGenMaskPix(SmoObject *obj, Pixmap picture, int width, int height, unsigned long transparent);
