// Movie objects. The picture is drawn by the media server's overlay and
// player devices into the object's drawing area; the object only sends text
// commands and follows the play with a one-second progress timer. The media
// client pumps X events while it waits for a reply, so the timer or a press
// on the control strip can arrive in the middle of another movie command.
#include "smo/movie.h"

#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/ScrollBar.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/cvstr.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/editor/smoedit.h"
#include "smo/mediasend.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/smovalid.h"
#include "smo/toolkit.h"

namespace {

constexpr int MSG_CANT_PLAY_MOVIE = 62;
constexpr int MSG_NEED_MOVIE_FILE = 63;
constexpr int MSG_CANT_LOAD_MOVIE = 68;
constexpr int MSG_MALLOC_FAILED = 4;

// Property positions of the class.
constexpr int P_CREATE_COMMAND = 7, P_END_SWITCH = 9, P_ERROR_SWITCH = 11, P_FILE = 14, P_LOOPS = 20,
              P_FRAME = 21, P_LAST = 22, P_SEEK = 23, P_FIRST = 24, P_STATUS = 26, P_ERROR_TEXT = 27,
              P_STRIP = 28, P_REWIND = 42, P_NATURAL_SIZE = 43;

constexpr int PATH_KIND_MOVIE = 20;
// Stands in for a last frame of -1. It goes to the player as the end frame, while max then holds
// the real length for the bar and the end test.
constexpr int MOVIE_END = 999999999;
constexpr unsigned long TICK_MS = 1000;
constexpr std::size_t BUFFER_SIZE = 1280;
// The scroll bar's range ends this many frames beyond the last one played,
// which is also the slider's size: any frame up to the last fits.
constexpr int BAR_MARGIN = 10;

// Pause is accepted in PLAYING and resume in RESTING. RESTING covers a loaded, paused, scrolled or
// finished movie, so it does not imply that a play was ever started.
enum { IDLE = 0, PLAYING = 1, RESTING = 2 };

// One set for all movie objects, since one movie at a time is followed. The current pointer is not
// owned and must be cleared before its object goes. Each send writes the same reply buffer, so a
// reply has to be used before the next command.
struct Shared {
  SmoObject *current = nullptr;
  int state = IDLE;
  XtIntervalId timer = 0;
  // Number of the pass now playing: 1 from the first play on, 0 once stopped or finished. The
  // timer compares it with the loops property.
  int loop = 0;
  int first = 0, last = 0, max = 0;
  // A movie command is on its way: the progress timer then waits a tick
  // rather than collide with it in the media client.
  bool sending = false;
  char reply[BUFFER_SIZE] = {};
  Pixmap play_picture = 0, pause_picture = 0;
};
Shared &shared() {
  static Shared s;
  return s;
}

// The last created object's widgets and colours.
Widget videoForm = nullptr, videoControlForm = nullptr, videoInset = nullptr, videoScrollBar = nullptr;
// Read from the form at creation and used for the button pictures and the scroll bar's trough.
Pixel bgColor = 0, fgColor = 0;

// Which callback the play button carries now.
struct MovieData {
  // The letter is 'p' for play, 'z' for pause and 'r' for resume; 0 until set_play_button first
  // runs.
  char action = 0;
};

MovieData *data_of(const SmoObject *obj) { return static_cast<MovieData *>(obj->class_data); }

// A missing value becomes an empty text, so the number parsing and word comparisons below never
// get a null pointer.
const char *text_at(const SmoObject *obj, int pos) {
  const char *t = SMOvalText(obj, pos);
  return t ? t : "";
}

// The decimal number a property reads as; 0 when it is none.
int number_at(const SmoObject *obj, int pos) {
  // strtol stops at the first character that is no digit, so "12 frames" gives 12. Values beyond
  // int are held at its limits: 3000000000 gives INT_MAX.
  long n = std::strtol(text_at(obj, pos), nullptr, 10);
  return n > INT_MAX ? INT_MAX : (n < INT_MIN ? INT_MIN : static_cast<int>(n));
}

int number_in(const char *text) {
  long n = std::strtol(text, nullptr, 10);
  return n > INT_MAX ? INT_MAX : (n < INT_MIN ? INT_MIN : static_cast<int>(n));
}

// The first decimal number of a text, read from its first digit on.
int first_number_in(const char *text) {
  while (*text && !std::isdigit(static_cast<unsigned char>(*text))) ++text;
  // With "length: 250" the scan stops at the 2 and gives 250. A sign before the digits is lost,
  // and a text without digits ends at its terminator and gives 0.
  return number_in(text);
}

bool word_is(const SmoObject *obj, int pos, const char *word) { return strcmpi(text_at(obj, pos), word) == 0; }

bool has_file(const SmoObject *obj) {
  const char *f = getFname(obj);
  return f && *f;
}

std::string movie_path(const SmoObject *obj) {
  const char *p = SMOadd_path(PATH_KIND_MOVIE, text_at(obj, P_FILE));
  return p ? p : "";
}

// A widget has no window before it is realized; 0 is sent in that case.
long window_of(Widget w) { return w && XtIsRealized(w) ? static_cast<long>(XtWindow(w)) : 0; }

// The old flag is put back rather than cleared because sends can nest: a button press handled
// while one send waits may start another. The inner send saves true and restores true, so the flag
// drops when the outermost send returns.
bool send(SmoObject *obj, const std::string &command) {
  Shared &s = shared();
  const bool was = s.sending;
  s.sending = true;
  const int ok = SMOMovieSend(obj, command.c_str());
  s.sending = was;
  return ok == 1;
}

// Width and height of the picture: the object less its control strip.
void picture_size(const SmoObject *obj, int *width, int *height) {
  *width = obj->width;
  *height = obj->height;
  // XmNheight is written as a Dimension, so it needs a variable of that type before it is
  // subtracted from the int. An object 240 high with a strip of 32 leaves a picture of 208.
  if (SMOisOn(obj, P_STRIP) && obj->widgets[MOVIE_STRIP]) {
    Dimension h = 0;
    XtVaGetValues(obj->widgets[MOVIE_STRIP], XmNheight, &h, nullptr);
    *height -= h;
  }
}

// The picture fills the form above the strip while the strip is shown and
// the whole form while it is not: the form places a child attached to an
// unmanaged widget as if that widget were where the form's bottom is, which
// left the picture one pixel tall.
void fit_inset(SmoObject *obj) {
  Widget inset = obj->widgets[MOVIE_INSET], strip = obj->widgets[MOVIE_STRIP];
  if (!inset || !strip) return;
  if (XtIsManaged(strip))
    XtVaSetValues(inset, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, strip, nullptr);
  else
    XtVaSetValues(inset, XmNbottomAttachment, XmATTACH_FORM, nullptr);
}

Dimension strip_height(const SmoObject *obj) {
  Dimension h = 0;
  if (obj->widgets[MOVIE_STRIP]) XtVaGetValues(obj->widgets[MOVIE_STRIP], XmNheight, &h, nullptr);
  return h;
}

// Sets the scroll bar's range and value together, the value held inside the
// range, so that the toolkit never sees an inconsistent set.
void set_bar(Widget bar, int minimum, int maximum, int value) {
  if (!bar) return;
  // Motif wants the minimum below the maximum and the value at most maximum less slider. For 1 to
  // 260 the slider is 10 and the value may reach 250; for 1 to 4 the slider shrinks to 3 and the
  // value can only be 1. The lower limit is applied last, so it wins.
  if (maximum <= minimum) maximum = minimum + 1;
  const int slider = maximum - minimum < BAR_MARGIN ? maximum - minimum : BAR_MARGIN;
  if (value > maximum - slider) value = maximum - slider;
  if (value < minimum) value = minimum;
  XtVaSetValues(bar, XmNminimum, minimum, XmNmaximum, maximum, XmNsliderSize, slider, XmNvalue, value, nullptr);
}

// Moves the slider within the range set_bar left. With 1 to 260 and a slider of 10, frame 300
// shows as 250 and frame 0 as 1. Setting the resource does not call the value-changed callback, so
// no seek is sent from here.
void set_bar_value(Widget bar, int value) {
  if (!bar) return;
  int minimum = 0, maximum = 0, slider = 0;
  XtVaGetValues(bar, XmNminimum, &minimum, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
  if (value > maximum - slider) value = maximum - slider;
  if (value < minimum) value = minimum;
  XtVaSetValues(bar, XmNvalue, value, nullptr);
}

// ---- Button pictures --------------------------------------------------

enum Picture { PIC_PLAY, PIC_PAUSE, PIC_STOP };

// A 16 x 16 bitmap in the X bitmap file order (rows of two bytes, least
// significant bit leftmost).
void draw_picture(Picture which, unsigned char bits[32]) {
  // The pixels are only ever switched on below, so the bitmap has to start empty.
  std::memset(bits, 0, 32);
  // Two bytes a row, eight pixels a byte: x 10, y 3 lands in byte 3 * 2 + 1 = 7, bit 2.
  auto set = [bits](int x, int y) { bits[y * 2 + x / 8] |= static_cast<unsigned char>(1u << (x % 8)); };
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      bool on = false;
      switch (which) {
        case PIC_PLAY: {
          // A triangle pointing right: from column 4, rows 2 to 13.
          const int half = y <= 7 ? y - 2 : 13 - y;
          // The row width grows by two pixels towards the middle: row 2 has half 0 and sets column
          // 4 alone, rows 7 and 8 have half 5 and set columns 4 to 14. Outside rows 2 to 13 half
          // is negative and the row test keeps the row blank.
          on = y >= 2 && y <= 13 && x >= 4 && x <= 4 + 2 * half;
          break;
        }
        case PIC_PAUSE: on = y >= 3 && y <= 12 && ((x >= 4 && x <= 6) || (x >= 9 && x <= 11)); break;
        case PIC_STOP: on = y >= 4 && y <= 11 && x >= 4 && x <= 11; break;
      }
      if (on) set(x, y);
    }
  }
}

// The root window serves as the drawable because the buttons have no window yet when their
// pictures are made. The depth is the screen's default, as a label pixmap must match the depth of
// the widget that shows it.
Pixmap make_picture(Widget w, Picture which) {
  unsigned char bits[32];
  draw_picture(which, bits);
  Display *d = XtDisplay(w);
  const int depth = DefaultDepthOfScreen(XtScreen(w));
  return XCreatePixmapFromBitmapData(d, RootWindowOfScreen(XtScreen(w)), reinterpret_cast<char *>(bits), 16, 16,
                                     fgColor, bgColor, static_cast<unsigned>(depth));
}

// The play and pause pictures are made at first use and kept, since set_play_button swaps them at
// each change of action. The stop picture is asked for once for each strip built.
Pixmap picture(Widget w, Picture which) {
  Shared &s = shared();
  Pixmap &kept = which == PIC_PLAY ? s.play_picture : s.pause_picture;
  if (which == PIC_STOP) return make_picture(w, which);
  if (!kept) kept = make_picture(w, which);
  return kept;
}

// Gives the play button one picture and exactly one activate callback.
void set_play_button(SmoObject *obj, char action) {
  Widget b = obj ? obj->widgets[MOVIE_PLAY] : nullptr;
  if (!b) return;
  // The letter says what the next press does: 'z' pauses, 'r' resumes, anything else plays from
  // the first frame. The old callback must be removed before the new one is added, or one press
  // would run both.
  XtCallbackProc proc = action == 'z' ? pauseVideoCallback : (action == 'r' ? resumeVideoCallback : playVideoCallback);
  XtRemoveAllCallbacks(b, XmNactivateCallback);
  XtAddCallback(b, XmNactivateCallback, proc, obj);
  // Play and resume share the triangle; the kept action letter tells them apart.
  XtVaSetValues(b, XmNlabelPixmap, picture(b, action == 'z' ? PIC_PAUSE : PIC_PLAY), nullptr);
  if (MovieData *d = data_of(obj)) d->action = action;
}

// ---- The progress timer -----------------------------------------------

void remove_timer() {
  Shared &s = shared();
  // The identifier is zeroed when the timer fires as well as here, so a nonzero one means a tick
  // is still pending.
  if (s.timer) XtRemoveTimeOut(s.timer);
  s.timer = 0;
}

// An Xt timeout fires once, so the handler calls this again for each further tick. A pending one
// is removed first, which keeps a single tick outstanding. The bar supplies the application
// context; the handler works on the current object, not on the bar it is given.
void start_timer(SmoObject *obj) {
  Shared &s = shared();
  Widget bar = obj ? obj->widgets[MOVIE_SCROLL] : nullptr;
  if (!bar) return;
  if (s.timer) XtRemoveTimeOut(s.timer);
  s.timer = XtAppAddTimeOut(XtWidgetToApplicationContext(bar), TICK_MS, videoAdjustScrollBarTimeout, bar);
}

// ---- Commands -----------------------------------------------------------

std::string load_request(long window, const std::string &path) {
  // Several commands travel as one line, parted by bars. Window 77 and path /m/a gives "Overlay
  // stop|Overlay source 77 1 /m/a|Overlay super black".
  return cv_format("%s %s|%s %s %ld 1 %s|%s %s %s", "Overlay", "stop", "Overlay", "source", window, path.c_str(),
                   "Overlay", "super", "black");
}

// The load line with a seek added, for positioning when the file may not be loaded yet.
std::string position_request(long window, const std::string &path, int frame) {
  return cv_format("%s %s|%s %s %ld 1 %s|%s %s %s|%s %s %d", "Overlay", "stop", "Overlay", "source", window,
                   path.c_str(), "Overlay", "super", "black", "Overlay", "seek", frame);
}

void stop_movie(SmoObject *obj, Widget stop_button) {
  Shared &s = shared();
  // The button identifies the movie: pressing stop on a strip that is not the current movie's does
  // nothing.
  if (!s.current || stop_button != s.current->widgets[MOVIE_STOP]) return;
  (void)obj;
  // The timer goes first because the send handles events while it waits, and a tick could
  // otherwise arrive in the middle of stopping. The reset below happens even when the server
  // refuses the command.
  remove_timer();
  send(s.current, cv_format("%s %s", "Overlay", "stop"));
  set_play_button(s.current, 'p');
  s.state = IDLE;
  s.loop = 0;
}

void seek_command(SmoObject *obj) {
  Shared &s = shared();
  // A seek is ignored while another object is current; with none current, this object takes the
  // place.
  if (s.current && s.current != obj) return;
  // Without a file there is nothing to position: say so, as play does.
  if (!has_file(obj)) {
    SMOmessage(MSG_NEED_MOVIE_FILE);
    return;
  }
  s.current = obj;
  const int frame = number_at(obj, P_SEEK);
  // The slider moves before the server answers, and stays there if the send fails.
  set_bar_value(obj->widgets[MOVIE_SCROLL], frame);
  send(obj, position_request(window_of(obj->widgets[MOVIE_INSET]), movie_path(obj), frame));
}

// Acts on a word put into the command property, compared without regard to case; unknown words do
// nothing. Stop, Close and Pause need the object to be the current one. Resume on another object
// becomes a fresh play, since there is no paused play of it to continue.
void command_changed(SmoObject *obj, const char *word) {
  Shared &s = shared();
  const bool owner = s.current == obj;
  if (strcmpi(word, "Play") == 0) {
    playVideoCallback(obj->widgets[MOVIE_PLAY], obj, nullptr);
  } else if (strcmpi(word, "Resume") == 0) {
    if (owner) resumeVideoCallback(obj->widgets[MOVIE_PLAY], obj, nullptr);
    else playVideoCallback(obj->widgets[MOVIE_PLAY], obj, nullptr);
  } else if (strcmpi(word, "Stop") == 0) {
    if (owner) stopVideoCallback(obj->widgets[MOVIE_STOP], obj, nullptr);
  } else if (strcmpi(word, "Close") == 0) {
    if (owner) send(obj, cv_format("%s %s", "Overlay", "stop"));
  } else if (strcmpi(word, "Pause") == 0) {
    if (owner) pauseVideoCallback(obj->widgets[MOVIE_PLAY], obj, nullptr);
  } else if (strcmpi(word, "Seek") == 0) {
    seek_command(obj);
  }
}

// The file-level pointers belong to the last movie created, which may be a different one, so each
// is cleared only if it matches. The comparison has to come before the object's own slots are
// emptied. Just the pointer values are compared, so it may run after the widgets are destroyed.
void forget_widgets(SmoObject *obj) {
  if (videoForm == obj->widgets[MOVIE_FORM]) videoForm = nullptr;
  if (videoInset == obj->widgets[MOVIE_INSET]) videoInset = nullptr;
  if (videoControlForm == obj->widgets[MOVIE_STRIP]) videoControlForm = nullptr;
  if (videoScrollBar == obj->widgets[MOVIE_SCROLL]) videoScrollBar = nullptr;
  for (Widget &w : obj->widgets) w = nullptr;
}

}  // namespace

// ---- Sending ----------------------------------------------------------------

int SMOMovieSend(SmoObject *obj, const char *command) {
  // This leaves the sending flag alone; commands that the timer must not interrupt go through send
  // above.
  return SMOmediaSend(obj, command, shared().reply, static_cast<int>(BUFFER_SIZE),
                      {P_ERROR_TEXT, P_STATUS, P_ERROR_SWITCH});
}

// ---- Control strip ------------------------------------------------------------

void playVideoCallback(Widget, XtPointer data, XtPointer) {
  // Starts the first pass from the beginning. One combined line stops what is shown, loads the
  // file, asks its length, seeks and plays without waiting, so the reply can yield the length. The
  // object becomes current only after the server has accepted that line.
  auto *obj = static_cast<SmoObject *>(data);
  Shared &s = shared();
  if (!obj) return;
  s.loop = 1;
  if (!has_file(obj)) {
    SMOmessage(MSG_NEED_MOVIE_FILE);
    s.state = IDLE;
    return;
  }
  s.first = number_at(obj, P_FIRST);
  s.last = number_at(obj, P_LAST);
  // A last frame of -1 means play to the end.
  if (s.last == -1) s.last = MOVIE_END;
  send(obj, cv_format("%s %s", "Overlay", "size"));
  int width = 0, height = 0;
  picture_size(obj, &width, &height);
  const std::string path = movie_path(obj);
  const std::string request =
      cv_format("%s %s|%s %s %ld 1 %s|%s %s %s|%s %s|%s %s %d|%s %s %d %d %d", "Overlay", "stop", "Overlay", "source",
                window_of(obj->widgets[MOVIE_INSET]), path.c_str(), "Overlay", "super", "black", "Overlay", "length",
                "Overlay", "seek", s.first, "Player", "playtonowait", s.last, width, height);
  if (!send(obj, request)) {
    // The server's text is shown from the shared reply, so no other command may come between the
    // failure and this message.
    SMOmessage(MSG_CANT_PLAY_MOVIE, path, s.reply);
    return;
  }
  // With a last frame of 120, max is 120. Without one it is the first number in the reply, so a
  // length of 250 gives 250. It is then raised to the first frame if it lies below it.
  s.max = s.last == MOVIE_END ? first_number_in(s.reply) : s.last;
  if (s.max < s.first) s.max = s.first;
  // First 0 and max 250 give the range 1 to 260, and set_bar lifts the value 0 to 1. First 20 and
  // max 120 give 20 to 130, starting at 20.
  set_bar(obj->widgets[MOVIE_SCROLL], s.first > 0 ? s.first : 1, s.max + BAR_MARGIN, s.first);
  // A pending tick belongs to the movie played until now. Its button must go back to play before
  // current is replaced, as the old object is not reachable here afterwards.
  if (s.timer) {
    remove_timer();
    set_play_button(s.current, 'p');
  }
  s.current = obj;
  set_play_button(obj, 'z');
  start_timer(obj);
  s.state = PLAYING;
}

void pauseVideoCallback(Widget, XtPointer, XtPointer) {
  Shared &s = shared();
  if (s.state != PLAYING || !s.current) return;
  // State, timer and button change only once the server has accepted the command. The timer is
  // removed after the send because a tick that arrives during it starts a new one.
  if (!send(s.current, cv_format("%s %s", "Player", "stepf"))) return;
  remove_timer();
  set_play_button(s.current, 'r');
  s.state = RESTING;
}

void resumeVideoCallback(Widget, XtPointer data, XtPointer) {
  auto *obj = static_cast<SmoObject *>(data);
  Shared &s = shared();
  if (s.state != RESTING || !obj) return;
  // The count is 0 after a stop or a finished play, so this starts pass 1. On a repeat the timer
  // has already raised it, and it is kept.
  if (s.loop == 0) s.loop = 1;
  s.current = obj;
  if (!has_file(obj)) return;
  int width = 0, height = 0;
  picture_size(obj, &width, &height);
  // No seek is sent, so a repeat that should begin at the first frame relies on the timer's rewind
  // before this call. The end is max, the frame the end test uses.
  if (!send(obj, cv_format("%s %s %d %d %d", "Player", "playtonowait", s.max, width, height))) return;
  remove_timer();
  set_play_button(obj, 'z');
  start_timer(obj);
  s.state = PLAYING;
}

void stopVideoCallback(Widget w, XtPointer data, XtPointer) { stop_movie(static_cast<SmoObject *>(data), w); }

void videoScrollCallback(Widget w, XtPointer data, XtPointer) {
  auto *obj = static_cast<SmoObject *>(data);
  Shared &s = shared();
  if (!obj) return;
  // Touching the bar of a loaded movie makes it current when no other is. Otherwise a bar that is
  // not the current movie's is ignored.
  if (!s.current) s.current = obj;
  if (s.current != obj || w != obj->widgets[MOVIE_SCROLL]) return;
  int frame = 0;
  XtVaGetValues(w, XmNvalue, &frame, nullptr);
  if (!has_file(obj)) return;
  const std::string request =
      s.state != IDLE
          ? cv_format("%s %s|%s %s %d", "Overlay", "stepf", "Overlay", "seek", frame)
          : position_request(window_of(obj->widgets[MOVIE_INSET]), movie_path(obj), frame);
  if (!send(obj, request)) return;
  // Events were handled while the reply was awaited, so the slider is put back on the frame that
  // was sent.
  set_bar_value(w, frame);
  remove_timer();
  // Near the end there is nothing left to resume. With max 250, frame 248 offers resume and frame
  // 249 offers play from the start, the same limit the timer uses.
  set_play_button(obj, frame < s.max - 1 ? 'r' : 'p');
  s.state = RESTING;
}

void videoAdjustScrollBarTimeout(XtPointer, XtIntervalId *) {
  Shared &s = shared();
  // The timer has just fired and its identifier is spent; clearing it keeps remove_timer from
  // passing it to Xt again.
  s.timer = 0;
  SmoObject *obj = s.current;
  if (!obj) return;
  // Another movie command waits for its reply: ask again at the next tick
  // instead of being turned away as busy and losing the progress.
  if (s.sending) {
    start_timer(obj);
    return;
  }
  if (!send(obj, cv_format("%s %s", "Player", "getframe"))) return;
  int frame = number_in(s.reply);
  // The frame is held between 1 and max; a reply that is no number reads as 0 and shows as 1.
  if (frame > s.max) frame = s.max;
  if (frame < 1) frame = 1;
  set_bar_value(obj->widgets[MOVIE_SCROLL], frame);
  // The pass counts as over one frame early: with max 250, frame 248 asks for another tick and 249
  // ends it.
  if (frame < s.max - 1) {
    start_timer(obj);
    return;
  }
  // Has to be set before the repeat below, because resumeVideoCallback returns at once in any
  // other state.
  s.state = RESTING;
  // Done before the loop test, so both a repeat and a movie left standing after its last pass are
  // at the first frame.
  if (SMOisOn(obj, P_REWIND)) {
    const int first = number_at(obj, P_FIRST);
    send(obj, cv_format("%s %s %d", "Overlay", "seek", first));
    set_bar_value(obj->widgets[MOVIE_SCROLL], first);
  }
  // A count of 0, a negative one or no number at all never matches: the
  // movie repeats without end.
  if (number_at(obj, P_LOOPS) != s.loop) {
    // With a loops property of 3 the count goes 1, 2, 3 and the third end matches and finishes.
    // The limit keeps an endless repeat from overflowing the count.
    if (s.loop < INT_MAX) ++s.loop;
    resumeVideoCallback(obj->widgets[MOVIE_PLAY], obj, nullptr);
    return;
  }
  // Reached after the last pass, not between repeats, and raised at run time only.
  if (SMO_RUNTIME) SMOgenObjEvent(obj, EV_COMPLETE, P_END_SWITCH, 0, 0);
  set_play_button(obj, 'p');
  s.loop = 0;
}

// ---- Loading and properties -------------------------------------------------

namespace {

// A movie that cannot be loaded says so in message 68. While a flow shows
// the page (the object is being created) the box is not waited for: the
// flow may have more to show.
void report_not_loaded(const std::string &path, bool wait) {
  // The reply still holds the text of the failed command, so this must be called before another
  // send overwrites it.
  const MsgArg args[] = {MsgArg(path), MsgArg(shared().reply)};
  if (wait) SMOmessage_v(MSG_CANT_LOAD_MOVIE, args, 2);
  else SMOnotice_v(MSG_CANT_LOAD_MOVIE, args, 2);
}

// Loads the file, then asks its length and fills the last-frame property, the bar and the shared
// frame limits from it. Gives 1 when both commands succeed. A refused load is reported in a
// message; a refused length query shows none, though the send has already raised the media-error
// event.
int load_movie(SmoObject *obj, bool wait) {
  Shared &s = shared();
  const std::string path = movie_path(obj);
  if (!send(obj, load_request(window_of(obj->widgets[MOVIE_INSET]), path))) {
    report_not_loaded(path, wait);
    return 0;
  }
  if (!send(obj, cv_format("%s %s %s", "Overlay", "length", path.c_str()))) {
    s.state = IDLE;
    return 0;
  }
  const char *r = s.reply;
  while (*r == ' ') ++r;
  // The text is stored from its first non-blank character on, before the size query below can
  // overwrite the reply.
  SMOsetPropValue(obj, P_LAST, r);
  const int length = number_in(s.reply);
  s.first = number_at(obj, P_FIRST);
  const int from = s.first > 0 ? s.first : 1;
  // Length 250 with no first frame set gives the range 1 to 260 with the slider at 1.
  set_bar(obj->widgets[MOVIE_SCROLL], from, length + BAR_MARGIN, from);
  s.last = s.max = number_at(obj, P_LAST);
  if (s.last == -1) {
    s.last = MOVIE_END;
    s.max = length;
  }
  if (SMOisOn(obj, P_NATURAL_SIZE) && send(obj, cv_format("%s %s", "Overlay", "size"))) {
    int width = 0, height = 0;
    // Both numbers are needed; otherwise the object keeps its size.
    if (std::sscanf(s.reply, "%d %d", &width, &height) == 2) {
      obj->width = width;
      // The strip is added so that the picture keeps its natural height: 240 with a strip of 32
      // makes the object 272 high, and picture_size takes the 32 off again.
      obj->height = height + (SMOisOn(obj, P_STRIP) ? strip_height(obj) : 0);
      SMOsetObjGeometry(obj);
    }
  }
  // Current is left as it was: loading does not make the object current, while playing, resuming
  // or seeking does.
  s.state = RESTING;
  return 1;
}

}  // namespace

int sourceMovieFile(SmoObject *obj) { return load_movie(obj, true); }

void SMOsetMovieScrollBarShadow(Widget bar, SmoObject *obj) {
  Widget play = obj ? obj->widgets[MOVIE_PLAY] : nullptr;
  if (!bar || !play) return;
  Dimension shadow = 0;
  XtVaGetValues(play, XmNshadowThickness, &shadow, nullptr);
  // The bar is five shadows thick, held between 15 and 100: a shadow of 2 gives 10 and so 15, 4
  // gives 20, 30 gives 150 and so 100. The bar's own shadow is held between 2 and 20.
  int size = 5 * shadow;
  if (size > 100) size = 100;
  if (size < 16) size = 15;
  const int own = shadow < 2 ? 2 : (shadow > 20 ? 20 : shadow);
  unsigned char orientation = XmHORIZONTAL;
  XtVaGetValues(bar, XmNorientation, &orientation, nullptr);
  if (orientation == XmVERTICAL)
    XtVaSetValues(bar, XmNwidth, size, XmNshadowThickness, own, nullptr);
  else
    XtVaSetValues(bar, XmNheight, size, XmNshadowThickness, own, nullptr);
}

void DoMovieXmNprop(SmoObject *obj, int index) {
  // A property that is not set is skipped, which leaves the widgets with the values they already
  // have.
  if (index < 0 || index >= obj->cls->prop_count || !SMOisSet(obj, index)) return;
  const SmoPropInfo *info = SMOinfo(obj, index);
  if (info->kind != 1 || !info->resource) return;
  const int tag = info->tag;
  const XtArgVal value = SMOXmPropValue(obj, index);
  auto apply = [&](int slot) {
    if (obj->widgets[slot]) XtVaSetValues(obj->widgets[slot], info->resource, value, nullptr);
  };
  switch (tag) {
    // Place and size belong to the object as a whole and go through the geometry calls at the end,
    // not to the single parts.
    case TAG_HEIGHT: case TAG_WIDTH: case TAG_X: case TAG_Y:
      break;
    case TAG_SHADOW:
      for (int slot : {MOVIE_FORM, MOVIE_SCROLL, MOVIE_PLAY, MOVIE_STOP}) apply(slot);
      break;
    case TAG_BORDER_WIDTH:
      apply(MOVIE_FORM);
      break;
    default:
      for (int slot = 0; slot < 6; ++slot) apply(slot);
      break;
  }
  // The trough has a colour resource of its own in Motif, which setting the background does not
  // change.
  if (tag == TAG_BACKGROUND && obj->widgets[MOVIE_SCROLL])
    XtVaSetValues(obj->widgets[MOVIE_SCROLL], XmNtroughColor, bgColor, nullptr);
  // The bar's thickness is worked out from the play button's shadow, so this must follow the
  // switch that has just set it.
  if (tag == TAG_SHADOW) SMOsetMovieScrollBarShadow(obj->widgets[MOVIE_SCROLL], obj);
  SMOsetObjGeometry(obj);
  SMOgetObjGeometry(obj);
}

// ---- Class operations -----------------------------------------------------------

Window SMOMovieCreate(Widget parent, SmoObject *obj) {
  if (!parent || !obj || !SMOvalidObjSize(obj)) return 0;
  // Owned by the object and deleted in SMOMovieOBJValue under code 1. It must exist before
  // set_play_button, which records the action in it.
  if (!obj->class_data) obj->class_data = new MovieData;
  const char *name = getWidName(obj);
  Widget form = XtVaCreateWidget(name ? name : "SMOgraphicArea", xmFormWidgetClass, parent, XmNx, obj->x, XmNy,
                                 obj->y, XmNwidth, obj->width, XmNheight, obj->height, nullptr);
  if (!form) return 0;
  obj->widgets[MOVIE_FORM] = form;
  videoForm = form;
  SMOsetXmNPropsOnWidget(form, obj);
  // Read after the object's properties have been applied to the form and before the first picture
  // is made, so that the pictures get the object's colours.
  XtVaGetValues(form, XmNbackground, &bgColor, XmNforeground, &fgColor, nullptr);

  Widget strip = XtVaCreateWidget("videoControlForm", xmFormWidgetClass, form, XmNbottomAttachment, XmATTACH_FORM,
                                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
  videoControlForm = strip;
  Widget play = XtVaCreateManagedWidget("VideoPlayButton", xmPushButtonWidgetClass, strip, XmNfillOnArm, False,
                                        XmNhighlightOnEnter, False, XmNlabelType, XmPIXMAP, XmNleftAttachment,
                                        XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
  // Play, stop and bar are made in this order because each is attached to the one on its left,
  // which must exist by then.
  Widget stop = XtVaCreateManagedWidget("VideoStopButton", xmPushButtonWidgetClass, strip, XmNfillOnArm, False,
                                        XmNhighlightOnEnter, False, XmNlabelType, XmPIXMAP, XmNleftAttachment,
                                        XmATTACH_WIDGET, XmNleftWidget, play, XmNbottomAttachment, XmATTACH_FORM,
                                        nullptr);
  XtVaSetValues(stop, XmNlabelPixmap, picture(stop, PIC_STOP), nullptr);
  XtAddCallback(stop, XmNactivateCallback, stopVideoCallback, obj);
  // The delays are in milliseconds, nearly 28 hours each, so holding an arrow down moves one step
  // instead of sending a stream of seeks. With no drag callback, dragging the slider reports once,
  // at release.
  Widget bar = XtVaCreateManagedWidget(
      "VideoScrollBar", xmScrollBarWidgetClass, strip, XmNorientation, XmHORIZONTAL, XmNleftAttachment,
      XmATTACH_WIDGET, XmNleftWidget, stop, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
      XmNbottomOffset, 8, XmNinitialDelay, 99999999, XmNrepeatDelay, 99999999, nullptr);
  XtAddCallback(bar, XmNvalueChangedCallback, videoScrollCallback, obj);
  videoScrollBar = bar;
  // The picture fills the form above the strip (fit_inset below).
  Widget inset = XtVaCreateWidget("videoInset", xmDrawingAreaWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                  XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, strip, XmNresizePolicy,
                                  XmRESIZE_ANY, XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
  videoInset = inset;
  // The slots must be filled before the calls below: the play button, the property pass and
  // fit_inset find their widgets through them.
  obj->widgets[MOVIE_INSET] = inset;
  obj->widgets[MOVIE_STRIP] = strip;
  obj->widgets[MOVIE_SCROLL] = bar;
  obj->widgets[MOVIE_PLAY] = play;
  obj->widgets[MOVIE_STOP] = stop;
  set_play_button(obj, 'p');

  for (int i = 0; i < obj->cls->prop_count; ++i)
    if (SMOinfo(obj, i)->kind == 1) DoMovieXmNprop(obj, i);

  if (SMOisOn(obj, P_STRIP)) {
    XtVaSetValues(strip, XmNmappedWhenManaged, True, nullptr);
    XtManageChild(strip);
  } else {
    XtUnmanageChild(strip);
  }
  fit_inset(obj);
  // Realizing the form makes windows for its managed children, so the inset is managed first: the
  // load further down sends the inset's window to the server.
  XtManageChild(inset);
  XtRealizeWidget(form);
  XtVaSetValues(play, XmNborderWidth, 0, nullptr);

  const Window win = XtWindow(form);
  auto data = reinterpret_cast<XtPointer>(obj);
  XtAddEventHandler(form, ButtonPressMask | ButtonReleaseMask, False, gBP, data);
  XtAddEventHandler(form, PointerMotionMask, False, gWindowMotion, data);
  XtAddEventHandler(inset, ButtonPressMask | ButtonReleaseMask, False, SMOchildObjBtnPressCb, data);
  XtAddEventHandler(inset, PointerMotionMask, False, SMOchildObjPtrMotionCb, data);
  if (SMO_RUNTIME) XtAddEventHandler(form, EnterWindowMask | LeaveWindowMask, False, CV_SmoEnterLeave, data);

  SMOsetObjGeometry(obj);
  SMOgetObjGeometry(obj);
  SMOSetVisible(obj, SMOisOn(obj, SMOpropTagToIndex(obj, TAG_VISIBLE)));

  // A movie that cannot start here is reported once: neither its load nor
  // its play at creation is tried after a failed overlay start, nor its play
  // after a failed load.
  bool started = true;
  if (SMOisSet(obj, P_FILE)) {
    // Needs the form's window, so it comes after realizing. An object without a file property
    // contacts no server here.
    if (!send(obj, cv_format("%s %s %ld", "Overlay", "init", static_cast<long>(win)))) {
      report_not_loaded(movie_path(obj), false);
      started = false;
    } else {
      started = load_movie(obj, false) == 1;
    }
  }
  if (SMO_RUNTIME) {
    SMOSetObjCursor(obj);
    // With no file set, started is still true, and play itself asks for one.
    if (started && word_is(obj, P_CREATE_COMMAND, "Play")) playVideoCallback(play, obj, nullptr);
  }
  return win;
}

int SMOMovieOBJValue(SmoObject *obj, int code, int index, SmoObject *) {
  Shared &s = shared();
  // Code 1 tears the object down, 2 follows a changed property named by index, and 5 applies the
  // geometry. Only a file that cannot be loaded gives 0.
  switch (code) {
    case 0:
      return 1;
    case 1:
      if (obj->widgets[MOVIE_FORM]) {
        if (s.current == obj) {
          // Sent while the widgets still exist, since the server draws into the inset's window.
          send(obj, cv_format("%s %s", "Overlay", "stop"));
          s.current = nullptr;
        }
        UtDestroyWidget(obj->widgets[MOVIE_FORM]);
        forget_widgets(obj);
        remove_timer();
        s.loop = 0;
      }
      // Covers an object that has no form, so that current does not point to it afterwards.
      if (s.current == obj) s.current = nullptr;
      delete data_of(obj);
      obj->class_data = nullptr;
      return 1;
    case 2: {
      if (index < 0 || index >= obj->cls->prop_count) return 1;
      const SmoPropInfo *info = SMOinfo(obj, index);
      switch (info->tag) {
        case TAG_FILE:
          if (!sourceMovieFile(obj)) {
            // A file that failed to load is not kept: the property returns to unset and the 0
            // tells the caller that the change did not hold.
            SMOunsetPropValue(obj, P_FILE);
            return 0;
          }
          return 1;
        case TAG_VISIBLE:
          SMOSetVisible(obj, SMOisOn(obj, index));
          return 1;
        case TAG_COMMAND:
          command_changed(obj, text_at(obj, index));
          return 1;
        case TAG_CONTROL_PANEL:
          if (Widget strip = obj->widgets[MOVIE_STRIP]) {
            // Any text other than "False" shows the strip. fit_inset comes after, because it
            // attaches the picture according to whether the strip is managed.
            if (strcmpi(text_at(obj, index), "False") == 0) XtUnmanageChild(strip);
            else XtManageChild(strip);
            fit_inset(obj);
          }
          if (Widget form = obj->widgets[MOVIE_FORM])
            XtVaSetValues(form, XmNx, obj->x, XmNy, obj->y, XmNwidth, obj->width, XmNheight, obj->height, nullptr);
          return 1;
        default:
          if (info->kind == 1) DoMovieXmNprop(obj, index);
          return 1;
      }
    }
    case 5:
      SMOsetObjGeometry(obj);
      return 1;
    default:
      return 1;
  }
}

char *SMOMovieGetValue(SmoObject *obj, int index, int) {
  // The frame property is not stored but asked from the player when read, and only the current
  // movie has an answer; otherwise the result is null. The text is copied because the next command
  // overwrites the reply.
  if (index != P_FRAME) return SMOdefaultPropGet(obj, index);
  if (shared().current != obj || !send(obj, cv_format("%s %s", "Player", "getframe"))) return nullptr;
  char *copy = strdup(shared().reply);
  if (!copy) SMOmessage(MSG_MALLOC_FAILED);
  return copy;
}

int SMOMovieOBJMenu(SmoObject *obj, int code, void *data) {
  if (code == 1) {
    // The editor has no style dialog of the movie object.
    if (SMOeditUi.notice) SMOeditUi.notice("Movie style: not available in this editor");
    return 1;
  }
  // Choice 2 plays the movie through the same path as a press on the play button.
  if (code == 2) {
    playVideoCallback(obj->widgets[MOVIE_PLAY], obj, nullptr);
    return 1;
  }
  return SMOdefaultOBJMenu(obj, code, data);
}

void SMOMovieRegister(SmoClass *cls) {
  cls->OBJMenu = SMOMovieOBJMenu;
  cls->OBJValue = SMOMovieOBJValue;
  cls->PropGet = SMOMovieGetValue;
  cls->Create = SMOMovieCreate;
  cls->StateChange = nullptr;
  cls->GetState = nullptr;
}

// A copy of the shared values at this moment, with the timer reduced to whether a tick is pending.
// The object pointer is lent, not owned.
SmoMovieState SMOMovieCurrentState() {
  const Shared &s = shared();
  return {s.current, s.state, s.timer != 0, s.loop, s.first, s.last, s.max};
}

char SMOMoviePlayButtonAction(const SmoObject *obj) {
  const MovieData *d = obj ? data_of(obj) : nullptr;
  return d ? d->action : 0;
}

// Forgets the play without sending the server a stop. The timer goes first so that no later tick
// finds the cleared values; the kept button pictures stay.
void SMOMovieReset() {
  Shared &s = shared();
  remove_timer();
  s.current = nullptr;
  s.state = IDLE;
  s.loop = 0;
  s.first = s.last = s.max = 0;
  s.sending = false;
}
