// Movie objects: a video file shown in a rectangle of a page by the media
// server's overlay and player devices, with an optional control strip (play
// or pause, stop, a scroll bar over the frames). One movie plays at a time:
// the player state is shared by every movie object, and the object that last
// started or positioned a movie owns the player.
#pragma once
#include <X11/Intrinsic.h>

#include "smo/smoobj.h"

void SMOMovieRegister(SmoClass *cls);
Window SMOMovieCreate(Widget parent, SmoObject *obj);
int SMOMovieOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
char *SMOMovieGetValue(SmoObject *obj, int index, int flag);
int SMOMovieOBJMenu(SmoObject *obj, int code, void *data);

void playVideoCallback(Widget w, XtPointer obj, XtPointer call_data);
void pauseVideoCallback(Widget w, XtPointer obj, XtPointer call_data);
void resumeVideoCallback(Widget w, XtPointer obj, XtPointer call_data);
void stopVideoCallback(Widget w, XtPointer obj, XtPointer call_data);
void videoScrollCallback(Widget w, XtPointer obj, XtPointer call_data);
void videoAdjustScrollBarTimeout(XtPointer scroll_bar, XtIntervalId *id);

int sourceMovieFile(SmoObject *obj);
void DoMovieXmNprop(SmoObject *obj, int index);
void SMOsetMovieScrollBarShadow(Widget scroll_bar, SmoObject *obj);
int SMOMovieSend(SmoObject *obj, const char *command);

// The object's widget slots.
enum {
  MOVIE_FORM = 0, MOVIE_INSET = 1, MOVIE_STRIP = 2, MOVIE_SCROLL = 3, MOVIE_PLAY = 4, MOVIE_STOP = 5,
};

// The player state every movie object shares, as tests read it.
struct SmoMovieState {
  SmoObject *current;   // owns the player; null at first
  int state;            // 0 idle, 1 playing, 2 paused or resting on a frame
  bool timer;           // the progress timer runs
  int loop;             // the pass now playing, from 1; 0 when none
  int first, last, max;
};
SmoMovieState SMOMovieCurrentState();
// Which of play, pause and resume the play button carries: 'p' play,
// 'z' pause, 'r' resume, 0 none or several.
char SMOMoviePlayButtonAction(const SmoObject *obj);
// Forgets the shared state (tests start afresh).
void SMOMovieReset();
