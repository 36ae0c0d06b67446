// State shared by the parts of the object part: the display facts cached at
// start-up, the run-time flag and the page-set globals.
#pragma once
#include <X11/Intrinsic.h>

// 1 in the presentation program, always: the editing branches are kept but
// never taken (only a test harness clears it, to reach them).
extern int SMO_RUNTIME;

extern Widget SMOtop_level;
extern Display *SMOdisplay;
extern Screen *SMOscreen;
extern int SMOscreen_num;
extern Colormap SMOcmap;
// Colormap entries of the default visual, visual class, display width,
// display height, display depth.
extern int SMOmach[5];

extern int SMOcurrTyp;
extern int SMOpage;
extern int SMOmodified;
extern int SMOcurrProp;
extern int SMOdrawMode;
extern int SMObitType;
extern unsigned long SMObackPixel;
extern unsigned long SMOdefaultBackPixel;

// Resets the globals, builds the registry and makes the core object: 1, or
// 0 when the registry cannot be built or lacks the classes start-up needs.
int SMOInitObjects();

// Reports a failed allocation (message 4) and ends the program.
[[noreturn]] void SMOoutOfMemory();
