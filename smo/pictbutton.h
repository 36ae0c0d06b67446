// The picture push button (class 25): a push button whose normal, pressed
// and insensitive faces are cut from one picture of side-by-side frames.
#pragma once
#include <X11/Intrinsic.h>

#include "smo/smoobj.h"

void SMOPictButtonRegister(SmoClass *cls);
Window SMOPictButtonCreate(Widget parent, SmoObject *obj);
int SMOPictButtonOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
// Cuts the frames from the picture and puts them on the button, scaled to
// the object when `scale` is set, else giving the object a frame's size.
void SMOPictButtonBuildFrames(SmoObject *obj, int scale);
// Takes the faces off the button and frees them.
void SMOPictButtonFreeFrames(SmoObject *obj);
// The width of one of `count` frames of a picture that wide, and where in
// the picture each frame starts.
void SMOPictButtonFrameOffsets(int picture_width, int count, int *frame_width, int offsets[3]);
// The normal (0), pressed (1) or insensitive (2) frame; 0 when absent.
Pixmap SMOPictButtonFrame(SmoObject *obj, int which);
