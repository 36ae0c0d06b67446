// The menu input icon: areas of the current run window chosen by mouse or
// keyboard, with a highlight drawn by inverting and an optional flash.
#include "icons/menuinput.h"

#include <X11/keysym.h>
#include <Xm/Xm.h>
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
#include "core/runstate.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/areas.h"
#include "icons/runwin.h"
#include "icons/rwaction.h"
#include "lib/cvstr.h"
#include "lib/display.h"
#include "lib/xutil.h"

// Runs one menu from set-up to answer. RUNmenu_input_proc loads the areas and labels, then waits
// in CVEventLoop until inpm_check sees a key, click, motion, time-out or escape, and turns each
// into a move of the highlight or a choice. The highlight is drawn with the window's GC in xor
// mode, so the same RUNselect_area call draws and erases it and the calls must stay paired. The GC
// function, DOING_INPUT_MENU, bLabelsDefined and the timer are shared with the rest of the
// program, and cleanup puts them back on the way out.
CvKey ipLabelsArray[MENU_LABELS];
XtIntervalId interval = MENU_NO_TIMER;

namespace {

// Verb ids of the picking event (slot 2) and the highlight (slot 3).
enum Verb : int {
  VERB_FILLED = 108,
  VERB_FILLED_FLASH = 109,
  VERB_OUTLINE = 111,
  VERB_OUTLINE_FLASH = 112,
  VERB_WHOLE_WINDOW = 156,
  VERB_MIDDLE_PRESS = 210,
  VERB_RIGHT_PRESS = 211,
  VERB_KEYS_ONLY = 223,
  VERB_POINTER_ENTERING = 285,
  VERB_LEFT_RELEASE = 348,
  VERB_MIDDLE_RELEASE = 349,
  VERB_RIGHT_RELEASE = 350,
};

// Picking events that are no input type of the run window.
constexpr int PICK_KEYS_ONLY = 0;
constexpr int PICK_ENTERING = -10;

// Each flash is two toggles, so the closing loop makes 3 * 2 = 6 of them, each after a pause of
// 100 ms: about 0.6 seconds in all.
constexpr int FLASH_TIMES = 3;
constexpr int FLASH_PAUSE_MS = 100;
// Set-up waits this long at most for the window to be shown.
constexpr int VIEWABLE_WAIT_MS = 3000;

// A verb without a case here, also 0 for a slot without one, picks by pressing the left button.
int picking_type(int verb) {
  switch (verb) {
    case VERB_KEYS_ONLY: return PICK_KEYS_ONLY;
    case VERB_MIDDLE_PRESS: return INPUT_B2_PRESS;
    case VERB_RIGHT_PRESS: return INPUT_B3_PRESS;
    case VERB_LEFT_RELEASE: return INPUT_B1_RELEASE;
    case VERB_MIDDLE_RELEASE: return INPUT_B2_RELEASE;
    case VERB_RIGHT_RELEASE: return INPUT_B3_RELEASE;
    case VERB_POINTER_ENTERING: return PICK_ENTERING;
    default: return INPUT_B1_PRESS;
  }
}

// Relies on the button constants lying in one unbroken range from INPUT_B3_PRESS to
// INPUT_B1_RELEASE.
bool is_button_type(int t) { return t >= INPUT_B3_PRESS && t <= INPUT_B1_RELEASE; }

// Highlight style for RUNselect_area (-1 draws nothing) and flashing.
int highlight_style(int verb) {
  switch (verb) {
    case VERB_FILLED:
    case VERB_FILLED_FLASH: return 1;
    case VERB_OUTLINE:
    case VERB_OUTLINE_FLASH: return 0;
    default: return -1;
  }
}
bool flashes(int verb) { return verb == VERB_FILLED_FLASH || verb == VERB_OUTLINE_FLASH; }

// Resetting the id makes a second call do nothing; the flash path stops the timer before cleanup
// does so again.
void stop_timer() {
  // A fired time-out is gone already: removing its id again is not allowed.
  if (interval != MENU_NO_TIMER && !CV__TIMER) XtRemoveTimeOut(interval);
  interval = MENU_NO_TIMER;
}

// Without GXcopy here, later drawing with this GC would still invert what lies under it.
void cleanup(RunWindow &w) {
  XSetFunction(w.display, w.gc, GXcopy);
  DOING_INPUT_MENU = -1;
  bLabelsDefined = 0;
  stop_timer();
}

// Waits while the window's events are served.
void pause_ms(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    CVprocessEventsPending();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    // Sleeps in slices of 5 ms at most so that events are served in between; with 3 ms left the
    // slice is 3 ms.
    if (left > 0) poll(nullptr, 0, static_cast<int>(left < 5 ? left : 5));
  }
}

// Gives up silently after the time limit, so the caller tests isviewable again before it sets the
// focus.
void wait_viewable(RunWindow &w) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(VIEWABLE_WAIT_MS);
  while (!isviewable(w.display, w.window) && std::chrono::steady_clock::now() < end) {
    CVprocessEventsPending();
    poll(nullptr, 0, 2);
  }
}

int area_count(IcoPacket *p, RunWindow &w) {
  if (p->nslots > 0) {
    const IcoSlot &s = p->slot[0];
    // Takes room for one rectangle only. The division drops an incomplete one: 3 numbers give 3 /
    // 4 = 0 areas, and the menu ends without asking.
    if (!(s.id & SLOT_ID_VAR) && s.id <= SLOT_ID_MAXWORD) return RUNparse_icondata(p, 0, &sel_areas[0], 4) / 4;
  }
  const char *text = RUNslot_text(p, 0);
  if (!*text) {
    sel_areas[0] = {0, 0, static_cast<std::int16_t>(w.width), static_cast<std::int16_t>(w.height)};
    return 1;
  }
  return RUNparse_areas(text, sel_areas, SEL_AREA_MAX) / 4;
}

}  // namespace

int BRVto_upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

bool PCImatching_label(int c) {
  if (!bLabelsDefined) return false;
  for (const CvKey &k : ipLabelsArray)
    if (static_cast<int>(k.code) == BRVto_upper(c)) return true;
  return false;
}

// A label's position is the index of its area: "a, b ,F1" is read as the names A, B and F1 for
// areas 0, 1 and 2.
int RUNGenerateLabelsArray(IcoPacket *p, CvKey *labels) {
  for (int i = 0; i < MENU_LABELS; ++i) labels[i] = {0, 0};
  std::string text = RUNslot_text(p, 4);
  if (text.empty()) return 0;
  int n = 0;
  std::size_t at = 0;
  // Position `at` may equal the length, so a trailing comma gives one more, empty name; after the
  // last name it is length + 1 and the loop ends.
  while (at <= text.size() && n < MENU_LABELS) {
    std::size_t cut = text.find(',', at);
    if (cut == std::string::npos) cut = text.size();
    std::string name;
    for (char c : text.substr(at, cut - at))
      if (c != ' ' && c != '\t') name.push_back(c);
    at = cut + 1;
    if (name.size() > MENU_LABEL_TEXT) name.resize(MENU_LABEL_TEXT);
    strupr(name.data());
    CVget_str_vkey(name.c_str(), &labels[n++]);
  }
  return 1;
}

// The help request is tested before the key, so a null key is a valid call that asks for nothing
// but this test.
int RUNTranslateKey(const CvKey *key, int labels_defined, const CvKey *labels, int current, int highlight) {
  if (ICOisact(help_ptr) && in_course && BRVneeds_help()) {
    stop_timer();
    DOING_INPUT_MENU = -1;
    // Erases the highlight by drawing it a second time; when the icon starts again it draws a new
    // one on area 0.
    RUNselect_area(sel_areas, highlight, current);
    if (RunWindow *w = RUNcurrent_window()) {
      if (help_var != VAR_NONE) VARput_vvalue(help_var, w->last_input);
      XSetFunction(w->display, w->gc, GXcopy);
    }
    CVrun_help_flow();
    return (meta_v & META_STOP) ? -3 : -2;
  }
  if (!key) return -1;
  // Defined labels replace the built-in keys altogether: a digit or letter that is no label gives
  // -1.
  if (labels_defined) {
    for (int i = 0; i < MENU_LABELS; ++i) {
      if (labels[i].code == 0) break;
      if (labels[i].code == key->code && labels[i].mods == key->mods) return i;
    }
    return -1;
  }
  const std::uint32_t c = key->code;
  // The result is zero-based and not checked against the number of areas: 3, c, C, F3 and keypad 3
  // all give 2, and the caller compares it with `areas`.
  if (c >= '1' && c <= '9') return static_cast<int>(c - '1');
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
  if (c >= XK_F1 && c <= XK_F16) return static_cast<int>(c - XK_F1);
  if (c >= XK_KP_1 && c <= XK_KP_9) return static_cast<int>(c - XK_KP_1);
  return -1;
}

int inpm_check(XEvent *event) {
  CVcheck_event(event);
  if (CV__TIMER || LAST_INPUT_TYPE || USER_ESCAPE || pushbtn_pressed(0)) return 0;
  if (RunWindow *w = RUNcurrent_window()) w->x = w->y = 0;
  return 1;
}

IcoHandle RUNmenu_input_proc(CvHandle first, IcoPacket *p) {
  if (!RUNcurrent_window()) return p->next;
  const int n = CURRENT_WINDOW;
  RunWindow &w = rwins[n];

  wait_viewable(w);
  if (isviewable(w.display, w.window)) XSetInputFocus(w.display, w.window, RevertToParent, CurrentTime);
  CliNodeInfo *info = CLIGetNodeInfo(w.display);
  XSetLineAttributes(w.display, w.gc, 4, LineSolid, CapButt, JoinMiter);
  // Under GXxor the value white ^ black turns white into black and black into white, and a second
  // drawing restores both.
  XSetForeground(w.display, w.gc, info->white_pixel ^ info->black_pixel);
  XSetBackground(w.display, w.gc, info->white_pixel);
  XSetFunction(w.display, w.gc, GXxor);
  DOING_INPUT_MENU = n;
  bLabelsDefined = RUNGenerateLabelsArray(p, ipLabelsArray);

  const int areas = area_count(p, w);
  // Leaves before SV_SELECTION is emptied and before a timer exists, so only the GC and the two
  // flags need putting back.
  if (areas <= 0) {
    XSetFunction(w.display, w.gc, GXcopy);
    DOING_INPUT_MENU = -1;
    bLabelsDefined = 0;
    return p->next;
  }

  VARset_sys_var(SV_SELECTION, "");
  VARset_sys_var(SV_USERTIME, "0");
  VARset_sys_var(SV_TIMEOUT, "0");
  CV__TIMER = 0;
  const CvWaitClock::time_point start = CvWaitClock::now();
  const int pick = picking_type(RUNslot_verb(p, 2));
  const int highlight_verb = RUNslot_verb(p, 3);
  const int style = highlight_style(highlight_verb);
  int current = 0;
  RUNselect_area(sel_areas, style, current);
  interval = MENU_NO_TIMER;
  // Seconds become whole milliseconds: "2.5" gives 2500. Empty text, a word, a negative number or
  // "0.0004" gives nothing above 0, and the menu waits without limit.
  const double ms = std::trunc(std::strtod(RUNslot_text(p, 1), nullptr) * 1000.0);
  if (ms > 0) {
    XtAppContext app = XtDisplayToApplicationContext(w.display);
    interval = XtAppAddTimeOut(app, static_cast<unsigned long>(std::fmin(ms, 4294967295.0)), cv__timer_proc, nullptr);
  }

  int chosen = -1;
  for (;;) {
    CV__FUNCTION_COMPLETE = 0;
    // A value left from the previous round would make inpm_check report input at once.
    LAST_INPUT_TYPE = 0;
    w.x = w.y = 0;
    w.last_key = 0;
    w.last_input[0] = '\0';
    XmProcessTraversal(w.drawing_area, XmTRAVERSE_CURRENT);
    CVEventLoop(inpm_check);
    if (USER_ESCAPE) {
      meta_v |= META_STOP;
      cleanup(w);
      return ICO_NONE;
    }
    if (CV__TIMER) break;

    const int type = LAST_INPUT_TYPE;
    if (type == INPUT_KEY) {
      CvKey key{CVKEY_NONE, 0};
      if (RUNglobal_event_ptr && RUNglobal_event.type == KeyPress) CVget_event_vkey(&RUNglobal_event.xkey, &key);
      const int r = RUNTranslateKey(&key, bLabelsDefined, ipLabelsArray, current, style);
      if (r == -2 || r == -3) {
        cleanup(w);
        return r == -2 ? first : ICO_NONE;
      }
      if (r >= 0 && r < areas) {
        RUNselect_area(sel_areas, style, current);
        // With a button as the picking event a key chooses its area directly; otherwise it only
        // moves the highlight, and Return or space confirms.
        if (is_button_type(pick)) {
          chosen = r;
          break;
        }
        current = r;
        RUNselect_area(sel_areas, style, current);
        continue;
      }
      switch (w.last_key) {
        case XK_space:
        case XK_Return:
          RUNselect_area(sel_areas, style, current);
          chosen = current;
          break;
        case XK_Escape:
          meta_v |= META_STOP;
          cleanup(w);
          return ICO_NONE;
        case XK_Left:
        case XK_Up:
        case XK_Right:
        case XK_Down: {
          RUNselect_area(sel_areas, style, current);
          const bool back = w.last_key == XK_Left || w.last_key == XK_Up;
          // Stepping back adds areas - 1 to keep the sum from going negative: from area 0 of 4, (0
          // + 3) % 4 = 3.
          current = (current + (back ? areas - 1 : 1)) % areas;
          RUNselect_area(sel_areas, style, current);
          break;
        }
        default:
          break;
      }
      // A break inside the switch leaves only the switch, so the choice by Return or space is
      // tested here to leave the loop.
      if (chosen >= 0) break;
      continue;
    }
    if (is_button_type(type)) {
      const int at = RUNis_in_area(sel_areas, areas, RUNpack_point(w.x, w.y));
      if (at >= 0) {
        RUNselect_area(sel_areas, style, current);
        // Another button than the picking one moves the highlight to the clicked area without
        // choosing it.
        if (type == pick) {
          chosen = at;
          break;
        }
        current = at;
        RUNselect_area(sel_areas, style, current);
        continue;
      }
      const int r = RUNTranslateKey(nullptr, bLabelsDefined, ipLabelsArray, current, style);
      if (r == -2 || r == -3) {
        cleanup(w);
        return r == -2 ? first : ICO_NONE;
      }
      continue;
    }
    if (type == INPUT_MOTION) {
      const int at = RUNis_in_area(sel_areas, areas, RUNpack_point(w.x, w.y));
      // When entering picks, the current area counts too: area 0 is highlighted from the start and
      // could not be picked otherwise.
      if (at >= 0 && (at != current || pick == PICK_ENTERING)) {
        RUNselect_area(sel_areas, style, current);
        if (pick == PICK_ENTERING) {
          chosen = at;
          break;
        }
        current = at;
        RUNselect_area(sel_areas, style, current);
      }
    }
  }

  // A choice wins over a timer that fired at the same moment.
  const bool timed_out = CV__TIMER && chosen < 0;
  if (timed_out) {
    VARset_sys_var(SV_TIMEOUT, "1");
    RUNselect_area(sel_areas, style, current);
  } else {
    VARset_sys_var(SV_TIMEOUT, "0");
    VARset_sys_var(SV_SELECTION, std::to_string(chosen + 1).c_str());
  }
  CVset_usertime(start);
  if (flashes(highlight_verb) && !timed_out) {
    // pause_ms serves events, so a timer still running could fire during the flashing.
    stop_timer();
    // The highlight was erased when the area was chosen; an even number of toggles leaves it
    // erased.
    for (int i = 0; i < FLASH_TIMES * 2; ++i) {
      pause_ms(FLASH_PAUSE_MS);
      RUNselect_area(sel_areas, style, chosen);
    }
  }
  cleanup(w);
  return p->next;
}
