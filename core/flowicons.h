// Flow and timing icons: the loop icons, the exit icon that turns the
// author's choice into exit requests for the walk, the pause icon, and the
// small icons that compute values into variables (date and time, random
// number, shuffle of an array, parse of a text into an array).
#pragma once
#include <X11/Intrinsic.h>

#include "core/packet.h"

// Set by cv__timer_proc when a pause or input time-out has fired.
extern volatile int CV__TIMER;
// Set once the random generator has been seeded from the clock.
extern int RandomSeeded;

IcoHandle RUNloopstart_proc(CvHandle first, IcoPacket *icon);    // type 101
IcoHandle RUNloopend_proc(CvHandle first, IcoPacket *icon);      // type 102
IcoHandle RUNloop_index_proc(CvHandle first, IcoPacket *icon);   // type 2
IcoHandle RUNexit_proc(CvHandle first, IcoPacket *icon);         // type 89
IcoHandle RUNpause_proc(CvHandle first, IcoPacket *icon);        // type 85
IcoHandle RUNhome_proc(CvHandle first, IcoPacket *icon);         // type 48
IcoHandle RUNdatetime_proc(CvHandle first, IcoPacket *icon);     // type 76
IcoHandle RUNrandom_proc(CvHandle first, IcoPacket *icon);       // type 110
IcoHandle RUNshuffle_proc(CvHandle first, IcoPacket *icon);      // type 111
IcoHandle RUNparse_proc(CvHandle first, IcoPacket *icon);        // type 108

// Time-out routine of the pause and input icons: sets CV__TIMER and wakes
// the waiting event loop.
void cv__timer_proc(XtPointer client_data, XtIntervalId *id);

// True when the character occurs in the set.
bool RUNisparse(int c, const char *set);

