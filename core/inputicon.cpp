// The input icon: one key, a typed line, a button or pointer motion in the
// current run window, with an optional time-out and the help trigger.
#include "core/inputicon.h"

#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/escape.h"
#include "core/flowicons.h"
#include "core/globals.h"
#include "core/helpicon.h"
#include "core/param.h"
#include "core/report.h"
#include "core/runstate.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/areas.h"
#include "icons/drawicons.h"
#include "icons/incontent.h"
#include "icons/runwin.h"
#include "icons/rwaction.h"
#include "icons/textfield.h"
#include "lib/cvstr.h"
#include "lib/fonts.h"
#include "lib/words.h"
#include "lib/xutil.h"

namespace {

// Slot 1's verbs and the input each asks for.
struct InputVerb {
  int verb;
  int code;
};
const InputVerb input_verbs[] = {
    {115, INPUT_KEY},        {243, INPUT_TEXT},       {211, INPUT_B3_PRESS},     {350, INPUT_B3_RELEASE},
    {210, INPUT_B2_PRESS},   {349, INPUT_B2_RELEASE}, {209, INPUT_B1_PRESS},     {348, INPUT_B1_RELEASE},
    {208, INPUT_ANY_BUTTON}, {285, INPUT_MOTION},
};

// Set-up waits this long at most for the window to be shown.
constexpr int VIEWABLE_WAIT_MS = 3000;

// A verb missing from the table gives 0, which RUNinput_proc takes as a bad input type, so no
// entry may carry the code 0.
int input_code(int verb) {
  for (const InputVerb &v : input_verbs)
    if (v.verb == verb) return v.code;
  return 0;
}

// The name is copied because VARins_var is handed a writable buffer. An empty name answers
// VAR_NONE without creating a variable.
VarHandle variable(const std::string &name) {
  if (name.empty()) return VAR_NONE;
  std::string buf = name;
  buf.push_back('\0');
  return VARins_var(&VAR_TABLE, buf.data());
}

void set_elapsed(CvWaitClock::time_point start) { CVset_usertime(start); }

// Handles pending events between checks 2 ms apart, and gives up silently after the limit. The
// caller therefore has to test isviewable again.
void wait_viewable(RunWindow &w) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(VIEWABLE_WAIT_MS);
  while (!isviewable(w.display, w.window) && std::chrono::steady_clock::now() < end) {
    CVprocessEventsPending();
    poll(nullptr, 0, 2);
  }
}

}  // namespace

// The flags are read after CVcheck_event, so one raised by this very event counts at once. The
// result is 0 when any of the three is set.
int inp_check(XEvent *event) {
  CVcheck_event(event);
  return !(USER_ESCAPE || CV__TIMER || CV__FUNCTION_COMPLETE);
}

// Answers p->next after an input, a time-out or when there is no run window, ICO_NONE together
// with META_STOP on a bad type or an escape, and first after help that did not stop the run.
IcoHandle RUNinput_proc(CvHandle first, IcoPacket *p) {
  VARset_sys_var(SV_USERTIME, "0");
  VARset_sys_var(SV_TIMEOUT, "0");
  const CvWaitClock::time_point start = CvWaitClock::now();
  if (!RUNcurrent_window()) return p->next;
  const int n = CURRENT_WINDOW;
  RunWindow &w = rwins[n];

  // Echo: off, on, or a character shown for each one typed.
  const char *echo_text = RUNslot_text(p, 3);
  int echo = 0;
  // Other text gives the code of its first character, so "*" gives 42, and empty text gives 0 like
  // OFF.
  if (strcmpi(echo_text, "OFF") == 0) echo = 0;
  else if (strcmpi(echo_text, "ON") == 0) echo = 1;
  else echo = static_cast<unsigned char>(echo_text[0]);

  RunRect pos{};
  RUNparse_mouse(RUNslot_stored(p, 4), &pos, 4);
  // Empty or non-numeric text gives 0, which sets no time-out below.
  const double seconds = std::strtod(RUNslot_text(p, 2), nullptr);

  // These fields are read after the wait, so leftovers of an earlier input icon must not pass for
  // this one's answer.
  w.x = w.y = 0;
  w.last_key = 0;
  w.last_input[0] = '\0';
  w.last_input_kind = 0;
  ctrl_seq_hit[n] = {0, 0, 0};
  RUNglobal_event_ptr = nullptr;

  const int verb = RUNslot_verb(p, 1);
  const int code = input_code(verb);
  // Checked before the field and the timer exist, so this exit has nothing to undo.
  if (!code) {
    char word[64] = "";
    LIB_VerbToString(verb, word);
    std::snprintf(CVerr, sizeof CVerr, "\nBad INPUT type > %s", word);
    CVbeep(0, CVerr);
    meta_v |= META_STOP;
    return ICO_NONE;
  }
  const bool text_kind = code == INPUT_KEY || code == INPUT_TEXT;
  // The field and the request go away however the wait ends: a field left
  // shown would take the keys of later icons.
  auto finish = [&] {
    if (text_kind) DESTROY_TEXT_WIDGET(w.drawing_area);
    REQUESTED_INPUT = -1;
  };
  if (text_kind) {
    CURRENT_FONT_ID = cv__load_font(w.display, w.gc, CURRENT_FONT, 1);
    if (code == INPUT_TEXT) XFlush(w.display);
    setup_my_text_widget(w.drawing_area, w.display, w.gc, CURRENT_FONT_ID, pos.x, pos.y, OUTLINE_COLOR, FILL_COLOR, -1,
                         echo, static_cast<char>(echo), CV__COLOR_TYPE == 0 ? 1 : 0, w.pixmap);
    MANAGE_TEXT_WIDGET(w.drawing_area);
  }

  REQUESTED_INPUT = code;
  wait_viewable(w);
  // X answers a focus request for a window that is not viewable with a BadMatch error, hence the
  // second test after the wait.
  if (isviewable(w.display, w.window)) XSetInputFocus(w.display, w.window, RevertToParent, CurrentTime);

  CV__TIMER = 0;
  XtIntervalId timer = 0;
  if (seconds > 0 && AppContext) {
    // 2.5 seconds become 2500 ms. The cap of 2^32 - 1 keeps the conversion in range where unsigned
    // long has 32 bits.
    const double ms = std::fmin(std::trunc(seconds * 1000.0), 4294967295.0);
    timer = XtAppAddTimeOut(AppContext, static_cast<unsigned long>(ms), cv__timer_proc, nullptr);
  }
  // Cleared only after wait_viewable, which handles events itself: a completion flagged there does
  // not end this wait.
  CV__FUNCTION_COMPLETE = 0;
  LAST_INPUT_TYPE = 0;
  CVEventLoop(inp_check);
  auto remove_timer = [&] {
    // Xt drops a time-out by itself once it has fired, so only one still pending is removed.
    if (timer && !CV__TIMER) XtRemoveTimeOut(timer);
    timer = 0;
  };

  if (USER_ESCAPE) {
    remove_timer();
    meta_v |= META_STOP;
    finish();
    return ICO_NONE;
  }
  // An input that completed wins over a time-out that fired as well. On a time-out the target
  // variable keeps its value.
  if (CV__TIMER && !CV__FUNCTION_COMPLETE) {
    set_elapsed(start);
    VARset_sys_var(SV_TIMEOUT, "1");
    finish();
    return p->next;
  }
  // Tested before anything is stored, so that the input asking for help does not end up in the
  // target variable.
  if (ICOisact(help_ptr) && in_course && BRVneeds_help()) {
    remove_timer();
    if (text_kind) {
      SETARG_EXPOSE = 1;
      DESTROY_TEXT_WIDGET(w.drawing_area);
      SETARG_EXPOSE = 0;
    }
    REQUESTED_INPUT = -1;
    CVneed_help(RUNglobal_event_ptr, 1);
    return (meta_v & META_STOP) ? ICO_NONE : first;
  }

  const std::string target = RUNslot_stored(p, 0);
  if (text_kind) {
    std::string text = w.last_input;
    // With a last_input of "C" the variable gets "CONTROL C", or "SHIFT CONTROL C" with Shift
    // held.
    if (code == INPUT_KEY && ctrl_seq_hit[n].hit) text.insert(0, ctrl_seq_hit[n].shift ? "SHIFT CONTROL " : "CONTROL ");
    if (VarHandle v = variable(target); v != VAR_NONE) VARput_vvalue(v, text.c_str());
    // Only plain echo is drawn here. With a mask character echo is that character's code, so the
    // typed text stays off the pixmap.
    if (echo == 1 && w.last_input_kind == 0 && w.pixmap) {
      // Into the backing pixmap too, so that repaints keep the answer.
      XSetForeground(w.display, w.gc, OUTLINE_COLOR);
      if (CV__COLOR_TYPE == 0) XSetFunction(w.display, w.gc, GXinvert);
      XDrawString(w.display, w.pixmap, w.gc, pos.x, pos.y, w.last_input, static_cast<int>(std::strlen(w.last_input)));
      // The window's graphics context outlives this icon, so the normal copy mode is put back for
      // later drawing.
      if (CV__COLOR_TYPE == 0) XSetFunction(w.display, w.gc, GXcopy);
    }
  } else {
    RUNassign_mouse(RUNpack_position(w.x, w.y), target.c_str());
  }
  finish();
  set_elapsed(start);
  remove_timer();
  return p->next;
}
