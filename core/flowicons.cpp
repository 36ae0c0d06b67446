// Flow and timing icons.
#include "core/flowicons.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/escape.h"
#include "core/globals.h"
#include "core/param.h"
#include "core/report.h"
#include "core/subr.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/runwin.h"
#include "lib/display.h"
#include "lib/words.h"
#include "lib/xutil.h"

volatile int CV__TIMER = 0;
int RandomSeeded = 0;

namespace {

// Verb ids these icons test (word tables of the language directory).
enum Verb : int {
  VERB_CHARACTERS = 116,    // parse: split into single characters
  VERB_LEAVE_GROUP = 121,
  VERB_STOP = 123,
  VERB_DATE = 126,
  VERB_DATE_DIGITS = 127,
  VERB_ELAPSED = 135,
  VERB_END_HELP = 160,
  VERB_LEAVE_SUBAPP = 168,
  VERB_LEAVE_LOOP = 181,
  VERB_LEAVE_SUBR = 244,
  VERB_TIME = 246,
  VERB_STOP_COURSE = 262,
  VERB_RESTART = 264,       // loop index: count again from 0 on each entry
  VERB_LEAVE_OBJAPP = 363,
};

// The variable a name stands for, created when missing.
VarHandle variable_named(const std::string &name) {
  if (name.empty()) return VAR_NONE;
  std::string buf = name;
  buf.push_back('\0');   // room for the "@" the store may put in front
  return VARins_var(&VAR_TABLE, buf.data());
}

VarHandle slot_variable(IcoPacket *p, int k) { return variable_named(RUNslot_stored(p, k)); }

// A decimal number as the author wrote it, held to the int range.
int decimal(const char *text) {
  long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

void put_number(VarHandle h, long long v) { VARput_vvalue(h, std::to_string(v).c_str()); }

// Flow icons look only for the escape key after their work; other events
// wait for the next full event loop.
IcoHandle escape_or(IcoHandle next) {
  check_event();
  if (USER_ESCAPE) {
    meta_v |= META_STOP;
    return ICO_NONE;
  }
  return next;
}

bool current_window(int *n) {
  if (!RUNcurrent_window()) return false;
  *n = CURRENT_WINDOW;
  return true;
}

int pause_wait(XEvent *event) {
  // The escape key counts on any display, whoever would take the event.
  if (event->type == KeyPress) checkproc(event->xany.display, event, nullptr);
  return !(CV__TIMER || USER_ESCAPE);
}

// Without any X connection (a program or test that never opened a display)
// a pause still waits its time.
void pause_without_display(double seconds) {
  const auto slice = timespec{0, 10 * 1000 * 1000};
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const double until = now.tv_sec + now.tv_nsec / 1e9 + seconds;
  while (!USER_ESCAPE) {
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec + now.tv_nsec / 1e9 >= until) break;
    nanosleep(&slice, nullptr);
  }
  CV__TIMER = 1;
}

}  // namespace

bool RUNisparse(int c, const char *set) {
  if (!set) return false;
  for (; *set; ++set)
    if (static_cast<unsigned char>(*set) == static_cast<unsigned char>(c)) return true;
  return false;
}

IcoHandle RUNloopstart_proc(CvHandle, IcoPacket *p) {
  first_iteration = 0;
  return escape_or(p->next);
}

IcoHandle RUNloopend_proc(CvHandle, IcoPacket *p) { return escape_or(p->alt); }

IcoHandle RUNhome_proc(CvHandle, IcoPacket *p) { return escape_or(p->next); }

// Counts the loop variable up to the limit; no icon ends the loop body and
// the walk goes on after the loop group.
IcoHandle RUNloop_index_proc(CvHandle, IcoPacket *p) {
  const bool restart = RUNslot_verb(p, 2) == VERB_RESTART;
  std::string name = RUNslot_stored(p, 0);
  if (name.empty()) return ICO_NONE;
  if (name[0] != '@') name = '@' + name.substr(0, VAR_NAME_MAX);
  const VarHandle v = VARlocate_variable(VAR_TABLE, name.c_str());

  int count = 0;
  if (!(restart && first_iteration) && v != VAR_NONE) count = decimal(VARget_vvalue(v));
  first_iteration = 0;

  if (count >= decimal(RUNslot_text(p, 1))) return ICO_NONE;
  if (v != VAR_NONE) put_number(v, static_cast<long long>(count) + 1);
  return escape_or(p->next);
}

IcoHandle RUNexit_proc(CvHandle, IcoPacket *p) {
  exit_loop_count = 0;
  switch (RUNslot_verb(p, 0)) {
    case VERB_LEAVE_GROUP:
      meta_v |= META_GROUP;
      break;
    case VERB_STOP:
    case VERB_STOP_COURSE:
      meta_v |= META_STOP;
      exiting_help = 0;
      exiting_objapp = 0;
      break;
    case VERB_END_HELP:
      meta_v |= META_STOP;
      exiting_help = 1;
      exiting_objapp = 0;
      break;
    case VERB_LEAVE_SUBAPP:
      meta_v |= META_SUBAPP;
      break;
    case VERB_LEAVE_LOOP:
      exit_loop_count = 1;
      meta_v |= META_LOOPS;
      break;
    case VERB_LEAVE_SUBR:
      if (RUNget_top_subr()) {
        RUNsubroutine_exit(p);
        meta_v |= META_SUBR;
      } else {
        CVbeep(0, "ERROR : Quendal Subroutine not Loaded.");
        meta_v |= META_STOP;
      }
      break;
    case VERB_LEAVE_OBJAPP:
      meta_v |= META_SUBAPP;
      exiting_objapp = 1;
      exiting_help = 0;
      break;
    default:
      exit_loop_count = decimal(RUNslot_text(p, 0));
      meta_v |= META_LOOPS;
      break;
  }
  return ICO_NONE;
}

void cv__timer_proc(XtPointer, XtIntervalId *) {
  CV__TIMER = 1;
  int n;
  if (current_window(&n)) CVTimerEnd(rwins[n].display, rwins[n].window);
  else CVTimerEnd(top_display, 0);
}

IcoHandle RUNpause_proc(CvHandle, IcoPacket *p) {
  const char *text = RUNslot_text(p, 0);
  char *end = nullptr;
  double seconds = std::strtod(text, &end);
  if (end == text || !(seconds > 0)) return p->next;

  CV__TIMER = 0;
  XtAppContext app = AppContext;
  int n;
  if (current_window(&n) && rwins[n].display) {
    if (CliNodeInfo *info = CLIGetNodeInfo(rwins[n].display); info && info->app) app = info->app;
  }
  if (!app || !top_display) {
    pause_without_display(seconds);
  } else {
    // Xt counts in unsigned long milliseconds; longer pauses wait that long.
    const double ms = std::min(seconds * 1000.0, static_cast<double>(UINT_MAX));
    XtIntervalId id = XtAppAddTimeOut(app, static_cast<unsigned long>(ms), cv__timer_proc, nullptr);
    CVEventLoop(pause_wait);
    if (USER_ESCAPE && !CV__TIMER) XtRemoveTimeOut(id);
  }
  if (USER_ESCAPE) {
    meta_v |= META_STOP;
    return ICO_NONE;
  }
  return p->next;
}

IcoHandle RUNdatetime_proc(CvHandle, IcoPacket *p) {
  const std::time_t now = std::time(nullptr);
  char ctext[64] = "";
  std::tm local{};
  localtime_r(&now, &local);
  // The standard 24-character time text: "Wed Jun 30 21:49:08 1993".
  asctime_r(&local, ctext);

  std::string value;
  switch (RUNslot_verb(p, 1)) {
    case VERB_ELAPSED:
      value = std::to_string(static_cast<long long>(now - meta_start_time));
      break;
    case VERB_DATE:
      value = std::string(ctext, 10) + " " + std::string(ctext + 20, 4);
      break;
    case VERB_DATE_DIGITS: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
      value = buf;
      break;
    }
    case VERB_TIME:
      value = std::string(ctext + 11, 8);
      break;
    default:
      break;
  }
  VARput_vvalue(slot_variable(p, 0), value.c_str());
  return p->next;
}

IcoHandle RUNrandom_proc(CvHandle, IcoPacket *p) {
  if (!RandomSeeded) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    RandomSeeded = 1;
  }
  const long long a = decimal(RUNslot_text(p, 1)), b = decimal(RUNslot_text(p, 2));
  const long long low = std::min(a, b), high = std::max(a, b);
  // In 64 bits: the range of two int bounds can exceed the int range.
  const long long result = (low != high) ? low + std::rand() % (high - low + 1) : low;
  put_number(slot_variable(p, 0), result);
  return p->next;
}

IcoHandle RUNshuffle_proc(CvHandle, IcoPacket *p) {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  const char *name = RUNslot_stored(p, 0);
  if (!*name) return p->next;
  VarNode *array = VARget_vlink(VARlocate_variable(VAR_TABLE, VARfix_array_name(name)));
  if (!array) return p->next;
  std::vector<VarNode *> elements;
  for (VarNode *el = VARget_vlink(array->elements); el; el = VARget_vlink(el->elements)) elements.push_back(el);
  const std::size_t n = elements.size();
  if (n < 2) return p->next;
  // The values move; each element keeps its name.
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t r = static_cast<std::size_t>(std::rand()) % n;
    std::swap(elements[j]->value, elements[r]->value);
  }
  return p->next;
}

IcoHandle RUNparse_proc(CvHandle, IcoPacket *p) {
  // Copies: the text may be an element of the very array rebuilt below.
  const std::string text = RUNslot_text(p, 0);
  if (text.empty()) {
    VARput_vvalue(slot_variable(p, 1), "0");
    return p->next;
  }
  std::string delimiters = RUNslot_text(p, 2);
  if (delimiters.empty()) delimiters = ' ';
  const bool characters = RUNslot_verb(p, 2) == VERB_CHARACTERS || LIB_GetVerbID(delimiters.c_str()) == VERB_CHARACTERS;

  const std::string array = VARfix_array_name(RUNslot_stored(p, 3));
  VARdlc_array(array.c_str());

  int count = 0;
  auto add = [&](const std::string &value) {
    const VarHandle h = variable_named(array + "[" + std::to_string(count + 1) + "]");
    if (h == VAR_NONE) return false;
    VARput_vvalue(h, value.c_str());
    ++count;
    return true;
  };

  if (characters) {
    for (char c : text)
      if (!add(std::string(1, c))) return p->next;
  } else {
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && RUNisparse(text[i], delimiters.c_str())) ++i;
      if (i >= text.size()) break;
      std::size_t start = i;
      while (i < text.size() && !RUNisparse(text[i], delimiters.c_str())) ++i;
      if (!add(text.substr(start, i - start))) return p->next;
    }
  }
  put_number(slot_variable(p, 1), count);
  return p->next;
}
